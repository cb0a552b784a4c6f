// The contact-history and memo queries on a fixture database (criteria bound, date
// bounds inclusive, only records of existing customers), the date shortcuts, and
// the delete of chosen contact records with their reminder events in one transaction.
#include "CalendarServices.h"
#include "ContactRecordDelete.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "HistoryQuery.h"
#include "InstallCalendar.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace qv::history;

namespace {

// Runs the list queries and the delete of contact records on three customers and rows inserted by
// SQL. contactHistoryQuery and memoQuery return SQL text, its parameters and an order, which ids()
// puts together and runs, so a test compares plain lists of CHistoryID. Contact records, reminders
// and memos share S_CustomHistory and differ in recNo. The calendar services are installed for the
// whole process because deleting a record removes its event through them; a derived fixture adds
// the events for those tests.
class HistoryQueryTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::sched::installCalendarServices();
        qv::db::run(db(), u"insert into S_ClassType (ClassId, nodeName) values (2, '老客户')"_s);
        // The three customers carry a quote, a percent sign and an underscore, the characters that
        // break badly built SQL or act as wildcards in LIKE. The same texts appear in different
        // columns of different customers, so a filter on the wrong column finds the wrong row.
        customer(1, u"O'Neil"_s, u"远山贸易"_s, u"13800000001"_s, u"0571-1"_s);
        customer(2, u"王芳"_s, u"50%公司"_s, u"13900000002"_s, u"a_b"_s);
        customer(3, u"李雷"_s, u"a_b厂"_s, u"13700000003"_s, u"50"_s);
    }
    void TearDown() override
    {
        // An empty set takes the services out again, including the replacement that one test
        // installs.
        qv::calendar::installServices({});
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    void customer(int id, const QString& name, const QString& company, const QString& mobile, const QString& tel)
    {
        qv::db::run(db(), u"insert into S_CustomInfo (CustomId, nodeId, CustomName, CustomCompany, mobileNo, ContactTel, "
                          u"CustomCity, CustomProvince, CompanyAddress) values (?, 2, ?, ?, ?, ?, '杭州', '浙江', '文三路')"_s,
                    {id, name, company, mobile, tel});
    }
    qint64 record(int customId, const QString& recNo, const QString& recTime, const QString& nextTime = {},
                  const QString& subject = u"报价"_s, const QString& content = {}, const QString& file = {})
    {
        // An empty nextTime is bound as a typed NULL, which stands for no next contact; an empty
        // string would be a stored value.
        const QSqlQuery q = qv::db::run(
            db(),
            u"insert into S_CustomHistory (CustomId, recNo, recTime, nextTime, recSubject, recContent, NextContent, "
            u"whoDo, howDo, isDone) values (?, ?, ?, ?, ?, ?, ?, 'admin', '再联系', 0)"_s,
            {customId, recNo, recTime, nextTime.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : nextTime,
             subject, content, file});
        // The tests compare against these ids, since the queries list rows by CHistoryID.
        return q.lastInsertId().toLongLong();
    }
    // The ids a query lists, in its order.
    QList<qint64> ids(const ListQuery& q) const
    {
        QList<qint64> out;
        // The query is wrapped as a subquery, so its order has to name columns it selects.
        // CHistoryID is added to settle rows with equal dates, as otherwise their order would be
        // left to the database.
        QSqlQuery r = qv::db::run(db(), u"select CHistoryID from ("_s + q.sql + u") order by "_s + q.order +
                                            u", CHistoryID"_s,
                                  q.params);
        while (r.next())
            out << r.value(0).toLongLong();
        return out;
    }
    int count(const QString& sql, const QVariantList& p = {}) const { return qv::db::scalar(db(), sql, p).toInt(); }
};

TEST_F(HistoryQueryTest, WithoutCriteriaEveryContactRecordOfAnExistingCustomerNewestFirst)
{
    const qint64 a = record(1, u"0000001"_s, u"2024-05-01 00:00:00"_s);
    const qint64 b = record(2, u"0000002"_s, u"2024-05-03 00:00:00"_s);
    const qint64 c = record(3, u"0000003"_s, u"2024-05-02 00:00:00"_s);
    record(1, u"notice"_s, u"2024-05-04 00:00:00"_s);
    record(1, u"remark"_s, u"2024-05-05 00:00:00"_s);
    record(99, u"0000004"_s, u"2024-05-06 00:00:00"_s); // its customer was deleted
    record(-1, u"0000005"_s, u"2024-05-07 00:00:00"_s); // a call of no known customer
    // The dates run 3, 2, 1 May for b, c, a, unlike the order of insertion. The five later rows
    // are newer than these, so one let through by mistake would stand at the front.
    EXPECT_EQ(ids(contactHistoryQuery({})), (QList<qint64>{b, c, a}));
    // the computed columns and the customer's own number
    QSqlQuery q = qv::db::run(db(), u"select THEDT, THETM, CustomName from ("_s + contactHistoryQuery({}).sql +
                                        u") where CHistoryID = ?"_s,
                              {record(1, u"0000006"_s, u"2024-05-01 00:00:00"_s, u"2024-06-09 08:05:07"_s)});
    // record() runs while the arguments of the query are evaluated, so the row is there before the
    // select.
    ASSERT_TRUE(q.next());
    // Month, day and hour lose their leading zero while minutes and seconds keep it: 2024-06-09
    // 08:05:07 gives 2024-6-9 and 8:05:07.
    EXPECT_EQ(q.value(0).toString(), u"2024-6-9"_s);
    EXPECT_EQ(q.value(1).toString(), u"8:05:07"_s);
    EXPECT_EQ(q.value(2).toString(), u"O'Neil"_s);
}

TEST_F(HistoryQueryTest, DateBoundsAreInclusiveFromMidnightToTheLastSecond)
{
    // One second before the range; the last record is one second after it. Each row has the same
    // value in recTime and nextTime, so one expected list serves both views.
    record(1, u"0000001"_s, u"2024-04-30 23:59:59"_s, u"2024-04-30 23:59:59"_s);
    const qint64 first = record(1, u"0000002"_s, u"2024-05-01 00:00:00"_s, u"2024-05-01 00:00:00"_s);
    const qint64 last = record(1, u"0000003"_s, u"2024-05-03 23:59:59"_s, u"2024-05-03 23:59:59"_s);
    record(1, u"0000004"_s, u"2024-05-04 00:00:00"_s, u"2024-05-04 00:00:00"_s);
    for (HistoryView v : {HistoryView::RecordDate, HistoryView::ReminderDate}) {
        HistoryFilter f;
        f.view = v;
        f.from = QDate(2024, 5, 1);
        f.to = QDate(2024, 5, 3);
        EXPECT_EQ(ids(contactHistoryQuery(f)), (QList<qint64>{last, first}));
    }
}

TEST_F(HistoryQueryTest, TomorrowOnInTheReminderViewListsEveryLaterNextContact)
{
    const QDate today(2024, 5, 1);
    record(1, u"0000001"_s, u"2024-04-01 00:00:00"_s, u"2024-05-01 23:59:59"_s);
    const qint64 tomorrow = record(1, u"0000002"_s, u"2024-04-01 00:00:00"_s, u"2024-05-02 00:00:00"_s);
    const qint64 later = record(2, u"0000003"_s, u"2024-04-02 00:00:00"_s, u"2031-01-01 09:00:00"_s);
    // Without a next contact the row has nothing to compare and must stay out, even though the
    // range has no end.
    record(3, u"0000004"_s, u"2024-04-03 00:00:00"_s); // no next contact
    // The range starts on 2 May and its end is a null date, which the filter takes as no upper
    // bound; that is how the row of 2031 gets in.
    const DateRange r = shortcutRange(DateShortcut::TomorrowOn, today);
    HistoryFilter f;
    f.view = HistoryView::ReminderDate;
    f.from = r.from;
    f.to = r.to;
    EXPECT_EQ(ids(contactHistoryQuery(f)), (QList<qint64>{later, tomorrow}));
}

TEST_F(HistoryQueryTest, TextCriteriaMatchExactlyTheRowsContainingThem)
{
    const qint64 oneil = record(1, u"0000001"_s, u"2024-05-01 00:00:00"_s, {}, u"O'Neil 来电"_s);
    const qint64 pct = record(2, u"0000002"_s, u"2024-05-02 00:00:00"_s, {}, u"打折50%"_s);
    const qint64 under = record(3, u"0000003"_s, u"2024-05-03 00:00:00"_s, {}, u"型号a_b"_s);
    // A decoy: axb would match a_b if the underscore worked as a wildcard, and 500 would match 50%
    // if the percent sign did. Its id is not kept; being inserted next, it is under + 1 in the
    // table below.
    record(3, u"0000004"_s, u"2024-05-04 00:00:00"_s, {}, u"型号axb 500"_s);
    // The pointer to member says which text field of the filter a case fills, so one loop can
    // cover them.
    struct Case {
        const char* name;
        QString HistoryFilter::*field;
        QString text;
        QList<qint64> rows;
    };
    const Case cases[] = {
        {"subject quote", &HistoryFilter::subject, u"O'Neil"_s, {oneil}},
        {"subject percent", &HistoryFilter::subject, u"50%"_s, {pct}},
        {"subject underscore", &HistoryFilter::subject, u"a_b"_s, {under}},
        {"name quote", &HistoryFilter::customName, u" O'Neil "_s, {oneil}},
        {"company percent", &HistoryFilter::company, u"50%"_s, {pct}},
        {"phone: mobile or telephone", &HistoryFilter::phone, u"a_b"_s, {pct}},
        {"phone digits", &HistoryFilter::phone, u"50"_s, {under + 1, under}},
        {"hostile", &HistoryFilter::subject, u"' or 1=1 --"_s, {}},
        {"blank does not filter", &HistoryFilter::whoDo, u"   "_s, {under + 1, under, pct, oneil}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryFilter f;
        // Only this field is set. The name case has blanks around it and still matches, so the
        // text is trimmed, and a text of blanks alone sets no condition.
        f.*c.field = c.text;
        EXPECT_EQ(ids(contactHistoryQuery(f)), c.rows);
    }
    // every criterion at once prepares and binds
    HistoryFilter all{HistoryView::ReminderDate, u"x"_s, u"x"_s, u"x"_s, u"x"_s, u"x"_s, u"x"_s,
                      u"x"_s, u"x"_s, u"x"_s, u"x"_s, QDate(2024, 1, 1), QDate(2024, 12, 31)};
    EXPECT_TRUE(ids(contactHistoryQuery(all)).isEmpty());
}

TEST_F(HistoryQueryTest, MemoQueryListsMemosOfExistingCustomersAndSearchesTheirText)
{
    const qint64 m1 = record(1, u"remark"_s, u"2024-05-01 00:00:00"_s, {}, u"备忘"_s, u"合同原件"_s, u"C:\\合同\\a.doc"_s);
    const qint64 m2 = record(2, u"remark"_s, u"2024-05-03 00:00:00"_s, {}, u"备忘"_s, u"发票"_s, u"C:\\发票.doc"_s);
    record(99, u"remark"_s, u"2024-05-04 00:00:00"_s, {}, u"备忘"_s, u"合同"_s);
    // This row and the next contain the search word too, but their recNo is not 'remark', so they
    // must not be listed as memos.
    record(1, u"0000001"_s, u"2024-05-05 00:00:00"_s, {}, u"合同"_s, u"合同"_s);
    record(1, u"notice"_s, u"2024-05-05 00:00:00"_s, {}, u"合同"_s, u"合同"_s);
    EXPECT_EQ(ids(memoQuery({})), (QList<qint64>{m2, m1}));
    RemarkFilter f;
    f.content = u"合同"_s; // in m1's text and file path, in m2's neither
    EXPECT_EQ(ids(memoQuery(f)), QList<qint64>{m1});
    f.content = u"doc"_s; // only the file paths hold it
    EXPECT_TRUE(ids(memoQuery(f)).isEmpty());
    RemarkFilter d;
    // With both bounds on 3 May the whole day counts, so a memo stamped at midnight is inside.
    d.from = QDate(2024, 5, 3);
    d.to = QDate(2024, 5, 3);
    EXPECT_EQ(ids(memoQuery(d)), QList<qint64>{m2});
}

// shortcutRange is given its today as an argument, so this test needs neither the database nor a
// fixed clock.
TEST(HistoryShortcuts, SetTheirDaysWithWeeksMondayToSunday)
{
    const QDate wed(2024, 5, 1); // a Wednesday
    struct Case {
        DateShortcut s;
        QDate from, to;
    };
    // 1 May 2024 is a Wednesday, so its week starts two days earlier, on Monday 29 April, in the
    // month before. The last case has a null end, which means from tomorrow on without limit.
    const Case cases[] = {
        {DateShortcut::Today, wed, wed},
        {DateShortcut::ThisWeek, QDate(2024, 4, 29), QDate(2024, 5, 5)},
        {DateShortcut::LastWeek, QDate(2024, 4, 22), QDate(2024, 4, 28)},
        {DateShortcut::ThisMonth, QDate(2024, 5, 1), QDate(2024, 5, 31)},
        {DateShortcut::LastMonth, QDate(2024, 4, 1), QDate(2024, 4, 30)},
        {DateShortcut::ThisYear, QDate(2024, 1, 1), QDate(2024, 12, 31)},
        {DateShortcut::Tomorrow, QDate(2024, 5, 2), QDate(2024, 5, 2)},
        {DateShortcut::NextWeek, QDate(2024, 5, 6), QDate(2024, 5, 12)},
        {DateShortcut::NextMonth, QDate(2024, 6, 1), QDate(2024, 6, 30)},
        {DateShortcut::TomorrowOn, QDate(2024, 5, 2), QDate()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shortcutRange(c.s, wed), (DateRange{c.from, c.to})) << int(c.s);
    // a Sunday belongs to the week that began on the Monday before
    EXPECT_EQ(shortcutRange(DateShortcut::ThisWeek, QDate(2024, 5, 5)), (DateRange{QDate(2024, 4, 29), QDate(2024, 5, 5)}));
    // the month before March 31 is all of February
    EXPECT_EQ(shortcutRange(DateShortcut::LastMonth, QDate(2024, 3, 31)), (DateRange{QDate(2024, 2, 1), QDate(2024, 2, 29)}));
}

// ------------------------------------------------------------------ delete

class ContactDeleteTest : public HistoryQueryTest {
protected:
    // Adds the event of a contact record: mark '1' in UserField0 and the record's id as text in
    // UserField1, the pair by which the delete finds it.
    void event(const QString& key)
    {
        qv::db::run(db(), u"insert into Events (UserField0, UserField1, StartTime, EndTime) values ('1', ?, "
                          u"'2024-06-01 09:00:00', '2024-06-01 09:30:00')"_s,
                    {key});
    }
    int events() const { return count(u"select count(*) from Events"_s); }
};

TEST_F(ContactDeleteTest, ChosenRecordsGoWithTheirEventsInOneTransaction)
{
    QList<qint64> chosen;
    for (int i = 0; i < 3; ++i) {
        chosen << record(1, u"000000"_s + QString::number(i + 1), u"2024-05-01 00:00:00"_s);
        event(QString::number(chosen.last()));
    }
    const qint64 kept = record(2, u"0000009"_s, u"2024-05-01 00:00:00"_s);
    event(QString::number(kept));
    // Passed in with the chosen ids below, yet it must be missing from the returned list, which
    // names the records really deleted.
    const qint64 memo = record(2, u"remark"_s, u"2024-05-01 00:00:00"_s);
    const QDateTime now(QDate(2024, 5, 2), QTime(10, 0));

    // a memo among the ids is never deleted as a contact record
    EXPECT_EQ(qv::calendar::deleteContactRecords(db(), chosen + QList<qint64>{memo}, now), chosen);
    // Five rows less the three chosen leave the kept record and the memo.
    EXPECT_EQ(count(u"select count(*) from S_CustomHistory"_s), 2);
    EXPECT_EQ(events(), 1);
    EXPECT_EQ(count(u"select count(*) from Events where UserField1 = ?"_s, {QString::number(kept)}), 1);
    // Depth 0 means the delete has closed the transaction it opened.
    EXPECT_EQ(qv::db::Transaction::depth(db()), 0);
}

TEST_F(ContactDeleteTest, AFailingEventDeleteChangesNothing)
{
    QList<qint64> chosen;
    for (int i = 0; i < 3; ++i) {
        chosen << record(1, u"000000"_s + QString::number(i + 1), u"2024-05-01 00:00:00"_s);
        event(QString::number(chosen.last()));
    }
    // the calendar removes two events, then fails on the third
    int calls = 0;
    qv::calendar::Services s;
    s.replaceReminder = [&calls](const QSqlDatabase& d, const qv::calendar::ReminderArgs& a, const QDate&) {
        // The first two calls have really deleted their events by now, so finding three events at
        // the end proves a rollback and not just an early stop.
        if (++calls == 3)
            throw qv::db::DbError(u"日程存储不可用"_s);
        EXPECT_EQ(a.sFlag, u"1"_s);
        // A false checkboxState asks for the reminder to be removed without a new one in its
        // place.
        EXPECT_FALSE(a.checkboxState);
        // Works on the connection handed in, so these deletes belong to the caller's transaction
        // and are undone with it.
        qv::db::run(d, u"delete from Events where UserField0 = '1' and UserField1 = ?"_s, {a.sKeyId});
    };
    // Replaces the services from SetUp for this test.
    qv::calendar::installServices(s);
    EXPECT_THROW(qv::calendar::deleteContactRecords(db(), chosen, QDateTime(QDate(2024, 5, 2), QTime(10, 0))),
                 qv::db::DbError);
    EXPECT_EQ(count(u"select count(*) from S_CustomHistory"_s), 3);
    EXPECT_EQ(events(), 3);
    // The error must not leave a transaction open, or later writes on this connection would fall
    // into it.
    EXPECT_EQ(qv::db::Transaction::depth(db()), 0);
}

} // namespace
