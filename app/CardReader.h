#pragma once
// The member-card look-up. A card reader that works as a keyboard types the card's
// number very fast and ends it with Enter; the main window watches the rhythm of
// its keys (CardBurst), and a burst ended by Enter opens the member's record. The
// same look-up starts by hand with F6 or the menu item 查询会员卡号 through the
// dialog TFInputCardSN.
#include "BarcodeScanner.h"

#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QSqlDatabase>
#include <QString>
#include <functional>

#include <memory>

class TFMainFrm;

namespace qv::card {

// Recognises a reader's burst among ordinary typing. Times are milliseconds of a
// monotonic tick counter (wrapping like a 32-bit tick count).
class CardBurst {
public:
    enum class Action {
        Pass,   // the key goes on to its control
        Swiped, // Enter ended a burst: the key is swallowed, the look-up is due
    };
    Action key(char16_t ch, quint32 nowMs);
    // The buffer, emptied.
    QString take() { return m_rec.take(); }
    const QString& buffer() const { return m_rec.buffer(); }

private:
    // a reader's keys all reach their control; Enter alone ends the burst
    qv::scan::ScanRecogniser m_rec{qv::scan::ScanRules{100, 30, false}};
};

// The customers whose card number (CustomNo) is the number, bound as a parameter.
QList<int> customersWithCard(const QSqlDatabase& db, const QString& number);

// The question for a number not on file.
QString notOnFileQuestion(const QString& number);

} // namespace qv::card

// The dialog "输入会员卡号" of F6.
class TFInputCardSN : public QDialog {
    Q_OBJECT
public:
    explicit TFInputCardSN(QWidget* parent = nullptr);
    ~TFInputCardSN() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    // the controls, found by their object names from outside
    struct Controls;
    std::unique_ptr<Controls> d;
};

// The main window's side of the look-up: the key preview (an application event
// filter for the keys of the main window's controls), the swipe message, F6.
class TCardReader : public QObject {
    Q_OBJECT
public:
    using Tick = std::function<quint32()>;
    explicit TCardReader(TFMainFrm* main);
    ~TCardReader() override;

    // The tick counter (tests install their own).
    void setTick(Tick tick) { m_tick = std::move(tick); }

    void InputCardNo();
    void setcardSN(const QString& scardno) { GCARDSN = scardno; }
    void LookupCardNo(const QString& number);
    QString GCARDSN;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool event(QEvent* e) override;

private:
    TFMainFrm* m_main;
    qv::card::CardBurst m_burst;
    Tick m_tick;
    const QEvent* m_lastEvent = nullptr;
    QPointer<QWidget> m_lastReceiver;
};
