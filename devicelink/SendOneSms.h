#pragma once
// The single-SMS window "单条短信发送": one text for one number or several numbers
// separated by ";", queued in the outbox ("稍后发送(&S)") or queued and sent at
// once ("立即发送"). Opened modally by many windows with the number filled in.
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "SmsCompose.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TFSendOneSms : public QDialog {
    Q_OBJECT
public:
    explicit TFSendOneSms(QWidget* owner = nullptr);
    ~TFSendOneSms() override;

    // The numbers (";"-separated) in the number field; dealInput fills the info fields.
    void setNumbers(const QString& numbers);
    // The text of the message.
    void setMessage(const QString& text);
    // The customers the window is opened for (a customer's own window, or rows that name
    // their customers), each with the number handed over with it: such a number names,
    // addresses and is logged under its customer, also when other customers share it.
    void setHolders(const QList<qv::sms::NumberHolder>& holders);

    // Fills the three info fields from the number field; false after a message.
    bool dealInput();
    // Both send buttons off: the window only shows a message.
    void setViewOnly(bool on);

    void BB_laterClick();
    void BB_nowClick();
    void BB_bookClick();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // BB_book "手机号码" (the customer list as number picker), E_num, E_name, E_cat,
    // E_numType, ST_showNum, BB_smsLib, M_sms, BB_later "稍后发送(&S)", BB_now "立即发送"
    struct Controls;
    std::unique_ptr<Controls> d;

    // Steps 1 to 3 of both send buttons: the rows to queue, or nothing after a message.
    std::optional<QList<qv::sms::QueuedSms>> prepare();
    bool queue(const QList<qv::sms::QueuedSms>& rows);
    void showInfos(const QList<qv::sms::NumberInfo>& infos);

    QString m_book; // the last hand-over of the picker
    QList<qv::sms::NumberHolder> m_holders;
};

// The open single-SMS window, for the picker's hand-over.
extern QPointer<TFSendOneSms> FSendOneSms;

namespace qv::sms {
// Tells the outbox that rows were added: the send loops' refresh request, and the
// grid reloaded when no run is active.
void notifyOutbox();
// Keys the number field takes: the digits, ";", "+", ".", "#", "$", "%", "&", "'", "(".
bool numberKeyAllowed(QChar c);
} // namespace qv::sms
