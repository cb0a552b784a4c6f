// The rules of a customer's contact records on a fixture database: serial numbers,
// the save with the customer's last contact date and the reminder event of kind
// "1", the next-contact date and its warnings, and the pop-up's look-ups.
#include "Clock.h"
#include "ContactRecords.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "ScheduleRules.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace qv::history;

namespace {

class ContactRecords : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Customer 7 is complete and filed under directory 2. Customer 8 points to directory 99,
        // which has no row, and has no position, for the look-ups that meet missing data.
        qv::db::run(db(), u"insert into S_ClassType (ClassId, nodeName) values (2, '老客户')"_s);
        qv::db::run(db(), u"insert into S_CustomInfo (CustomId, nodeId, CustomName, CustomCompany, mobileNo, "
                          u"MobileType, CustomSex, CustomPosition) values "
                          u"(7, 2, '王芳', '远山贸易', '13800000007', '移动', '女', '经理'), "
                          u"(8, 99, '李雷', '无目录公司', '13900000008', '联通', '男', NULL)"_s);
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    QVariant one(const QString& sql, const QVariantList& p = {}) const { return qv::db::scalar(db(), sql, p); }
    // The kind-"1" events of a record: start text, description and note.
    QStringList eventsOf(qint64 historyId) const
    {
        // Each event becomes one string of seven parts in the order of the select: start,
        // description, note, all-day flag, alarm advance, its type, end. One comparison thus
        // checks the whole event.
        QStringList out;
        QSqlQuery q = qv::db::run(db(), u"select StartTime, Description, Notes, AllDayEvent, AlarmAdvance, "
                                        u"AlarmAdvanceType, EndTime from Events where UserField0 = '1' and UserField1 = ?"_s,
                                  {QString::number(historyId)});
        while (q.next())
            out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                               q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                               q.value(6).toString()}
                       .join(u'|');
        return out;
    }
    // An invalid next time, the default, means that no reminder is planned. The contact date
    // equals the "today" used by save(), so a test that must tell the two apart has to change it.
    ContactRecord newRecord(const QDateTime& next = {}, const QString& nextContent = u"回访"_s) const
    {
        ContactRecord r;
        r.CustomId = 7;
        r.whoDo = u"admin"_s;
        r.recTime = QDate(2024, 3, 1);
        r.recSubject = u"报价"_s;
        r.nextTime = next;
        r.NextContent = nextContent;
        return r;
    }
    // The record is passed by reference because saving a new one writes its id and serial back
    // into it; later edits in a test depend on that id.
    SaveResult save(ContactRecord& r, bool isNew, bool reminderChanged)
    {
        SaveRequest req;
        req.isNew = isNew;
        req.reminderChanged = reminderChanged;
        req.shownName = u"王芳"_s;
        // Fixed, so the expected dates do not depend on the day the tests run.
        req.today = QDate(2024, 3, 1);
        return saveContactRecord(db(), r, req);
    }
};

TEST(ContactSerials, FollowTheLargestSerial)
{
    const struct {
        const char16_t* max;
        const char16_t* next;
    } cases[] = {
        {u"", u"0000001"},        {u"0", u"0000001"},         {u"0000041", u"0000042"},
        {u"0999999", u"1000000"}, {u"abc", u"0000001"},       {u"9999998", u"9999999"},
    };
    // The serial is the number plus one, padded to seven digits: 0000041 gives 0000042, and
    // 0999999 carries to 1000000 without growing wider. Empty or non-numeric text counts as zero
    // and gives 0000001.
    for (const auto& c : cases)
        EXPECT_EQ(serialAfter(QString::fromUtf16(c.max)), QString::fromUtf16(c.next)) << QString::fromUtf16(c.max).toStdString();
}

TEST_F(ContactRecords, SerialsSkipRemindersAndMemosAndResetOldTwelveCharacterOnes)
{
    // With no records at all, numbering starts at one.
    EXPECT_EQ(nextSerial(db()), u"0000001"_s);
    // As text, "remark", "notice" and "201001011234" all sort above "0000012", so a plain text
    // maximum would pick one of them instead of the real last serial.
    qv::db::run(db(), u"insert into S_CustomHistory (CustomId, recNo) values (7, 'notice'), (7, 'remark'), "
                      u"(7, '0000005'), (8, '0000012'), (8, '201001011234')"_s);
    // the 12-character serial would otherwise be the text maximum
    EXPECT_EQ(nextSerial(db()), u"0000013"_s);
    // Asking for the next serial also changes the table: the 12-character one is rewritten to "0",
    // while the reminder and memo rows keep their marks.
    EXPECT_EQ(one(u"select count(*) from S_CustomHistory where recNo = '0'"_s).toInt(), 1);
    EXPECT_EQ(one(u"select count(*) from S_CustomHistory where recNo in ('notice', 'remark')"_s).toInt(), 2);
}

TEST_F(ContactRecords, NewRecordTakesTheSerialAndTheCustomersLastContactDate)
{
    // The serials run across all customers: 0000009 belongs to customer 8, and the new record of
    // customer 7 gets 0000010.
    qv::db::run(db(), u"insert into S_CustomHistory (CustomId, recNo) values (8, '0000009')"_s);
    ContactRecord r = newRecord();
    const SaveResult res = save(r, true, false);
    EXPECT_EQ(res.recNo, u"0000010"_s);
    // The serial is returned in the result and also written into the caller's record, together
    // with the new id.
    EXPECT_EQ(r.recNo, u"0000010"_s);
    EXPECT_GT(r.CHistoryID, 0);
    EXPECT_EQ(res.company, u"远山贸易"_s);
    // Joining with || gives NULL as soon as one part is NULL, so this comparison also proves that
    // every column was filled. The date is stored with a midnight time.
    EXPECT_EQ(one(u"select recNo || '|' || whoDo || '|' || recTime || '|' || isDone || '|' || recSubject "
                  u"from S_CustomHistory where CHistoryID = ?"_s, {r.CHistoryID})
                  .toString(),
              u"0000010|admin|2024-03-01 00:00:00|1|报价"_s);
    // Both customer dates follow the contact date of the record.
    EXPECT_EQ(one(u"select LastTraceDate || '|' || alarmDate from S_CustomInfo where CustomId = 7"_s).toString(),
              u"2024-03-01 00:00:00|2024-03-01 00:00:00"_s);
    // no next-contact date: no reminder event
    EXPECT_EQ(one(u"select count(*) from Events"_s).toInt(), 0);
}

TEST_F(ContactRecords, NewRecordWithoutDateDatesTheCustomerToday)
{
    ContactRecord r = newRecord();
    // Without a contact date the customer is dated with the request's today, but the record's own
    // date stays NULL instead of being filled in.
    r.recTime = QDate();
    save(r, true, false);
    EXPECT_EQ(one(u"select LastTraceDate from S_CustomInfo where CustomId = 7"_s).toString(), u"2024-03-01 00:00:00"_s);
    EXPECT_TRUE(one(u"select recTime from S_CustomHistory where CHistoryID = ?"_s, {r.CHistoryID}).isNull());
}

TEST_F(ContactRecords, TheReminderEventFollowsTheNextContactDate)
{
    ContactRecord r = newRecord(QDateTime(QDate(2024, 3, 8), QTime(9, 0)));
    const SaveResult res = save(r, true, true);
    EXPECT_GT(res.eventId, 0);
    // The event ends 30 minutes after it starts, 09:00 to 09:30, and is described by the company
    // followed by the shown name. It is no all-day event and has an alarm advance of 15.
    EXPECT_EQ(eventsOf(r.CHistoryID),
              QStringList{u"2024-03-08 09:00:00|远山贸易王芳：提醒您联系|回访|0|15|0|2024-03-08 09:30:00"_s});

    // edited: the one event is replaced, never doubled
    r.nextTime = QDateTime(QDate(2024, 3, 15), QTime(14, 30));
    // The list compared below has exactly one entry, so an old event left beside the new one would
    // fail the test.
    r.NextContent = u"送样品"_s;
    save(r, false, true);
    EXPECT_EQ(eventsOf(r.CHistoryID),
              QStringList{u"2024-03-15 14:30:00|远山贸易王芳：提醒您联系|送样品|0|15|0|2024-03-15 15:00:00"_s});

    // a change of the subject alone writes no event and leaves the last contact date
    qv::db::run(db(), u"update S_CustomInfo set LastTraceDate = '2020-01-01 00:00:00' where CustomId = 7"_s);
    // An event deleted and written again could look the same, so its id is remembered to show that
    // the row was not touched. The 2020 date above serves the same purpose for the customer.
    const qint64 eventId = one(u"select RecordID from Events"_s).toLongLong();
    r.recSubject = u"改了摘要"_s;
    save(r, false, false);
    EXPECT_EQ(one(u"select RecordID from Events"_s).toLongLong(), eventId);
    EXPECT_EQ(one(u"select LastTraceDate from S_CustomInfo where CustomId = 7"_s).toString(), u"2020-01-01 00:00:00"_s);
    EXPECT_EQ(one(u"select recSubject from S_CustomHistory where CHistoryID = ?"_s, {r.CHistoryID}).toString(), u"改了摘要"_s);

    // cleared: the reminder goes and none comes
    r.nextTime = QDateTime();
    // The flag is set although there is no next date: it tells the save to bring the events in
    // line, which here means only removing the old one.
    save(r, false, true);
    EXPECT_TRUE(eventsOf(r.CHistoryID).isEmpty());
    EXPECT_EQ(one(u"select count(*) from Events"_s).toInt(), 0);
    EXPECT_TRUE(one(u"select nextTime from S_CustomHistory where CHistoryID = ?"_s, {r.CHistoryID}).isNull());
}

TEST_F(ContactRecords, OtherRecordsRemindersStay)
{
    ContactRecord a = newRecord(QDateTime(QDate(2024, 3, 8), QTime(9, 0)));
    ContactRecord b = newRecord(QDateTime(QDate(2024, 3, 9), QTime(9, 0)));
    save(a, true, true);
    save(b, true, true);
    // Both records belong to customer 7, so the event has to be found by its record and not by its
    // customer.
    a.nextTime = QDateTime();
    save(a, false, true);
    EXPECT_TRUE(eventsOf(a.CHistoryID).isEmpty());
    EXPECT_EQ(eventsOf(b.CHistoryID).size(), 1);
}

TEST_F(ContactRecords, AFailedSaveLeavesNothingBehind)
{
    // the event store refuses the event (its end is not after its start): the
    // record and the customer's date are rolled back with it
    ContactRecord r = newRecord(QDateTime(QDate(2024, 3, 8), QTime(9, 0)));
    // The trigger makes the insert into Events fail, so the save breaks off at the reminder and
    // must undo what it wrote for the record and the customer.
    qv::db::run(db(), u"create trigger refuse before insert on Events begin select raise(abort, 'refused'); end"_s);
    EXPECT_THROW(save(r, true, true), qv::db::DbError);
    // The caller's record must stay without id and serial too; otherwise it would look saved and
    // could not be tried again as new.
    EXPECT_EQ(r.CHistoryID, 0);
    EXPECT_TRUE(r.recNo.isEmpty());
    EXPECT_EQ(one(u"select count(*) from S_CustomHistory"_s).toInt(), 0);
    EXPECT_TRUE(one(u"select LastTraceDate from S_CustomInfo where CustomId = 7"_s).isNull());
    qv::db::run(db(), u"drop trigger refuse"_s);
    // The same record now saves as new and gets the first serial, so the failed try used none up.
    save(r, true, true);
    EXPECT_EQ(r.recNo, u"0000001"_s);
    EXPECT_EQ(eventsOf(r.CHistoryID).size(), 1);
}

TEST_F(ContactRecords, SavingARecordThatWasDeletedFails)
{
    ContactRecord r = newRecord();
    save(r, true, false);
    // The record still carries an id, but its row is gone. An update that finds no row has to be
    // reported, or the user's changes would be lost silently.
    qv::db::run(db(), u"delete from S_CustomHistory"_s);
    EXPECT_THROW(save(r, false, false), qv::db::DbError);
}

TEST_F(ContactRecords, AnUnknownCallersRecordIsStored)
{
    ContactRecord r = newRecord();
    // No customer has the id -1. The record is stored with it all the same, and the company comes
    // back empty.
    r.CustomId = -1;
    const SaveResult res = save(r, true, false);
    EXPECT_TRUE(res.company.isEmpty());
    EXPECT_EQ(one(u"select CustomId from S_CustomHistory where CHistoryID = ?"_s, {r.CHistoryID}).toInt(), -1);
}

TEST_F(ContactRecords, LoadsWhatItSaved)
{
    ContactRecord r = newRecord(QDateTime(QDate(2024, 3, 8), QTime(10, 15)));
    // Values that differ from the defaults of newRecord(): a line break in the text, a record not
    // done and a time other than nine o'clock, so that each must really come from the database.
    r.howDo = u"再议"_s;
    r.recContent = u"第一行\n第二行"_s;
    r.isDone = false;
    save(r, true, true);
    const auto back = loadContactRecord(db(), r.CHistoryID);
    // ASSERT, because the checks below read through the result.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->CustomId, 7);
    EXPECT_EQ(back->recNo, r.recNo);
    EXPECT_EQ(back->recTime, QDate(2024, 3, 1));
    EXPECT_EQ(back->howDo, u"再议"_s);
    EXPECT_EQ(back->recContent, u"第一行\n第二行"_s);
    EXPECT_FALSE(back->isDone);
    EXPECT_EQ(back->nextTime, QDateTime(QDate(2024, 3, 8), QTime(10, 15)));
    EXPECT_EQ(back->NextContent, u"回访"_s);
    // An unknown id gives an empty result, not an error.
    EXPECT_FALSE(loadContactRecord(db(), 9999));
}

TEST_F(ContactRecords, CustomerLineShowsACustomerWithoutDirectory)
{
    const CustomerLine a = loadCustomerLine(db(), 7);
    EXPECT_TRUE(a.found);
    EXPECT_EQ(a.customName + u'|' + a.customCompany + u'|' + a.nodeName, u"王芳|远山贸易|老客户"_s);
    // Directory 99 does not exist, so the directory name stays empty while the customer is still
    // shown. Only an unknown customer, as below, counts as not found.
    const CustomerLine b = loadCustomerLine(db(), 8);
    EXPECT_EQ(b.customName + u'|' + b.nodeName, u"李雷|"_s);
    EXPECT_FALSE(loadCustomerLine(db(), 404).found);
}

TEST(NextContactDate, QuickButtonsAndTheNineOClockRule)
{
    const QDate today(2024, 6, 10);
    // The days are added to the contact date and the time is set to nine: 31 January 2024 plus 30
    // days passes 29 February and gives 1 March.
    EXPECT_EQ(quickNextTime(QDate(2024, 1, 31), 30, today), QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    // Without a contact date the count starts from today, 10 June plus 7 days.
    EXPECT_EQ(quickNextTime(QDate(), 7, today), QDateTime(QDate(2024, 6, 17), QTime(9, 0)));
    EXPECT_EQ(quickNextTime(QDate(2023, 12, 31), 365, today), QDateTime(QDate(2024, 12, 30), QTime(9, 0)));
    EXPECT_EQ(normaliseNextTime(QDateTime(QDate(2024, 3, 5), QTime(0, 0))), QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
    // The seconds do not count: any time within the first minute of the day is taken as no time
    // given and becomes 09:00, while 00:01 is kept.
    EXPECT_EQ(normaliseNextTime(QDateTime(QDate(2024, 3, 5), QTime(0, 0, 30))), QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
    EXPECT_EQ(normaliseNextTime(QDateTime(QDate(2024, 3, 5), QTime(0, 1))), QDateTime(QDate(2024, 3, 5), QTime(0, 1)));
}

TEST(NextContactDate, IntervalDays)
{
    const QDate rec(2024, 3, 1);
    EXPECT_EQ(intervalDays(rec, QDateTime(QDate(2024, 3, 8), QTime(9, 0))), 7);
    // The same day is a valid interval of zero; the time of day plays no part.
    EXPECT_EQ(intervalDays(rec, QDateTime(QDate(2024, 3, 1), QTime(9, 0))), 0);
    EXPECT_EQ(intervalDays(rec, QDateTime(QDate(2025, 3, 2), QTime(9, 0))), 366);
    // A next contact before the contact date has no interval, and neither has a pair in which one
    // of the dates is missing.
    EXPECT_FALSE(intervalDays(rec, QDateTime(QDate(2024, 2, 29), QTime(23, 0))));
    EXPECT_FALSE(intervalDays(QDate(), QDateTime(QDate(2024, 3, 8), QTime(9, 0))));
    EXPECT_FALSE(intervalDays(rec, QDateTime()));
}

TEST_F(ContactRecords, CrowdedDaysAndWeekendsWarn)
{
    // two contacts planned on Friday 2024-03-08 (a memo's date counts too), one on the 9th
    qv::db::run(db(), u"insert into S_CustomHistory (CustomId, recNo, nextTime) values "
                      u"(7, '0000001', '2024-03-08 00:00:00'), (8, 'remark', '2024-03-08 23:59:59'), "
                      u"(7, '0000002', '2024-03-09 10:00:00'), (7, '0000003', '2024-03-07 23:59:59')"_s);
    // The day counts from its first to its last second: 00:00:00 and 23:59:59 on the 8th are both
    // in, 23:59:59 on the 7th is out.
    EXPECT_EQ(rowsDueOn(db(), QDate(2024, 3, 8)), 2);
    // The rules are the allowed number, then Saturday, then Sunday. Two contacts warn at a limit
    // of 2, so reaching the number is enough; one contact does not, and a limit of 0 turns the
    // count off.
    const struct {
        const char* what;
        QDateTime next;
        const char16_t* box;
        WarningRules rules;
        QStringList expected;
    } cases[] = {
        {"count reached", QDateTime(QDate(2024, 3, 8), QTime(9, 0)), u"2024-3-8 9:00", {2, false, false},
         {u"2024-03-08已经有提醒2条，超过了您设置的数量： 2"_s}},
        {"count below", QDateTime(QDate(2024, 3, 9), QTime(9, 0)), u"2024-3-9", {2, true, false},
         {u"2024-03-09是星期六。"_s}},
        {"rule off", QDateTime(QDate(2024, 3, 8), QTime(9, 0)), u"2024-3-8", {0, false, false}, {}},
        {"sunday with the box text", QDateTime(QDate(2024, 3, 10), QTime(9, 0)), u"2024-3-10 09:00:00",
         {0, true, true}, {u"2024-3-10 09:00:00是星期日。"_s}},
        {"empty box", QDateTime(QDate(2024, 3, 10), QTime(9, 0)), u"", {1, true, true}, {}},
    };
    // The Saturday text shows the date as 2024-03-09, whereas the Sunday text repeats what the box
    // holds, 2024-3-10 09:00:00. An empty box gives no warning, even though its case falls on a
    // Sunday with that rule on.
    for (const auto& c : cases)
        EXPECT_EQ(nextDateWarnings(db(), c.next, QString::fromUtf16(c.box), c.rules), c.expected) << c.what;
}

TEST_F(ContactRecords, WarningRulesLiveInTheirIniFile)
{
    const QString ini = path(u"hissetup.ini"_s);
    // Before anything is saved the rules load as switched off, so no warning appears until the
    // user sets one.
    const WarningRules none = loadWarningRules(ini);
    EXPECT_EQ(none.nextNum, 0);
    EXPECT_FALSE(none.sat || none.sun);
    ASSERT_TRUE(saveWarningRules(ini, {3, true, false}));
    const WarningRules back = loadWarningRules(ini);
    EXPECT_EQ(back.nextNum, 3);
    EXPECT_TRUE(back.sat);
    EXPECT_FALSE(back.sun);
}

TEST_F(ContactRecords, PopUpLookUps)
{
    // Record 41 names customer 404, who does not exist; record 42 is never written. The look-up
    // must give nothing for both.
    qv::db::run(db(), u"insert into S_CustomHistory (CHistoryID, CustomId, recNo) values (40, 8, '0000001'), "
                      u"(41, 404, '0000002')"_s);
    const auto c = customerOfRecord(db(), 40);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->customId, 8);
    EXPECT_EQ(c->customName, u"李雷"_s);
    EXPECT_FALSE(customerOfRecord(db(), 41)); // its customer is gone
    EXPECT_FALSE(customerOfRecord(db(), 42)); // the record is gone

    // A leftover from an earlier use: filling the table must empty it first, or this recipient
    // would stay among the new ones.
    qv::db::run(db(), u"insert into Temp_Ready_sms (CustomId, MobileNo) values (1, 'old')"_s);
    // 8 has no directory and 404 is gone: only 7 is written
    EXPECT_EQ(fillBirthdayRecipients(db(), {7, 8, 404}), 1);
    // group_concat joins all rows into one text, so a second recipient, old or new, would show up
    // after a comma.
    EXPECT_EQ(one(u"select group_concat(CustomId || ':' || MobileNo || ':' || CustomName || ':' || MobileType || ':' || "
                  u"customPosition || ':' || customSex || ':' || NodeName) from Temp_Ready_sms"_s)
                  .toString(),
              u"7:13800000007:王芳:移动:经理:女:老客户"_s);
    // An empty list writes nobody but still clears the table, as the count below shows.
    EXPECT_EQ(fillBirthdayRecipients(db(), {}), 0);
    EXPECT_EQ(one(u"select count(*) from Temp_Ready_sms"_s).toInt(), 0);
}

} // namespace
