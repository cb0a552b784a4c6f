// The batch dialer's rules: its settings files, the WLAN phones' turn, the values
// of a finished call's record, the directory a customer is filed into, and the one
// transaction that stores the call and files the customer.
#include "AutoDialRules.h"
#include "CallRecording.h"
#include "DatabaseTest.h"

#include "Clock.h"
#include "Db.h"
#include "IniFile.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;
using namespace qv::tel;

namespace {

// A fixed start keeps the expected times independent of when the tests run. Later moments are
// derived from it, such as 75 seconds on for the end of a call.
const QDateTime kBegin(QDate(2024, 3, 5), QTime(9, 0, 0));

// The helpers write through the same connection that is handed to the functions under test, so the
// rows they add are visible to those functions at once.
class AutoDialRules : public qvtest::DatabaseTest {
protected:
    // The new id is read back as the highest ClassId, which holds as long as ids grow and no other
    // insert comes between the two statements.
    int addDirectory(const QString& name)
    {
        qv::db::run(dm->ADOConn(), u"insert into S_ClassType (prentId, nodeName) values (0, ?)"_s, {name});
        return qv::db::scalar(dm->ADOConn(), u"select max(ClassId) from S_ClassType"_s).toInt();
    }
    // The customer starts in the directory with the lowest ClassId; with no directory at all, the
    // subselect would give null. MyInt2 starts at 0, so a later value must come from the code
    // under test.
    qint64 addCustomer(const QString& name)
    {
        return qv::db::run(dm->ADOConn(),
                           u"insert into S_CustomInfo (nodeId, CustomName, mobileNo, MyInt2) "
                           u"values ((select min(ClassId) from S_ClassType), ?, '13800138000', 0)"_s,
                           {name})
            .lastInsertId()
            .toLongLong();
    }
    int count(const QString& sql) { return qv::db::scalar(dm->ADOConn(), sql).toInt(); }
};

// Expected lengths go through the same formatter and regional time format as the program, so the
// checks don't depend on how the machine's locale writes a duration.
QString lengthText(qint64 s) { return elapsedText(s, regionalLongTimeFormat()); }

} // namespace

TEST_F(AutoDialRules, FilingSetupReadsEachDirectoryOnceWithTheRotation)
{
    // The directories come first because their generated ids go into the NODE list below.
    const int a = addDirectory(u"意向客户"_s);
    const int b = addDirectory(u"已成交"_s);
    // The list holds the first id twice, empty entries, the non-number x and 99999, for which no
    // directory was added. Only a and b are expected back, in order of first appearance and with
    // their names from the database.
    writeFile(u"AUTODIALSETUP1.ini"_s, QStringLiteral("[DIAL]\r\nNODE=,%1, x ,%2,%1,99999,\r\nDELAY=9\r\n"
                                                      "[MORE]\r\nUSEMULT=1\r\nNUMEVERY=3\r\n")
                                           .arg(a)
                                           .arg(b)
                                           .toUtf8());
    const AutoDialFiling f = readAutoDialFiling(dm->ADOConn());
    EXPECT_EQ(f.nodes, (QList<FilingNode>{{a, u"意向客户"_s}, {b, u"已成交"_s}}));
    EXPECT_EQ(f.delay, 9);
    EXPECT_TRUE(f.rotate);
    EXPECT_EQ(f.perPhone, 3);
    EXPECT_EQ(filingNamesText(f.nodes), u"意向客户；已成交"_s);

    // the rotation is written back beside the directories, which stay
    ASSERT_TRUE(writePhoneRotation(false, 5));
    // Reading again from disk shows what was really written: the rotation has changed and both
    // directories are still listed.
    const AutoDialFiling g = readAutoDialFiling(dm->ADOConn());
    EXPECT_FALSE(g.rotate);
    EXPECT_EQ(g.perPhone, 5);
    EXPECT_EQ(g.nodes.size(), 2);
}

TEST_F(AutoDialRules, MissingFilesGiveTheDefaults)
{
    // No settings file has been written at this point, so these values are the built-in defaults.
    const AutoDialFiling f = readAutoDialFiling(dm->ADOConn());
    EXPECT_TRUE(f.nodes.isEmpty());
    EXPECT_EQ(f.delay, 6);
    EXPECT_FALSE(f.rotate);
    EXPECT_EQ(f.perPhone, 2);
    EXPECT_EQ(readCallInterval(), u"6"_s);

    ASSERT_TRUE(writeCallInterval(u"12"_s));
    EXPECT_EQ(readCallInterval(), u"12"_s);
    EXPECT_EQ(pauseSeconds(readCallInterval()), 12);
    // The wait is one second longer than the pause given: 6 becomes (6 + 1) * 1000 = 7000 ms.
    EXPECT_EQ(nextDialDelayMs(6), 7000);
}

TEST_F(AutoDialRules, WaitingNumbersBecomeDialStrings)
{
    // The two prefixes differ so that the result shows which rule was applied. Without an origin
    // the mobile counts as local and, once its blanks are trimmed, becomes 9,13800138000; with an
    // origin in another town it gets the 0 instead.
    DialSetup s;
    s.mobileLocal = u"9,"_s;
    s.mobileLongDistance = u"0"_s;
    const struct {
        const char* name;
        QString number;
        std::optional<MobileOrigin> origin;
        QString dial;
    } cases[] = {
        {"local mobile", u" 13800138000 "_s, std::nullopt, u"9,13800138000"_s},
        {"mobile of another town", u"13800138000"_s, MobileOrigin{u"杭州"_s, u"0571"_s}, u"013800138000"_s},
        // not dialed by the mobile rules: the check sees the number as it is
        {"letters", u"1380abc"_s, std::nullopt, u"1380abc"_s},
        {"desk number", u"88886666"_s, std::nullopt, u"88886666"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(autoDialString(s, c.number, c.origin), c.dial);
    }
}

TEST_F(AutoDialRules, PhonesTakeTurnsAfterTheirCount)
{
    const struct {
        const char* name;
        bool rotate;
        int perPhone, phones;
        QList<int> used; // the phone of each of five dials
        QList<int> switchedAfter; // dialedBefore where a switch happened, else 0
    } cases[] = {
        {"two phones, two each", true, 2, 2, {0, 0, 1, 1, 0}, {0, 0, 2, 0, 2}},
        {"three phones, one each", true, 1, 3, {0, 1, 2, 0, 1}, {0, 1, 1, 1, 1}},
        {"rotation off", false, 2, 2, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {"one phone", true, 2, 1, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter is never assigned in this loop, yet the phones change: nextPhoneTurn itself
        // advances it. The current phone must be carried over from the returned turn. With two
        // phones and two dials each, dials 1 and 2 use phone 0, dial 3 switches to phone 1 with
        // dialedBefore 2, and dial 5 wraps back to phone 0.
        int counter = 0;
        int current = 0;
        QList<int> used, switched;
        for (int i = 0; i < 5; ++i) {
            const PhoneTurn t = nextPhoneTurn(counter, c.rotate, c.perPhone, c.phones, current);
            current = t.index;
            used << t.index;
            // 0 can stand for "no switch" because a phone has made at least one dial before its
            // turn ends in these cases.
            switched << (t.switched ? t.dialedBefore : 0);
        }
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(switched, c.switchedAfter);
    }
}

TEST_F(AutoDialRules, FinishedCallGetsItsLengthAndTime)
{
    // A call without reported seconds is measured from its start to this moment, which gives the
    // 75 in the table; a reported 40 replaces it.
    const QDateTime now = kBegin.addSecs(75);
    const struct {
        const char* name;
        // The values are given by position, so reordering the members of FinishedCall would shift
        // them. In the reported seconds, {} and 0 differ: an unconfirmed modem call with {} gets
        // the memo 未接通。, while one with 0 gets no memo.
        FinishedCall call;
        // This text isn't always the formatted seconds. Unconnected GSM desk phone and iPhone
        // calls without reported seconds have a plain 0, and a recorded call takes the recording's
        // own length, 0:01:02, while its seconds stay at 75.
        QString recordTime;
        qint64 seconds;
        // The start of the call is expected here, except for the iPhone call that didn't connect,
        // which is dated with the current time.
        QDateTime at;
        QString fileName;
        QStringList memo;
    } cases[] = {
        {"modem, answered", {MobileDialKind::SerialPhone, false, true, false, kBegin, {}, false, {}, {}},
         lengthText(75), 75, kBegin, {}, {}},
        {"modem, never confirmed", {MobileDialKind::SerialPhone, false, false, false, kBegin, {}, false, {}, {}},
         lengthText(0), 0, kBegin, {}, {u"未接通。"_s}},
        {"modem, not reached by its final code", {MobileDialKind::SerialPhone, false, false, false, kBegin, 0, false, {}, {}},
         lengthText(0), 0, kBegin, {}, {}},
        {"reported seconds win", {MobileDialKind::Wifi, false, true, false, kBegin, 40, false, {}, {}},
         lengthText(40), 40, kBegin, {}, {}},
        {"reported 0", {MobileDialKind::Wifi, false, false, false, kBegin, 0, false, {}, {}},
         lengthText(0), 0, kBegin, {}, {}},
        {"GSM desk phone without connect report", {MobileDialKind::GsmDesk, false, false, false, kBegin, {}, false, {}, {}},
         u"0"_s, 0, kBegin, {}, {u"未接通。"_s}},
        {"GSM desk phone connected", {MobileDialKind::GsmDesk, false, true, true, kBegin, {}, false, {}, {}},
         lengthText(75), 75, kBegin, {}, {u"通话时长："_s + lengthText(75)}},
        {"iPhone not connected", {MobileDialKind::Wifi, true, false, false, kBegin, {}, false, {}, {}},
         u"0"_s, 0, now, {}, {u"未接通。"_s}},
        {"iPhone connected", {MobileDialKind::Wifi, true, true, false, kBegin, {}, false, {}, {}},
         lengthText(75), 75, kBegin, {}, {u"通话时长："_s + lengthText(75)}},
        {"recorded", {MobileDialKind::SerialPhone, false, true, false, kBegin, {}, true, u"0:01:02"_s, u"/r/a.ogg"_s},
         u"0:01:02"_s, 75, kBegin, u"/r/a.ogg"_s, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CallRecordValues v = finishedCallRecord(c.call, now);
        EXPECT_EQ(v.recordTime, c.recordTime);
        EXPECT_EQ(v.seconds, c.seconds);
        EXPECT_EQ(v.at, c.at);
        EXPECT_EQ(v.fileName, c.fileName);
        EXPECT_EQ(v.memo, c.memo);
    }
}

TEST_F(AutoDialRules, ChosenEntryIsTheTargetEvenWhenNamesRepeat)
{
    // Two entries share a name but not an id, so a lookup by name could not tell 3 from 8.
    const QList<FilingNode> nodes{{3, u"回访"_s}, {8, u"回访"_s}, {9, u"无效"_s}};
    // An index outside the list, here -1 and later 7, falls back to the first entry.
    EXPECT_EQ(filingTarget(nodes, -1)->id, 3);
    EXPECT_EQ(filingTarget(nodes, 1)->id, 8);
    EXPECT_EQ(filingTarget(nodes, 2)->id, 9);
    EXPECT_EQ(filingTarget(nodes, 7)->id, 3);
    // An empty list has no first entry to fall back on, so the result is empty and must be tested
    // before it is dereferenced.
    EXPECT_FALSE(filingTarget({}, 0));
}

TEST_F(AutoDialRules, CallAndFilingAreStoredTogether)
{
    const int node = addDirectory(u"已拨打"_s);
    const qint64 id = addCustomer(u"李四"_s);
    CallRecordValues v;
    v.recordTime = lengthText(75);
    v.seconds = 75;
    v.at = kBegin;
    v.fileName = u"/rec/1.ogg"_s;
    // Being 80 seconds after the start, this differs from the call's own time. The record must
    // therefore show 09:00:00 and the customer's two dates 09:01:20.
    const QDateTime now = kBegin.addSecs(80);
    const qint64 rec = storeAutoDialCall(dm->ADOConn(), id, u"13800138000"_s, v, node, now);
    QSqlQuery q = qv::db::run(dm->ADOConn(),
                              u"select customId, userDefField1, userDefField2, RecordTime, userDefField10, FileName "
                              u"from s_telRecord where TelRecordID = ?"_s,
                              {rec});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toLongLong(), id);
    EXPECT_EQ(q.value(1).toString(), u"13800138000"_s);
    EXPECT_EQ(q.value(2).toString(), u"手机去电"_s);
    EXPECT_EQ(q.value(3).toString(), lengthText(75));
    EXPECT_EQ(q.value(4).toString(), u"2024-03-05 09:00:00"_s);
    EXPECT_EQ(q.value(5).toString(), u"/rec/1.ogg"_s);
    QSqlQuery c = qv::db::run(dm->ADOConn(),
                              u"select nodeId, LastTraceDate, AlarmDate, MyInt2 from S_CustomInfo where CustomId = ?"_s,
                              {id});
    ASSERT_TRUE(c.next());
    EXPECT_EQ(c.value(0).toInt(), node);
    EXPECT_EQ(c.value(1).toString(), u"2024-03-05 09:01:20"_s);
    EXPECT_EQ(c.value(2).toString(), u"2024-03-05 09:01:20"_s);
    // The customer was added with 0 here, so 75 shows that the call's seconds reached the customer
    // row.
    EXPECT_EQ(c.value(3).toInt(), 75);

    // a customer that cannot be updated leaves no call record behind
    qv::db::run(dm->ADOConn(), u"create trigger no_update before update on S_CustomInfo "
                               u"begin select raise(abort, 'customer locked'); end"_s);
    // The trigger is created only after the first call is stored, since it aborts every update of
    // a customer row. The error must reach the caller as a DbError.
    EXPECT_THROW(storeAutoDialCall(dm->ADOConn(), id, u"13900139000"_s, v, node, now), qv::db::DbError);
    // The one row left is the first call's; a second record that outlived the failed update would
    // make it 2.
    EXPECT_EQ(count(u"select count(*) from s_telRecord"_s), 1);
}
