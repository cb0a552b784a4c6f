/*
 * Fetches the call log of a phone over a line-based TCP exchange and stores the calls that are not
 * yet in s_telRecord. callFilterText makes the date condition, and runCallExchange sends the
 * filter it is given, asks for the records one at a time and has parseCallRecord check each.
 * storeDownloadedCalls then classifies the numbers, skips calls already stored, finds the customer
 * holding each number and inserts the rest in one transaction. The exchange itself does not touch
 * the database. The choice of customer sits in customerOf, which serves both the single look-up
 * and the bulk store.
 */
#include "CallDownload.h"
#include "PhoneNumber.h"
#include "CallRecording.h"

#include "DialUpRules.h"

#include "CallerNumber.h"
#include "Db.h"
#include "PhoneTcpExchange.h"
#include "RawStatement.h"
#include "Statement.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QThread>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace qv::calls {

namespace {

const db::Statement kStoredNear{
    "calls.storedNear",
    u"select 1 from s_telRecord where userDefField1 = ? and UserDefField10 >= ? and UserDefField10 <= ? limit 1"};
const db::Statement kAreaOfCustomer{"calls.areaOfCustomer",
                                    u"select 1 from S_CustomInfo where CustomId = ? and trim(userDefField3) = ?"};
// Three values are fixed in the text, so parameter 7 is UserDefField10 and parameter 8 is
// RecordTime, not the seventh and eighth columns.
const db::Statement kAppendDownloaded{
    "calls.appendDownloaded",
    u"insert into s_telRecord (customId, userDefField1, userDefField2, userDefField3, userDefField4, "
    u"userDefField5, userDefField6, userDefField7, UserDefField10, RecordTime, FileName) "
    u"values (?, ?, ?, ?, ?, ?, '', '1', ?, ?, '')"};

bool isArea(const qv::CityTable& cities, const QString& code) { return cities.byAreaCode(code).has_value(); }

// One candidate of 11 or 12 characters.
CallNumber classifyCandidate(const QString& c, const qv::CityTable& cities)
{
    static const QRegularExpression mobile(u"^0?1[3-9]\\d{9}$"_s);
    static const QRegularExpression desk(u"^0\\d{10,11}$"_s);
    CallNumber n;
    if (c.size() != 11 && c.size() != 12)
        return n;
    // The mobile pattern goes first because a mobile number with a leading 0 also fits the desk
    // pattern: 013800000000 would otherwise be searched for an area code. Here it becomes
    // 13800000000.
    if (mobile.match(c).hasMatch()) {
        n.kind = CallNumber::Mobile;
        n.mobile = c.size() == 12 ? c.mid(1) : c;
        return n;
    }
    if (!desk.match(c).hasMatch())
        return n;
    // The four-digit code is tried before the three-digit one, so the longer wins if the table
    // knows both. When it knows 0755, 075512345678 splits into 0755 and 12345678. With neither
    // code known the number stays Other.
    if (isArea(cities, c.left(4))) {
        n.kind = CallNumber::Desk;
        n.area = c.left(4);
        n.desk = c.mid(4, 8);
    } else if (isArea(cities, c.left(3))) {
        n.kind = CallNumber::Desk;
        n.area = c.left(3);
        n.desk = c.mid(3, 8);
    }
    return n;
}

} // namespace

// The zone matters because the result is a moment, not a date: the same day begins at different
// milliseconds in different zones.
qint64 firstMsecsOf(const QDate& day, const QTimeZone& zone)
{
    return QDateTime(day, QTime(0, 0, 0), zone).toMSecsSinceEpoch();
}

qint64 lastMsecsOf(const QDate& day, const QTimeZone& zone)
{
    return QDateTime(day, QTime(23, 59, 59), zone).toSecsSinceEpoch() * 1000;
}

QString callFilterText(const QDate& first, const QDate& last, const QTimeZone& zone)
{
    // An invalid date leaves its side open, and two invalid dates give empty text. For 1 January
    // 1970 in UTC on both sides the limits are 0 and 86399000.
    QStringList parts;
    if (first.isValid())
        parts << u"Calls.DATE >="_s + QString::number(firstMsecsOf(first, zone));
    if (last.isValid())
        parts << u"Calls.DATE <="_s + QString::number(lastMsecsOf(last, zone));
    return parts.join(u" and "_s);
}

std::optional<PhoneCall> parseCallRecord(const QString& line, QString* message)
{
    // The type needs at least one digit, while the duration may be empty. The pattern is not
    // anchored, so text around the four fields does not matter.
    static const QRegularExpression re(u"<date=(.+)/><number=(.+)/><type=(\\d+)/><duration=(\\d*)/>"_s);
    const auto m = re.match(line);
    // Each failure returns nullopt and fills the message only if the caller passed a pointer for
    // it.
    if (!m.hasMatch()) {
        if (message)
            *message = u"处理数据出错：记录格式不对："_s + line;
        return std::nullopt;
    }
    PhoneCall c;
    bool ok = false;
    const QString date = m.captured(1).trimmed();
    c.start = db::parseDateTime(date, &ok);
    if (!ok || !c.start.isValid()) {
        if (message)
            *message = u"处理数据出错：Error Code:401:"_s + u"日期不能转换："_s + date;
        return std::nullopt;
    }
    c.number = m.captured(2).trimmed();
    // the number reaches the call log, the look-ups and the screens: only a phone number does
    if (!qv::isPhoneNumber(c.number)) {
        if (message)
            *message = u"处理数据出错：Error Code:401:"_s + u"号码格式不正确："_s + c.number;
        return std::nullopt;
    }
    c.type = m.captured(3).trimmed();
    c.duration = m.captured(4).trimmed();
    return c;
}

QString downloadDirection(const PhoneCall& c)
{
    if (c.type == u"2"_s)
        return u"手机去电"_s;
    if (c.type == u"1"_s && c.duration != u"0"_s)
        return u"手机来电"_s;
    // Reached by type 1 with duration "0" and by all types other than 1 and 2.
    return u"未接手机来电"_s;
}

CallNumber classifyCallNumber(const QString& received, const qv::CityTable& cities)
{
    const QString number = qv::nationalNumber(received);
    CallNumber n;
    if (number.size() == 11 || number.size() == 12) {
        n = classifyCandidate(number, cities);
    } else if (number.size() >= 13) {
        // A longer number is taken to carry a prefix, so its end is tried, 11 characters first and
        // then 12. For 17951075512345678 the last 11 begin with 7 and fit neither pattern; the
        // last 12, 075512345678, can then match as a desk number.
        n = classifyCandidate(number.right(11), cities);
        if (n.kind == CallNumber::Other)
            n = classifyCandidate(number.right(12), cities);
    }
    // What could not be classified, short numbers included, is kept whole in desk, because
    // customerOf searches that field for this kind.
    if (n.kind == CallNumber::Other) {
        n = {};
        n.desk = number;
    }
    return n;
}

QString downloadedRecordTime(const QString& duration)
{
    bool ok = false;
    const qint64 s = duration.toLongLong(&ok);
    // Text that is no number, zero and negative values all give "0"; only a positive duration is
    // formatted.
    return !ok || s <= 0 ? u"0"_s : qv::tel::elapsedText(s, qv::tel::regionalLongTimeFormat());
}

namespace {

// Finds the customers holding a number, at most `limit`, in id order.
using HolderLookup = std::function<QList<int>(const QString& number, int limit)>;
// True when the customer's area code is the one given.
using AreaTest = std::function<bool(int customId, const QString& area)>;

// A download of more distinct numbers than this reads every customer's numbers once
// rather than searching the substring index per number.
constexpr qsizetype kLookupsForOnePass = 64;

QString customerOf(const CallNumber& n, const HolderLookup& holders, const AreaTest& inArea)
{
    // Stays -1 when nobody holds the number; it is then returned as the text "-1" and stored as
    // the customer id, so a call without a customer is still recorded.
    int id = -1;
    const auto first = [&](const QString& number) {
        const QList<int> ids = holders(number, 1);
        return ids.isEmpty() ? -1 : ids.first();
    };
    switch (n.kind) {
    case CallNumber::Mobile:
        id = first(n.mobile);
        break;
    case CallNumber::Desk: {
        // a customer of that area first, then anyone holding the desk number
        const QList<int> ids = holders(n.desk, 50);
        // The holders come in id order, so the lowest id in the right area wins, or the lowest of
        // all if none is there. No more than 50 are tested.
        for (int c : ids) {
            if (inArea(c, n.area)) {
                id = c;
                break;
            }
        }
        if (id < 0 && !ids.isEmpty())
            id = ids.first();
        break;
    }
    case CallNumber::Other:
        id = first(n.desk);
        break;
    }
    return QString::number(id);
}

// Must name the same number that customerOf searches for: a bulk store collects holders in advance
// only for the numbers returned here.
QString lookedUpNumber(const CallNumber& n) { return n.kind == CallNumber::Mobile ? n.mobile : n.desk; }

} // namespace

QString customerOfCallNumber(const QSqlDatabase& db, const CallNumber& n)
{
    return customerOf(
        n, [&](const QString& number, int limit) { return qv::numbers::customersHoldingNumber(db, number, limit); },
        [&](int customId, const QString& area) { return db::run(db, kAreaOfCustomer, {customId, area}).next(); });
}

StoreResult storeDownloadedCalls(const QSqlDatabase& db, const QList<PhoneCall>& calls, const qv::CityTable& cities)
{
    StoreResult r;
    QList<CallNumber> numbers;
    numbers.reserve(calls.size());
    QSet<QString> distinct;
    // Classifying comes before any look-up because the count of distinct numbers decides how
    // holders are found. The list runs parallel to the calls and is read by the same index below.
    for (const PhoneCall& c : calls) {
        numbers.append(classifyCallNumber(c.number, cities));
        distinct.insert(lookedUpNumber(numbers.last()));
    }
    db::Transaction tx(db);
    // stepped straight on the connection: a download holds thousands of calls
    db::RawStatement storedNear(db, kStoredNear.sql());
    db::RawStatement append(db, kAppendDownloaded.sql());
    db::RawStatement areaOf(db, kAreaOfCustomer.sql());
    // The statement is reset after each step so that it can be bound and run again for the next
    // customer.
    const AreaTest inArea = [&](int customId, const QString& area) {
        areaOf.bindInt64(1, customId);
        areaOf.bindText(2, area);
        const bool same = areaOf.step();
        areaOf.reset();
        return same;
    };
    const int within = kSameCallSeconds - 1; // whole seconds: less than 68 apart
    std::optional<qv::numbers::NumberHolders> onePass;
    // With 64 distinct numbers each is still searched singly; from 65 on the customers' numbers
    // are read once and the look-ups are answered from that.
    if (distinct.size() > kLookupsForOnePass)
        onePass.emplace(db, distinct);
    const HolderLookup holders = [&](const QString& number, int limit) {
        return onePass ? onePass->holders(number, limit) : qv::numbers::customersHoldingNumber(db, number, limit);
    };
    for (qsizetype i = 0; i < calls.size(); ++i) {
        const PhoneCall& c = calls[i];
        // The window includes both ends: with 67 seconds, a call at 10:00:00 matches stored ones
        // from 09:58:53 to 10:01:07 with the same number text. Rows inserted earlier in this loop
        // are seen too, so near repeats within one download are also skipped.
        storedNear.bindText(1, c.number);
        storedNear.bindText(2, db::toDbText(c.start.addSecs(-within)));
        storedNear.bindText(3, db::toDbText(c.start.addSecs(within)));
        const bool stored = storedNear.step();
        storedNear.reset();
        if (stored) {
            ++r.skipped;
            continue;
        }
        const CallNumber& n = numbers[i];
        append.bindInt64(1, customerOf(n, holders, inArea).toLongLong());
        append.bindText(2, c.number);
        append.bindText(3, downloadDirection(c));
        append.bindText(4, n.area);
        append.bindText(5, n.desk);
        append.bindText(6, n.mobile);
        append.bindText(7, db::toDbText(c.start));
        append.bindText(8, downloadedRecordTime(c.duration));
        append.step();
        append.reset();
        ++r.stored;
    }
    tx.commit();
    return r;
}

ExchangeResult runCallExchange(phonelink::PhoneTcpExchange& x, const QString& host, quint16 port,
                               const QString& filterText, const ExchangeHooks& hooks)
{
    ExchangeResult r;
    const auto cancelled = [&] { return hooks.cancel && hooks.cancel->load(); };
    // A broken link throws away the records read so far, unlike a cancelled run, which keeps them.
    const auto transport = [&] {
        r.status = ExchangeResult::TransportError;
        r.message = x.error();
        r.calls.clear();
        x.close();
        return r;
    };
    if (!x.connectTo(host, port)) {
        r.status = ExchangeResult::ConnectFailed;
        r.message = u"连接出错：\r\n"_s + x.error();
        return r;
    }
    const std::optional<QString> reply =
        x.startJob(phonelink::jobLine(phonelink::TSCMD_GETCALLS, u"<WHERE=%1/>"_s.arg(filterText)));
    if (!reply)
        return transport();
    bool ok = false;
    // The first answer must be the number of records. Anything else ends the run with the answer
    // quoted in the message.
    r.count = reply->trimmed().toInt(&ok);
    if (!ok) {
        r.status = ExchangeResult::BadCount;
        r.message = u"返回码错误："_s + *reply;
        x.close();
        return r;
    }
    int done = 0;
    // The count only decides whether to start and feeds the progress; the loop ends when the phone
    // says goodbye, a cancel comes or the link fails.
    while (r.count > 0) {
        if (!cancelled()) {
            if (!x.writeLine(QStringView(phonelink::kGoOn).toLatin1()))
                return transport();
            const std::optional<QString> line = x.readDecoded();
            if (line) {
                if (*line == QStringView(phonelink::kBye))
                    break;
                QString message;
                // A malformed record is reported and left out without ending the download, and it
                // still counts as progress.
                if (std::optional<PhoneCall> c = parseCallRecord(*line, &message))
                    r.calls << *c;
                else if (hooks.recordError)
                    hooks.recordError(message);
                if (hooks.progress)
                    hooks.progress(++done, r.count);
                continue;
            }
            // A failed read is an error only if no cancel came in the meantime; otherwise control
            // falls through to the quit sequence below.
            if (!cancelled())
                return transport();
        }
        // cancelled: the quit line, a pause, its answer read and ignored
        x.writeLine(QStringView(phonelink::kQuitLine).toLatin1());
        QThread::msleep(static_cast<unsigned long>(hooks.quitWaitMs));
        x.readLine();
        r.status = ExchangeResult::Cancelled;
        break;
    }
    x.close();
    return r;
}

} // namespace qv::calls
