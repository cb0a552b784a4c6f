/*
 * Turns a call filter into SQL conditions with their bound values and runs the call log's reads
 * and writes. whereOf gathers the criteria in a Where, from which both the list statement and the
 * totals are built, so the rows and the figures cover the same calls. The outgoing statistics
 * exist as one grouped statement and as a sliced read that groups in memory; the two have to agree
 * on direction test, period and name folding. Both take a call's seconds from the same SQL
 * expression.
 */
#include "CallQuery.h"

#include "DialUpRules.h"

#include "Db.h"
#include "Statement.h"

#include <QDateTime>
#include <QSqlQuery>

#include <limits>
#include <map>
#include <string>

using namespace Qt::StringLiterals;

namespace qv::calls {

namespace {

// The seconds of the stored duration text "h:mm:ss" (any other text is 0 seconds),
// parsed by the database layer's hmsSeconds in one pass over the text.
const QString kSeconds = u"hmsSeconds(s_telRecord.RecordTime)"_s;

const QString kFrom = u" from (s_telRecord left join s_customInfo on s_telRecord.customId = s_customInfo.CustomId) "
                      u"left join s_classtype on s_customInfo.nodeId = s_classtype.classid"_s;

const QString kListColumns = u"select s_telRecord.*, s_customInfo.CustomName, s_customInfo.CustomPosition, "
                             u"s_customInfo.CustomCompany, s_customInfo.CompanyAddress, s_customInfo.CustomProvince, "
                             u"s_customInfo.CustomCity, s_classtype.nodeName"_s;

const QString kLike = u" like ? escape '\\'"_s;

const db::Statement kDeleteCall{"calls.delete", u"delete from s_telRecord where TelRecordID = ?"};
const db::Statement kSetSummary{"calls.setSummary",
                                u"update s_telRecord set userDefField6 = ? where TelRecordID = ?"};

// Conditions and bound values grow side by side: each ? in the conditions takes the next entry of
// params, so a condition with a placeholder must add its value in the same step.
struct Where {
    QStringList conditions;
    QVariantList params;
    bool customer = false; // a condition reads the call's customer

    QString text() const { return conditions.isEmpty() ? QString() : u" where "_s + conditions.join(u" and "_s); }
    // A blank text adds no condition; otherwise the trimmed text may stand anywhere in the column,
    // so " 138 " binds %138%.
    void contains(const QString& column, const QString& value)
    {
        const QString t = value.trimmed();
        if (t.isEmpty())
            return;
        conditions << column + kLike;
        params << u"%"_s + db::likeEscape(t) + u"%"_s;
    }
    // Each end is added by itself, so an invalid date leaves that side open. The lower bound goes
    // in first, which the sliced statistics rely on when they take the last value.
    void dates(const QDate& first, const QDate& last)
    {
        if (first.isValid()) {
            conditions << u"s_telRecord.UserDefField10 >= ?"_s;
            params << db::toDbText(QDateTime(first, QTime(0, 0, 0)));
        }
        if (last.isValid()) {
            conditions << u"s_telRecord.UserDefField10 <= ?"_s;
            params << db::toDbText(QDateTime(last, QTime(23, 59, 59)));
        }
    }
};

Where whereOf(const CallFilter& f)
{
    Where w;
    // One customer's calls are asked for by id alone: every other criterion is ignored, and
    // customer stays false since the id is read from the call itself.
    if (f.customId) {
        w.conditions << u"s_telRecord.customId = ?"_s;
        w.params << *f.customId;
        return w;
    }
    w.dates(f.first, f.last);
    if (f.direction.trimmed() != u"所有"_s)
        w.contains(u"s_telRecord.userDefField2"_s, f.direction);
    // coalesce treats a null file name like an empty one, so a call falls under exactly one of Yes
    // and No.
    if (f.recorded == Recorded::Yes)
        w.conditions << u"length(coalesce(s_telRecord.FileName, '')) > 0"_s;
    else if (f.recorded == Recorded::No)
        w.conditions << u"length(coalesce(s_telRecord.FileName, '')) = 0"_s;
    w.contains(u"s_telRecord.userDefField1"_s, f.number);
    // contains adds nothing for blank text, so only a grown list shows that a customer column is
    // really read. The summary between the two groups belongs to the call and must not count.
    const int before = int(w.conditions.size());
    w.contains(u"s_customInfo.CustomName"_s, f.customName);
    w.contains(u"s_customInfo.CustomCompany"_s, f.company);
    w.customer = int(w.conditions.size()) > before;
    w.contains(u"s_telRecord.userDefField6"_s, f.summary);
    const int beforeArea = int(w.conditions.size());
    w.contains(u"s_customInfo.CustomCity"_s, f.city);
    w.contains(u"s_customInfo.CustomProvince"_s, f.province);
    w.customer = w.customer || int(w.conditions.size()) > beforeArea;
    return w;
}

} // namespace

namespace {
// The calls alone, with the customer only for a condition on it: a call has at most
// one customer (CustomId is its key) and the directory is never read by a condition,
// so neither join adds or drops a call.
QString callsFrom(const Where& w)
{
    return w.customer ? u" from s_telRecord left join s_customInfo on s_telRecord.customId = s_customInfo.CustomId"_s
                      : u" from s_telRecord"_s;
}
} // namespace

CallQuery callListQuery(const CallFilter& f)
{
    const Where w = whereOf(f);
    return {kListColumns + kFrom + w.text(), w.params,
            u"select s_telRecord.TelRecordID"_s + callsFrom(w) + w.text(), w.params};
}

CallTotals callTotals(const QSqlDatabase& db, const CallFilter& f)
{
    const Where w = whereOf(f);
    // A comparison yields 1 or 0 here, so summing secs > 0 counts the connected calls. sum gives
    // null when no call matches, hence the coalesce.
    const QString sql = u"select count(*), coalesce(sum(secs > 0), 0), coalesce(sum(secs), 0) from (select "_s +
                        kSeconds + u" as secs"_s + callsFrom(w) + w.text() + u')';
    CallTotals t;
    db::readRows(db, sql, w.params, [&](const db::RowView& r) {
        t.rows = r.toInt(0);
        t.connected = r.toInt(1);
        t.talkSeconds = r.toInt64(2);
    });
    t.notConnected = t.rows - t.connected;
    return t;
}

QString talkTimeLabel(qint64 seconds)
{
    return seconds <= 0 ? u"通话时长：0"_s : u"通话时长："_s + qv::tel::callTimeText(seconds);
}

QString countLabel(const CallTotals& t)
{
    return u"记录数：%1（未接通：%2，已接通：%3）"_s.arg(t.rows).arg(t.notConnected).arg(t.connected);
}

qint64 durationSeconds(const QString& recordTime)
{
    const QStringList parts = recordTime.trimmed().split(u':');
    if (parts.size() != 3)
        return 0;
    // Each part shifts the total by sixty: 1:02:03 goes 1, 62, 3723. Minutes and seconds are not
    // held below 60, so 0:90:00 gives 5400.
    qint64 total = 0;
    for (const QString& p : parts) {
        bool ok = false;
        const qint64 v = p.toLongLong(&ok);
        if (!ok || v < 0)
            return 0;
        total = total * 60 + v;
    }
    return total;
}

CallQuery outgoingStatsQuery(const QDate& first, const QDate& last)
{
    Where w;
    w.conditions << u"s_telRecord.userDefField2 like '%去电'"_s;
    w.dates(first, last);
    // Calls without a directory and those in a directory with an empty name fall into one group,
    // the one named by the empty text.
    return {u"select coalesce(nodeName, '') collate nocase as NODENAME, count(*) as RECNUM, coalesce(sum(secs), 0) as THEKEEPTIME, "
            u"coalesce(sum(CASE WHEN secs > 0 THEN 1 ELSE 0 END), 0) as CONNECTED from (select "_s +
                kSeconds + u" as secs, s_classtype.nodeName as nodeName"_s + kFrom + w.text() +
                u") group by coalesce(nodeName, '') collate nocase"_s,
            w.params};
}

OutgoingStats outgoingStats(const QSqlDatabase& db, const QDate& first, const QDate& last)
{
    const CallQuery q = outgoingStatsQuery(first, last);
    OutgoingStats s;
    db::readRows(db, q.sql + u" order by 1"_s, q.params, [&](const db::RowView& r) {
        DirectoryCalls d{r.toString(0), r.toInt(1), r.toInt64(2)};
        s.talkSeconds += d.talkSeconds;
        s.connected += r.toInt(3);
        s.notConnected += d.calls - r.toInt(3);
        s.rows << d;
    });
    return s;
}

QStringList outgoingStatsTables() { return {u"s_telRecord"_s, u"s_customInfo"_s, u"s_classtype"_s}; }

// Reads the calls row by row in key order and sums them here. With a period the key is the start
// time, which several calls can share; without one it is the record id, which is read as unique.
OutgoingStats outgoingStats(db::Slices& s, const QDate& first, const QDate& last)
{
    // a row per call of the period (outgoing or not), so that no slice steps long without one
    Where w;
    w.dates(first, last);
    const bool period = first.isValid() || last.isValid();
    const QString key = period ? u"s_telRecord.UserDefField10"_s : u"s_telRecord.TelRecordID"_s;
    const QString select = u"select "_s + key +
                           u", s_telRecord.userDefField2 like '%去电', "_s + kSeconds + u", s_classtype.nodeName"_s +
                           kFrom;
    db::KeyedRead q;
    q.unique = !period;
    if (period) {
        q.first = select + u" where s_telRecord.UserDefField10 is not null"_s +
                  (w.conditions.isEmpty() ? QString() : u" and "_s + w.conditions.join(u" and "_s));
        q.firstParams = w.params;
        // The continuing read needs no lower bound, as :after already lies at or beyond it, but it
        // must repeat the upper one. With a last day given, the last entry of params is that
        // bound.
        q.next = select + u" where s_telRecord.UserDefField10 > :after"_s;
        if (last.isValid()) {
            q.next += u" and s_telRecord.UserDefField10 <= ?"_s;
            q.nextParams << w.params.last();
        }
    } else {
        q.first = select + u" where s_telRecord.TelRecordID >= ?"_s;
        // The lowest 64-bit value lets the first read start before every possible id, negative
        // ones included.
        q.firstParams << std::numeric_limits<qint64>::min();
        q.next = select + u" where s_telRecord.TelRecordID > :after"_s;
    }
    q.first += u" order by "_s + key;
    q.next += u" order by "_s + key;
    struct Sums {
        QString name; // as the first call of the group gives it
        int calls = 0, connected = 0;
        qint64 seconds = 0;
    };
    std::map<std::string, Sums> byName; // by the name's bytes folded as NOCASE folds them, in its order
    std::string folded;
    s.readKeyed(q, [&](const db::SliceRow& r) {
        if (r.toInt64(1) == 0)
            return; // not an outgoing call
        // Only the ASCII letters fold; bytes of other UTF-8 characters lie outside A to Z. VIP and
        // vip therefore share one entry, shown as whichever was read first.
        folded.assign(r.utf8(3));
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        Sums& g = byName[folded];
        if (g.calls == 0)
            g.name = r.isNull(3) ? QString() : r.toString(3);
        ++g.calls;
        const qint64 secs = r.toInt64(2);
        g.seconds += secs;
        if (secs > 0)
            ++g.connected;
    });
    OutgoingStats out;
    for (const auto& [name, g] : byName) {
        out.rows << DirectoryCalls{g.name, g.calls, g.seconds};
        out.talkSeconds += g.seconds;
        out.connected += g.connected;
        out.notConnected += g.calls - g.connected;
    }
    return out;
}

int deleteCalls(const QSqlDatabase& db, const QList<qint64>& telRecordIds)
{
    db::Transaction tx(db);
    int n = 0;
    // An id without a row is not counted, and a repeated id counts once, since its second delete
    // finds nothing.
    for (qint64 id : telRecordIds)
        if (db::run(db, kDeleteCall, {id}).numRowsAffected() > 0)
            ++n;
    tx.commit();
    return n;
}

void setCallSummary(const QSqlDatabase& db, qint64 telRecordId, const QString& summary)
{
    db::run(db, kSetSummary, {summary, telRecordId});
}

} // namespace qv::calls
