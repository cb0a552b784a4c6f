/*
 * Keeps the queue of outgoing SMS in Ready_sms and records the outcome of each in s_smslog. A run
 * takes a mark from newRunMark, claims rows with claimNext, stores the progress of a message's
 * parts with markParts, and ends a row with recordHandled or gives it back with releaseClaim. An
 * empty sendMark means waiting, and a mark other than the current run's counts as interrupted.
 * settleInterrupted sorts such rows first; those left in doubt are then requeued or logged as
 * failed. The last functions read and write the pacing settings and split a text into parts for a
 * device.
 */
#include "SmsOutbox.h"
#include "PrivateFiles.h"

#include "Clock.h"
#include "Db.h"
#include "SMSFun.h"
#include "Statement.h"

#include "CodePage.h"
#include <QFile>
#include <QRandomGenerator>
#include <QUuid>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace Qt::StringLiterals;

namespace qv::sms {

namespace {

// waiting rows carry no mark
#define QV_WAITING u"(sendMark is null or sendMark = '')"

const db::Statement kOutboxCarrier{"outbox.carrier", u"select * from Ready_sms where mobileType = ?"};
// The newest row of each number and text stays: of ids 3, 5 and 8 with the same pair the maximum
// is 8, so 3 and 5 find no partner in the join and go. Claimed rows take part in the grouping but
// are not deleted; were 3 claimed, only 5 would go.
const db::Statement kRemoveExact{
    "outbox.removeExact",
    u"delete from Ready_sms where readySmsId in (select a.readySmsId from Ready_sms as a left join "
    u"(select max(readySmsId) as SmsMaxId from Ready_sms group by MobileNo, SmsInfo) as b "
    u"on a.readySmsId = b.SmsMaxId where b.SmsMaxId is null) and " QV_WAITING u" returning readySmsId"};
// Unlike the delete below, this has no test for waiting rows, so it can name a claimed row that
// the delete then leaves in place.
const db::Statement kNumberDuplicates{
    "outbox.numberDuplicates",
    u"select a.readySmsId from Ready_sms as a left join "
    u"(select max(readySmsId) as SmsMaxId from Ready_sms group by MobileNo) as b "
    u"on a.readySmsId = b.SmsMaxId where b.SmsMaxId is null order by a.readySmsId"};
// Groups by number alone, so an older message to the same number goes even when its text differs.
const db::Statement kRemoveNumberDuplicates{
    "outbox.removeNumberDuplicates",
    u"delete from Ready_sms where readySmsId in (select a.readySmsId from Ready_sms as a left join "
    u"(select max(readySmsId) as SmsMaxId from Ready_sms group by MobileNo) as b "
    u"on a.readySmsId = b.SmsMaxId where b.SmsMaxId is null) and " QV_WAITING u" returning readySmsId"};
const db::Statement kClear{"outbox.clear", u"delete from Ready_sms where " QV_WAITING u" returning readySmsId"};
const db::Statement kDeleteRow{"outbox.deleteRow", u"delete from Ready_sms where readySmsId = ?"};
const db::Statement kWaitingAll{"outbox.waitingAll", u"select count(*) from Ready_sms where " QV_WAITING};
const db::Statement kWaitingCarrier{"outbox.waitingCarrier",
                                    u"select count(*) from Ready_sms where mobileType = ? and " QV_WAITING};
// in queue order: the scan stops at the first waiting row
const db::Statement kFirstAll{"outbox.firstAll",
                              u"select readySmsId from Ready_sms where " QV_WAITING u" order by readySmsId limit 1"};
const db::Statement kFirstCarrier{
    "outbox.firstCarrier",
    u"select readySmsId from Ready_sms where mobileType = ? and " QV_WAITING u" order by readySmsId limit 1"};
// Tests again that the row is waiting, so a mark already set is not overwritten; the affected
// count tells whether the claim succeeded.
const db::Statement kClaim{"outbox.claim",
                           u"update Ready_sms set sendMark = ? where readySmsId = ? and " QV_WAITING};
// readRow takes these columns by position, so a column added or moved here needs the same change
// there.
#define QV_ROW_COLUMNS                                                                                           \
    u"readySmsId, SmsInfo, MobileNo, NodeName, CustomName, MobileType, sendDevice, sendRef, sendParts, "            \
    u"partsHanded, partsSent"
const db::Statement kClaimed{"outbox.claimed", u"select " QV_ROW_COLUMNS u" from Ready_sms where readySmsId = ?"};
// The test on sendMark lets a run write progress only to a row it still holds.
const db::Statement kMarkParts{"outbox.markParts",
                               u"update Ready_sms set sendDevice = ?, sendRef = ?, sendParts = ?, partsHanded = ?, "
                               u"partsSent = ? where readySmsId = ? and sendMark = ?"};
const db::Statement kRelease{"outbox.release",
                             u"update Ready_sms set sendMark = null where readySmsId = ? and sendMark = ?"};
const db::Statement kLog{"outbox.log",
                         u"insert into s_smslog(isOk, OperateTime, SmsInfo, MobileNo, nodeName, CustomName, MobileType, "
                         u"mobileSend, CurTime, SmsText) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"};
const db::Statement kDequeue{"outbox.dequeue", u"delete from Ready_sms where readySmsId = ?"};
const db::Statement kStampCustomers{"outbox.stampCustomers",
                                    u"update S_CustomInfo set LastSmsDate = ?, AlarmDate = ? where mobileNo = ?"};
// coalesce guards against a null mark: a comparison with null is never true and would return no
// row. With an empty mark every marked row counts as interrupted.
const db::Statement kInterrupted{"outbox.interrupted",
                                 u"select " QV_ROW_COLUMNS u" from Ready_sms "
                                 u"where sendMark <> '' and sendMark <> coalesce(?, '') order by readySmsId"};
// what was handed over without an answer is forgotten: the run sends it again
const db::Statement kRequeue{"outbox.requeue",
                             u"update Ready_sms set sendMark = null, partsHanded = partsSent "
                             u"where sendMark <> '' and sendMark <> coalesce(?, '') returning readySmsId"};
// Device, reference and the sent parts stay in the row, so the next claim still reads which parts
// have gone out.
const db::Statement kRequeueOne{"outbox.requeueOne",
                                u"update Ready_sms set sendMark = null, partsHanded = partsSent where readySmsId = ?"};

#undef QV_ROW_COLUMNS
#undef QV_WAITING

// Null columns become empty texts and 0, so a row never sent before has total 0 and two empty part
// lists.
OutboxRow readRow(const QSqlQuery& q)
{
    OutboxRow r;
    r.id = q.value(0).toInt();
    r.text = q.value(1).toString();
    r.number = q.value(2).toString();
    r.nodeName = q.value(3).toString();
    r.customName = q.value(4).toString();
    r.carrier = q.value(5).toString();
    r.parts.device = q.value(6).toString();
    r.parts.reference = q.value(7).toInt();
    r.parts.total = q.value(8).toInt();
    r.parts.handed = parsePartList(q.value(9).toString());
    r.parts.sent = parsePartList(q.value(10).toString());
    return r;
}

// Any other text, an empty one included, means no filter by carrier.
bool byCarrier(const QString& carrier) { return carrier == u"联通"_s || carrier == u"移动"_s; }

// Runs a write that returns the ids of its rows and gives them back.
QList<int> writeOutboxRows(const QSqlDatabase& db, const db::Statement& s, const QVariantList& params)
{
    QList<int> ids;
    QSqlQuery q = db::run(db, s, params);
    while (q.next())
        ids << q.value(0).toInt();
    q.finish();
    return ids;
}

} // namespace

// True when a part was handed over but not confirmed: handed 1,2 with sent 1 is uncertain, handed
// 1,2 with sent 1,2 is not.
bool PartsState::uncertain() const
{
    for (int p : handed)
        if (!sent.contains(p))
            return true;
    return false;
}

// A total of 0 means the split is not known yet, which must not pass as complete. With total 3 and
// sent 1,3 the loop stops at part 2 and answers false.
bool PartsState::complete() const
{
    if (total <= 0)
        return false;
    for (int p = 1; p <= total; ++p)
        if (!sent.contains(p))
            return false;
    return true;
}

QString partList(const QList<int>& parts)
{
    QStringList out;
    for (int p : parts)
        out << QString::number(p);
    return out.join(u',');
}

// Reads back what partList writes and drops whatever is not a new positive number: "1, 2,x,2,0"
// gives 1 and 2.
QList<int> parsePartList(const QString& text)
{
    QList<int> out;
    for (const QString& t : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int p = t.trimmed().toInt(&ok);
        if (ok && p > 0 && !out.contains(p))
            out << p;
    }
    return out;
}

// Returns the number without blanks and hyphens, "12 34-56" as "123456", or an empty text when it
// can't be sent. The reason, which may be a null pointer, is written only on refusal and quotes
// the number as it was typed.
QString sendableNumber(const QString& number, QString* reason)
{
    QString n = number.trimmed();
    n.remove(u' ');
    n.remove(u'-');
    n.remove(QChar(0x3000)); // the ideographic blank of Chinese input
    if (n.size() <= 2 || !SMSFun::IsValidSmsNumber(n)) {
        if (reason)
            *reason = n.isEmpty() ? u"号码为空，未发送。"_s : u"号码“"_s + number + u"”不正确，未发送。"_s;
        return {};
    }
    return n;
}

QString outboxSql(const QString& carrier, QVariantList& params)
{
    // Values left from an earlier call would no longer fit the statement's "?", so the list is
    // emptied first.
    params.clear();
    if (byCarrier(carrier)) {
        params << carrier;
        return kOutboxCarrier.sql();
    }
    return u"select * from Ready_sms"_s;
}

int removeExactDuplicates(const QSqlDatabase& db)
{
    return int(writeOutboxRows(db, kRemoveExact, {}).size());
}

QList<int> numberDuplicateIds(const QSqlDatabase& db)
{
    QList<int> ids;
    QSqlQuery q = db::run(db, kNumberDuplicates);
    while (q.next())
        ids << q.value(0).toInt();
    return ids;
}

int removeNumberDuplicates(const QSqlDatabase& db)
{
    return int(writeOutboxRows(db, kRemoveNumberDuplicates, {}).size());
}

// Rows claimed by a run stay; only waiting ones are deleted.
void clearOutbox(const QSqlDatabase& db) { writeOutboxRows(db, kClear, {}); }

// Takes the rows whatever their mark, unlike the bulk deletes above, and either all of them or
// none.
void deleteRows(const QSqlDatabase& db, const QList<int>& ids)
{
    db::Transaction t(db);
    for (int id : ids)
        db::run(db, kDeleteRow, {id});
    t.commit();
}

int waitingCount(const QSqlDatabase& db, const QString& carrier)
{
    const QVariant v = byCarrier(carrier) ? db::scalar(db, kWaitingCarrier, {carrier}) : db::scalar(db, kWaitingAll);
    return v.toInt();
}

bool anyWaiting(const QSqlDatabase& db, const QString& carrier)
{
    // Asks for the first waiting row instead of a count, so a long queue need not be read through.
    return (byCarrier(carrier) ? db::scalar(db, kFirstCarrier, {carrier}) : db::scalar(db, kFirstAll)).isValid();
}

QString waitingText(int rows, int intervalSeconds)
{
    // Each row costs the interval plus 4 seconds: 100 rows at 10 seconds are 1400 seconds, shown
    // as 0 hours, 23 minutes, 20 seconds. The product is taken in 64 bits so that a long queue
    // can't overflow it.
    const qint64 total = static_cast<qint64>(rows) * (intervalSeconds + 4);
    return u"目前待发短信共"_s + QString::number(rows) + u"条，需用时约"_s + QString::number(total / 3600) + u"小时"_s +
           QString::number(total % 3600 / 60) + u"分钟"_s + QString::number(total % 60) + u"秒"_s;
}

QString newRunMark(const QDateTime& now)
{
    // The UUID keeps apart two runs started at the same moment. The mark must not be empty, since
    // an empty one means waiting.
    return db::toDbText(now) + u' ' + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

std::optional<OutboxRow> claimNext(const QSqlDatabase& db, const QString& carrier, const QString& mark)
{
    // the look-up and the mark in one write transaction: no other connection can
    // claim the same row in between
    db::Transaction t(db);
    const QVariant first = byCarrier(carrier) ? db::scalar(db, kFirstCarrier, {carrier}) : db::scalar(db, kFirstAll);
    if (!first.isValid()) {
        t.commit();
        return std::nullopt;
    }
    // A claim that marks no row gives the same answer as an empty queue.
    if (db::run(db, kClaim, {mark, first}).numRowsAffected() != 1) {
        t.commit();
        return std::nullopt;
    }
    // Read after the mark was set and in the same transaction, so the returned row is the claimed
    // one, with the part progress an earlier run left.
    QSqlQuery q = db::run(db, kClaimed, {first});
    std::optional<OutboxRow> row;
    if (q.next())
        row = readRow(q);
    q.finish();
    t.commit();
    return row;
}

void releaseClaim(const QSqlDatabase& db, int id, const QString& mark)
{
    // Does nothing when the row carries another mark by now. The part columns keep their values.
    db::run(db, kRelease, {id, mark});
}

void recordHandled(const QSqlDatabase& db, const OutboxRow& row, bool sent, int seconds, const QString& sender,
                   const QDate& today)
{
    // settleInterrupted and logInterruptedAsFailed call this inside their own transaction, so it
    // depends on db::Transaction being nestable.
    db::Transaction t(db);
    // SmsInfo gets the first 200 characters and SmsText the whole text, which requeueFailed
    // prefers when it puts a failed message back.
    db::run(db, kLog,
            {sent ? u"是"_s : u"否"_s, seconds, row.text.left(200), row.number, row.nodeName, row.customName,
             row.carrier, sender, db::toDbText(Clock::now()), row.text});
    // Logging and removal belong together: a row logged but still queued could be sent again, and
    // one removed without a log entry would be lost.
    db::run(db, kDequeue, {row.id});
    // The day is used only here, which is why a failed message may be recorded with a null date.
    if (sent) {
        const QString day = db::toDbText(today);
        // the customers of the number show their last SMS and contact day
        db::run(db, kStampCustomers, {day, day, row.number});
    }
    t.commit();
}

bool markParts(const QSqlDatabase& db, int id, const QString& mark, const PartsState& parts)
{
    // False tells the caller that the row is gone or no longer carries its mark.
    const bool marked =
        db::run(db, kMarkParts,
                {parts.device, parts.reference, parts.total, partList(parts.handed), partList(parts.sent), id, mark})
            .numRowsAffected() == 1;
    return marked;
}

QList<OutboxRow> interruptedRows(const QSqlDatabase& db, const QString& markOfThisRun)
{
    QList<OutboxRow> rows;
    QSqlQuery q = db::run(db, kInterrupted, {markOfThisRun});
    while (q.next())
        rows << readRow(q);
    return rows;
}

Settled settleInterrupted(const QSqlDatabase& db, const QString& markOfThisRun, const QString& sender,
                          const QDate& today)
{
    Settled s;
    db::Transaction t(db);
    // The rows are read into a list before the first write, so the loop does not read from a table
    // it is changing.
    for (const OutboxRow& row : interruptedRows(db, markOfThisRun)) {
        // Doubt is tested first: handed 1,2 with sent 1 waits for the user's answer. These rows
        // keep their old mark, by which requeueInterrupted or logInterruptedAsFailed finds them
        // afterwards.
        if (row.parts.uncertain()) {
            s.uncertain << row;
        } else if (row.parts.complete()) {
            recordHandled(db, row, true, 0, sender, today);
            ++s.loggedSent;
        } else {
            db::run(db, kRequeueOne, {row.id});
            // Counts a row with some parts already sent as resumed and one with none as requeued.
            ++(row.parts.sent.isEmpty() ? s.requeued : s.resumed);
        }
    }
    t.commit();
    return s;
}

// Takes every row with a foreign mark, without looking at its parts, so settleInterrupted has to
// run before it; otherwise a fully sent message would go back into the queue.
int requeueInterrupted(const QSqlDatabase& db, const QString& markOfThisRun)
{
    return int(writeOutboxRows(db, kRequeue, {markOfThisRun}).size());
}

int logInterruptedAsFailed(const QSqlDatabase& db, const QString& markOfThisRun, const QString& sender)
{
    db::Transaction t(db);
    const QList<OutboxRow> rows = interruptedRows(db, markOfThisRun);
    for (const OutboxRow& row : rows)
        recordHandled(db, row, false, 0, sender, {});
    t.commit();
    return static_cast<int>(rows.size());
}

QString interruptedLine(const OutboxRow& row)
{
    // Parts are named only for a message of several parts of which some went out: sent 1,3 of 4
    // reads "（已发出第1、3部分，共4部分）" after the number.
    if (row.parts.sent.isEmpty() || row.parts.total <= 1)
        return row.number;
    QStringList parts;
    for (int p : row.parts.sent)
        parts << QString::number(p);
    return row.number + u"（已发出第"_s + parts.join(u'、') + u"部分，共"_s + QString::number(row.parts.total) +
           u"部分）"_s;
}

QString interruptedQuestion(const QList<OutboxRow>& rows)
{
    QStringList lines;
    // Ten rows at most are listed to keep the question short; the count in the text is still that
    // of all rows.
    for (const OutboxRow& r : rows.mid(0, 10))
        lines << interruptedLine(r);
    if (rows.size() > 10)
        lines << u"……"_s;
    return u"上次发送短信时程序意外中断，有"_s + QString::number(rows.size()) +
           u"条短信已交给手机但没有收到发送结果，可能已经发出：\n"_s + lines.join(u'\n') +
           u"\n\n选择“是”重新发送这些短信（已发出的部分不再发送）；"_s
           u"选择“否”不再发送，将它们记入已发短信，发送结果为“否”，以后可在已发短信中重新发送。"_s;
}

// ---- pacing ----

int wholeOr0(const QString& text)
{
    // Empty, non-numeric and overflowing texts all give 0, but a negative number passes through,
    // so a caller has to check the range itself.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

int drawWait(int shortest, int longest, QRandomGenerator& rng)
{
    if (longest <= shortest)
        return shortest;
    // bounded(n) draws from 0 to n - 1, so the wait lies between shortest + 1 and longest: 5 and 8
    // give 6, 7 or 8.
    return shortest + 1 + static_cast<int>(rng.bounded(longest - shortest));
}

namespace {
const QString kRoot = u"短信群发设置"_s;
const QString kNode = u"MyNode"_s;
// The order is shared with fields in readPacing and values in writePacing, and both loops count to
// 4; a new key has to be added in all three places.
const QString kKeys[] = {u"群发数"_s, u"暂停分钟"_s, u"间隔秒"_s, u"间隔秒2"_s};
} // namespace

// A file that can't be opened, has another root or is broken XML yields the default settings as a
// whole, never a half-read mix. A key absent from a good file keeps its default.
Pacing readPacing(const QString& path)
{
    Pacing p;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return p;
    Pacing read;
    QString* fields[] = {&read.totalCount, &read.waitMin, &read.interval, &read.interval2};
    QXmlStreamReader x(fromCodePage(f.readAll()));
    int depth = 0;
    bool inNode = false;
    while (!x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 1 && x.name() != kRoot)
                return p;
            // Set anew at each second-level element, so keys of the same name under another
            // element are ignored.
            if (depth == 2)
                inNode = x.name() == kNode;
            if (depth == 3 && inNode) {
                for (int i = 0; i < 4; ++i)
                    if (x.name() == kKeys[i]) {
                        *fields[i] = x.readElementText();
                        // readElementText has already consumed the end tag, so the branch below
                        // never sees it; without this step the depth would stay one too high and
                        // the next key would be missed.
                        --depth;
                    }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return x.hasError() ? p : read;
}

// Writes the three levels readPacing expects: root, node, then the four keys. The result is that
// of the file write.
bool writePacing(const QString& path, const Pacing& p)
{
    QString text;
    QXmlStreamWriter x(&text);
    x.setAutoFormatting(true);
    x.writeStartElement(kRoot);
    x.writeStartElement(kNode);
    const QString values[] = {p.totalCount, p.waitMin, p.interval, p.interval2};
    for (int i = 0; i < 4; ++i)
        x.writeTextElement(kKeys[i], values[i]);
    x.writeEndElement();
    x.writeEndElement();
    return writePrivateFile(path, toCodePage(u"<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"_s + text));
}

// ---- what the devices take ----

SendPlan modemPlan(const QString& text)
{
    const SMSFun::SmsSplit s = SMSFun::SplitSms(text);
    return SendPlan{s.ucs2, s.parts};
}

SendPlan deskPhonePlan(const QString& text)
{
    // Cuts into parts of at most 70 UTF-16 units; an empty text gives no part.
    SendPlan plan;
    plan.ucs2 = true;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype n = qMin<qsizetype>(70, text.size() - at);
        // Keeps a surrogate pair in one part: if units 70 and 71 of an 80-unit text form a pair,
        // the parts have 69 and 11 units. Only a full 70 is ever shortened, so the loop still
        // advances.
        if (at + n < text.size() && text.at(at + n - 1).isHighSurrogate())
            --n;
        plan.parts << text.mid(at, n);
        at += n;
    }
    return plan;
}

} // namespace qv::sms
