#pragma once
// A bar-code scanner (or a card reader) types like a keyboard, very fast, and ends
// with Enter. ScanRecogniser tells such a burst from typing by the time between
// keys; ScanFilter watches the keys of one window, hands a finished burst to it as a
// window message, and puts back the text the focused box had before the burst, so
// the scanned characters never stay in a box.
//
// Times are milliseconds of a monotonic tick counter (wrapping like a 32-bit tick
// count), injected so that tests give each key its time.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;

namespace qv::scan {

// How one window tells a burst from typing.
struct ScanRules {
    // A key coming more than this after the previous one starts a new buffer.
    int newBurstAfterMs = 100;
    // A key coming more than this after the previous one, while the buffer holds fewer
    // than two characters, also starts a new buffer (0: no such rule).
    int slowKeyMs = 0;
    // Keys of a burst after its first are swallowed (the stock-in and sale windows);
    // otherwise they reach the focused box and are taken out of it at the end.
    bool swallow = false;
};
// The goods library: a new buffer after 100 ms, keys pass to the focused box.
ScanRules libraryRules();
// The stock-in bill, the sale entry and the card reader: the 30 ms rule below two
// characters; later keys of a burst swallowed (not by the card reader).
ScanRules billRules();

class ScanRecogniser {
public:
    enum class Action {
        Pass,    // the key goes on to its control
        Begin,   // the key goes on and may begin a burst
        Swallow, // the key is part of a burst and goes nowhere
        Erase,   // as Swallow; the first key of the burst reached the box: take it back
        Scanned, // Enter ended a burst: swallowed, the code is due (take())
    };
    explicit ScanRecogniser(ScanRules rules = libraryRules()) : m_rules(rules) {}
    Action key(char16_t ch, quint32 nowMs);
    // The buffer, emptied.
    QString take();
    const QString& buffer() const { return m_buffer; }
    // A burst is being typed: the last key came within the burst's gap and the buffer
    // holds more than two characters.
    bool inBurst(quint32 nowMs) const;
    const ScanRules& rules() const { return m_rules; }

private:
    ScanRules m_rules;
    QString m_buffer;
    quint32 m_last = 0;
    bool m_started = false;
};

using Tick = std::function<quint32()>;
// A tick counter running from the program's start.
Tick systemTick();

// Watches the key presses that reach one window's controls (an application event
// filter) and posts `message` to the window when a burst ends, its payload the code.
// Keys in excluded controls (and their children) and, when set, in date boxes are
// not looked at.
class ScanFilter : public QObject {
    Q_OBJECT
public:
    ScanFilter(QWidget* window, int message, ScanRules rules, Tick tick = systemTick());
    ~ScanFilter() override;

    void setTick(Tick tick) { m_tick = std::move(tick); }
    void exclude(QWidget* w) { m_excluded.append(w); }
    void setSkipDateBoxes(bool on) { m_skipDateBoxes = on; }
    // Keys in controls for which this says true are not looked at either (a grid's
    // column that takes free text, decided as the cursor moves).
    void setSkipWhen(std::function<bool(QWidget*)> skip) { m_skipWhen = std::move(skip); }
    ScanRecogniser& recogniser() { return m_rec; }
    quint32 now() const { return m_tick(); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool skipped(QWidget* w) const;
    void remember(QWidget* focus);
    void putBack();

    QPointer<QWidget> m_window;
    int m_message;
    ScanRecogniser m_rec;
    Tick m_tick;
    QList<QPointer<QWidget>> m_excluded;
    bool m_skipDateBoxes = false;
    std::function<bool(QWidget*)> m_skipWhen;
    const QEvent* m_lastEvent = nullptr;
    QPointer<QWidget> m_lastReceiver;
    QPointer<QLineEdit> m_box; // the box focused when the burst began
    QString m_boxText;         // its text then
};

} // namespace qv::scan
