// The dialing window's rules below the window: the number list, the check of a
// dial string, the serial dial command, the call's length and the writes of a dial.
#include "DatabaseTest.h"
#include "CallDownload.h"
#include "CallRecording.h"
#include "DialUpRules.h"

#include "Db.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;
using namespace qv::tel;

// Each row feeds a mobile field, a telephone field and a known area code to numberList, then
// compares the entries, the area code kept and the preselected entry. Separators inside one number
// are dropped, so 138-0013-8000 becomes 13800138000, while a second full number after a blank or
// slash becomes its own entry. A +86, 0086 or 86 in front of a mobile number is stripped.
TEST(DialUpNumbers, RunsOfDigitsAndTheAreaCode)
{
    const struct {
        const char* name;
        QString mobile, tel, code;
        QStringList numbers;
        QString areaCode;
        // Zero-based index into numbers, -1 when the list is empty. It skips a leading area code
        // when a number follows: 010-88886666 with no code given lists 010 and 88886666 and
        // selects 1, so the bare area code is not what gets dialed by default.
        int selected;
    } cases[] = {
        {"nothing", {}, {}, {}, {}, {}, -1},
        {"area code alone is skipped", {}, u"021-88886666"_s, u"021"_s, {u"88886666"_s}, u"021"_s, 0},
        {"area code written in front", {}, u"02188886666"_s, u"021"_s, {u"88886666"_s}, u"021"_s, 0},
        {"found area code and number", {}, u"010-88886666"_s, {}, {u"010"_s, u"88886666"_s}, u"010"_s, 1},
        {"four-digit area code", {}, u"(0571) 8888 666"_s, {}, {u"0571"_s, u"8888666"_s}, u"0571"_s, 1},
        {"bracketed area code given", {}, u"(010) 6234 5678"_s, u"010"_s, {u"62345678"_s}, u"010"_s, 0},
        {"grouped mobile", u"138-0013-8000"_s, {}, {}, {u"13800138000"_s}, {}, 0},
        {"country code", u"+86 138 0013 8000"_s, {}, {}, {u"13800138000"_s}, {}, 0},
        {"0086", u"0086-13800138000"_s, {}, u"021"_s, {u"13800138000"_s}, u"021"_s, 0},
        {"86", u"86 13800138000"_s, {}, {}, {u"13800138000"_s}, {}, 0},
        {"two numbers apart by a blank", u"13800138000 13900139000"_s, {}, {}, {u"13800138000"_s, u"13900139000"_s},
         {}, 0},
        // a letter makes it no number: listed as written, and the dial refuses it
        {"letters", u"138abc0013"_s, {}, {}, {u"138abc0013"_s}, {}, 0},
        {"mobile first", u"13800138000"_s, u"88886666"_s, u"021"_s, {u"13800138000"_s, u"88886666"_s}, u"021"_s, 0},
        {"two mobiles", u"13800138000/13900139000"_s, {}, {}, {u"13800138000"_s, u"13900139000"_s}, {}, 0},
        // only an area code: it is the only entry and stays selected
        {"area code only", {}, u"010"_s, {}, {u"010"_s}, u"010"_s, 0},
        // the given code is compared as it is given, and kept trimmed
        {"code with spaces", {}, u"021-88886666"_s, u" 021"_s, {u"021"_s, u"88886666"_s}, u"021"_s, 1},
    };
    for (const auto& c : cases) {
        // The row's name appears in any failure below, and the EXPECT checks let the remaining
        // rows run after one has failed.
        SCOPED_TRACE(c.name);
        const NumberList l = numberList(c.mobile, c.tel, c.code);
        EXPECT_EQ(l.numbers, c.numbers);
        EXPECT_EQ(l.areaCode, c.areaCode);
        EXPECT_EQ(l.selected, c.selected);
    }
}

// dialStringRefusal returns the message for the user, or an empty string when the text may be
// dialed. Blanks at the ends are tolerated, a blank in the middle is not, and blanks alone count
// as no number chosen. Hyphens and a leading +, which numberList takes apart, are refused here, so
// the text must already be reduced when it arrives.
TEST(DialUpNumbers, OnlyDigitsCommasStarsAndHashesAreDialed)
{
    const QString empty = u"请选择要拨打的号码。"_s;
    const QString bad = u"拨打的号码只能为数字，逗号，*，#"_s;
    const struct {
        QString dial;
        QString refusal;
    } cases[] = {
        {u"13800138000"_s, {}},
        {u" 9,,88886666 "_s, {}},
        {u"*99#"_s, {}},
        {{}, empty},
        {u"   "_s, empty},
        // what would end the dial command and start another
        {u"13800138000;ATH"_s, bad},
        {u"138;"_s, bad},
        {u"138\r0"_s, bad},
        {u"138\nATZ"_s, bad},
        {u"138 0013"_s, bad},
        {u"+8613800138000"_s, bad},
        {u"abc"_s, bad},
        {u"0571-88886666"_s, bad},
        {u"１３８"_s, bad}, // full-width digits
    };
    // The full-width row rules out a Unicode digit test such as QChar::isDigit, which would accept
    // those characters; only ASCII digits may reach the command.
    for (const auto& c : cases)
        EXPECT_EQ(dialStringRefusal(c.dial), c.refusal) << c.dial.toStdString();
}

// The two flags choose the command: neither gives ATDT, cdma gives AT+CALLOUT= and gsm gives
// AT^CRMD, each followed by the number as passed in. Only the two desk phones come with a memo
// text.
TEST(DialUpSerial, CommandByKindOfPhone)
{
    const struct {
        bool cdma, gsm;
        MobileDialKind kind;
        // The carriage return ends the command line for the modem, and the semicolon before it in
        // the ATDT form asks for a voice call. Both characters therefore have a meaning here that
        // the number itself must not contain.
        QString command;
        QString memo;
    } cases[] = {
        {false, false, MobileDialKind::SerialPhone, u"ATDT13800138000;\r"_s, {}},
        {true, false, MobileDialKind::CdmaDesk, u"AT+CALLOUT=13800138000\r"_s, u"您选择的是电信无线座机类型拨号。"_s},
        {false, true, MobileDialKind::GsmDesk, u"AT^CRMD13800138000\r"_s, u"您选择的是GSM无线座机类型拨号。"_s},
    };
    for (const auto& c : cases) {
        const SerialDial d = serialDial(u"13800138000"_s, c.cdma, c.gsm);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.command, c.command);
        EXPECT_EQ(d.memo, c.memo);
    }
}

// An empty link name means the same as the regular one, Serial, but a name that is not known gives
// Unsupported instead of falling back to Serial.
TEST(DialUpSerial, PhoneLinksAndTheAppVersionsThatCannotHangUp)
{
    EXPECT_EQ(phoneLinkOf({}), PhoneLink::Serial);
    EXPECT_EQ(phoneLinkOf(u"常规"_s), PhoneLink::Serial);
    EXPECT_EQ(phoneLinkOf(u"安卓(Wifi)"_s), PhoneLink::AndroidWifi);
    EXPECT_EQ(phoneLinkOf(u"苹果(Wifi)"_s), PhoneLink::IphoneWifi);
    EXPECT_EQ(phoneLinkOf(u"安卓蓝牙"_s), PhoneLink::AndroidBluetooth);
    EXPECT_EQ(phoneLinkOf(u"短信猫"_s), PhoneLink::Unsupported);

    // compared as text
    const struct {
        // The limit is 2.5 inclusive in text order. 2.10 sorts below 2.5 because 1 comes before 5,
        // so it counts as unable to hang up, while 2.5.1 is longer than 2.5, sorts after it and
        // counts as able. A numeric comparison of the parts would turn the 2.10 row around.
        QString version;
        bool cannot;
    } versions[] = {{u"2.5"_s, true},  {u"2.5.1"_s, false}, {u"2.10"_s, true},
                    {u"2.6"_s, false}, {u"1.9"_s, true},    {u"3.0"_s, false}};
    for (const auto& v : versions)
        EXPECT_EQ(wifiAppCannotHangUp(v.version), v.cannot) << v.version.toStdString();
}

// Hours are a plain count without padding or upper limit, minutes and seconds have two digits.
// 90003 seconds are 25 * 3600 + 3 and give 25:00:03, where a time-of-day type would start again at
// zero after 23:59:59. Negative input is shown as zero.
TEST(DialUpLength, CallTimeNeverWrapsAtADay)
{
    const struct {
        qint64 seconds;
        QString text;
    } cases[] = {
        {0, u"0:00:00"_s},       {59, u"0:00:59"_s},         {61, u"0:01:01"_s},
        {3600, u"1:00:00"_s},    {86399, u"23:59:59"_s},     {86400, u"24:00:00"_s},
        {90003, u"25:00:03"_s},  {360000, u"100:00:00"_s},   {-5, u"0:00:00"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(callTimeText(c.seconds), c.text) << c.seconds;
    // the lists show a length in the form the calls store it
    const QDateTime start(QDate(2024, 3, 5), QTime(9, 0, 0));
    // Comparing with callLength ties the two functions together; the literal on the next line pins
    // the form itself, since the first check would still pass if both changed alike. 144 seconds
    // are 2 * 60 + 24.
    EXPECT_EQ(callTimeText(144), callLength(start, start.addSecs(144), std::nullopt).recordTime);
    EXPECT_EQ(callTimeText(144), u"0:02:24"_s);
}

// callLength takes a reported count of zero or more as it is and otherwise uses the time from
// start to now, here 75 seconds. A reported zero is a real answer and differs from no report,
// hence the optional. An invalid start without a report gives length zero instead of a meaningless
// difference.
TEST(DialUpLength, ReportedSecondsWinOverTheClock)
{
    const QDateTime start(QDate(2024, 3, 5), QTime(9, 0, 0));
    const QDateTime now = start.addSecs(75);
    const struct {
        const char* name;
        // Set per row because one case moves it: the common start lies 75 seconds before now, and
        // going back another 90003 - 75 seconds makes the elapsed time exactly 90003.
        QDateTime start;
        std::optional<qint64> reported;
        qint64 seconds;
        QString text;
    } cases[] = {
        {"clock", start, std::nullopt, 75, u"0:01:15"_s},
        {"reported", start, 37, 37, u"0:00:37"_s},
        {"reported zero", start, 0, 0, u"0:00:00"_s},
        {"reported below zero", start, -5, 75, u"0:01:15"_s},
        {"a day and more", start.addSecs(-90003 + 75), std::nullopt, 90003, u"25:00:03"_s},
        {"never started", QDateTime(), std::nullopt, 0, u"0:00:00"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CallLength l = callLength(c.start, now, c.reported);
        EXPECT_EQ(l.seconds, c.seconds);
        EXPECT_EQ(l.recordTime, c.text);
    }
}

// One column, one form: the dialing window writes a call's length as the batch dialer
// (elapsedText) and the call-log download do.
TEST(DialUpLength, TheDialingWindowWritesTheFormOfTheOtherWriters)
{
    const QDateTime start(QDate(2024, 3, 5), QTime(9, 0, 0));
    // The values cover one second, just over a minute, both sides of the hour and more than a day,
    // where a wrapping format would show 1:00:03 for 90003.
    for (const qint64 s : {1, 65, 3599, 3600, 90003}) {
        const QString dialed = callLength(start, start.addSecs(s), std::nullopt).recordTime;
        // elapsedText works from the regional long time format and downloadedRecordTime from
        // seconds given as text, yet both must give the same string, or one column would hold
        // mixed forms.
        EXPECT_EQ(dialed, elapsedText(s, regionalLongTimeFormat())) << s;
        EXPECT_EQ(dialed, qv::calls::downloadedRecordTime(QString::number(s))) << s;
    }
}

namespace {

// Fixture for the tests that write: it creates customers in the test database and reads back the
// three columns that a call changes.
class DialUpWrites : public qvtest::DatabaseTest {
protected:
    // Files the customer under the lowest existing directory and returns the new key. MyInt2
    // starts at 5 and the dates stay null, so a customer that no call has touched can be told from
    // one that was written.
    qint64 addCustomer(const QString& name)
    {
        QSqlQuery q = qv::db::run(dm->ADOConn(),
                                  u"insert into S_CustomInfo (nodeId, CustomName, MyInt2) "
                                  u"values ((select min(ClassId) from S_ClassType), ?, 5)"_s,
                                  {name});
        return q.lastInsertId().toLongLong();
    }
    // Gives last contact, alarm date and MyInt2 in that order, or an empty list when the id does
    // not exist; check the size before indexing.
    QVariantList customer(qint64 id)
    {
        QSqlQuery q = qv::db::run(dm->ADOConn(),
                                  u"select LastTraceDate, AlarmDate, MyInt2 from S_CustomInfo where CustomId = ?"_s, {id});
        if (!q.next())
            return {};
        return {q.value(0), q.value(1), q.value(2)};
    }
};

} // namespace

// Runs the three single writes in the order of a call: the record is added and yields its key, the
// key is used to fill in the length, then the customer is stamped. The second customer exists to
// catch an update that is not limited to one id.
TEST_F(DialUpWrites, CallRecordAndTheCustomersLastContact)
{
    const qint64 a = addCustomer(u"张三"_s);
    const qint64 b = addCustomer(u"李四"_s);
    const QDateTime at(QDate(2024, 3, 5), QTime(9, 7, 2));
    const qint64 rec = appendDialRecord(dm->ADOConn(), a, u"9,13800138000"_s, u"手机去电"_s, at);
    ASSERT_GT(rec, 0);
    writeCallEnd(dm->ADOConn(), rec, u"25:00:03"_s);
    updateCustomerAfterCall(dm->ADOConn(), a, 90003, at);

    QSqlQuery q = qv::db::run(dm->ADOConn(),
                              u"select customId, userDefField1, userDefField2, userDefField10, RecordTime "
                              u"from s_telRecord where TelRecordID = ?"_s,
                              {rec});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toLongLong(), a);
    EXPECT_EQ(q.value(1).toString(), u"9,13800138000"_s);
    EXPECT_EQ(q.value(2).toString(), u"手机去电"_s);
    EXPECT_EQ(q.value(3).toString(), u"2024-03-05 09:07:02"_s);
    EXPECT_EQ(q.value(4).toString(), u"25:00:03"_s);

    // Both dates take the time passed in, and MyInt2 is replaced by the length in seconds, not
    // added to: 5 becomes 90003, not 90008.
    EXPECT_EQ(customer(a), (QVariantList{u"2024-03-05 09:07:02"_s, u"2024-03-05 09:07:02"_s, 90003}));
    // the other customer is untouched
    const QVariantList other = customer(b);
    ASSERT_EQ(other.size(), 3);
    EXPECT_TRUE(other.at(0).isNull());
    EXPECT_EQ(other.at(2).toInt(), 5);
}

// customerId converts the whole text or gives no value. Surrounding blanks are allowed, but a
// number followed by anything else is rejected rather than cut down to its leading digits, and
// empty text gives no value either.
TEST_F(DialUpWrites, CustomerIdsThatAreNotNumbersReachNoStatement)
{
    EXPECT_EQ(customerId(u"42"_s), 42);
    EXPECT_EQ(customerId(u" 7 "_s), 7);
    EXPECT_FALSE(customerId(u"1 or 1=1"_s));
    EXPECT_FALSE(customerId(u"1; delete from S_CustomInfo"_s));
    EXPECT_FALSE(customerId({}));
}

// contactRecords keeps one customer's rows, leaves out those whose recNo is notice or remark, and
// sorts by time descending. The left-out rows and the other customer's row carry the latest times,
// so any that slipped through would come first.
TEST_F(DialUpWrites, ContactRecordsNewestFirstWithoutRemindersAndMemos)
{
    const qint64 a = addCustomer(u"张三"_s);
    const qint64 b = addCustomer(u"李四"_s);
    const auto add = [this](qint64 customer, const QString& recNo, const QString& when, const QString& subject) {
        qv::db::run(dm->ADOConn(),
                    u"insert into S_CustomHistory (CustomId, recNo, recTime, recSubject, isDone) values (?, ?, ?, ?, 1)"_s,
                    {customer, recNo, when, subject});
    };
    add(a, u"0000001"_s, u"2024-03-01 10:00:00"_s, u"first"_s);
    add(a, u"0000002"_s, u"2024-03-04 10:00:00"_s, u"latest"_s);
    add(a, u"notice"_s, u"2024-03-05 10:00:00"_s, u"reminder"_s);
    add(a, u"remark"_s, u"2024-03-05 11:00:00"_s, u"memo"_s);
    add(b, u"0000003"_s, u"2024-03-06 10:00:00"_s, u"someone else"_s);
    const QList<ContactRecord> rows = contactRecords(dm->ADOConn(), a);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).recSubject, u"latest"_s);
    EXPECT_EQ(rows.at(1).recSubject, u"first"_s);
    EXPECT_EQ(rows.at(0).recTime, u"2024-03-04 10:00:00"_s);
    // Seconds are cut from a full date and time; text of another shape, such as 2024/3/4, comes
    // back unchanged and empty stays empty.
    EXPECT_EQ(contactTimeText(rows.at(0).recTime), u"2024-03-04 10:00"_s);
    EXPECT_EQ(contactTimeText(u"2024/3/4"_s), u"2024/3/4"_s);
    EXPECT_EQ(contactTimeText({}), QString());
    EXPECT_TRUE(rows.at(0).isDone);
}

// directoryName answers an unknown id with an empty string instead of failing, and moveCustomer
// files the customer by rewriting nodeId.
TEST_F(DialUpWrites, DirectoryOfTheCustomer)
{
    const qint64 a = addCustomer(u"张三"_s);
    const qint64 node =
        qv::db::run(dm->ADOConn(), u"insert into S_ClassType (prentId, nodeName) values (0, ?)"_s, {u"老客户"_s})
            .lastInsertId()
            .toLongLong();
    EXPECT_EQ(directoryName(dm->ADOConn(), node), u"老客户"_s);
    EXPECT_EQ(directoryName(dm->ADOConn(), 999999), QString());
    moveCustomer(dm->ADOConn(), a, node);
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select nodeId from S_CustomInfo where CustomId = ?"_s, {a}).toLongLong(),
              node);
}

// recordDial and recordCallEnd each write the call and the customer as one unit. The first half
// shows both rows written; then a trigger makes every customer update fail, and the call's row
// must stay as it was.
TEST_F(DialUpWrites, DialAndCallEndAreWrittenWholeOrNotAtAll)
{
    const qint64 a = addCustomer(u"张三"_s);
    const QDateTime at(QDate(2024, 3, 5), QTime(9, 7, 2));
    const qint64 rec = recordDial(dm->ADOConn(), a, u"13800138000"_s, u"手机去电"_s, at);
    recordCallEnd(dm->ADOConn(), rec, a, callLength(at, at.addSecs(42), std::nullopt), at.addSecs(42));
    // The customer is stamped with the end of the call, 09:07:02 plus 42 seconds, which replaces
    // the start time written by recordDial.
    EXPECT_EQ(customer(a), (QVariantList{u"2024-03-05 09:07:44"_s, u"2024-03-05 09:07:44"_s, 42}));
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select RecordTime from s_telRecord where TelRecordID = ?"_s, {rec})
                  .toString(),
              u"0:00:42"_s);

    // the customer cannot be written: neither can the call
    qv::db::run(dm->ADOConn(), u"create trigger refuse before update on S_CustomInfo "
                               u"begin select raise(abort, 'locked by test'); end"_s);
    const auto calls = [this] { return qv::db::scalar(dm->ADOConn(), u"select count(*) from s_telRecord"_s).toInt(); };
    // In SQLite, raise(abort) undoes just the failing statement. A call row inserted before it in
    // the same dial goes away only if the whole transaction is rolled back, which the count of 1
    // confirms.
    EXPECT_THROW(recordDial(dm->ADOConn(), a, u"13800138000"_s, u"手机去电"_s, at), qv::db::DbError);
    EXPECT_EQ(calls(), 1);
    // The length built by hand differs from the stored 0:00:42, so a write that survived the
    // failure would show in the next check.
    EXPECT_THROW(recordCallEnd(dm->ADOConn(), rec, a, {u"00:09:00"_s, 540}, at), qv::db::DbError);
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select RecordTime from s_telRecord where TelRecordID = ?"_s, {rec})
                  .toString(),
              u"0:00:42"_s);
    // a call of no known customer writes the call alone
    EXPECT_GT(recordDial(dm->ADOConn(), std::nullopt, u"13800138000"_s, u"手机去电"_s, at), rec);
    // The trigger is still in place, so this dial succeeds only because no customer update is
    // attempted without an id.
    EXPECT_EQ(calls(), 2);
}
