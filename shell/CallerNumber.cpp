#include "CallerNumber.h"

#include "PrivateFiles.h"

#include "AppPaths.h"
#include "NumberIndex.h"
#include "PhoneNumber.h"

#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace qv::numbers {

bool fieldHoldsNumber(const QString& field, const QString& number)
{
    if (number.isEmpty())
        return false;
    static const QRegularExpression prefix(u"^(|0|0\\d{2,3}|86|0086)$"_s);
    for (qsizetype at = field.indexOf(number); at >= 0; at = field.indexOf(number, at + 1)) {
        const qsizetype end = at + number.size();
        if (end < field.size() && field[end].isDigit())
            continue;
        qsizetype b = at;
        if (b > 0 && (field[b - 1] == u'-' || field[b - 1] == u' '))
            --b;
        qsizetype s = b;
        while (s > 0 && field[s - 1].isDigit())
            --s;
        if (prefix.match(QStringView(field).mid(s, b - s)).hasMatch())
            return true;
    }
    return false;
}

QList<int> customersHoldingNumber(const QSqlDatabase& db, const QString& number, int limit)
{
    QList<int> ids;
    // only a checked number reaches the statement
    if (!qv::isPhoneNumber(number))
        return ids;
    // the fields holding the digits somewhere (the substring index), then only those holding the number whole
    for (const NumberHolder& h : holdersOf(db, number)) {
        if (ids.size() >= limit)
            break;
        if (fieldHoldsNumber(h.mobileNo, number) || fieldHoldsNumber(h.contactTel, number))
            ids.append(h.customId);
    }
    return ids;
}

QString mobileCarrier(const QString& mobile)
{
    static const QRegularExpression unicom(u"^13[0-2]\\d{8}$|^15[5-6]\\d{8}$|^18[5-6]\\d{8}$"_s);
    static const QRegularExpression chinaMobile(u"^13[4-9]\\d{8}$|^15[7-9]\\d{8}$|^15[0-2]\\d{8}$|^18[7-8]\\d{8}$"_s);
    static const QRegularExpression telecom(u"^1[35]3\\d{8}$|^18[09]\\d{8}$"_s);
    if (unicom.match(mobile).hasMatch())
        return u"联通"_s;
    if (chinaMobile.match(mobile).hasMatch())
        return u"移动"_s;
    if (telecom.match(mobile).hasMatch())
        return u"电信"_s;
    return {};
}

QString searchEngineFlagPath() { return qv::programFolder() + u"GoogleFlag.txt"_s; }

bool secondSearchEngineChosen() { return QFile::exists(searchEngineFlagPath()); }

bool chooseSecondSearchEngine(bool second)
{
    QFile f(searchEngineFlagPath());
    if (!second)
        return !f.exists() || f.remove();
    if (f.exists())
        return true;
    return qv::writePrivateFile(searchEngineFlagPath(), QByteArrayLiteral("1\r\n"));
}

QUrl webSearchUrl(const QString& text, bool secondEngine)
{
    const QByteArray value = QUrl::toPercentEncoding(text);
    const QByteArray address = secondEngine ? "https://www.google.com/search?q=" + value
                                            : "https://www.baidu.com/s?wd=" + value + "&cl=3";
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

} // namespace qv::numbers
