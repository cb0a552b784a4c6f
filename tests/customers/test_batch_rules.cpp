// The rules under the batch windows: the batch edit's save of single cells, and
// the batch birthdays' ID-card rule, opening fills and save with the birthday
// events (each in one transaction).
#include "BatchBirthRules.h"
#include "BatchEditRules.h"
#include "CalendarServices.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "InstallCalendar.h"
#include "UserSettings.h"
#include "../fixtures/CustomerGenerator.h"

#include <QSqlQuery>

using namespace Qt::Literals::StringLiterals;
using namespace qv::customers;

namespace {

// Each test inserts its own customers with add, builds by hand the edits a grid would hand over,
// calls one rule function on the open connection and then reads the tables back through value,
// date and events. What is checked is therefore what reached the database, not what a function
// says it did. Tests of a failing write call failUpdatesOf after their inserts, because it needs
// the customer's id, and then expect both an exception and untouched rows.
class BatchRulesTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        qvtest::DatabaseTest::SetUp();
        qv::sched::installCalendarServices();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    int add(const QVariantMap& v)
    {
        // The copy is needed because the caller's map is const. Inserting nodeId replaces an entry
        // of that name, so a test cannot choose another node through this helper.
        QVariantMap m = v;
        m.insert(u"nodeId"_s, 1);
        return qvfixture::insertCustomer(db(), m);
    }
    QVariant value(int id, const QString& column) const
    {
        // The column is pasted into the statement, so an SQL expression such as typeof(MyInt1)
        // works as well as a plain name. The id is bound.
        return qv::db::scalar(db(), u"select "_s + column + u" from S_CustomInfo where CustomId = ?"_s, {id});
    }
    // Dates are stored as text with a time, so "1985-03-15 00:00:00" gives "1985-03-15". A null
    // column gives an empty string, not an error.
    QString date(int id, const QString& column) const { return value(id, column).toString().left(10); }
    static qv::grid::GridEdits edits(const QList<std::pair<int, QHash<QString, QVariant>>>& rows)
    {
        // Each pair is a customer's key and just the fields the user changed. The list order is
        // kept, which lets the failure tests put a good row ahead of the failing one.
        qv::grid::GridEdits e;
        for (const auto& [id, fields] : rows)
            e.changed.append({id, fields});
        return e;
    }
    // the birthday events: key, start, lunar text
    QStringList events() const
    {
        // UserField1 holds the customer id as text, so the cast is what sorts customer 10 after
        // customer 9. The coalesce turns a missing lunar text into an empty one, so the string of
        // a solar event ends in a space.
        QSqlQuery q = qv::db::run(db(), u"select UserField1, StartTime, coalesce(UserField4, '') from Events "
                                        "where UserField0 = '2' order by cast(UserField1 as integer)"_s);
        QStringList out;
        while (q.next())
            out.append(q.value(0).toString() + u' ' + q.value(1).toString() + u' ' + q.value(2).toString());
        return out;
    }
    // a statement of the test's customers without a birthday reminder
    SqlText listed() const { return batchBirthStatement(CustomerFilter{}, loadDirectories(db())); }
    // makes the n-th update of a customer's row fail
    void failUpdatesOf(int id)
    {
        // The id goes in as text because SQLite accepts no bound parameters inside a trigger.
        // raise(abort) undoes just the failing statement and leaves the transaction open, so rows
        // written before it vanish only if the called function rolls back. Updates of other
        // customers pass.
        qv::db::run(db(), u"create temp trigger batch_fail before update on S_CustomInfo when old.CustomId = %1 "
                          "begin select raise(abort, 'disk full'); end"_s.arg(id));
    }
};

// ------------------------------------------------------------ batch edit

TEST_F(BatchRulesTest, BatchEditWritesOnlyTheEditedCellsSoAPointsChangeMeanwhileStays)
{
    // The points start at 10 and the sale below adds 5. A save that wrote back the whole row as it
    // was first read would put 10 there again.
    const int id = add({{u"CustomName"_s, u"张三"_s}, {u"NowPoint"_s, 10.0}, {u"CustomMemo"_s, u"旧"_s}});
    const auto e = edits({{id, {{u"CustomMemo"_s, u"新备注"_s}}}});
    // a sale adds points after the grid read the row
    qv::db::run(db(), u"update S_CustomInfo set NowPoint = NowPoint + 5 where CustomId = ?"_s, {id});
    // One edited row gives a return value of 1.
    EXPECT_EQ(saveBatchEdit(db(), e), 1);
    EXPECT_EQ(value(id, u"CustomMemo"_s).toString(), u"新备注"_s);
    EXPECT_DOUBLE_EQ(value(id, u"NowPoint"_s).toDouble(), 15.0);
}

TEST_F(BatchRulesTest, BatchEditStoresNumbersAndThePriceKindAndLeavesReadOnlyDates)
{
    // MyInt1 starts at 0 and both dates have known values, so a changed number and an ignored date
    // can each be told from the starting state.
    const int id = add({{u"CustomName"_s, u"李四"_s}, {u"MyInt1"_s, 0}, {u"CustomBirth"_s, u"1980-01-02 00:00:00"_s},
                        {u"curDate"_s, u"2020-05-06 00:00:00"_s}});
    // The fee arrives as text and the start date as a QDate, so the save has to convert both. The
    // two read-only dates travel in the same row to show that they are dropped without an error
    // and without holding back the other cells.
    saveBatchEdit(db(), edits({{id,
                                {{u"MyInt1"_s, 1},
                                 {u"fee"_s, u"12.5"_s},
                                 {u"beginDate"_s, QDate(2024, 2, 3)},
                                 {u"CustomBirth"_s, QDate(1999, 9, 9)}, // read-only here: ignored
                                 {u"curDate"_s, QDate(2001, 1, 1)}}}}));
    EXPECT_EQ(value(id, u"MyInt1"_s).toInt(), 1);
    // toInt would also read 1 from the text "1", so the storage class is asked of SQLite itself.
    EXPECT_EQ(value(id, u"typeof(MyInt1)"_s).toString(), u"integer"_s);
    EXPECT_DOUBLE_EQ(value(id, u"fee"_s).toDouble(), 12.5);
    EXPECT_EQ(date(id, u"beginDate"_s), u"2024-02-03"_s);
    EXPECT_EQ(date(id, u"CustomBirth"_s), u"1980-01-02"_s);
    EXPECT_EQ(date(id, u"curDate"_s), u"2020-05-06"_s);
}

TEST_F(BatchRulesTest, BatchEditRefusesBeforeWritingAnything)
{
    // Customer a gets a valid edit in every case and stands ahead of b, whose edit is the bad one.
    // A save that checked and wrote row by row would have changed a before it reached b.
    const int a = add({{u"CustomName"_s, u"甲"_s}, {u"CustomMemo"_s, u"a"_s}});
    const int b = add({{u"CustomName"_s, u"乙"_s}, {u"fee"_s, 1.0}});
    struct Case {
        const char* what;
        QHash<QString, QVariant> bFields;
        QString inMessage;
    } const cases[] = {
        {"a 41-character name where 40 are declared", {{u"CustomName"_s, QString(41, u'名')}},
         u"字段 姓名 的内容太长"_s},
        {"a fee that is no number", {{u"fee"_s, u"十元"_s}}, u"费用"_s},
        {"a start date that is no date", {{u"beginDate"_s, u"明天"_s}}, u"入会开始日期"_s},
    };
    // The cases share the same two customers, which works because each case must leave them as
    // they were.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            saveBatchEdit(db(), edits({{a, {{u"CustomMemo"_s, u"改了"_s}}}, {b, c.bFields}}));
            // Reached only when no exception came, so a save that accepts the bad value fails the
            // test here.
            ADD_FAILURE() << "saved";
        } catch (const qv::db::DbError& e) {
            // The message has to name the column by its caption, such as 姓名 for CustomName, since
            // that is what the user sees in the grid.
            EXPECT_TRUE(e.text().contains(c.inMessage)) << e.text().toStdString();
        }
        EXPECT_EQ(value(a, u"CustomMemo"_s).toString(), u"a"_s);
        EXPECT_EQ(value(b, u"CustomName"_s).toString(), u"乙"_s);
    }
}

TEST_F(BatchRulesTest, BatchEditFailingPartWayWritesNothing)
{
    const int a = add({{u"CustomName"_s, u"甲"_s}});
    const int b = add({{u"CustomName"_s, u"乙"_s}});
    // Both names are valid, so the checks made before writing pass and the failure comes from the
    // database in the middle of the save.
    failUpdatesOf(b);
    EXPECT_THROW(saveBatchEdit(db(), edits({{a, {{u"CustomName"_s, u"甲2"_s}}}, {b, {{u"CustomName"_s, u"乙2"_s}}}})),
                 qv::db::DbError);
    // The first customer has the old name again, so the rows of one save stand or fall together.
    EXPECT_EQ(value(a, u"CustomName"_s).toString(), u"甲"_s);
}

// ------------------------------------------------------------ batch birthdays

TEST_F(BatchRulesTest, IdCardRuleOutcomes)
{
    // The birthday inside the numbers below: in the 15-character one the digits 850315 follow the
    // first six and get "19" in front, in the 18-character one 19850315 stands there in full.
    const QDate d(1985, 3, 15);
    // An empty stored date means that the customer has no birthday yet. This alone separates
    // Filled from Same and Differs for one and the same number.
    struct Case {
        const char16_t* number;
        QDate stored;
        IdCardOutcome outcome;
    } const cases[] = {
        {u"", {}, IdCardOutcome::Nothing},
        {u"110105850315001", {}, IdCardOutcome::Filled},        // 15: "19" + 850315
        {u"11010519850315001X", {}, IdCardOutcome::Filled},     // 18 with a final X
        {u"11010519850315001X", d, IdCardOutcome::Same},
        {u"11010519850315001X", QDate(1985, 3, 16), IdCardOutcome::Differs},
        {u"1101051985031500", {}, IdCardOutcome::BadLength},   // 16 characters
        {u"110105198513150012", {}, IdCardOutcome::BadDate},   // month 13
    };
    for (const Case& c : cases) {
        const IdCardCheck r = checkIdCard(QString::fromUtf16(c.number), c.stored);
        EXPECT_EQ(r.outcome, c.outcome) << QString::fromUtf16(c.number).toStdString();
        // Only these outcomes carry a birthday to compare. For Differs it is the one from the
        // number, the 15th, and not the stored 16th.
        if (c.outcome == IdCardOutcome::Filled || c.outcome == IdCardOutcome::Same || c.outcome == IdCardOutcome::Differs) {
            EXPECT_EQ(r.birthday, d);
        }
    }
}

TEST_F(BatchRulesTest, ListedAreTheCustomersWithoutABirthdayReminder)
{
    // Null, an empty text and "不提醒" all count as having no reminder, so each gets a customer of
    // its own. The two customers with a real reminder must stay out.
    const int none = add({{u"CustomName"_s, u"甲"_s}});
    const int empty = add({{u"CustomName"_s, u"乙"_s}, {u"userDefField5"_s, u""_s}});
    const int no = add({{u"CustomName"_s, u"丙"_s}, {u"userDefField5"_s, u"不提醒"_s}});
    add({{u"CustomName"_s, u"丁"_s}, {u"userDefField5"_s, u"公历提醒"_s}});
    add({{u"CustomName"_s, u"戊"_s}, {u"userDefField5"_s, u"农历提醒"_s}});
    const SqlText s = listed();
    // The statement is used as a subquery, so it has to deliver a CustomId column, and its
    // parameters are bound through the outer statement.
    QSqlQuery q = qv::db::run(db(), u"select CustomId from ("_s + s.sql + u") order by CustomId"_s, s.params);
    QList<int> ids;
    while (q.next())
        ids.append(q.value(0).toInt());
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(ids, (QList<int>{none, empty, no}));
}

TEST_F(BatchRulesTest, OpeningFillsFromIdCardsAndLunarFieldsAndNothingElse)
{
    const int id15 = add({{u"CustomName"_s, u"甲"_s}, {u"PersonId"_s, u"110105850315001"_s}});
    const int id18 = add({{u"CustomName"_s, u"乙"_s}, {u"PersonId"_s, u"11010519850315001X"_s}});
    const int id16 = add({{u"CustomName"_s, u"丙"_s}, {u"PersonId"_s, u"1101051985031500"_s}});
    const int differs = add({{u"CustomName"_s, u"丁"_s}, {u"PersonId"_s, u"11010519850315001X"_s},
                             {u"CustomBirth"_s, u"1990-01-01 00:00:00"_s}});
    // There is no number here, but a stored birthday without lunar fields. The opening derives the
    // lunar fields from that birthday, and the customer counts as filled.
    const int noId = add({{u"CustomName"_s, u"戊"_s}, {u"CustomBirth"_s, u"1985-03-15 00:00:00"_s}});
    const int reminded = add({{u"CustomName"_s, u"己"_s}, {u"PersonId"_s, u"110105850315001"_s},
                              {u"userDefField5"_s, u"公历提醒"_s}});
    // The expected values come from the same conversion the rules offer, so this test shows that
    // the fields are stored, not that the conversion is right.
    const qv::calendar::LunarDay lunar = lunarFields(QDate(1985, 3, 15));
    ASSERT_TRUE(lunar.isValid());

    // Three are filled: two from their numbers and one from its stored birthday. The 16-character
    // number and the contradicting one are passed over, and the customer with a reminder is not in
    // the statement.
    EXPECT_EQ(fillBirthdaysAtOpening(db(), listed()), 3);
    for (int id : {id15, id18, noId}) {
        EXPECT_EQ(date(id, u"CustomBirth"_s), u"1985-03-15"_s) << id;
        EXPECT_EQ(value(id, u"CnBirthYear"_s).toInt(), lunar.year);
        EXPECT_EQ(value(id, u"CnBirthMonth"_s).toInt(), lunar.month);
        EXPECT_EQ(value(id, u"CnBirthDay"_s).toInt(), lunar.day);
    }
    EXPECT_TRUE(value(id16, u"CustomBirth"_s).isNull());
    EXPECT_EQ(date(differs, u"CustomBirth"_s), u"1990-01-01"_s); // kept without a box
    // The contradicting customer is left alone entirely: not even the stored birthday of 1990 is
    // turned into lunar fields.
    EXPECT_TRUE(value(differs, u"CnBirthYear"_s).isNull());
    EXPECT_TRUE(value(reminded, u"CustomBirth"_s).isNull()); // not listed
    // a second opening finds nothing more to fill
    EXPECT_EQ(fillBirthdaysAtOpening(db(), listed()), 0);
}

TEST_F(BatchRulesTest, OpeningFillsFailingPartWayWriteNone)
{
    const int a = add({{u"CustomName"_s, u"甲"_s}, {u"PersonId"_s, u"110105850315001"_s}});
    // This number gives 1985-03-16, so the second customer is due for a fill too and its update
    // runs into the trigger.
    const int b = add({{u"CustomName"_s, u"乙"_s}, {u"PersonId"_s, u"110105850316001"_s}});
    failUpdatesOf(b);
    EXPECT_THROW(fillBirthdaysAtOpening(db(), listed()), qv::db::DbError);
    // The first customer's fill is gone as well, because the fills of one opening share a
    // transaction.
    EXPECT_TRUE(value(a, u"CustomBirth"_s).isNull());
}

TEST_F(BatchRulesTest, AheadDaysAreWholeNumbersFromZeroToEighteen)
{
    // An empty optional stands for a refused text. The cases sit on both sides of each limit, 0
    // against -1 and 18 against 19, and spaces around a number are accepted.
    struct Case {
        const char16_t* text;
        std::optional<int> days;
    } const cases[] = {{u"0", 0}, {u"18", 18}, {u" 7 ", 7}, {u"19", std::nullopt}, {u"-1", std::nullopt},
                       {u"1.5", std::nullopt}, {u"abc", std::nullopt}, {u"", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(parseAheadDays(QString::fromUtf16(c.text)), c.days) << QString::fromUtf16(c.text).toStdString();
}

TEST_F(BatchRulesTest, SaveWritesTheRowsAndOneBirthdayEventEach)
{
    // The day is passed in, so the expected event dates do not depend on when the test runs.
    const QDate today(2025, 1, 10);
    const int leap = add({{u"CustomName"_s, u"闰"_s}, {u"CustomBirth"_s, u"2000-02-29 00:00:00"_s}});
    const int lunar = add({{u"CustomName"_s, u"农"_s}, {u"CustomBirth"_s, u"1985-03-15 00:00:00"_s}});
    const int back = add({{u"CustomName"_s, u"回"_s}, {u"CustomBirth"_s, u"1970-06-01 00:00:00"_s}});
    const int noBirth = add({{u"CustomName"_s, u"无"_s}});
    // the customers set back to "不提醒" or without birthday had reminders before
    qv::calendar::replaceReminder(db(), birthdayEvent(back, u"回"_s, u"公历提醒"_s,
                                                      QDateTime(QDate(1970, 6, 1), QTime()), {}, today), today);
    // Both customers get an event beforehand, which lets the save show the difference between an
    // event that is kept and one that is removed.
    qv::calendar::replaceReminder(db(), birthdayEvent(noBirth, u"无"_s, u"公历提醒"_s,
                                                      QDateTime(QDate(1970, 7, 1), QTime()), {}, today), today);
    ASSERT_EQ(events().size(), 2);

    const int posted = saveBatchBirthdays(
        db(),
        edits({{leap, {{u"userDefField5"_s, u"公历提醒"_s}, {u"userDefField4"_s, u"3"_s}}},
               {lunar, {{u"userDefField5"_s, u"农历提醒"_s}}},
               {back, {{u"userDefField5"_s, u"不提醒"_s}, {u"PersonId"_s, u"110105700601001"_s}}},
               {noBirth, {{u"userDefField5"_s, u"公历提醒"_s}}}}),
        today);
    // Four rows are edited but three are counted: the customer without a birthday has its row in
    // the edits and gets no event.
    EXPECT_EQ(posted, 3);
    EXPECT_EQ(value(leap, u"userDefField4"_s).toString(), u"3"_s);
    EXPECT_EQ(value(back, u"PersonId"_s).toString(), u"110105700601001"_s);
    const QStringList ev = events();
    ASSERT_EQ(ev.size(), 3);
    // 2025 has no 29 February, so the event of a birthday on 2000-02-29 falls on the 28th. The
    // space at the end is the empty lunar text.
    EXPECT_EQ(ev[0], u"%1 2025-02-28 00:01:00 "_s.arg(leap));
    EXPECT_TRUE(ev[1].startsWith(u"%1 "_s.arg(lunar)));
    const qv::calendar::LunarDay l = lunarFields(QDate(1985, 3, 15));
    // Only the customer and the lunar text of this event are compared. Its solar start date is
    // left unchecked.
    EXPECT_TRUE(ev[1].endsWith(u" %1-%2-%3"_s.arg(l.year).arg(l.month).arg(l.day))) << ev[1].toStdString();
    EXPECT_EQ(ev[2], u"%1 2025-06-01 00:01:00 "_s.arg(back)); // set back to "不提醒": its reminder kept
    EXPECT_FALSE(events().join(u'|').contains(u"%1 "_s.arg(noBirth))); // no birthday: only removed
}

TEST_F(BatchRulesTest, SaveFailingPartWayWritesNoRowAndNoEvent)
{
    const QDate today(2025, 1, 10);
    const int a = add({{u"CustomName"_s, u"甲"_s}, {u"CustomBirth"_s, u"1985-03-15 00:00:00"_s}});
    const int b = add({{u"CustomName"_s, u"乙"_s}, {u"CustomBirth"_s, u"1985-03-16 00:00:00"_s}});
    // The first customer's row and event can be written before the second one fails, so the two
    // checks at the end cover the rows and the Events table alike.
    failUpdatesOf(b);
    EXPECT_THROW(saveBatchBirthdays(db(),
                                    edits({{a, {{u"userDefField5"_s, u"公历提醒"_s}}},
                                           {b, {{u"userDefField5"_s, u"公历提醒"_s}}}}),
                                    today),
                 qv::db::DbError);
    EXPECT_TRUE(value(a, u"userDefField5"_s).isNull());
    EXPECT_TRUE(events().isEmpty());
}

TEST_F(BatchRulesTest, CustomersWithBirthdayCountPendingBirthdays)
{
    const int stored = add({{u"CustomName"_s, u"甲"_s}, {u"CustomBirth"_s, u"1985-03-15 00:00:00"_s}});
    const int cleared = add({{u"CustomName"_s, u"乙"_s}, {u"CustomBirth"_s, u"1985-03-16 00:00:00"_s}});
    const int typed = add({{u"CustomName"_s, u"丙"_s}});
    add({{u"CustomName"_s, u"丁"_s}});
    // The three answers differ in meaning: no value says that nothing is pending and the stored
    // birthday counts, a null value says that the birthday was cleared, and a date says that one
    // was typed.
    const auto pending = [&](int id) -> std::optional<QVariant> {
        if (id == cleared)
            return QVariant();
        if (id == typed)
            return QVariant(QDate(1990, 1, 1));
        return std::nullopt;
    };
    // The cleared customer is left out although the database still has its birthday, and the typed
    // one is in although the database has none. The fourth has neither.
    EXPECT_EQ(customersWithBirthday(db(), listed(), pending), (QList<int>{stored, typed}));
}

} // namespace
