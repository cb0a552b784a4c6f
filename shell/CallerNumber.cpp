#include "CallerNumber.h"

#include "PrivateFiles.h"

#include "AppPaths.h"
#include "Db.h"
#include "NumberIndex.h"
#include "PhoneNumber.h"
#include "Statement.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>
#include <bitset>
#include <optional>

using namespace Qt::StringLiterals;

namespace qv::numbers {

namespace {

// What may stand before a number held in a field: nothing, a leading 0, an area code or the
// country code.
bool isNumberPrefix(QStringView digits)
{
    const auto ascii = [](QChar c) { return c >= u'0' && c <= u'9'; };
    switch (digits.size()) {
    case 0:
        return true;
    case 1:
        return digits[0] == u'0';
    case 2:
        return digits == u"86";
    case 3:
    case 4: // an area code; "0086" is one in form
        return digits[0] == u'0' && std::all_of(digits.begin() + 1, digits.end(), ascii);
    default:
        return false;
    }
}

bool allDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

const qv::db::Statement kAllCustomerNumbers{
    "numbers.allCustomerNumbers", u"select CustomId, mobileNo, ContactTel from S_CustomInfo order by CustomId"};

// What people write between the digits of one number: "138-0013-9000", "+86 138 0013 9000",
// "(0571) 8888.6666".
bool isNumberSeparator(QChar c)
{
    return c == u'-' || c == u' ' || c == u'.' || c == u'(' || c == u')' || c == QChar(0x3000) || c == u'\t';
}

// The digits joined so far make a whole number: a mobile number (with a prefix before it or
// none), or a desk number of eleven digits or more with its area code.
bool isWholeNumber(QStringView digits)
{
    constexpr qsizetype kMobile = 11;
    if (digits.size() < kMobile)
        return false;
    const qsizetype prefix = digits.size() - kMobile;
    if (digits[prefix] == u'1' && isNumberPrefix(digits.left(prefix)))
        return true;
    return digits[0] == u'0' && digits[1] != u'0';
}

// The field with every run of separators between two digits taken out, so that each number
// written in groups stands as one run of digits; nothing when the field has no such run. A
// blank after a whole number is left: the next number starts there ("13800138000 139 0013 9000").
std::optional<QString> joinedGroups(QStringView field)
{
    QString out;
    bool joined = false;
    qsizetype runStart = 0; // where the run of digits being joined starts in out
    const qsizetype size = field.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (isNumberSeparator(field[i]) && !out.isEmpty() && out.back().isDigit()) {
            qsizetype j = i;
            while (j < size && isNumberSeparator(field[j]))
                ++j;
            const bool nextNumber =
                field.mid(i, j - i).contains(u' ') && isWholeNumber(QStringView(out).mid(runStart));
            if (j < size && field[j].isDigit() && !nextNumber) {
                joined = true;
                i = j - 1;
                continue;
            }
        }
        if (!field[i].isDigit())
            runStart = out.size() + 1;
        out.append(field[i]);
    }
    if (!joined)
        return std::nullopt;
    return out;
}

// What the substring index looks for: the number without the separators written between its
// digits, as its "digits" column holds every field, so a number is found in any grouping.
QString digitsKey(QStringView number)
{
    QString key;
    key.reserve(number.size());
    for (QChar c : number)
        if (!isNumberSeparator(c))
            key.append(c);
    return key;
}

// True when a number of the length may start at `at` of the field: the digits before it
// (across one "-" or blank) are a prefix, or, behind a blank, a whole number of their own
// ("13800138000 13900139000" holds two numbers; a number has seven digits at least).
bool numberMayStartAt(QStringView field, qsizetype at, qsizetype length)
{
    constexpr qsizetype kWholeNumber = 7;
    qsizetype b = at;
    if (b > 0 && (field[b - 1] == u'-' || field[b - 1] == u' '))
        --b;
    qsizetype s = b;
    while (s > 0 && field[s - 1].isDigit())
        --s;
    const QStringView before = field.mid(s, b - s);
    if (isNumberPrefix(before))
        return true;
    return b < at && field[b] == u' ' && before.size() >= kWholeNumber && length >= kWholeNumber;
}

bool heldAsWritten(QStringView field, QStringView number)
{
    for (qsizetype at = field.indexOf(number); at >= 0; at = field.indexOf(number, at + 1)) {
        const qsizetype end = at + number.size();
        if (end < field.size() && field[end].isDigit())
            continue;
        if (numberMayStartAt(field, at, number.size()))
            return true;
    }
    return false;
}

} // namespace

bool fieldHoldsNumber(const QString& field, const QString& number)
{
    if (number.isEmpty())
        return false;
    if (heldAsWritten(field, number))
        return true;
    const auto joined = joinedGroups(field);
    return joined && heldAsWritten(*joined, number);
}

namespace {

// Calls fn with every digit-only number the field holds. Such a number ends where a run
// of digits ends. Either it is the whole run, and what stands before it lets a number start
// (numberMayStartAt), or it starts inside the run, and the run's digits before it are a prefix.
template <typename Fn>
void forEachNumberHeldBy(QStringView field, Fn&& fn)
{
    const qsizetype size = field.size();
    qsizetype i = 0;
    while (i < size) {
        if (!field[i].isDigit()) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < size && field[i].isDigit())
            ++i;
        const QStringView run = field.mid(start, i - start);
        if (numberMayStartAt(field, start, run.size()))
            fn(run);
        constexpr qsizetype kLongestPrefix = 4; // "0086", or 0 and a three-digit area code
        for (qsizetype k = 1; k <= kLongestPrefix && k < run.size(); ++k) {
            if (isNumberPrefix(run.left(k)))
                fn(run.mid(k));
        }
    }
}

// forEachNumberHeldBy over the field as written and, when it writes numbers in groups, over
// the field with the groups joined (a number may come twice).
template <typename Fn>
void forEachNumberInField(QStringView field, Fn&& fn)
{
    forEachNumberHeldBy(field, fn);
    if (const auto joined = joinedGroups(field))
        forEachNumberHeldBy(QStringView(*joined), fn);
}

} // namespace

QStringList numbersHeldBy(const QString& field)
{
    QStringList held;
    forEachNumberInField(field, [&](QStringView n) {
        if (!held.contains(n))
            held.append(n.toString());
    });
    return held;
}

NumberHolders::NumberHolders(const QSqlDatabase& db, const QSet<QString>& numbers) : db_(db)
{
    // the lengths asked for: a held number of another length needs no look-up
    std::bitset<64> lengths;
    for (const QString& n : numbers) {
        if (allDigits(n) && qv::isPhoneNumber(n) && n.size() < qsizetype(lengths.size())) {
            byNumber_.insert(n, {});
            lengths.set(std::size_t(n.size()));
        }
    }
    if (byNumber_.isEmpty())
        return;
    QString field;
    qv::db::readRows(db, kAllCustomerNumbers, {}, [&](const qv::db::RowView& row) {
        const int id = row.toInt(0);
        for (int column : {1, 2}) {
            field.clear();
            row.appendText(column, field);
            forEachNumberInField(field, [&](QStringView n) {
                if (!lengths.test(std::size_t(n.size())))
                    return;
                const auto it = byNumber_.find(n.toString());
                if (it != byNumber_.end() && (it->isEmpty() || it->last() != id))
                    it->append(id);
            });
        }
    });
}

QList<int> NumberHolders::holders(const QString& number, int limit) const
{
    const auto it = byNumber_.constFind(number);
    if (it == byNumber_.cend())
        return customersHoldingNumber(db_, number, limit);
    return it->mid(0, limit);
}

QList<int> customersHoldingNumber(const QSqlDatabase& db, const QString& number, int limit)
{
    QList<int> ids;
    // only a checked number reaches the statement
    if (!qv::isPhoneNumber(number))
        return ids;
    // the fields holding the number's digits once the separators between digits are out (the
    // substring index), then only those holding it as one of their numbers
    for (const NumberHolder& h : holdersOf(db, digitsKey(number))) {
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
