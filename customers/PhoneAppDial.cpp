/*
 * Works out which digits to dial and on which connected phone, without dialling itself.
 * planPhoneAppDial is the centre: it splits the field into numbers, narrows a desk number with
 * deskNumberToDial, adds prefixes in buildDialNumber and takes a phone from pickDialPhone. A step
 * that fails puts its message in the plan's refusal.
 */
#include "PhoneAppDial.h"

#include "FieldNumbers.h"
#include "XmlRecords.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThread>

using namespace Qt::StringLiterals;

namespace qv::customers {

namespace {

Q_LOGGING_CATEGORY(lcPhoneDial, "qv.customers.phonedial")

PhoneAnswerWait& answerWait()
{
    // One function shared by setPhoneAnswerWait and waitForPhoneAnswers, created on first use.
    static PhoneAnswerWait wait;
    return wait;
}

} // namespace

// A file that cannot be opened, has no record or is malformed gives the default setup; only the
// malformed one is logged.
PhoneDialSetup readPhoneDialSetup(const QString& path)
{
    PhoneDialSetup s;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return s;
    try {
        const QList<XmlRecord> recs = readXmlRecords(f.readAll(), u"拨号设置"_s, u"MyNode"_s, true);
        if (recs.isEmpty())
            return s;
        const XmlRecord& r = recs.first();
        s.localAreaCode = r.value(u"本地区号"_s);
        s.mobileLongDistance = r.value(u"手机拨打长途电话先拨"_s);
        s.defaultMobile = r.value(u"默认拨号手机"_s);
    } catch (const XmlFileError& e) {
        qCWarning(lcPhoneDial) << path << "is not well-formed:" << e.what();
    }
    return s;
}

std::optional<QString> deskNumberToDial(const QString& deskText, const QString& areaCode)
{
    static const QRegularExpression groups(u"([0-9]+)"_s);
    // With area code 010, "010 62345678" skips the first group and gives 62345678, and
    // "01062345678" is cut to the same. Without an area code the first group of more than 4 digits
    // wins.
    const qsizetype a = areaCode.size();
    for (auto it = groups.globalMatch(deskText); it.hasNext();) {
        const QString g = it.next().captured(1);
        if (a == 0) {
            if (g.size() > 4)
                return g;
            continue;
        }
        if (g == areaCode || g.size() <= a)
            continue;
        return g.startsWith(areaCode) ? g.mid(a) : g;
    }
    return std::nullopt;
}

QString buildDialNumber(const PhoneDialSetup& setup, const QString& areaCode, const QString& number)
{
    if (areaCode.isEmpty() || areaCode == setup.localAreaCode)
        return number;
    // With prefix 9, a mobile number gets 9 and 0 in front, while 83001234 in area 0755 becomes
    // 9075583001234.
    static const QRegularExpression mobile(u"^1[3-9]\\d{9}$"_s);
    if (mobile.match(number).hasMatch())
        return setup.mobileLongDistance.isEmpty() ? number : setup.mobileLongDistance + u'0' + number;
    return setup.mobileLongDistance + areaCode + number;
}

std::optional<QString> pickDialPhone(const QStringList& onlinePhones, const QString& defaultMobile)
{
    if (onlinePhones.isEmpty())
        return std::nullopt;
    // The default matters only if several phones are online and it is one of them.
    if (onlinePhones.size() > 1 && !defaultMobile.isEmpty() && onlinePhones.contains(defaultMobile))
        return defaultMobile;
    return onlinePhones.first();
}

std::optional<QString> phoneAppDialRefusal(bool desk, const QString& number, const QString& mobileType)
{
    if (number.isEmpty())
        return desk ? u"没有填写电话号码，不能拨号。"_s : u"没有填写手机号码，不能拨号。"_s;
    if (mobileType != u"安卓(Wifi)"_s)
        return u"安卓Wifi连接才可以直接拨号。"_s;
    return std::nullopt;
}

PhoneAppDialPlan planPhoneAppDial(bool desk, const QString& number, const QString& areaCode,
                                  const PhoneDialSetup& setup, const QStringList& onlinePhones)
{
    PhoneAppDialPlan p;
    // the numbers of the field as their digits; the first one dials, and a letter in
    // it makes it no number
    const QList<FieldNumber> found = numbersInField(number);
    // A desk field without numbers passes here and is refused below with its own message.
    if ((found.isEmpty() && !desk) || (!found.isEmpty() && found.first().letters)) {
        p.refusal = u"号码包含非法字符"_s;
        return p;
    }
    QString n;
    if (desk) {
        QStringList groups;
        for (const FieldNumber& f : found) {
            // Numbers before the first one with letters are kept.
            if (f.letters)
                break;
            if (!f.areaCode.isEmpty())
                groups << f.areaCode;
            groups << f.number;
        }
        const auto parsed = deskNumberToDial(groups.join(u' '), areaCode);
        if (!parsed) {
            p.refusal = u"解析的电话号码为空，不能拨号。"_s;
            return p;
        }
        n = *parsed;
    } else {
        n = found.first().digits();
    }
    p.dialNumber = buildDialNumber(setup, areaCode, n);
    const auto phone = pickDialPhone(onlinePhones, setup.defaultMobile);
    if (!phone) {
        p.refusal = u"没有手机Wifi连接，不能拨号。"_s;
        return p;
    }
    p.phone = *phone;
    return p;
}

QString phoneAppDialingNotice(const QString& phone, const QString& dialNumber)
{
    return u"正在通过手机%1拨打电话:%2"_s.arg(phone, dialNumber);
}

void setPhoneAnswerWait(PhoneAnswerWait wait) { answerWait() = std::move(wait); }

void waitForPhoneAnswers()
{
    // Eight rounds of 100 ms, about 0.8 s by default, with pending events handled before each wait
    // so that answers can arrive.
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::processEvents();
        if (answerWait())
            answerWait()(100);
        else
            QThread::msleep(100);
    }
}

} // namespace qv::customers
