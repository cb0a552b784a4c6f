// The rules of the received-SMS list and the sent-SMS log: the filters (bound,
// LIKE-escaped, whole days), deletes, clearing a filter's rows, the customer look-up
// and putting failed messages back into the outbox.
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "SmsLists.h"
#include "SmsOutbox.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// Fixture for the list tests: the helpers insert rows with plain SQL and read them back, so the
// qv::sms functions are checked against data they did not write themselves. Several tests count
// whole tables or read a row without a where clause, so the message tables must be empty when a
// test starts.
class SmsListsTest : public qvtest::DatabaseTest {
protected:
    QSqlDatabase db() const { return dm->ADOConn(); }
    QVariant one(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(db(), sql, p); }
    // Returns the new row's key as the highest sms_id, which holds because ids grow with each
    // insert and nothing else writes to the table meanwhile.
    int received(const QString& number, const QString& time, const QString& text, const QString& name = {},
                 const QString& node = {}, const QString& company = {})
    {
        qv::db::run(db(),
                    u"insert into receive_Sms (MobileNo, sms_time, sms_content, CustomName, nodeName, CustomCompany) "
                    u"values (?, ?, ?, ?, ?, ?)"_s,
                    {number, time, text, name, node, company});
        return one(u"select max(sms_id) from receive_Sms"_s).toInt();
    }
    // isOk is stored as text: 是 marks a sent message and 否 a failed one. The row is written
    // directly, not through recordHandled, so it carries only the columns named here.
    int logged(const QString& ok, const QString& number, const QString& text, const QString& time = u"2026-03-02 09:00:00"_s,
               const QString& name = {}, const QString& node = {})
    {
        qv::db::run(db(),
                    u"insert into s_smslog (isOk, MobileNo, SmsInfo, CurTime, CustomName, nodeName) "
                    u"values (?, ?, ?, ?, ?, ?)"_s,
                    {ok, number, text, time, name, node});
        return one(u"select max(SmsLogID) from s_smslog"_s).toInt();
    }
    // the texts a statement finds, in key order
    QStringList texts(const qv::sms::ListStatement& s, const QString& column, const QString& key)
    {
        QStringList out;
        QSqlQuery q = qv::db::run(db(), u"select "_s + column + u" from ("_s + s.sql + u") order by "_s + key, s.params);
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
};

} // namespace

TEST_F(SmsListsTest, ReceivedFiltersFindExactlyTheirRows)
{
    // The rows are near misses of each other. The times sit on day edges, 1390000000 is a prefix
    // of the other three numbers, 朋友们 contains 朋友, 100满意 would match an unescaped 100%, and 乙X公司
    // an unescaped 乙_.
    received(u"13900000001"_s, u"2026-03-01 00:00:00"_s, u"早上好"_s, u"张三"_s, u"朋友"_s, u"甲公司"_s);
    received(u"13900000002"_s, u"2026-03-02 23:59:59"_s, u"100%满意"_s, u"李四"_s, u"客户"_s, u"乙_公司"_s);
    received(u"13900000003"_s, u"2026-03-03 00:00:00"_s, u"O'Brien来了"_s, u"王五"_s, u"朋友"_s, u"乙X公司"_s);
    received(u"1390000000"_s, u"2026-02-28 12:00:00"_s, u"100满意"_s, u"张三丰"_s, u"朋友们"_s, u"丙公司"_s);

    using F = qv::sms::ReceivedFilter;
    // For the days 1 to 2 March, the row at 23:59:59 on the 2nd must be found and the one at
    // 00:00:00 on the 3rd must not. Comparing the time text with a bare 2026-03-02 as upper bound
    // would lose the former. The spaces around 1390000000 must be trimmed before the exact match.
    const struct {
        const char* what;
        F filter;
        QStringList numbers;
    } cases[] = {
        {"no condition", F{}, {u"13900000001"_s, u"13900000002"_s, u"13900000003"_s, u"1390000000"_s}},
        {"name contains", F{.name = u"张三"_s}, {u"13900000001"_s, u"1390000000"_s}},
        {"directory exact", F{.nodeName = u"朋友"_s}, {u"13900000001"_s, u"13900000003"_s}},
        {"number exact", F{.mobile = u" 1390000000 "_s}, {u"1390000000"_s}},
        {"quote", F{.content = u"O'Brien"_s}, {u"13900000003"_s}},
        {"percent", F{.content = u"100%"_s}, {u"13900000002"_s}},
        {"underscore", F{.company = u"乙_"_s}, {u"13900000002"_s}},
        {"whole end day", F{.begin = QDate(2026, 3, 1), .end = QDate(2026, 3, 2)}, {u"13900000001"_s, u"13900000002"_s}},
        {"blank fields count as empty", F{.content = u"  "_s, .name = u" "_s}, {u"13900000001"_s, u"13900000002"_s,
                                                                                  u"13900000003"_s, u"1390000000"_s}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts(qv::sms::receivedStatement(c.filter), u"MobileNo"_s, u"sms_id"_s), c.numbers) << c.what;
    // An empty filter must add no where clause at all, so the text is compared whole.
    EXPECT_EQ(qv::sms::receivedStatement(F{}).sql, u"select * from receive_Sms"_s);
}

TEST_F(SmsListsTest, ReadMarkAndDeleteOfReceived)
{
    const int a = received(u"13900000001"_s, u"2026-03-01 08:00:00"_s, u"a"_s);
    const int b = received(u"13900000002"_s, u"2026-03-01 09:00:00"_s, u"b"_s);
    received(u"13900000003"_s, u"2026-03-01 10:00:00"_s, u"c"_s);
    EXPECT_TRUE(qv::sms::markRead(db(), a));
    // The result tells whether the row changed, so marking a row that is already read gives false.
    EXPECT_FALSE(qv::sms::markRead(db(), a));
    EXPECT_EQ(one(u"select isRead from receive_Sms where sms_id = ?"_s, {a}).toInt(), 1);
    EXPECT_EQ(one(u"select isRead from receive_Sms where sms_id = ?"_s, {b}).toInt(), 0);

    EXPECT_EQ(qv::sms::deleteReceived(db(), {a, b}), 2);
    EXPECT_EQ(one(u"select count(*) from receive_Sms"_s).toInt(), 1);

    // a failure in the middle deletes none
    const int d = received(u"13900000004"_s, u"2026-03-01 11:00:00"_s, u"d"_s);
    // A temp trigger lives in this connection only, so the delete has to run through the same
    // db(). raise(abort) undoes just the failing statement; rows deleted by earlier statements
    // come back only if the whole call is one transaction.
    qv::db::run(db(), u"create temp trigger refuse before delete on receive_Sms when old.MobileNo = '13900000004' "
                      u"begin select raise(abort, 'disk I/O'); end"_s);
    // The one row left from the first delete. It stands before d in the list, so it is the row
    // that would be lost if the call stopped halfway without undoing its work.
    const int c = one(u"select min(sms_id) from receive_Sms"_s).toInt();
    EXPECT_THROW(qv::sms::deleteReceived(db(), {c, d}), qv::db::DbError);
    EXPECT_EQ(one(u"select count(*) from receive_Sms"_s).toInt(), 2);
}

TEST_F(SmsListsTest, CustomersOfANumberAreFoundByTheWholeNumber)
{
    // C's number is A's with one more digit, so a prefix or contains search for 13900000001 would
    // find three customers, not two.
    qv::db::run(db(), u"insert into S_CustomInfo (nodeId, CustomName, mobileNo) values "
                      u"(1, 'A', '13900000001'), (1, 'B', '13900000001'), (1, 'C', '139000000011'), (1, 'D', '13900000002')"_s);
    EXPECT_EQ(qv::sms::customersOfMobile(db(), u"13900000001"_s).size(), 2);
    EXPECT_EQ(qv::sms::customersOfMobile(db(), u"13900000002"_s).size(), 1);
    EXPECT_TRUE(qv::sms::customersOfMobile(db(), u"13900000009"_s).isEmpty());
    // Bound as a value, this text equals no stored number. Joined into the SQL, its quote would
    // end the literal and the or would hold for every row.
    EXPECT_TRUE(qv::sms::customersOfMobile(db(), u"1390000000' or '1'='1"_s).isEmpty());
    // the customer a row names: of the number's holders, the one of the row's name
    const auto id = [this](const char* name) {
        return qv::db::scalar(db(), u"select CustomId from S_CustomInfo where CustomName = ?"_s,
                              {QString::fromLatin1(name)})
            .toInt();
    };
    // A and B share the number, so returning simply the first holder would fail one of these two
    // checks. A result of 0 means no match.
    EXPECT_EQ(qv::sms::customerNamed(db(), u"13900000001"_s, u"B"_s), id("B"));
    EXPECT_EQ(qv::sms::customerNamed(db(), u"13900000001"_s, u"A"_s), id("A"));
    EXPECT_EQ(qv::sms::customerNamed(db(), u"13900000001"_s, u"D"_s), 0); // not a holder of that number
    EXPECT_EQ(qv::sms::customerNamed(db(), u"13900000001"_s, u""_s), 0);
    EXPECT_EQ(qv::sms::customerNamed(db(), u"13900000001"_s, u"B' or '1'='1"_s), 0);
}

TEST_F(SmsListsTest, SentFiltersAndClearingOneNumber)
{
    // b11 is what an unescaped b_ would also match. The times of b_1 and c lie one second apart
    // across midnight, so a filter with 2 March as both begin and end must find b_1 alone.
    logged(u"是"_s, u"13900000001"_s, u"a"_s, u"2026-03-01 08:00:00"_s, u"张三"_s, u"朋友"_s);
    logged(u"否"_s, u"13900000001"_s, u"b_1"_s, u"2026-03-02 23:59:59"_s);
    logged(u"否"_s, u"13900000002"_s, u"c"_s, u"2026-03-03 00:00:00"_s, u"李四"_s, u"朋友"_s);
    logged(u"是"_s, u"13900000003"_s, u"b11"_s, u"2026-03-03 10:00:00"_s);

    using F = qv::sms::SentFilter;
    using S = qv::sms::SentState;
    const struct {
        const char* what;
        F filter;
        QStringList texts;
    } cases[] = {
        {"all", F{}, {u"a"_s, u"b_1"_s, u"c"_s, u"b11"_s}},
        {"failed alone", F{.state = S::Failed}, {u"b_1"_s, u"c"_s}},
        {"sent alone", F{.state = S::Sent}, {u"a"_s, u"b11"_s}},
        {"number", F{.mobile = u"13900000001 "_s}, {u"a"_s, u"b_1"_s}},
        {"days", F{.begin = QDate(2026, 3, 2), .end = QDate(2026, 3, 2)}, {u"b_1"_s}},
        {"underscore", F{.content = u"b_"_s}, {u"b_1"_s}},
        {"name and directory", F{.name = u"四"_s, .nodeName = u"朋友"_s}, {u"c"_s}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts(qv::sms::sentStatement(c.filter), u"SmsInfo"_s, u"SmsLogID"_s), c.texts) << c.what;
    EXPECT_EQ(qv::sms::sentStatement(F{.state = S::Failed}).sql, u"select * from s_smslog where isOk = '否'"_s);

    // Clearing takes the same filter as the list and removes sent and failed rows alike: a and b_1
    // go, the other two numbers stay.
    EXPECT_EQ(qv::sms::clearSent(db(), F{.mobile = u"13900000001"_s}), 2);
    EXPECT_EQ(texts(qv::sms::sentStatement(F{}), u"SmsInfo"_s, u"SmsLogID"_s), (QStringList{u"c"_s, u"b11"_s}));
}

TEST_F(SmsListsTest, RequeueMovesOnlyFailedRowsWithTheWholeText)
{
    // a long failed message goes through the log and back whole
    const QString longText = QString(u'长').repeated(300);
    qv::db::run(db(), u"insert into Ready_sms (SmsInfo, MobileNo, NodeName, CustomName, MobileType) "
                      u"values (?, '13900000001', '朋友', '张三', '移动')"_s,
                {longText});
    // Mirrors the outbox row just inserted, with its real key, because recordHandled is expected
    // to take that row out of Ready_sms; the count of 0 further down relies on it.
    qv::sms::OutboxRow row;
    row.id = one(u"select readySmsId from Ready_sms"_s).toInt();
    row.text = longText;
    row.number = u"13900000001"_s;
    row.nodeName = u"朋友"_s;
    row.customName = u"张三"_s;
    row.carrier = u"移动"_s;
    qv::sms::recordHandled(db(), row, false, 3, u"默认"_s, QDate(2026, 3, 2));
    // SmsInfo in the log holds only 200 of the 300 characters, so the whole text must be kept
    // apart from that column for the requeue to restore it.
    EXPECT_EQ(one(u"select length(SmsInfo) from s_smslog"_s).toInt(), 200);
    // Read while the log has a single row; after the next inserts this query would no longer be
    // unambiguous.
    const int failed = one(u"select SmsLogID from s_smslog"_s).toInt();
    const int sent = logged(u"是"_s, u"13900000002"_s, u"ok"_s);
    // Has no separately kept whole text, so requeueing must fall back to SmsInfo.
    const int older = logged(u"否"_s, u"13900000003"_s, u"older row"_s);

    // A sent row is skipped without an error and stays in the log.
    EXPECT_EQ(qv::sms::requeueFailed(db(), {sent}), 0);
    EXPECT_EQ(one(u"select count(*) from Ready_sms"_s).toInt(), 0);
    EXPECT_EQ(qv::sms::requeuedText(0), u"操作完成。\r\n共0条发送失败的短信移动到待发短信列表中。"_s);

    EXPECT_EQ(qv::sms::requeueFailed(db(), {failed, sent, older}), 2);
    EXPECT_EQ(one(u"select SmsInfo from Ready_sms where MobileNo = '13900000001'"_s).toString(), longText);
    EXPECT_EQ(one(u"select CustomName || NodeName || MobileType from Ready_sms where MobileNo = '13900000001'"_s)
                  .toString(),
              u"张三朋友移动"_s);
    EXPECT_EQ(one(u"select SmsInfo from Ready_sms where MobileNo = '13900000003'"_s).toString(), u"older row"_s);
    EXPECT_EQ(one(u"select count(*) from s_smslog"_s).toInt(), 1);
    // moved already: a second window queues nothing more
    EXPECT_EQ(qv::sms::requeueFailed(db(), {failed, older}), 0);
    EXPECT_EQ(one(u"select count(*) from Ready_sms"_s).toInt(), 2);
}

TEST_F(SmsListsTest, RequeueFailingOnOneRowMovesNone)
{
    const int a = logged(u"否"_s, u"13900000001"_s, u"a"_s);
    const int b = logged(u"否"_s, u"13900000002"_s, u"b"_s);
    const int c = logged(u"否"_s, u"13900000003"_s, u"c"_s);
    // The refused row is the middle one, so a has already been handled when the insert fails. A
    // move touches two tables, hence both counts below: the outbox must stay empty and the log
    // must keep all three rows.
    qv::db::run(db(), u"create temp trigger refuse before insert on Ready_sms when new.MobileNo = '13900000002' "
                      u"begin select raise(abort, 'disk I/O'); end"_s);
    EXPECT_THROW(qv::sms::requeueFailed(db(), {a, b, c}), qv::db::DbError);
    EXPECT_EQ(one(u"select count(*) from Ready_sms"_s).toInt(), 0);
    EXPECT_EQ(one(u"select count(*) from s_smslog"_s).toInt(), 3);
}

// Two programs put the same failed rows back at once: each row is queued once.
TEST_F(SmsListsTest, TwoProgramsRequeueEachRowOnce)
{
    const int rows = 300;
    // Generates the numbers 1391 to 139300, all different, so that distinct numbers can stand for
    // distinct rows at the end.
    qv::db::run(db(), u"with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                      u"insert into s_smslog (isOk, MobileNo, SmsInfo) select '否', '139' || i, 'm' || i from n"_s,
                {rows});
    QProcess child;
    child.start(qvtest::binDir() + u"/sms_requeue_child"_s, {dm->databaseFile()});
    ASSERT_TRUE(child.waitForStarted());
    int moved = 0;
    // One id per call makes 300 short moves that can interleave with the child's, where one call
    // with all ids would be a single move.
    for (int id = 1; id <= rows; ++id)
        moved += qv::sms::requeueFailed(db(), {id});
    // The child must have ended before its output and the tables are read, or the totals would
    // still be changing.
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
    // Checked before parsing, since other output would turn into 0 in toInt. The prefix is five
    // characters long, so for "done 120" mid(5) gives 120 and this process must have moved 180.
    ASSERT_TRUE(out.startsWith(u"done "_s)) << out.toStdString();
    EXPECT_EQ(moved + out.mid(5).toInt(), rows);
    EXPECT_EQ(one(u"select count(*) from Ready_sms"_s).toInt(), rows);
    // Catches a row queued twice while another is lost: the plain count would still be 300, but
    // the distinct count would be 299.
    EXPECT_EQ(one(u"select count(distinct MobileNo) from Ready_sms"_s).toInt(), rows);
    EXPECT_EQ(one(u"select count(*) from s_smslog"_s).toInt(), 0);
}
