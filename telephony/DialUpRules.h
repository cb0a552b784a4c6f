#pragma once
// The rules of the dialing windows (TFDialUp, TFOnlyDial) below the window: the
// customer's number list, where a mobile number is registered, the check of a dial
// string before anything is sent, the command that dials a mobile number through the
// serial port, the call's length, and the writes of a dial: the call record, its end,
// the customer's last-contact dates and directory.
#include "DialSetup.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace qv::tel {

// ---- the numbers of a customer ----

struct NumberList {
    QStringList numbers; // the entries of "号码列表" in order
    QString areaCode;    // the customer's area code: the trimmed given one, or one found in the numbers
    bool areaCodeFound = false; // areaCode was taken from the numbers
    int selected = -1;          // the entry shaped first; -1 when the list is empty
};
// The numbers of mobileNo, then of telNo (qv::numbersInField), each as one run of its
// digits after its area code when one is written apart; a number with a letter in it as
// written (the dial then refuses it). A run equal to telCode (as
// given) is skipped; with a telCode, a longer run that begins with it loses it; without
// one, a run of 3 or 4 digits beginning with "0" becomes the area code (and is listed).
NumberList numberList(const QString& mobileNo, const QString& telNo, const QString& telCode);

// ---- where a mobile number is registered ----

struct MobileWhere {
    QString province;
    QString city;
    QString areaCode;
    MobileOrigin origin() const { return {city, areaCode}; }
};
// The data module's number-origin look-up of the number's first seven digits; none when
// nothing is found or there is no data module.
std::optional<MobileWhere> mobileWhere(const QString& number);

// ---- a dial string ----

// Empty when the string may be dialed: not empty after trimming and made only of
// digits, ",", "*" and "#" (the dial fields' keys). Otherwise the refusal for the memo:
// "请选择要拨打的号码。" or "拨打的号码只能为数字，逗号，*，#". Nothing else ever reaches a
// device, so no string can end one command and start another (";", "\r", letters).
QString dialStringRefusal(const QString& dial);

// ---- dialing a mobile number ----

// The dial kinds of the last mobile dial.
enum class MobileDialKind { None = 0, Wifi = 1, CdmaDesk = 2, GsmDesk = 3, SerialPhone = 4, Bluetooth = 5 };

// The phone link of the communication settings ("常规" or empty, "安卓(Wifi)", "苹果(Wifi)", "安卓蓝牙").
enum class PhoneLink { Serial, AndroidWifi, IphoneWifi, AndroidBluetooth, Unsupported };
PhoneLink phoneLinkOf(const QString& mobileType);
inline bool isWifi(PhoneLink l) { return l == PhoneLink::AndroidWifi || l == PhoneLink::IphoneWifi; }

// The command that dials a checked dial string s through the serial port: a CDMA
// wireless desk phone "AT+CALLOUT=" + s, a GSM one "AT^CRMD" + s, else a modem or
// phone "ATDT" + s + ";", each ended by "\r"; with the memo line of the kind.
struct SerialDial {
    MobileDialKind kind = MobileDialKind::SerialPhone;
    QString command;
    QString memo; // empty for a modem or phone
};
SerialDial serialDial(const QString& dial, bool cdmaDeskPhone, bool gsmDeskPhone);

// The phone app's versions up to "2.5" (compared as text) cannot hang up from the computer.
bool wifiAppCannotHangUp(const QString& version);

// ---- the call's length ----

// Seconds in the one form of a call's length, the form RecordTime holds (elapsedText
// in the program's long time format: "0:02:24" under "H:mm:ss"); hours past 23 are
// written as they are ("25:00:03"), never wrapped; below zero reads as zero.
QString callTimeText(qint64 seconds);

struct CallLength {
    QString recordTime; // RecordTime: elapsedText in the program's long time format
    qint64 seconds = 0; // MyInt2
};
// From the call's start to now; seconds the device reported (0 or more) win.
CallLength callLength(const QDateTime& start, const QDateTime& now, std::optional<qint64> reported);

// A modem's call (SerialPhone) that neither a connect line nor the modem's list of
// calls confirmed, with no length reported, never got through: its reported length
// becomes 0 and true is returned (the memo then says "未接通。").
bool unconfirmedModemCall(MobileDialKind kind, bool connected, std::optional<qint64>& reported);

// ---- the writes ----

// The customer id of setTelNo as a number; none when it is not one.
std::optional<qint64> customerId(const QString& text);

// Appends the dial's call record (CustomId, userDefField1 the dial string,
// userDefField2 "座机去电" or "手机去电", UserDefField10 now); returns its TelRecordID.
// Throws DbError.
qint64 appendDialRecord(const QSqlDatabase& db, qint64 customId, const QString& dial, const QString& direction,
                        const QDateTime& now);
// The end of the call: RecordTime. Throws DbError.
void writeCallEnd(const QSqlDatabase& db, qint64 telRecordId, const QString& recordTime);
// LastTraceDate and AlarmDate become now, MyInt2 the call's seconds. Throws DbError.
void updateCustomerAfterCall(const QSqlDatabase& db, qint64 customId, qint64 seconds, const QDateTime& now);
// A dial's writes in one transaction: the call record, and the customer's last
// contact with 0 seconds when there is a customer. Returns the TelRecordID. Throws DbError.
qint64 recordDial(const QSqlDatabase& db, std::optional<qint64> customId, const QString& dial,
                  const QString& direction, const QDateTime& now);
// The end of a call in one transaction: its RecordTime, and the customer's last contact
// with the call's seconds when there is a customer. Throws DbError.
void recordCallEnd(const QSqlDatabase& db, qint64 telRecordId, std::optional<qint64> customId,
                   const CallLength& length, const QDateTime& now);
// The customer moves to another directory. Throws DbError.
void moveCustomer(const QSqlDatabase& db, qint64 customId, qint64 nodeId);
// The name of a directory; empty when there is none. Throws DbError.
QString directoryName(const QSqlDatabase& db, qint64 nodeId);

// The customer's contact records other than reminders and memos, newest first.
struct ContactRecord {
    qint64 id = 0; // CHistoryID
    QString recTime; // as stored: "yyyy-MM-dd HH:mm:ss"
    QString whoDo;
    QString recSubject;
    QString howDo;
    bool isDone = false;
    QString nextTime;
    QString nextContent;
    QString recNo;
};
QList<ContactRecord> contactRecords(const QSqlDatabase& db, qint64 customId);
// A stored time as the grid shows it: "yyyy-MM-dd HH:mm" (other texts as they are).
QString contactTimeText(const QString& stored);

} // namespace qv::tel
