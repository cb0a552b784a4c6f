// The calendar upload to a phone against the phone-app simulator on loopback: the
// record and its times, the pieces and their answers, the refusals and failures
// with their reasons, the description text, and the worker that keeps the window
// usable while the phone is silent.
#include "DatabaseTest.h"
#include "Db.h"
#include "DialServices.h"
#include "PhoneCipher.h"
#include "PhoneTcpExchange.h"
#include "PhoneTcpSim.h"
#include "ShowProgress.h"
#include "UpWifiCalendar.h"
#include "UserSettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace qv::history;

namespace {

// Answers the upload's question which phones are online from a map the test fills, so that no real
// device search is needed. A name missing from the map counts as a phone not online, and the port
// is the one the simulator listens on.
class OnlinePhones : public qv::devicelink::DialServices {
public:
    std::optional<QString> onlineMobileAddress(const QString& name) override
    {
        // Counted before the map is asked, so a refused name counts too: the test of the phone not
        // online expects 1.
        ++lookups;
        if (!phones.contains(name))
            return std::nullopt;
        return phones.value(name);
    }
    quint16 phoneTcpPort() override { return port; }
    QHash<QString, QString> phones;
    quint16 port = 0;
    int lookups = 0;
};

// Built in UTC, so the expected numbers do not depend on the time zone of the machine that runs
// the tests.
qint64 utcMillis(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc()).toMSecsSinceEpoch();
}

class UpWifiCalendarTest : public qvtest::DatabaseTest {
protected:
    // The order matters: the simulator has to listen before its port can be handed to phones, and
    // phones has to be filled before it is installed. Only 小米 is online, at the loopback address,
    // so any other name is refused. What is installed is a pointer to a member of this fixture,
    // which TearDown has to take back before the fixture goes.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        sim = std::make_unique<PhoneTcpSim>(u"小米"_s, qv::phonelink::tcpCommandKey());
        ASSERT_TRUE(sim->listen(QHostAddress::LocalHost));
        phones.port = sim->port();
        phones.phones.insert(u"小米"_s, u"127.0.0.1"_s);
        qv::devicelink::install(&phones);
        // the phone answers whenever the simulator's thread gets to it: the reads wait
        // the program's own time-out, which only the silent phone's test shortens
        setCalendarReadTimeout(qv::phonelink::kJobReadTimeout);
    }
    // Undoes SetUp backwards. The read time-out outlives a single test, so it is put back here for
    // the tests that shorten or lengthen it, also when one of them ends early on a failed
    // assertion.
    void TearDown() override
    {
        qv::devicelink::uninstall(&phones);
        setCalendarReadTimeout(qv::phonelink::kJobReadTimeout);
        sim.reset();
        DatabaseTest::TearDown();
    }
    // Runs the exchange alone: the address and port are passed in, so neither the lookup in phones
    // nor the progress box takes part. Whatever the outcome, the connection has to be closed when
    // exchangeCalendar returns.
    UploadResult exchange(const QString& record)
    {
        qv::phonelink::PhoneTcpExchange x(calendarReadTimeout());
        UploadResult r = exchangeCalendar(x, u"小米"_s, u"127.0.0.1"_s, sim->port(), record);
        EXPECT_FALSE(x.isConnected());
        return r;
    }
    QSqlDatabase db() const { return dm->ADOConn(); }

    std::unique_ptr<PhoneTcpSim> sim;
    OnlinePhones phones;
};

// The shift is a fixed eight hours, whatever the zone of the machine: 09:30 local is sent as 01:30
// UTC, and the end lies 1800000 ms, half an hour, later. A time of exactly 00:00 makes the entry
// an all-day one. That one is not shifted, since eight hours back would put it on the day before;
// it starts at 00:00 UTC of its own date and ends 86400000 ms, one day, later.
TEST(CalendarTimes, LocalTimeReadAsUtcWithTheFixedShiftUnlessAllDay)
{
    const CalendarEntry timed = calendarEntry(u"回访"_s, QDateTime(QDate(2024, 5, 1), QTime(9, 30)), {});
    EXPECT_FALSE(timed.allDay);
    EXPECT_EQ(calendarStartMillis(timed), utcMillis(2024, 5, 1, 1, 30));
    EXPECT_EQ(calendarEndMillis(timed), utcMillis(2024, 5, 1, 1, 30) + 1800000);

    const CalendarEntry day = calendarEntry(u"回访"_s, QDateTime(QDate(2024, 5, 1), QTime(0, 0)), {});
    EXPECT_TRUE(day.allDay);
    EXPECT_EQ(calendarStartMillis(day), utcMillis(2024, 5, 1, 0, 0));
    EXPECT_EQ(calendarEndMillis(day), utcMillis(2024, 5, 1, 0, 0) + 86400000);

    const QString rec = calendarRecord(timed);
    EXPECT_EQ(PhoneTcpSim::calendarField(rec, u"start"_s), QString::number(utcMillis(2024, 5, 1, 1, 30)));
    EXPECT_TRUE(rec.endsWith(u"<allday=0/><alarm=1/><min=10/><method=1/>"_s)) << rec.toStdString();
    EXPECT_EQ(PhoneTcpSim::calendarField(calendarRecord(day), u"allday"_s), u"1"_s);
}

// The lengths sit around the limit: 1024 fills one piece exactly and must not be followed by an
// empty one, 1025 gives 1024 + 1, and 3000 gives 1024 + 1024 + 952. The pieces joined again must
// be the record, so nothing is lost or doubled at a cut.
TEST_F(UpWifiCalendarTest, PiecesOf1024CharactersEachAnsweredThenTheQuitLine)
{
    struct Case {
        int length;
        int pieces;
    };
    for (const Case c : {Case{1024, 1}, Case{1025, 2}, Case{3000, 3}}) {
        SCOPED_TRACE(c.length);
        // One simulator serves all three lengths; without this the jobs, pieces and quit lines of
        // the earlier rounds would add up.
        sim->clear();
        const QString record(c.length, u'x');
        const UploadResult r = exchange(record);
        EXPECT_TRUE(r.ok) << r.reason.toStdString();
        EXPECT_EQ(sim->jobs(), QStringList{u"<TSCMD=3/>"_s});
        const QStringList got = sim->pieces();
        // Asserted, not just expected, because first() below needs a list that is not empty.
        ASSERT_EQ(got.size(), c.pieces);
        EXPECT_EQ(got.join(QString()), record);
        EXPECT_EQ(got.first().size(), qMin(c.length, 1024));
        EXPECT_EQ(sim->quitLines().size(), 1);
    }
}

// The record has 2100 characters, so a full run sends three pieces: 1024 + 1024 + 52. The counts
// of pieces and quit lines in each case tell how far the exchange got before the answer ended it.
// A "bye" to piece 1 is a success after one piece, another text to piece 2 is a failure after two,
// and a wrong code stops it before the first. An OK to the quit line comes after all three pieces
// and still fails, with an empty reason.
TEST_F(UpWifiCalendarTest, AnswersOfThePhoneEndTheExchange)
{
    struct Case {
        const char* name;
        std::function<void(PhoneTcpSim&)> script;
        bool ok;
        QString reason;
        int pieces;
        int quits;
    };
    const Case cases[] = {
        {"early bye: success, nothing more sent", [](PhoneTcpSim& s) { s.setAnswer(1, PhoneTcpSim::Answer::Reason, u"bye"_s); },
         true, {}, 1, 0},
        {"a reason text", [](PhoneTcpSim& s) { s.setAnswer(2, PhoneTcpSim::Answer::Reason, u"日历已满"_s); },
         false, u"日历已满"_s, 2, 0},
        {"OK to the quit line", [](PhoneTcpSim& s) { s.setQuitReply("OK"); }, false, {}, 3, 1},
        {"wrong code", [](PhoneTcpSim& s) { s.setCalendarReply("2"); }, false, u"小米握手失败：返回码不正确。"_s, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A simulator of its own for each case, so a scripted answer cannot reach into the next
        // one.
        PhoneTcpSim one(u"小米"_s, qv::phonelink::tcpCommandKey());
        ASSERT_TRUE(one.listen(QHostAddress::LocalHost));
        c.script(one);
        qv::phonelink::PhoneTcpExchange x(qv::phonelink::kJobReadTimeout);
        const UploadResult r = exchangeCalendar(x, u"小米"_s, u"127.0.0.1"_s, one.port(), QString(2100, u'y'));
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_EQ(one.pieces().size(), c.pieces);
        EXPECT_EQ(one.quitLines().size(), c.quits);
        EXPECT_FALSE(x.isConnected());
    }
}

// The simulator takes the connection but never answers the handshake, so only the read time-out,
// cut to 400 ms, ends the call. Some text must follow the fixed beginning of the reason, but its
// wording is left open. The progress box must be gone from the owner afterwards.
TEST_F(UpWifiCalendarTest, SilenceTimesOutAsAFailedHandshake)
{
    sim->setHandshake(PhoneTcpSim::Answer::Silent);
    setCalendarReadTimeout(400);
    QWidget owner;
    owner.show();
    const UploadResult r = UpWifiCalendar(&owner, u"小米"_s, calendarEntry(u"回访"_s, QDateTime(QDate(2024, 5, 1), QTime(9, 30)), {}));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.reason.startsWith(u"小米握手失败："_s)) << r.reason.toStdString();
    EXPECT_GT(r.reason.size(), QString(u"小米握手失败："_s).size());
    EXPECT_EQ(owner.findChildren<TfrmShowProgress*>().size(), 0);
}

// While the phone is waited for the event loop runs with the progress box up, and
// its cancel ends the wait.
TEST_F(UpWifiCalendarTest, TheWindowStaysUsableAndCancelOfTheProgressBoxEndsTheWait)
{
    sim->setHandshake(PhoneTcpSim::Answer::Silent);
    // a time-out far beyond what the ticks and the cancel need on any machine: the
    // wait ends before it only through the cancel
    constexpr int kReadTimeoutMs = 120000;
    setCalendarReadTimeout(kReadTimeoutMs);
    QWidget owner;
    owner.show();
    // UpWifiCalendar does not return until the wait is over, so this timer can only fire if the
    // event loop is served inside that call. The ticks counted are therefore the proof that the
    // window stays usable.
    int ticksWithBox = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (TfrmShowProgress* b : owner.findChildren<TfrmShowProgress*>()) {
            if (!b->isVisible())
                continue;
            // the user clicks after the loop has served a few ticks with the box up
            if (++ticksWithBox == 5)
                qvtest::child<QPushButton>(b, "Bcancel")->click();
        }
    });
    timer.start(20);
    QElapsedTimer t;
    t.start();
    const UploadResult r = UpWifiCalendar(&owner, u"小米"_s, calendarEntry(u"回访"_s, QDateTime(QDate(2024, 5, 1), QTime(9, 30)), {}));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, u"传输失败：已取消。"_s);
    EXPECT_GE(ticksWithBox, 5);
    // Half the time-out, 60 seconds, leaves room for a slow machine and still rules out that the
    // time-out ended the wait.
    EXPECT_LT(t.elapsed(), kReadTimeoutMs / 2);
    EXPECT_EQ(owner.findChildren<TfrmShowProgress*>().size(), 0);
}

// The lookup runs once and finds nothing, and the upload stops there: the simulator sees no
// connection. No owner window is needed for this.
TEST_F(UpWifiCalendarTest, APhoneNotOnlineIsRefusedWithoutAConnection)
{
    const UploadResult r = UpWifiCalendar(nullptr, u"华为"_s, calendarEntry(u"回访"_s, QDateTime(QDate(2024, 5, 1), QTime(9, 30)), {}));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, u"没有找到该手机："_s);
    EXPECT_EQ(phones.lookups, 1);
    EXPECT_EQ(sim->connections(), 0);
}

TEST_F(UpWifiCalendarTest, TitleAndDescriptionArriveUnchanged)
{
    // Chosen to upset an encoding: markup and query characters, a quote, a character outside
    // ASCII, and %41, which would turn into A if the text were decoded once too often. The
    // description adds a line break.
    const QString text = u"A&B O'Neil 喆 +/= %41"_s;
    const UploadResult r = UpWifiCalendar(nullptr, u"小米"_s, calendarEntry(text, QDateTime(QDate(2024, 5, 1), QTime(0, 0)), text + u"\n第二行"_s));
    ASSERT_TRUE(r.ok) << r.reason.toStdString();
    const QString record = sim->pieces().join(QString());
    EXPECT_EQ(PhoneTcpSim::calendarText(record, u"title"_s), text);
    EXPECT_EQ(PhoneTcpSim::calendarText(record, u"des"_s), text + u"\n第二行"_s);
    EXPECT_EQ(PhoneTcpSim::calendarField(record, u"allday"_s), u"1"_s);
    EXPECT_EQ(sim->badLines(), 0);
}

TEST_F(UpWifiCalendarTest, DescriptionNamesTheRecordAndTheGivenFieldsOfTheCustomer)
{
    qv::db::run(db(), u"insert into S_ClassType (ClassId, nodeName) values (2, '老客户')"_s);
    // The customer hangs in directory 2, whose name the description must show. MyField11 is set
    // but empty, and the expected text has no line for it: fields without a value are left out.
    // The doubled quote is SQL's way of writing O'Neil.
    qv::db::run(db(), u"insert into S_CustomInfo (CustomId, nodeId, CustomName, CustomCompany, mobileNo, CustomCity, "
                      u"MyField11) values (7, 2, 'O''Neil', '远山贸易', '13800000007', '杭州', '')"_s);
    RecordForUpload rec{7, QDateTime(QDate(2024, 5, 1), QTime(0, 0)), u"报价"_s, u"第一行\n第二行"_s};
    bool found = false;
    EXPECT_EQ(uploadDescription(db(), rec, &found),
              u"上次交流日期："_s + qv::formatShortDate(QDate(2024, 5, 1)) + u"\n上次交流内容：报价\n第一行\n第二行\n所属目录：老客户\n客户姓名：O'Neil\n"
              u"城市：杭州\n单位名称：远山贸易\n手机：13800000007"_s);
    EXPECT_TRUE(found);
    // There is no customer 8, so the directory and customer lines fall away and found goes from
    // true back to false. With the content cleared as well, the text ends after the title, without
    // a trailing line break.
    rec.customId = 8;
    rec.recContent.clear();
    EXPECT_EQ(uploadDescription(db(), rec, &found),
              u"上次交流日期："_s + qv::formatShortDate(QDate(2024, 5, 1)) + u"\n上次交流内容：报价"_s);
    EXPECT_FALSE(found);
}

} // namespace
