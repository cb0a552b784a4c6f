#pragma once
// Dialing a customer's number through the phone app on the WLAN, from a click on the
// customer editor's "联系电话" or "手机" label: which number of the field is dialed,
// the dial string the dialing settings make of it, and which online phone dials.
// Plain rules; the editor asks the device link and shows the messages.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qv::customers {

// The three values of DialSetup.xml the phone-app dial needs (root "拨号设置", first
// child "MyNode"); a missing or unreadable file or node leaves them empty.
struct PhoneDialSetup {
    QString localAreaCode;      // 本地区号
    QString mobileLongDistance; // 手机拨打长途电话先拨
    QString defaultMobile;      // 默认拨号手机
};
PhoneDialSetup readPhoneDialSetup(const QString& path);

// The number a desk-phone text dials: its digit groups in order; with no area code the
// first group longer than 4 digits, else the first group longer than the area code that
// is not the area code itself, less the area code when it starts with it. None when no
// group qualifies.
std::optional<QString> deskNumberToDial(const QString& deskText, const QString& areaCode);

// The dial string: the number unchanged for a local customer (area code empty or the
// local one); out of town a mobile number gets the long-distance prefix and "0" (when
// a prefix is set), any other number the prefix and the customer's area code.
QString buildDialNumber(const PhoneDialSetup& setup, const QString& areaCode, const QString& number);

// The phone that dials, from the online phones in their list's order: the only one; of
// several the default phone when it is online, else the first; none without phones.
std::optional<QString> pickDialPhone(const QStringList& onlinePhones, const QString& defaultMobile);

// What a click on the label leads to.
struct PhoneAppDialPlan {
    QString refusal;    // the message when nothing is dialed
    QString phone;      // the phone that dials
    QString dialNumber; // what it dials
};

// The steps before the dial, after the field and the link kind were checked: the
// first number of the field as its digits (qv::numbersInField; a letter in it refuses
// the dial with "号码包含非法字符"; desk: deskNumberToDial over the field's numbers),
// the dial string and the phone.
PhoneAppDialPlan planPhoneAppDial(bool desk, const QString& number, const QString& areaCode,
                                  const PhoneDialSetup& setup, const QStringList& onlinePhones);

// The first two checks: the field must hold a number, the link must be the phone app
// over the WLAN. The refusal's text, or nothing when the dial may go on.
std::optional<QString> phoneAppDialRefusal(bool desk, const QString& number, const QString& mobileType);

// The notice shown while the phone dials.
QString phoneAppDialingNotice(const QString& phone, const QString& dialNumber);

// The wait for the phones' answers when none has answered yet: eight times events are
// served and 100 ms waited. Tests replace the wait.
using PhoneAnswerWait = std::function<void(int ms)>;
void setPhoneAnswerWait(PhoneAnswerWait wait);
void waitForPhoneAnswers();

} // namespace qv::customers
