/*
 * Shows a one-line notice in a frameless window that closes and frees itself. SetTitle gives the
 * text, fits the window to it and starts the countdown; the constructor alone starts no timer.
 * Because closing deletes the object, a caller must not use its pointer after the timeout or a
 * click.
 */
#include "BangShow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QTimer>

using namespace Qt::StringLiterals;

TFBangShow::TFBangShow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(u"FBangShow"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette pal = palette();
    QLinearGradient g(0, 0, 1, 0);
    // Object mode makes the gradient run from 0 to 1 across the window, whatever width SetTitle
    // gives it.
    g.setCoordinateMode(QGradient::ObjectMode);
    g.setColorAt(0, QColor(0xBF, 0xCD, 0xDB));
    g.setColorAt(1, QColor(0xE0, 0xE8, 0xF0));
    pal.setBrush(QPalette::Window, QBrush(g));
    setPalette(pal);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    m_title = new QLabel(this);
    m_title->setObjectName(u"lblTitle"_s);
    QFont f = m_title->font();
    f.setBold(true);
    m_title->setFont(f);
    m_title->setMargin(6);
    m_title->installEventFilter(this);
    lay->addWidget(m_title);
    m_timer = new QTimer(this);
    m_timer->setObjectName(u"Timer1"_s);
    m_timer->setInterval(5000);
    connect(m_timer, &QTimer::timeout, this, &TFBangShow::TimerTimer);
}

void TFBangShow::SetTitle(const QString& ATitle, int ADealyMSec)
{
    m_title->setText(u" "_s + ATitle + u" "_s);
    m_title->adjustSize();
    setFixedSize(m_title->sizeHint());
    m_timer->setInterval(ADealyMSec);
    // Starting a running timer restarts it, so a second title gets its full delay.
    m_timer->start();
}

void TFBangShow::TimerTimer()
{
    // The timer repeats, so it is stopped before closing.
    m_timer->stop();
    close();
}

bool TFBangShow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_title && event->type() == QEvent::MouseButtonRelease) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
