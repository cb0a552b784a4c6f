/*
 * Docks a window to the screen edges and slides it out of view when the mouse leaves it. An event
 * filter on the window passes moves, leaves and enters to the methods here, which get the new
 * rectangles from the functions of qv::chat. m_rect holds the frame as it is when shown, even
 * while the window is hidden, so the way back can be worked out from it.
 */
#include "ZnHideForm.h"

#include "Report.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Windows are placed by the program on X11 (and the offscreen platform of the
// tests); Wayland does not let a program move its windows.
bool canPlaceWindows()
{
    const QString p = QGuiApplication::platformName();
    return p == u"xcb"_s || p == u"offscreen"_s;
}

} // namespace

TZnHideForm::TZnHideForm(QWidget* owner) : QObject(owner)
{
    m_form = owner ? owner->window() : nullptr;
    if (!m_form)
        throw std::runtime_error("未找到主窗体");
}

TZnHideForm::~TZnHideForm()
{
    // The guarded pointer is null once the window is destroyed, so the filter is taken only from a
    // living window.
    if (m_form)
        m_form->removeEventFilter(this);
}

void TZnHideForm::setAutoDock(bool on)
{
    if (on == m_autoDock)
        return;
    m_autoDock = on;
    if (on && !canPlaceWindows()) {
        qCInfo(lcDevice) << "edge docking is off: the window system does not let a program place windows";
        // autoDock() then reports false, and no filter is installed.
        m_autoDock = false;
        return;
    }
    if (on) {
        // The starting frame against which snapMove compares the first move.
        m_rect = m_form->frameGeometry();
        m_form->installEventFilter(this);
    } else {
        m_form->removeEventFilter(this);
        m_dockPos = qv::chat::DockPos::None;
        m_hidden = false;
    }
}

void TZnHideForm::setAlwaysTop(bool on)
{
    // Changing a window flag hides a visible window in Qt, so its state is read first and it is
    // shown again afterwards.
    const bool shown = m_form->isVisible();
    m_form->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    m_form->setAttribute(Qt::WA_ShowWithoutActivating, on);
    if (shown)
        m_form->show();
}

QString TZnHideForm::setEdgeSpace(int pixels)
{
    const QString refusal = qv::chat::edgeSpaceRefusal(pixels);
    if (refusal.isEmpty())
        m_edgeSpace = pixels;
    return refusal;
}

QString TZnHideForm::setValidSpace(int pixels)
{
    const QString refusal = qv::chat::validSpaceRefusal(pixels);
    if (refusal.isEmpty())
        m_validSpace = pixels;
    return refusal;
}

QRect TZnHideForm::screenRect() const
{
    const QScreen* s = m_form->screen() ? m_form->screen() : QGuiApplication::primaryScreen();
    // The full screen area is used, including space taken by panels; the fixed size serves only
    // when there is no screen.
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

void TZnHideForm::place(const QRect& frame)
{
    m_placing = true;
    m_form->move(frame.topLeft());
    m_placing = false;
}

void TZnHideForm::moved(const QRect& frame)
{
    // Without the hidden test, the slid-away position would overwrite m_rect and the shown place
    // would be lost.
    if (m_placing || m_hidden)
        return;
    const QRect screen = screenRect();
    const QRect r = qv::chat::snapMove(m_rect, frame, screen, m_validSpace);
    if (r != frame)
        place(r);
    m_dockPos = qv::chat::dockPosOf(r, screen);
    m_rect = r;
    // Sent for each handled move that ends docked, not only for the first.
    if (m_dockPos != qv::chat::DockPos::None)
        emit dockEvent(m_dockPos);
}

void TZnHideForm::mouseLeft(const QPoint& cursor)
{
    // A leave event can come with the cursor still within the frame; the window then stays.
    if (m_dockPos == qv::chat::DockPos::None || m_hidden || m_rect.contains(cursor))
        return;
    // Set before the move, so that a move event arriving late is ignored as well.
    m_hidden = true;
    place(qv::chat::hiddenRect(m_rect, m_dockPos, screenRect(), m_edgeSpace));
}

void TZnHideForm::mouseEntered()
{
    if (!m_hidden)
        return;
    m_hidden = false;
    place(qv::chat::shownRect(m_rect, m_dockPos, screenRect()));
}

bool TZnHideForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_form && m_autoDock) {
        switch (e->type()) {
        case QEvent::Move: moved(m_form->frameGeometry()); break;
        case QEvent::Leave: mouseLeft(QCursor::pos()); break;
        case QEvent::Enter: mouseEntered(); break;
        default: break;
        }
    }
    // The base class returns false, so the window still receives its events.
    return QObject::eventFilter(watched, e);
}
