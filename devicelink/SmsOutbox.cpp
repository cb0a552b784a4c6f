#include "SmsOutbox.h"

#include "Clock.h"
#include "Changes.h"
#include "Db.h"
#include "SMSFun.h"
#include "Statement.h"

#include "CodePage.h"
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUuid>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace Qt::StringLiterals;

namespace qv::sms {

namespace {

// waiting rows carry no mark
#define QV_WAITING u"(sendMark is null or sendMark = '')"

const db::Statement kOutboxCarrier{"outbox.carrier", u"select * from Ready_sms where mobileType = ?"};
const db::Statement kRemoveExact{
    "outbox.removeExact",
    u"delete from Ready_sms where readySmsId in (select a.readySmsId from Ready_sms as a left join "
    u"(select max(readySmsId) as SmsMaxId from Ready_sms group by MobileNo, SmsInfo) as b "
    u"on a.readySmsId = b.SmsMaxId where b.SmsMaxId is null) and " QV_WAITING};
const db::Statement kNumberDuplicates{
    "outbox.numberDuplicates",
    u"select a.readySmsId from Ready_sms as a left join "
    u"(select max(readySmsId) as SmsMaxId from Ready_sms group by MobileNo) as b "
    u"on a.readySmsId = b.SmsMaxId where b.SmsMaxId is null order by a.readySmsId"};
const db::Statement kRemoveNumberDuplicates{
    "outbox.removeNumberDuplicates",
    u"delete from Ready_sms where readySmsId in (select a.readySmsId from Ready_sms as a left join "
    u"(select max(readySmsId) as SmsMaxId from Ready_sms group by MobileNo) as b "
    u"on a.readySmsId = b.SmsMaxId where b.SmsMaxId is null) and " QV_WAITING};
const db::Statement kClear{"outbox.clear", u"delete from Ready_sms where " QV_WAITING};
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
const db::Statement kClaim{"outbox.claim",
                           u"update Ready_sms set sendMark = ? where readySmsId = ? and " QV_WAITING};
const db::Statement kClaimed{"outbox.claimed",
                             u"select readySmsId, SmsInfo, MobileNo, NodeName, CustomName, MobileType from Ready_sms "
                             u"where readySmsId = ?"};
const db::Statement kRelease{"outbox.release",
                             u"update Ready_sms set sendMark = null where readySmsId = ? and sendMark = ?"};
const db::Statement kLog{"outbox.log",
                         u"insert into s_smslog(isOk, OperateTime, SmsInfo, MobileNo, nodeName, CustomName, MobileType, "
                         u"mobileSend, CurTime) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"};
const db::Statement kDequeue{"outbox.dequeue", u"delete from Ready_sms where readySmsId = ?"};
const db::Statement kStampCustomers{"outbox.stampCustomers",
                                    u"update S_CustomInfo set LastSmsDate = ?, AlarmDate = ? where mobileNo = ?"};
const db::Statement kInterrupted{
    "outbox.interrupted",
    u"select readySmsId, SmsInfo, MobileNo, NodeName, CustomName, MobileType from Ready_sms "
    u"where sendMark <> '' and sendMark <> coalesce(?, '') order by readySmsId"};
const db::Statement kRequeue{"outbox.requeue",
                             u"update Ready_sms set sendMark = null where sendMark <> '' and sendMark <> coalesce(?, '')"};
const db::Statement kDropInterrupted{"outbox.dropInterrupted",
                                     u"delete from Ready_sms where sendMark <> '' and sendMark <> coalesce(?, '')"};

#undef QV_WAITING

OutboxRow readRow(const QSqlQuery& q)
{
    OutboxRow r;
    r.id = q.value(0).toInt();
    r.text = q.value(1).toString();
    r.number = q.value(2).toString();
    r.nodeName = q.value(3).toString();
    r.customName = q.value(4).toString();
    r.carrier = q.value(5).toString();
    return r;
}

bool byCarrier(const QString& carrier) { return carrier == u"联通"_s || carrier == u"移动"_s; }

} // namespace

QString outboxSql(const QString& carrier, QVariantList& params)
{
    params.clear();
    if (byCarrier(carrier)) {
        params << carrier;
        return kOutboxCarrier.sql();
    }
    return u"select * from Ready_sms"_s;
}

int removeExactDuplicates(const QSqlDatabase& db)
{
    return db::run(db, kRemoveExact).numRowsAffected();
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
    return db::run(db, kRemoveNumberDuplicates).numRowsAffected();
}

void clearOutbox(const QSqlDatabase& db) { db::run(db, kClear); }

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
    return (byCarrier(carrier) ? db::scalar(db, kFirstCarrier, {carrier}) : db::scalar(db, kFirstAll)).isValid();
}

QString waitingText(int rows, int intervalSeconds)
{
    const qint64 total = static_cast<qint64>(rows) * (intervalSeconds + 4);
    return u"目前待发短信共"_s + QString::number(rows) + u"条，需用时约"_s + QString::number(total / 3600) + u"小时"_s +
           QString::number(total % 3600 / 60) + u"分钟"_s + QString::number(total % 60) + u"秒"_s;
}

QString newRunMark(const QDateTime& now)
{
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
    if (db::run(db, kClaim, {mark, first}).numRowsAffected() != 1) {
        t.commit();
        return std::nullopt;
    }
    QSqlQuery q = db::run(db, kClaimed, {first});
    std::optional<OutboxRow> row;
    if (q.next())
        row = readRow(q);
    q.finish();
    t.commit();
    return row;
}

void releaseClaim(const QSqlDatabase& db, int id, const QString& mark) { db::run(db, kRelease, {id, mark}); }

void recordHandled(const QSqlDatabase& db, const OutboxRow& row, bool sent, int seconds, const QString& sender,
                   const QDate& today)
{
    db::Transaction t(db);
    db::run(db, kLog,
            {sent ? u"是"_s : u"否"_s, seconds, row.text.left(200), row.number, row.nodeName, row.customName,
             row.carrier, sender, db::toDbText(Clock::now())});
    db::run(db, kDequeue, {row.id});
    if (sent) {
        const QString day = db::toDbText(today);
        db::run(db, kStampCustomers, {day, day, row.number});
    }
    recordChange(db, Entity::SentSms, {}, ChangeKind::Added);
    t.commit();
}

QList<OutboxRow> interruptedRows(const QSqlDatabase& db, const QString& markOfThisRun)
{
    QList<OutboxRow> rows;
    QSqlQuery q = db::run(db, kInterrupted, {markOfThisRun});
    while (q.next())
        rows << readRow(q);
    return rows;
}

int requeueInterrupted(const QSqlDatabase& db, const QString& markOfThisRun)
{
    return db::run(db, kRequeue, {markOfThisRun}).numRowsAffected();
}

int dropInterrupted(const QSqlDatabase& db, const QString& markOfThisRun)
{
    return db::run(db, kDropInterrupted, {markOfThisRun}).numRowsAffected();
}

// ---- pacing ----

int wholeOr0(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

int drawWait(int shortest, int longest, QRandomGenerator& rng)
{
    if (longest <= shortest)
        return shortest;
    return shortest + 1 + static_cast<int>(rng.bounded(longest - shortest));
}

namespace {
const QString kRoot = u"短信群发设置"_s;
const QString kNode = u"MyNode"_s;
const QString kKeys[] = {u"群发数"_s, u"暂停分钟"_s, u"间隔秒"_s, u"间隔秒2"_s};
} // namespace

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
            if (depth == 2)
                inNode = x.name() == kNode;
            if (depth == 3 && inNode) {
                for (int i = 0; i < 4; ++i)
                    if (x.name() == kKeys[i]) {
                        *fields[i] = x.readElementText();
                        --depth;
                    }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return x.hasError() ? p : read;
}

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
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(toCodePage(u"<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"_s + text));
    return f.commit();
}

// ---- what the devices take ----

SendPlan modemPlan(const QString& text)
{
    const SMSFun::SmsSplit s = SMSFun::SplitSms(text);
    return SendPlan{s.ucs2, s.parts};
}

SendPlan deskPhonePlan(const QString& text)
{
    SendPlan plan;
    plan.ucs2 = true;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype n = qMin<qsizetype>(70, text.size() - at);
        if (at + n < text.size() && text.at(at + n - 1).isHighSurrogate())
            --n;
        plan.parts << text.mid(at, n);
        at += n;
    }
    return plan;
}

} // namespace qv::sms
