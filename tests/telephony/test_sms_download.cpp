// The SMS download from the phone app: the period sent to the phone, the records of
// testdownsms.xml and their import into receive_Sms (numbers, texts, customers,
// duplicates), and the window "下载短信息" against PhoneTcpSim (job 1).
#include "Openings.h"
#include "DatabaseTest.h"
#include "PhoneWlanFake.h"

#include "DownFlexSms.h"
#include "DownMobileRecords.h"
#include "PhoneRequest.h"
#include "SearchTel.h"
#include "SmsDownload.h"
#include "TelephonyOpeners.h"

#include "CodePage.h"
#include "Db.h"
#include "PhoneCipher.h"
#include "PhoneTcpSim.h"
#include "TextOps.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace sd = qv::sms_download;

namespace {

// The text is the last parameter but the first tag, as Base64 of its UTF-8 bytes, so a "&" or "<"
// in a message cannot be mistaken for part of the record's tags.
QString smsLine(const QString& number, const QString& time, const QString& text)
{
    return u"<smsinfo>%1</smsinfo><mobileno>%2</mobileno><smstime>%3</smstime>"_s.arg(
        QString::fromLatin1(text.toUtf8().toBase64()), number, time);
}

// Fills the fields in their order: encoded text, number, time. A test that needs text which is not
// Base64 writes the braces by hand instead.
sd::SmsRecord rec(const QString& number, const QString& time, const QString& text)
{
    return {QString::fromLatin1(text.toUtf8().toBase64()), number, time};
}

TEST(SmsDownloadFilter, LocalDaysAsTheCallLogSendsThem)
{
    // A fixed zone keeps the expected numbers independent of the machine's own. Midnight of
    // 2024-03-01 in Shanghai (UTC+8) is 1709222400 s, and the last day counts through 23:59:59,
    // which is 1711900799 s; both go out in milliseconds.
    const QTimeZone shanghai("Asia/Shanghai");
    EXPECT_EQ(sd::smsFilterText(QDate(2024, 3, 1), QDate(2024, 3, 31), shanghai),
              u"date >=1709222400000 and date <=1711900799000"_s);
    // An invalid end date leaves the period open at the top. With both dates invalid the filter is
    // empty, yet the job still carries its WHERE tag.
    EXPECT_EQ(sd::smsFilterText(QDate(2024, 3, 1), {}, shanghai), u"date >=1709222400000"_s);
    EXPECT_EQ(sd::smsFilterText({}, {}, shanghai), u""_s);
    EXPECT_EQ(sd::smsJobText({}), u"<TSCMD=1/><WHERE=/>"_s);
}

TEST(SmsDownloadFile, RecordsAndFormats)
{
    // The second line is empty on purpose: it still counts as a record, with an empty number, and
    // it is the import that passes over such records.
    const QByteArray file = qv::tel::recordFileBytes(
        qv::tel::RecordKind::Sms, {smsLine(u"13800000001"_s, u"2024-03-01 08:00:00"_s, u"A&B"_s), QString()});
    const sd::SmsFile f = sd::readSmsFile(file);
    ASSERT_EQ(f.status, sd::SmsFile::Ok);
    ASSERT_EQ(f.records.size(), 2);
    EXPECT_EQ(f.records[0].mobileno, u"13800000001"_s);
    EXPECT_TRUE(f.records[1].mobileno.isEmpty());
    // An SMS file without records has a status of its own, while the empty phone book file and the
    // cut-off file below are both BadFormat.
    EXPECT_EQ(sd::readSmsFile(qv::tel::recordFileBytes(qv::tel::RecordKind::Sms, {})).status, sd::SmsFile::NoRecords);
    EXPECT_EQ(sd::readSmsFile(qv::tel::recordFileBytes(qv::tel::RecordKind::PhoneBook, {})).status,
              sd::SmsFile::BadFormat);
    EXPECT_EQ(sd::readSmsFile("<downloadsms><smsrec>").status, sd::SmsFile::BadFormat);
    QString error;
    EXPECT_EQ(sd::smsText(u"5L2g5aW9"_s, &error), u"你好"_s);
    EXPECT_TRUE(error.isEmpty());
    // Text that cannot be decoded is not lost: it comes back unchanged, and the error string is
    // what tells the caller.
    EXPECT_EQ(sd::smsText(u"不是base64"_s, &error), u"不是base64"_s);
    EXPECT_FALSE(error.isEmpty());
}

class SmsImportTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        // db() goes through dm, so the base set-up has to run before the first insert.
        DatabaseTest::SetUp();
        // ClassId 2 is the nodeId of customer 1 below, which is how 老客户 reaches the rows imported
        // for that customer.
        qv::db::run(db(), u"insert into S_ClassType (ClassId, nodeName) values (2, '老客户')"_s);
        qv::db::run(db(), u"insert into S_CustomInfo (CustomId, nodeId, CustomName, CustomCompany, mobileNo, "
                          u"MobileType) values (1, 2, '张三', '远山贸易', '13800000001', '移动')"_s);
        // a customer in no directory
        qv::db::run(db(), u"insert into S_CustomInfo (CustomId, nodeId, CustomName, CustomCompany, mobileNo, "
                          u"MobileType) values (2, 0, '李四', '青松', '13900000002', '联通')"_s);
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    // number|time|content|carrier|directory|name|company
    QStringList rows()
    {
        QStringList out;
        QSqlQuery q = qv::db::run(db(), u"select MobileNo, sms_time, sms_content, MobileType, nodeName, CustomName, "
                                        u"CustomCompany from receive_Sms order by sms_id"_s);
        while (q.next()) {
            QStringList f;
            // A null column reads as an empty string, so a missing value shows as two bars side by
            // side, as in "联通||李四".
            for (int i = 0; i < 7; ++i)
                f << q.value(i).toString();
            out << f.join(u'|');
        }
        return out;
    }
};

TEST_F(SmsImportTest, RecordsAsStored)
{
    const QString long300 = QString(300, u'长');
    QStringList messages;
    const sd::ImportResult r = sd::importSms(
        db(),
        {rec(u"+8613800000001"_s, u"2024-03-01 08:00:00"_s, u"你好"_s),
         rec(u"8613900000002"_s, u"2024-03-01 09:00:00"_s, long300),
         rec(u"10086"_s, u"2024-03-01 10:00:00"_s, u"A&B <x>"_s),
         {u"!!notbase64"_s, u"15000000003"_s, u"2024-03-01 11:00:00"_s},
         rec({}, u"2024-03-01 12:00:00"_s, u"no number"_s),
         rec(u"13800000001"_s, {}, u"no time"_s),
         {}},
        {.message = [&](const QString& m) { messages << m; }});
    // Seven records go in and four are stored. Those without a number, without a time or with
    // nothing at all are skipped, and they do not count as duplicates either.
    EXPECT_EQ(r.added, 4);
    EXPECT_EQ(r.duplicates, 0);
    // Three records were skipped but one message came out, so a skipped record does not
    // necessarily give a message.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].endsWith(u"!"_s));
    const QStringList got = rows();
    ASSERT_EQ(got.size(), 4);
    // The country code goes before the number is looked up and stored: +8613800000001 becomes
    // 13800000001, the number customer 1 has.
    EXPECT_EQ(got[0], u"13800000001|2024-03-01 08:00:00|你好|移动|老客户|张三|远山贸易"_s);
    // a customer in no directory is still the sender
    EXPECT_EQ(got[1], u"13900000002|2024-03-01 09:00:00|"_s + QString(200, u'长') + u"|联通||李四|青松"_s);
    // A sender without a customer gets 未知 for directory, name and company, whereas customer 2
    // above is known and its missing directory stays empty.
    EXPECT_EQ(got[2], u"10086|2024-03-01 10:00:00|A&B <x>|"_s + GetMobileCarrier(u"10086"_s) + u"|未知|未知|未知"_s);
    EXPECT_EQ(got[3], u"15000000003|2024-03-01 11:00:00|!!notbase64|移动|未知|未知|未知"_s);
    // the same period again: every SMS a duplicate
    const sd::ImportResult again = sd::importSms(db(), {rec(u"+8613800000001"_s, u"2024-03-01 08:00:00"_s, u"你好"_s),
                                                        rec(u"10086"_s, u"2024-03-01 10:00:00"_s, u"x"_s)});
    // The second 10086 record has the text "x" where the stored one has "A&B <x>" and is still a
    // duplicate: number and time decide, not the text.
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.duplicates, 2);
    EXPECT_EQ(sd::importSummary(again), u"下载完成，新短信：0，重复短信：2"_s);
}

// Senders and customers match by the digits of the national number, however either
// writes it.
TEST_F(SmsImportTest, SendersWrittenInGroupsFindTheirCustomer)
{
    // Here the customers' numbers hold dashes, spaces and a country code. The third sender below
    // turns it round: 139-0000-0002 has to find customer 2, stored as plain digits.
    qv::db::run(db(), u"insert into S_CustomInfo (CustomId, nodeId, CustomName, CustomCompany, mobileNo, "
                      u"MobileType) values (3, 2, '王五', '白云', '138-0013-8003', '联通'), "
                      u"(4, 2, '赵六', '蓝天', '+86 139 0013 9004', '移动')"_s);
    const sd::ImportResult r =
        sd::importSms(db(), {rec(u"+86 138 0013 8003"_s, u"2024-03-02 08:00:00"_s, u"一"_s),
                             rec(u"13900139004"_s, u"2024-03-02 09:00:00"_s, u"二"_s),
                             rec(u"139-0000-0002"_s, u"2024-03-02 10:00:00"_s, u"三"_s)});
    EXPECT_EQ(r.added, 3);
    // The stored number is the bare national one, whichever side was written in groups: +86 138
    // 0013 8003 and 138-0013-8003 both end as 13800138003.
    EXPECT_EQ(rows(), (QStringList{u"13800138003|2024-03-02 08:00:00|一|联通|老客户|王五|白云"_s,
                                   u"13900139004|2024-03-02 09:00:00|二|移动|老客户|赵六|蓝天"_s,
                                   u"13900000002|2024-03-02 10:00:00|三|联通||李四|青松"_s}));
}

class SmsDownloadWindowTest : public SmsImportTest {
protected:
    void SetUp() override
    {
        SmsImportTest::SetUp();
        // Shortens the phone wait to 1 ms a round so the cases without an answer end quickly. The
        // setting outlives the test, so TearDown puts 100 back.
        qv::tel::setPhoneWaitRoundMs(1);
        qv::tel::registerTelephonyOpeners();
        sim = std::make_unique<PhoneTcpSim>(u"小米"_s, qv::phonelink::tcpCommandKey());
        ASSERT_TRUE(sim->listen(QHostAddress::LocalHost));
        // The port is known once the simulator listens; the fake phone has to hold it before a
        // window is opened.
        phones.port = sim->port();
    }
    void TearDown() override
    {
        sim.reset();
        qv::clearOpeners();
        qv::tel::setPhoneWaitRoundMs(100);
        SmsImportTest::TearDown();
    }
    // Opens the window through its opener and starts; the date dialog answered by the button.
    int run(const char* dateButton, bool shoot = false)
    {
        // openWindow does not return until the window is done, so this timer plays the user from
        // inside its event loop. It first starts the download, then answers the date dialog on a
        // later tick.
        QTimer answer;
        bool started = false;
        QObject::connect(&answer, &QTimer::timeout, [&answer, &started, dateButton, shoot] {
            for (QWidget* t : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<TFSelectDownDate*>(t); d && d->isVisible()) {
                    // Stopped before the click, so that no later tick finds the dialog still
                    // visible and answers it twice.
                    answer.stop();
                    d->findChild<QPushButton*>(QLatin1StringView(dateButton))->click();
                    return;
                }
            }
            for (QWidget* t : QApplication::topLevelWidgets()) {
                // The download window stays visible while the timer goes on ticking; started keeps
                // the button from being pressed again.
                if (auto* w = qobject_cast<TFDownFlexSms*>(t); w && w->isVisible() && !started) {
                    started = true;
                    if (shoot)
                        qvtest::shot(w, "down_flex_sms");
                    // clicked from the event loop: a timer does not fire again inside its own slot
                    QTimer::singleShot(0, qvtest::child<QPushButton>(w, "BB_start"), &QPushButton::click);
                    return;
                }
            }
        });
        answer.start(1);
        return qv::openWindow(qv::OpenSmsDownload{});
    }
    std::unique_ptr<PhoneTcpSim> sim;
    qvtest::PhoneWlanFake phones;
};

TEST_F(SmsDownloadWindowTest, DownloadImportsAndSecondTimeAllDuplicates)
{
    sim->setRecords(1, {smsLine(u"+8613800000001"_s, u"2024-03-01 08:00:00"_s, u"你好"_s), u"手机端出错"_s,
                        smsLine(u"10086"_s, u"2024-03-01 10:00:00"_s, u"余额"_s)});
    boxes->expect(2); // the line that is no record, the summary
    EXPECT_EQ(run("BB_Cancel", true), 0);
    // Cancelling the date dialog does not cancel the download: the job goes out with an empty
    // WHERE and asks for every SMS.
    EXPECT_EQ(sim->jobs(), QStringList{u"<TSCMD=1/><WHERE=/>"_s});
    EXPECT_TRUE(phones.sent.contains(u"broad:1:"_s));
    EXPECT_TRUE(boxes->saw(u"手机端出错"_s));
    EXPECT_TRUE(boxes->saw(u"下载完成，新短信：2，重复短信：0"_s)) << boxes->texts().join(u'|').toStdString();
    EXPECT_EQ(rows().size(), 2);
    // the same period again, a month chosen
    sim->clear();
    boxes->clear();
    boxes->expect(2);
    EXPECT_EQ(run("SB_Month"), 0);
    ASSERT_EQ(sim->jobs().size(), 1);
    // The start of the job is enough to show that a period was sent; the month's bounds are left
    // open.
    EXPECT_TRUE(sim->jobs()[0].startsWith(u"<TSCMD=1/><WHERE=date >="_s)) << sim->jobs()[0].toStdString();
    EXPECT_TRUE(boxes->saw(u"下载完成，新短信：0，重复短信：2"_s));
}

TEST_F(SmsDownloadWindowTest, RefusalsAndFailures)
{
    // The script breaks one thing in an otherwise working phone, and box is the text the user must
    // then see.
    struct Case {
        const char* name;
        std::function<void()> script;
        QString box;
    };
    const std::vector<Case> cases{
        {"no phone", [&] { phones.handOk = false; }, u"没有查找到手机。"_s},
        {"the phone refuses", [&] { phones.answer = qvtest::PhoneWlanFake::Answer::Refuse; }, u"手机端拒绝了下载短信息。"_s},
        {"the phone does not answer", [&] { phones.answer = qvtest::PhoneWlanFake::Answer::Silent; },
         u"手机端应答超时。"_s},
        {"a count that is not a number", [&] { sim->setRecords(1, {}, QByteArray("x")); },
         u"下载失败：ErrorCode:203(0)\r\n握手失败。请重新启动一下手机再试。"_s},
        {"no SMS", [&] { sim->setRecords(1, {}); }, u"没有数据！"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a phone that answers, since the scripts change shared members and
        // a failure would otherwise carry over into the next case.
        phones.handOk = true;
        phones.answer = qvtest::PhoneWlanFake::Answer::Ready;
        sim->clear();
        c.script();
        boxes->clear();
        boxes->expect();
        EXPECT_EQ(run("BB_Cancel"), 0);
        EXPECT_TRUE(boxes->saw(c.box)) << boxes->texts().join(u'|').toStdString();
        // The cases share one database, so a row left by any earlier case would show here too.
        EXPECT_EQ(rows().size(), 0);
    }
}

} // namespace
