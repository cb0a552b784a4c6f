/*
 * Tells a scanner's fast keys from typing and turns a finished burst into one window message. The
 * application-wide filter takes a key press of its window once, leaves out skipped controls, and
 * gives the character with the current tick to the recogniser, whose action decides whether the
 * key goes on or is eaten. The focused box and its text are remembered at Begin, because that
 * first key still reaches the box, and are put back at Erase or Scanned.
 */
#include "BarcodeScanner.h"

#include "DateBox.h"
#include "WinMessages.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <memory>

namespace qv::scan {

ScanRules libraryRules() { return {100, 0, false}; }
ScanRules billRules() { return {100, 30, true}; }

ScanRecogniser::Action ScanRecogniser::key(char16_t ch, quint32 nowMs)
{
    if (ch >= 128) {
        // Chinese input and the like never come from a scanner
        m_buffer.clear();
        return Action::Pass;
    }
    // Unsigned subtraction stays right when the tick wraps: from 4294967290 to 10 gives 16.
    const quint32 elapsed = nowMs - m_last;
    const bool first = !m_started;
    m_last = nowMs;
    m_started = true;
    // With billRules a lone "A" followed by "B" after 50 ms starts again at "B"; once two
    // characters are held, the same 50 ms gap continues the burst.
    if (first || elapsed > quint32(m_rules.newBurstAfterMs)
        || (m_rules.slowKeyMs > 0 && elapsed > quint32(m_rules.slowKeyMs) && m_buffer.size() < 2)) {
        // a line end alone is a key of its own, never the start of a code
        m_buffer = (ch == 13 || ch == 10) ? QString() : QString(QChar(ch));
        return m_buffer.isEmpty() ? Action::Pass : Action::Begin;
    }
    if (ch == 13)
        return m_buffer.isEmpty() ? Action::Pass : Action::Scanned;
    if (ch != 10)
        m_buffer += QChar(ch);
    if (!m_rules.swallow)
        return Action::Pass;
    // Size 2 means the second character has just come: the first one went to the box at Begin and
    // must be taken out. From the third on nothing has reached the box.
    return m_buffer.size() == 2 ? Action::Erase : Action::Swallow;
}

QString ScanRecogniser::take()
{
    QString b = m_buffer;
    m_buffer.clear();
    return b;
}

bool ScanRecogniser::inBurst(quint32 nowMs) const
{
    return m_started && nowMs - m_last < quint32(m_rules.newBurstAfterMs) && m_buffer.size() > 2;
}

Tick systemTick()
{
    // Copies of the returned function share this one clock, so they agree on the time.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    return [clock] { return quint32(clock->elapsed()); };
}

ScanFilter::ScanFilter(QWidget* window, int message, ScanRules rules, Tick tick)
    : QObject(window), m_window(window), m_message(message), m_rec(rules), m_tick(std::move(tick))
{
    if (qApp)
        qApp->installEventFilter(this);
}

ScanFilter::~ScanFilter()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool ScanFilter::skipped(QWidget* w) const
{
    for (const QPointer<QWidget>& x : m_excluded)
        if (x && (x == w || x->isAncestorOf(w)))
            return true;
    if (m_skipDateBoxes)
        for (QWidget* p = w; p; p = p->parentWidget())
            if (qobject_cast<qv::ui::DateBox*>(p))
                return true;
    return m_skipWhen && m_skipWhen(w);
}

void ScanFilter::remember(QWidget* focus)
{
    QLineEdit* box = qobject_cast<QLineEdit*>(focus);
    // A combo box that is not editable has no line edit, so nothing is remembered and putBack does
    // nothing.
    if (!box)
        if (auto* combo = qobject_cast<QComboBox*>(focus))
            box = combo->lineEdit();
    m_box = box;
    m_boxText = box ? box->text() : QString();
}

void ScanFilter::putBack()
{
    // setText moves the cursor and drops the undo history, so an unchanged box is left alone.
    if (m_box && m_box->text() != m_boxText)
        m_box->setText(m_boxText);
}

bool ScanFilter::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::KeyPress || !m_window)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != m_window.data())
        return false;
    // a key no control took travels up to the parents: count it once
    if (e == m_lastEvent && m_lastReceiver && w != m_lastReceiver && w->isAncestorOf(m_lastReceiver))
        return false;
    // a key a view hands on to the cell editor it opened (type-to-edit): counted once,
    // and the editor is the box whose text a burst puts back
    if (e == m_lastEvent && m_lastReceiver && w != m_lastReceiver && m_lastReceiver->isAncestorOf(w)) {
        m_lastReceiver = w; // the next key (perhaps at the same address) is a new one
        // One buffered character means Begin has just been answered for the view; the filter runs
        // before delivery, so the editor's text is still without the key.
        if (!m_box && m_rec.buffer().size() == 1)
            remember(w);
        return false;
    }
    m_lastEvent = e;
    m_lastReceiver = w;
    if (skipped(w))
        return false;
    const auto* k = static_cast<QKeyEvent*>(e);
    QString text = k->text();
    // The recogniser ends a burst on 13 only, so both Enter keys are given as that.
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
        text = QStringLiteral("\r");
    // Shift, arrows and other keys without text leave the buffer and its time untouched.
    if (text.size() != 1)
        return false;
    switch (m_rec.key(text.at(0).unicode(), m_tick())) {
    case ScanRecogniser::Action::Pass: return false;
    case ScanRecogniser::Action::Begin: remember(w); return false;
    case ScanRecogniser::Action::Swallow: return true;
    case ScanRecogniser::Action::Erase: putBack(); return true;
    case ScanRecogniser::Action::Scanned:
        putBack();
        qv::postMessage(m_window.data(), static_cast<qv::WinMessage>(m_message), 0, 0, m_rec.take());
        return true;
    }
    return false;
}

} // namespace qv::scan
