#include "NumberGrab.h"

#include "DialDevices.h"
#include "OnlyDial.h"
#include "SelectCallNo.h"

#include "CityTable.h"
#include "Db.h"
#include "KeySender.h"
#include "MainFrameHooks.h"
#include "MsgBox.h"
#include "Openings.h"
#include "ProgramDb.h"
#include "Report.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace qv::tel {

namespace {

// n rounds of serving events, then the wait
void serveAndWait(int rounds, int ms)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
    dialPause(ms);
}

// The clipboard's text once the other program answered the copy. The copy reaches
// the clipboard when that program has read the keys and taken the clipboard over,
// which on X11 comes asynchronously and may take longer than the fixed waits on a
// busy desktop: the clipboard is looked at every 10 ms for up to about 300 ms.
QString copiedText(QClipboard* clip)
{
    serveAndWait(10, 10);
    QString text = clip->text();
    for (int i = 0; text.isEmpty() && i < 30; ++i) {
        serveAndWait(1, 10);
        text = clip->text();
    }
    return text;
}

void grabHint(const QString& text) { qv::messageBox(nullptr, text, u"提示"_s, qv::MbIcon::Warning); }

} // namespace

GrabbedText grabForegroundText(qv::desktop::KeySender& keys)
{
    GrabbedText g;
    QClipboard* clip = QGuiApplication::clipboard();
    if (!keys.canSend()) {
        // nothing can be simulated: what the user copied is the selection
        g.text = clip->text();
        return g;
    }
    const auto window = keys.foreground();
    if (!window) {
        g.noWindow = true;
        return g;
    }
    g.title = window->title.left(255);
    clip->clear();
    serveAndWait(1, 10);
    keys.sendCtrlKey('C');
    g.text = copiedText(clip);
    serveAndWait(1, 10);
    if (g.text.isEmpty()) {
        g.selection = false;
        keys.sendCtrlKey('A');
        serveAndWait(10, 10);
        keys.sendCtrlKey('C');
        g.text = copiedText(clip);
        // the click drops the selection
        keys.clickAtPointer();
        serveAndWait(1, 20);
    }
    serveAndWait(1, 10);
    clip->clear();
    return g;
}

void openGrabbedNumber(QWidget* parent, const GrabbedNumber& n)
{
    QList<int> found;
    try {
        found = customersWithGrabbedNumber(qv::programDb(), n);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcTelephony, parent, u"无法查找该号码的客户。"_s, e);
        return;
    }
    if (!found.isEmpty()) {
        qv::hintInfo(u"该号码已存在。"_s, parent);
        qv::openWindow(qv::OpenCustomerEditor{.customId = found.first(), .dialDefault = true}, parent);
        return;
    }
    if (FOnlyDial) {
        FOnlyDial->setNoInfo(n.kind, n.areaCode, n.number);
        return;
    }
    qv::ui::Modal<TFOnlyDial> w(parent);
    w->setNoInfo(n.kind, n.areaCode, n.number);
    w.exec();
}

void grabNumbersToDial(QWidget* parent)
{
    const GrabbedText g = grabForegroundText(qv::desktop::keySender());
    if (g.noWindow) {
        qv::showMessage(u"操作有误"_s);
        return;
    }
    if (g.text.isEmpty()) {
        grabHint(u"当前窗口没有内容，请检查。窗口标题："_s + g.title);
        return;
    }
    const QList<GrabbedNumber> rows = findNumbers(g.text, qv::programCities());
    if (rows.isEmpty()) {
        grabHint(g.selection ? u"您选中的内容没有电话号码。"_s
                             : u"当前页的内容没有电话号码。。窗口标题："_s + g.title);
        return;
    }
    qv::mainframe::showFromTray();
    if (rows.size() == 1) {
        openGrabbedNumber(parent, rows.first());
        return;
    }
    const QList<GrabbedNumber> list = distinctNumbers(rows);
    if (FSelectCallNo) {
        // a grab while the chooser is open: it shows the new numbers
        FSelectCallNo->setNumbers(list);
        return;
    }
    qv::ui::Modal<TFSelectCallNo> chooser(parent);
    chooser->setNumbers(list);
    if (!chooser.exec() || !chooser)
        return;
    if (const auto chosen = chooser->current()) {
        const GrabbedNumber n = *chosen;
        delete chooser.get();
        openGrabbedNumber(parent, n);
    }
}

} // namespace qv::tel
