// Birthdays from ID-card numbers, the next birthday, and the reminder events a
// customer's save writes through the calendar's event store.
#include "BirthdayRules.h"
#include "CalendarServices.h"
#include "Clock.h"
#include "CustomerRecord.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "InstallCalendar.h"
#include "UserSettings.h"

using namespace Qt::StringLiterals;
using qv::calendar::ReminderArgs;
using qv::customers::CustomerRecord;

namespace {

// every test of this program reaches the calendar as the program does
const bool kCalendarInstalled = (qv::sched::installCalendarServices(), true);

QDateTime at(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

TEST(IdCardBirthday, DateDigitsByLength)
{
    struct Case {
        const char16_t* number;
        bool lengthOk;
        QDate birthday; // invalid: no birthday
    } const cases[] = {
        {u"110105198503150012", true, QDate(1985, 3, 15)},  // 18 characters: 7 to 14
        {u"110105850315001", true, QDate(1985, 3, 15)},     // 15 characters: "19" and 7 to 12
        {u"11010519850315001X", true, QDate(1985, 3, 15)},  // the check character is not read
        {u"11010519850315001x", true, QDate(1985, 3, 15)},
        {u"110105200002290013", true, QDate(2000, 2, 29)},  // a leap day
        {u"110105000229001", true, QDate()},                // 1900 has no 29 February
        {u"110105198500150012", true, QDate()},             // month 0
        {u"110105198513150012", true, QDate()},             // month 13
        {u"110105198504310012", true, QDate()},             // 31 April
        {u"110105198504000012", true, QDate()},             // day 0
        {u"1101051985O3150012", true, QDate()},             // a letter among the date digits
        {u"110105 98503150012", true, QDate()},             // a blank among them
        {u"11010519850315001", false, QDate()},             // 17 characters
        {u"11010585031500", false, QDate()},                // 14 characters
        {u"", false, QDate()},
    };
    for (const Case& c : cases) {
        const QString n = QString::fromUtf16(c.number);
        EXPECT_EQ(qv::customers::idCardLengthOk(n), c.lengthOk) << n.toStdString();
        EXPECT_EQ(qv::customers::idCardBirthday(n), c.birthday) << n.toStdString();
    }
}

TEST(NextSolarBirthday, ThisYearOrNextAndTheLeapDay)
{
    struct Case {
        QDate birthday, today, expected;
    } const cases[] = {
        {QDate(1985, 3, 4), QDate(2026, 3, 4), QDate(2026, 3, 4)},  // today: today
        {QDate(1985, 3, 3), QDate(2026, 3, 4), QDate(2027, 3, 3)},  // yesterday: next year
        {QDate(1985, 12, 31), QDate(2026, 3, 4), QDate(2026, 12, 31)},
        {QDate(2000, 2, 29), QDate(2026, 1, 10), QDate(2026, 2, 28)},  // no 29 February this year
        {QDate(2000, 2, 29), QDate(2027, 12, 1), QDate(2028, 2, 29)},  // next year has it
        {QDate(2000, 2, 29), QDate(2028, 3, 1), QDate(2029, 2, 28)},
        {QDate(2000, 2, 29), QDate(2026, 2, 28), QDate(2026, 2, 28)},  // the stand-in day is today
        {QDate(2000, 2, 29), QDate(2028, 2, 29), QDate(2028, 2, 29)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qv::customers::nextSolarBirthday(c.birthday, c.today), c.expected)
            << c.birthday.toString().toStdString() << " seen " << c.today.toString().toStdString();
}

TEST(BirthdayEvent, SolarAndLunarEventsAndTheRemoval)
{
    ASSERT_TRUE(kCalendarInstalled && qv::calendar::servicesInstalled());
    const QString shortDate = qv::formatShortDate(QDate(2000, 2, 29));

    // solar, 7 days ahead, seen in a year without 29 February
    ReminderArgs a = qv::customers::birthdayEvent(12, u"张三"_s, u"公历提醒"_s, at(2000, 2, 29), u" 7"_s,
                                                  QDate(2026, 1, 10));
    EXPECT_EQ(a.sFlag, u"2"_s);
    EXPECT_EQ(a.sKeyId, u"12"_s);
    EXPECT_EQ(a.sDescription, u"张三:生日快乐[公历"_s + shortDate + u"]"_s);
    EXPECT_EQ(a.sNote, u"生日快乐！"_s);
    EXPECT_EQ(a.hzDate, QString());
    EXPECT_EQ(a.beginTime, at(2026, 2, 28, 0, 1));
    EXPECT_EQ(a.endTime, at(2026, 2, 28, 0, 30));
    EXPECT_TRUE(a.checkboxState);
    EXPECT_EQ(a.iPreMin, 7);

    // lunar: 2020-05-22 is the 30th of the 4th month; the 4th month of 2021 has 29
    // days, so the birthday seen in January 2021 falls on its 29th
    a = qv::customers::birthdayEvent(12, u"张三"_s, u"农历提醒"_s, at(2020, 5, 22), {}, QDate(2021, 1, 15));
    EXPECT_EQ(a.hzDate, u"2020-4-30"_s);
    EXPECT_EQ(a.sDescription, u"张三：生日快乐[农历二零二零年四月三十(属鼠)]"_s);
    EXPECT_EQ(a.beginTime, at(2021, 6, 9, 0, 1));
    EXPECT_EQ(a.endTime, at(2021, 6, 9, 0, 30));
    EXPECT_EQ(a.iPreMin, 0);
    EXPECT_TRUE(a.checkboxState);
    // seen before this year's lunar birthday, the birthday of this lunar year
    a = qv::customers::birthdayEvent(12, u"张三"_s, u"农历提醒"_s, at(2020, 5, 22), {}, QDate(2020, 5, 1));
    EXPECT_EQ(a.beginTime, at(2020, 5, 22, 0, 1));

    // every case without an event removes the customer's birthday event
    const ReminderArgs removal{u"2"_s, u"12"_s, u"张三：生日提醒"_s, u"生日快乐！"_s, {},
                               at(1900, 1, 1), at(1900, 1, 1), false, 0};
    struct NoEvent {
        const char16_t* kind;
        QDateTime birthday;
    } const none[] = {
        {u"不提醒", at(1985, 3, 4)},
        {u"", at(1985, 3, 4)},
        {u"公历提醒", QDateTime()},
        {u"农历提醒", QDateTime()},
        {u"农历提醒", at(1850, 3, 4)}, // before the lunar table
    };
    for (const NoEvent& c : none)
        EXPECT_EQ(qv::customers::birthdayEvent(12, u"张三"_s, QString::fromUtf16(c.kind), c.birthday, u"3"_s,
                                               QDate(2026, 3, 4)),
                  removal)
            << QString::fromUtf16(c.kind).toStdString();
}

TEST(ServiceEndEvent, SevenOClockOfTheEndDateOrRemoval)
{
    ReminderArgs a = qv::customers::serviceEndEvent(5, u"李四"_s, at(2026, 6, 30));
    const ReminderArgs expected{u"3"_s, u"5"_s, u"李四:服务到期提醒"_s, {}, {},
                                at(2026, 6, 30, 7, 0), at(2026, 6, 30, 7, 30), true, 0};
    EXPECT_EQ(a, expected);
    a = qv::customers::serviceEndEvent(5, u"李四"_s, QDateTime());
    const ReminderArgs removal{u"3"_s, u"5"_s, u"李四:服务到期提醒"_s, {}, {}, at(1900, 1, 1), at(1900, 1, 1), false, 0};
    EXPECT_EQ(a, removal);
}

// ------------------------------------------------------------ the store

class CustomerRemindersTest : public qvtest::DatabaseTest {
protected:
    QSqlDatabase db() const { return dm->ADOConn(); }
    struct Stored {
        QString kind, key, description, start, lunar;
        int advance = 0, advanceType = 0, repeat = 0;
        bool operator==(const Stored&) const = default;
    };
    std::vector<Stored> events() const
    {
        QSqlQuery q = qv::db::run(db(), u"select UserField0, UserField1, Description, StartTime, UserField4, "
                                        "AlarmAdvance, AlarmAdvanceType, RepeatCode from Events "
                                        "order by UserField0, UserField1"_s);
        std::vector<Stored> out;
        while (q.next())
            out.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                           q.value(3).toString(), q.value(4).toString(), q.value(5).toInt(), q.value(6).toInt(),
                           q.value(7).toInt()});
        return out;
    }
    CustomerRecord customer() const
    {
        CustomerRecord r;
        r.customId = 8;
        r.customName = u"王五"_s;
        r.customBirth = at(1990, 3, 10);
        r.userDefField5 = u"公历提醒"_s;
        r.userDefField4 = u"3"_s;
        r.endDate = at(2026, 12, 31);
        return r;
    }
};

TEST_F(CustomerRemindersTest, SavesCreateReplaceAndRemoveTheEvents)
{
    const QDate today(2026, 3, 4);
    const QString solar = u"王五:生日快乐[公历"_s + qv::formatShortDate(QDate(1990, 3, 10)) + u"]"_s;
    CustomerRecord r = customer();

    // nothing changed: nothing written
    qv::customers::postCustomerReminders(db(), r, false, false, today);
    EXPECT_TRUE(events().empty());

    // created: the birthday (3 days ahead, yearly) and the service end
    qv::customers::postCustomerReminders(db(), r, true, true, today);
    EXPECT_EQ(events(), (std::vector<Stored>{
                            {u"2"_s, u"8"_s, solar, u"2026-03-10 00:01:00"_s, {}, 3, 2, 6},
                            {u"3"_s, u"8"_s, u"王五:服务到期提醒"_s, u"2026-12-31 07:00:00"_s, {}, 15, 0, 0},
                        }));

    // replaced: a lunar reminder in place of the solar one, the end date kept
    r.userDefField5 = u"农历提醒"_s;
    r.userDefField4.clear();
    qv::customers::postCustomerReminders(db(), r, true, false, today);
    const auto lunar = events();
    ASSERT_EQ(lunar.size(), 2u);
    EXPECT_EQ(lunar[0].kind, u"2"_s);
    EXPECT_EQ(lunar[0].lunar, u"1990-2-14"_s);
    EXPECT_EQ(lunar[0].advance, 15); // no days ahead: the store's 15 minutes
    EXPECT_EQ(lunar[0].advanceType, 0);
    EXPECT_TRUE(lunar[0].description.startsWith(u"王五：生日快乐[农历一九九零年二月十四"_s));
    EXPECT_EQ(lunar[1].kind, u"3"_s);

    // removed: no reminder wanted, the end date cleared
    r.userDefField5 = u"不提醒"_s;
    r.endDate = QDateTime();
    qv::customers::postCustomerReminders(db(), r, true, true, today);
    EXPECT_TRUE(events().empty());
}

TEST_F(CustomerRemindersTest, OnlyTheCustomersOwnEventsAreTouched)
{
    const QDate today(2026, 3, 4);
    CustomerRecord other = customer();
    other.customId = 9;
    qv::customers::postCustomerReminders(db(), other, true, true, today);
    CustomerRecord r = customer();
    qv::customers::postCustomerReminders(db(), r, true, true, today);
    r.userDefField5 = u"不提醒"_s;
    r.endDate = QDateTime();
    qv::customers::postCustomerReminders(db(), r, true, true, today);
    const auto left = events();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].key, u"9"_s);
    EXPECT_EQ(left[1].key, u"9"_s);
}

TEST_F(CustomerRemindersTest, ARolledBackSaveLeavesNoEvent)
{
    {
        qv::db::Transaction t(db());
        qv::customers::postCustomerReminders(db(), customer(), true, true, QDate(2026, 3, 4));
        // no commit: the save failed after the events were asked for
    }
    EXPECT_TRUE(events().empty());
}

TEST_F(CustomerRemindersTest, DeletedContactRecordsAndSpecialRemindersLoseTheirEvents)
{
    const QDate today(2026, 3, 4);
    const auto add = [&](const QString& kind, const QString& key) {
        ReminderArgs a{kind, key, u"事"_s, {}, {}, at(2026, 4, 1, 9), at(2026, 4, 1, 9, 30), true, 0};
        qv::calendar::replaceReminder(db(), a, today);
    };
    add(u"1"_s, u"31"_s);
    add(u"1"_s, u"32"_s);
    add(u"4"_s, u"41"_s);
    add(u"5"_s, u"42"_s);
    add(u"2"_s, u"31"_s); // a birthday whose customer id equals a contact record's

    qv::customers::removeContactReminder(db(), 31, today);
    qv::customers::removeSpecialReminder(db(), 41, u"只提醒一次"_s, today);
    qv::customers::removeSpecialReminder(db(), 42, u"每年提醒"_s, today);
    std::vector<std::pair<QString, QString>> left;
    for (const Stored& s : events())
        left.emplace_back(s.kind, s.key);
    EXPECT_EQ(left, (std::vector<std::pair<QString, QString>>{{u"1"_s, u"32"_s}, {u"2"_s, u"31"_s}}));
}

TEST(CalendarServices, WithoutTheCalendarASaveFailsRatherThanLoseItsEvents)
{
    qv::calendar::installServices({});
    EXPECT_FALSE(qv::calendar::servicesInstalled());
    EXPECT_FALSE(qv::calendar::toLunar(QDate(2024, 2, 10)).isValid());
    EXPECT_FALSE(qv::calendar::lunarToSolar(2024, 1, 1).isValid());
    EXPECT_THROW(qv::calendar::replaceReminder(QSqlDatabase(), ReminderArgs{}, QDate(2026, 1, 1)), qv::db::DbError);
    qv::sched::installCalendarServices();
    EXPECT_TRUE(qv::calendar::servicesInstalled());
}

} // namespace
