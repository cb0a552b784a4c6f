/*
 * Holds the rules and the database work behind composing messages, for a single text and for a
 * group send, without any window code. The text helpers count, split and check what was typed;
 * lookupNumber and holdersOfFields tie numbers to customers; queueMessages and queueNumberList
 * write to Ready_sms. For the group send, candidateSql builds the query for possible recipients,
 * and confirmGroupSend turns the staged rows of Temp_Ready_sms into queued ones. Writes of several
 * rows share one transaction, and database failures in the prepared statements leave as DbError.
 */
#include "SmsCompose.h"
#include "WriteLengths.h"

#include "Db.h"
#include "SmsOutbox.h"
#include "Statement.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace qv::sms {

namespace {

// When several customers share a number, the one with the lowest CustomId is taken. The inner join
// finds only customers whose nodeId has a row in S_ClassType.
const db::Statement kLookup{"compose.lookup",
                            u"select S_ClassType.nodeName, S_CustomInfo.CustomName, S_CustomInfo.MobileType "
                            u"from S_CustomInfo, S_ClassType where S_CustomInfo.nodeId = S_ClassType.ClassId and "
                            u"S_CustomInfo.MobileNo = ? order by S_CustomInfo.CustomId limit 1"};
// Returns the same three columns in the same order as kLookup, because lookupNumber reads both
// with one callback.
const db::Statement kLookupHolder{"compose.lookupHolder",
                                  u"select S_ClassType.nodeName, S_CustomInfo.CustomName, S_CustomInfo.MobileType "
                                  u"from S_CustomInfo, S_ClassType where S_CustomInfo.nodeId = S_ClassType.ClassId "
                                  u"and S_CustomInfo.CustomId = ?"};
const db::Statement kQueue{"compose.queue",
                           u"insert into Ready_sms (SmsInfo, MobileNo, NodeName, CustomName, MobileType, priorType, "
                           u"WhoSend) values (?, ?, ?, ?, ?, 0, ?)"};
const db::Statement kQueueList{"compose.queueList", u"insert into Ready_sms (SmsInfo, MobileNo) values (?, ?)"};
// Mend: the editor used to say "修改完成！" even when the row had been sent or was
// being sent meanwhile; only a row still waiting (no run's mark) is changed.
const db::Statement kUpdateWaiting{"compose.updateWaiting",
                                   u"update Ready_sms set SmsInfo = ? where readySmsId = ? and "
                                   u"(sendMark is null or sendMark = '')"};

// confirmGroupSend reads these columns by position: 0 id, 1 name, 2 position, 3 sex, 4 nickname, 5
// points. A change of order here must be made there too.
const db::Statement kStagedRows{"groupSend.stagedRows",
                                u"select TempReadySmsID, CustomName, CustomPosition, CustomSex, StrDef1, StrDef2 "
                                u"from Temp_Ready_sms"};
const db::Statement kSetAllTexts{"groupSend.setAllTexts", u"update Temp_Ready_sms set SmsInfo = ?"};
const db::Statement kSetText{"groupSend.setText", u"update Temp_Ready_sms set SmsInfo = ? where TempReadySmsID = ?"};
// The condition must stay the same as in kBlankDelete, or the reported number differs from the
// rows removed. coalesce is needed because a NULL number would otherwise fail the comparison and
// be kept.
const db::Statement kBlankCount{"groupSend.blankCount",
                                u"select count(TempReadySmsID) from Temp_Ready_sms where "
                                u"length(trim(coalesce(MobileNo, ''))) = 0"};
const db::Statement kBlankDelete{"groupSend.blankDelete",
                                 u"delete from Temp_Ready_sms where length(trim(coalesce(MobileNo, ''))) = 0"};
// Copies in staging order, and the returned ids let confirmGroupSend count the rows that were
// inserted.
const db::Statement kCopy{"groupSend.copy",
                          u"insert into Ready_sms (SmsInfo, MobileNo, NodeName, CustomName, MobileType, whoSend) "
                          u"select SmsInfo, MobileNo, NodeName, CustomName, MobileType, ? from Temp_Ready_sms "
                          u"order by TempReadySmsID returning readySmsId"};
const db::Statement kClearStaging{"groupSend.clearStaging", u"delete from Temp_Ready_sms"};

const QString kPlaceholder = u"?%?"_s;
const QString kPoints = u"[积分]"_s;

QString noSemicolon(QString s) { return s.remove(u';'); }

// Expects all placeholders to be bound already; sql serves only the error report.
void runPrepared(QSqlQuery& q, const QString& sql)
{
    qv::db::checkTextLengths(q); // an INSERT's texts, as run() checks them
    if (!q.exec())
        throw db::DbError::fromQuery(q, sql);
}

QSqlQuery preparedOn(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw db::DbError::fromQuery(q, sql);
    return q;
}

} // namespace

// ---- texts ----

bool hasWideChar(const QString& text)
{
    // Anything outside ASCII counts as wide, so one "é" or one Chinese character moves the whole
    // text to the limit of 70.
    for (QChar c : text)
        if (c.unicode() > 127)
            return true;
    return false;
}

QString counterText(const QString& text)
{
    // Counts UTF-16 units, so a character outside the basic plane, such as most emoji, counts as
    // 2.
    const QString n = QString::number(text.size());
    return hasWideChar(text) ? u"(中文："_s + n + u"/70)"_s : u"(英文："_s + n + u"/160)"_s;
}

QString longTextQuestion(const QString& text)
{
    if (hasWideChar(text)) {
        // Exactly 70 wide or 160 plain characters still pass without a question; 71 or 161 ask.
        if (text.size() > 70)
            return u"中文短信内容超过70字将分批发送，继续吗？"_s;
    } else if (text.size() > 160) {
        return u"英文短信内容超过160字将分批发送，继续吗？"_s;
    }
    return {};
}

QString withTemplate(const QString& memo, const QString& chosen)
{
    // A memo of up to 14 characters is kept as a lead-in and the template follows it; from 15 on
    // the template replaces it.
    return memo.size() > 14 ? chosen : memo + chosen;
}

// ---- the single SMS ----

QStringList numberFields(const QString& text)
{
    // Blank input gives an empty list, which callers tell apart from a list with an empty field in
    // it.
    if (text.trimmed().isEmpty())
        return {};
    QStringList fields = text.split(u';');
    for (QString& f : fields)
        f = f.trimmed();
    // Forgives one closing semicolon: "A; B;" gives A and B. An empty field in the middle stays,
    // so "A;;B" gives three fields and the caller can refuse it. A lone ";" gives one empty field.
    if (fields.size() > 1 && fields.last().isEmpty())
        fields.removeLast();
    return fields;
}

QString carrierOf(const QString& number)
{
    // Strips the country code before the prefix is compared: "+86130…" and "86130…" both end up as
    // "130". The second form is tested with the following 1, so a number that merely begins with
    // 86 is not cut.
    QString n = number.trimmed();
    if (n.startsWith(u"+86"_s))
        n = n.mid(3);
    else if (n.startsWith(u"861"_s))
        n = n.mid(2);
    const QString p = n.left(3);
    static const QStringList unicom{u"130"_s, u"131"_s, u"132"_s, u"133"_s, u"153"_s};
    static const QStringList mobile{u"134"_s, u"135"_s, u"136"_s, u"137"_s, u"138"_s,
                                    u"139"_s, u"158"_s, u"159"_s};
    if (unicom.contains(p))
        return u"联通"_s;
    if (mobile.contains(p))
        return u"移动"_s;
    return u"未知"_s;
}

NumberInfo lookupNumber(const QSqlDatabase& db, const QString& number, const NumberHolder& holder)
{
    NumberInfo info;
    info.number = number;
    const QString carrier = carrierOf(number);
    // A guess from the prefix that stands only when no customer is found; a customer's stored type
    // overwrites it below, even with an empty value.
    if (carrier != u"未知"_s)
        info.carrier = carrier;
    bool found = false;
    const auto take = [&info, &found](const db::RowView& r) {
        info.nodeName = r.toString(0);
        info.customName = r.toString(1);
        info.carrier = r.toString(2);
        found = true;
    };
    // the number handed over with its holder is that customer's, whoever else has it too;
    // a holder gone meanwhile leaves it to the number
    if (holder.customId > 0 && !holder.number.trimmed().isEmpty() && number.trimmed() == holder.number.trimmed())
        db::readRows(db, kLookupHolder, {holder.customId}, take);
    // Runs when no holder was given, when the number was edited since, or when the holder's row no
    // longer exists.
    if (!found)
        db::readRows(db, kLookup, {number}, take);
    // The window joins these values with semicolons, one part per number; a semicolon inside a
    // name would shift the parts after it.
    info.nodeName = noSemicolon(info.nodeName);
    info.customName = noSemicolon(info.customName);
    info.carrier = noSemicolon(info.carrier);
    return info;
}

QList<NumberHolder> holdersOfFields(const QStringList& fields, const QList<NumberHolder>& holders)
{
    // The result has exactly one entry per field, so callers may index both lists with the same i.
    // A field without a match gets a default holder.
    QList<NumberHolder> out;
    // A holder is used once. If customers 5 and 9 share number N, the fields "N;N" get 5 and then
    // 9 instead of 5 twice.
    QList<bool> taken(holders.size(), false);
    for (const QString& f : fields) {
        NumberHolder h;
        for (qsizetype i = 0; i < holders.size(); ++i)
            if (!taken[i] && holders[i].customId > 0 && !f.trimmed().isEmpty() &&
                holders[i].number.trimmed() == f.trimmed()) {
                taken[i] = true;
                h = holders[i];
                break;
            }
        out << h;
    }
    return out;
}

// Mend: the rows of one click used to be inserted one by one outside a
// transaction, so that an error left the first ones queued and a retry sent them
// twice. All numbers of one click are queued, or none.
int queueMessages(const QSqlDatabase& db, const QList<QueuedSms>& rows, const QString& sender)
{
    db::Transaction t(db);
    // Prepared once and run again for each row; the bind positions follow the placeholders in
    // kQueue, where priorType is a fixed 0 and takes no position.
    QSqlQuery q = preparedOn(db, kQueue);
    for (const QueuedSms& r : rows) {
        q.bindValue(0, r.text);
        q.bindValue(1, r.number);
        q.bindValue(2, r.nodeName);
        q.bindValue(3, r.customName);
        q.bindValue(4, r.carrier);
        q.bindValue(5, sender);
        runPrepared(q, kQueue);
    }
    t.commit();
    return static_cast<int>(rows.size());
}

int queueNumberList(const QSqlDatabase& db, const QString& text, const QStringList& numbers)
{
    db::Transaction t(db);
    // This variant stores only text and number; the customer columns are left to the table's
    // defaults.
    QSqlQuery q = preparedOn(db, kQueueList);
    for (const QString& n : numbers) {
        q.bindValue(0, text);
        q.bindValue(1, n);
        runPrepared(q, kQueueList);
    }
    t.commit();
    return static_cast<int>(numbers.size());
}

QStringList numberLineQuestions(const QString& line)
{
    // Collects all doubts instead of stopping at the first: "12a" gives one question for the
    // length and one for the "a". A wrong character that occurs twice is asked about twice.
    QStringList questions;
    if (line.size() != 11)
        questions << u"手机号码"_s + line + u"不是11位，返回检查吗？"_s;
    for (QChar c : line)
        if (c < u'0' || c > u'9')
            questions << u"手机号码"_s + line + u"包含非数字"_s + c + u"，返回检查吗？"_s;
    return questions;
}

int waitingRows(const QSqlDatabase& db) { return waitingCount(db, u"全部"_s); }

bool updateWaitingText(const QSqlDatabase& db, int readySmsId, const QString& text)
{
    QSqlQuery q = db::run(db, kUpdateWaiting, {text, readySmsId});
    // No row changed means that the id is gone or that the row carries a send mark; the caller
    // learns that the text was not saved.
    if (q.numRowsAffected() <= 0)
        return false;
    return true;
}

// ---- the group send ----

QStringList salutationTypes()
{
    // The position in this list is the type number that salutation and confirmGroupSend expect, so
    // entries must not be reordered. Index 0 means no salutation.
    return {u"无称呼"_s,         u"仅姓名"_s,         u"姓名+职务"_s,      u"姓名+小姐或先生"_s,
            u"姓+职务"_s,        u"姓+小姐或先生"_s,  u"姓名+女士或先生"_s, u"姓+女士或先生"_s,
            u"姓+姐或先生"_s,    u"仅职务"_s,         u"仅名"_s,           u"仅姓"_s};
}

QString salutation(int type, const QString& name, const QString& position, const QString& sex,
                   const QString& nickname, bool nicknameFirst)
{
    if (type < 1 || type > 11)
        return {};
    // A nickname wins over all the types from 1 to 11, but not over type 0, which has already
    // returned.
    if (nicknameFirst && !nickname.trimmed().isEmpty())
        return nickname;
    // The first character is taken as the surname: the name "ABC" gives "A" here and "BC" for type
    // 10.
    const QString surname = name.left(1);
    const QString pos = position.trimmed().isEmpty() ? u"经理"_s : position;
    const QString s = sex.trimmed();
    const bool man = s == u"男"_s, woman = s == u"女"_s;
    // A sex other than the two known values adds no title, so the base stands alone.
    const auto bySex = [&](const QString& base, const QString& forWoman) {
        return man ? base + u"先生"_s : woman ? base + forWoman : base;
    };
    switch (type) {
    case 1: return name;
    case 2: return name + pos;
    case 3: return bySex(name, u"小姐"_s);
    case 4: return surname + pos;
    case 5: return bySex(surname, u"小姐"_s);
    case 6: return bySex(name, u"女士"_s);
    case 7: return bySex(surname, u"女士"_s);
    case 8: return bySex(surname, u"姐"_s);
    // Tests the raw position, not pos, so that a missing one falls back to the name and not to the
    // default title.
    case 9: return position.trimmed().isEmpty() ? name : position;
    // A name of a single character is kept whole, since cutting off the first would leave nothing.
    case 10: return name.size() == 1 ? name : name.mid(1);
    case 11: return surname;
    }
    return {};
}

QString normalizePlaceholder(const QString& text)
{
    // Turns the full-width form into the ASCII one, the only form confirmGroupSend replaces; a
    // text that skips this step keeps its full-width marks.
    QString t = text;
    return t.replace(u"？％？"_s, kPlaceholder);
}

QDateTime logCutoff(const QDateTime& now, int hours)
{
    // Drops the seconds before going back: 14:35:50 with 2 hours gives 12:35:00, so the window
    // reaches up to a minute further back.
    const QDateTime minute(now.date(), QTime(now.time().hour(), now.time().minute()));
    return minute.addSecs(-qint64(hours) * 3600);
}

QString candidateSql(const CandidateFilter& f, QVariantList& params)
{
    QString dir;
    if (!f.nodeIds.isEmpty()) {
        QStringList marks;
        for (int id : f.nodeIds) {
            // Ids are bound, not written into the SQL. Parameters must be added in the order of
            // the question marks: ids, carrier, cut-off. Ids 3 and 7 with a carrier give "in (?,
            // ?)" and the parameters 3, 7, carrier, cut-off.
            marks << u"?"_s;
            params << id;
        }
        dir = u" and s_customInfo.nodeId in ("_s + marks.join(u", "_s) + u")"_s;
    }
    QString carrier;
    // Any other carrier value sets no condition.
    if (f.carrier == u"联通"_s || f.carrier == u"移动"_s) {
        carrier = u" and s_customInfo.mobileType = ?"_s;
        params << f.carrier;
    }
    // the log's condition is a bound cut-off on CurTime (IX_smslog_CurTime)
    params << db::toDbText(logCutoff(f.now, f.hours));
    // The left join with the null test keeps only customers whose number is not staged, not
    // waiting and not logged since the cut-off.
    return u"select a.* from (select s_ClassType.NodeName as NodeName, s_customInfo.* from s_customInfo, s_ClassType "
           u"where s_customInfo.nodeId = s_ClassType.ClassId and length(s_customInfo.mobileNo) > 0"_s +
           dir + carrier +
           u") as a left join (select mobileNo from Temp_Ready_sms union select mobileNo from Ready_sms "
           u"union select mobileNo from s_smslog where CurTime >= ?) as b on a.mobileNo = b.mobileNo "
           u"where b.mobileNo is null"_s;
}

// Mend: the steps of the confirmation used to run one by one, so that a failure
// in the copy left part of the recipients queued and a retry queued them twice.
// The texts, the removal of blank numbers, the copy and the emptying of the
// staging now commit together.
GroupSendResult confirmGroupSend(const QSqlDatabase& db, const QString& text, int salutationType,
                                 bool nicknameFirst, const QString& sender)
{
    GroupSendResult r;
    db::Transaction t(db);
    const bool named = salutationType >= 1 && salutationType <= 11;
    const bool points = text.contains(kPoints);
    // Without anything to fill in per recipient, one update gives all staged rows the same text;
    // with type 0 a placeholder in it stays as typed.
    if (!named && !points) {
        db::run(db, kSetAllTexts, {text});
    } else {
        struct Staged {
            qint64 id;
            QString text;
        };
        // The texts are built while reading and written afterwards, so the table is not updated in
        // the middle of its own read.
        std::vector<Staged> rows;
        db::readRows(db, kStagedRows, {}, [&](const db::RowView& v) {
            QString s = text;
            if (named)
                s.replace(kPlaceholder, salutation(salutationType, v.toString(1), v.toString(2), v.toString(3),
                                                   v.toString(4), nicknameFirst));
            if (points)
                s.replace(kPoints, v.toString(5));
            rows.push_back({v.toInt64(0), s});
        });
        QSqlQuery q = preparedOn(db, kSetText);
        for (const Staged& s : rows) {
            q.bindValue(0, s.text);
            q.bindValue(1, s.id);
            runPrepared(q, kSetText);
        }
    }
    // Blank numbers go before the copy, so they never reach Ready_sms and are not counted in
    // r.copied.
    r.blankRemoved = db::scalar(db, kBlankCount).toInt();
    if (r.blankRemoved > 0)
        db::run(db, kBlankDelete);
    QList<int> queued;
    QSqlQuery copy = db::run(db, kCopy, {sender});
    while (copy.next())
        queued << copy.value(0).toInt();
    copy.finish();
    r.copied = int(queued.size());
    // Empties the staging in the same transaction as the copy; if it stayed filled, confirming
    // again would queue the recipients a second time.
    db::run(db, kClearStaging);
    t.commit();
    return r;
}

} // namespace qv::sms
