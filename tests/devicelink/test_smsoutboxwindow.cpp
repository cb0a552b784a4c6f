// The outbox in the device window: a run through the simulated modem from the
// start button to "发送完毕。", the pause after a batch, the timed send, the stop,
// the duplicate rows and the rows a killed run left behind; beside it every SMS
// list of the program, each following the kinds of change it shows.
#include "Browser.h"
#include "CallerIdLibrary.h"
#include "OutboxFixture.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "GridKit.h"
#include "GroupSend.h"
#include "LogQry.h"
#include "ManSMSType.h"
#include "ManSmsLib.h"
#include "ParentSms.h"
#include "ModemSim.h"
#include "PhoneUdpLink.h"
#include "SecondCounter.h"
#include "SMSFun.h"
#include "SmsCompose.h"
#include "SmsSetupAdv.h"
#include "SmsState.h"
#include "TestKit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>
#include <QThread>
#include <QTreeWidget>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

using qvtest::NoLibrary;

// The other counter puts a message into the outbox (argument "number|text") when told to save.
const qvtest::CounterEditAdder kQueueElsewhere{"queue sms", [](const QSqlDatabase& db, const QString& arg) {
    return [db, arg] {
        qv::db::run(db,
                    u"insert into Ready_sms(SmsInfo, MobileNo, NodeName, CustomName, MobileType) "
                    u"values (?, ?, '客户', '李四', '移动')"_s,
                    {arg.section(u'|', 1), arg.section(u'|', 0, 0)});
    };
}};

class OutboxWindowTest : public qvtest::DatabaseTest {
protected:
    // the runs commit twice a message, hundreds of messages in the longer tests
    OutboxWindowTest() { keepFolderInMemory(); }
    void SetUp() override
    {
        DatabaseTest::SetUp();
        ASSERT_TRUE(modem.start());
        writeFile(u"ComPorts.ini"_s, "[Ports]\r\nCOM7=" + modem.devicePath().toLocal8Bit() + "\r\n");
        qv::setCallerIdLibraryMaker([] { return std::make_unique<NoLibrary>(); });
        TFSmsState::setLocalAddressLister([] { return QStringList{u"192.168.1.20"_s}; });
        TFSmsState::setDefaultTimeScale(0.02, 2.0);
        qv::db::run(dm->ADOConn(), u"update S_ComSetup set Comport = 'COM7', ComRate = 115200"_s);
        ASSERT_TRUE(dm->SelectComSetup());
    }
    void TearDown() override
    {
        window.reset();
        qv::setCallerIdLibraryMaker(nullptr);
        TFSmsState::setLocalAddressLister(nullptr);
        TFSmsState::setDefaultTimeScale(1.0, 1.0);
        qv::Clock::reset();
        modem.stop();
        DatabaseTest::TearDown();
    }
    void queue(const QString& number, const QString& text, const QString& carrier = u"移动"_s)
    {
        qv::db::run(dm->ADOConn(),
                    u"insert into Ready_sms(SmsInfo, MobileNo, NodeName, CustomName, MobileType) values (?, ?, '客户', '张三', ?)"_s,
                    {text, number, carrier});
    }
    TFSmsState* open()
    {
        window = std::make_unique<TFSmsState>();
        window->PhoneLink->setBindAddress(QHostAddress::LocalHost);
        window->PhoneLink->setServicePort(0);
        window->setLoopSleeper([](int) {});
        while (window->bringUpRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        qvtest::child<QLineEdit>(window.get(), "edtInterval")->setText(u"0"_s);
        qvtest::child<QLineEdit>(window.get(), "edtInterval2")->setText(u"0"_s);
        return window.get();
    }
    // Serves the queue until the run has ended.
    void finishRun() { qvtest::finishRun(window.get()); }
    int count(const QString& sql) { return qv::db::scalar(dm->ADOConn(), sql).toInt(); }
    QString memo() const { return qvtest::child<QPlainTextEdit>(window.get(), "M_result")->toPlainText(); }
    int rows() const { return qvtest::child<qv::grid::GridView>(window.get(), "DBGE_wait_grid")->model()->rowCount(); }

    qvsim::ModemSimulator modem;
    std::unique_ptr<TFSmsState> window;
};

} // namespace

TEST_F(OutboxWindowTest, RunThroughTheModemToTheEnd)
{
    queue(u"13900000001"_s, u"你好"_s);
    queue(u"13900000001"_s, u"你好"_s); // an exact duplicate, gone at the load
    queue(u"13900000002"_s, u"一"_s);
    queue(u"13900000002"_s, u"二"_s); // the same number: the older row red
    open();
    EXPECT_EQ(rows(), 3);
    EXPECT_TRUE(memo().contains(u"手机号码和短信内容完全重复的记录：1 条，已删除，时间："_s)) << memo().toStdString();
    EXPECT_EQ(qvtest::child<QLabel>(window.get(), "lblRepeat")->text(), u"手机号码重复的记录数：1"_s);
    EXPECT_EQ(qvtest::child<qv::grid::GridView>(window.get(), "DBGE_wait_grid")->model()->data(qvtest::child<qv::grid::GridView>(window.get(), "DBGE_wait_grid")->model()->index(1, 0), Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::red));
    EXPECT_EQ(qvtest::child<QLabel>(window.get(), "E_Result")->text(), u"目前待发短信共3条，需用时约0小时0分钟12秒"_s);

    qvtest::child<QPushButton>(window.get(), "BB_DealSms")->click();
    EXPECT_TRUE(window->sendRunActive());
    EXPECT_TRUE(qvtest::child<QPushButton>(window.get(), "BB_stop")->isEnabled());
    finishRun();
    EXPECT_TRUE(memo().endsWith(u"发送完毕。"_s)) << memo().toStdString();
    EXPECT_TRUE(memo().contains(u"正在发送:13900000001...完成."_s));
    EXPECT_EQ(modem.messages().size(), 3);
    EXPECT_EQ(count(u"select count(*) from s_smslog where isOk = '是' and mobileSend = '默认'"_s), 3);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(qvtest::child<QProgressBar>(window.get(), "PB_resut")->value(), 3);
    EXPECT_EQ(qvtest::child<QLabel>(window.get(), "E_Result")->text(), u"目前待发短信共0条，需用时约0小时0分钟0秒"_s);
    EXPECT_TRUE(qvtest::child<QPushButton>(window.get(), "BB_DealSms")->isEnabled());
    EXPECT_FALSE(qvtest::child<QPushButton>(window.get(), "BB_stop")->isEnabled());
}

// Messages queued, edited and deleted by the rules (as another window or a worker
// saves them) show in the open list and its counts once the event loop turns; the
// row the user was on stays current.
TEST_F(OutboxWindowTest, TheListFollowsOutboxSavesMadeElsewhereKeepingItsRow)
{
    queue(u"13900000001"_s, u"一"_s);
    queue(u"13900000002"_s, u"二"_s);
    open();
    auto* grid = qvtest::child<qv::grid::GridView>(window.get(), "DBGE_wait_grid");
    const auto numbers = [grid] {
        QStringList out;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            out << grid->model()->value(r, u"MobileNo"_s).toString();
        out.sort();
        return out;
    };
    const auto current = [grid] { return grid->model()->value(grid->currentRow(), u"MobileNo"_s).toString(); };
    grid->setCurrentRow(grid->model()->findRow(
        qv::db::scalar(dm->ADOConn(), u"select readySmsId from Ready_sms where MobileNo = '13900000002'"_s)));
    ASSERT_EQ(current(), u"13900000002"_s);

    qv::sms::queueMessages(dm->ADOConn(), {{.text = u"三"_s, .number = u"13900000003"_s, .carrier = u"移动"_s},
                                           {.text = u"四"_s, .number = u"13900000001"_s, .carrier = u"移动"_s}},
                           u"默认"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(numbers(), (QStringList{u"13900000001"_s, u"13900000001"_s, u"13900000002"_s, u"13900000003"_s}));
    EXPECT_EQ(current(), u"13900000002"_s);
    EXPECT_EQ(qvtest::child<QLabel>(window.get(), "E_Result")->text(), u"目前待发短信共4条，需用时约0小时0分钟16秒"_s);
    EXPECT_EQ(qvtest::child<QLabel>(window.get(), "lblRepeat")->text(), u"手机号码重复的记录数：1"_s);

    const int first = qv::db::scalar(dm->ADOConn(), u"select min(readySmsId) from Ready_sms"_s).toInt();
    qv::sms::deleteRows(dm->ADOConn(), {first});
    QCoreApplication::processEvents();
    EXPECT_EQ(numbers(), (QStringList{u"13900000001"_s, u"13900000002"_s, u"13900000003"_s}));
    EXPECT_EQ(current(), u"13900000002"_s);
    EXPECT_EQ(qvtest::child<QLabel>(window.get(), "E_Result")->text(), u"目前待发短信共3条，需用时约0小时0分钟12秒"_s);
    EXPECT_EQ(qvtest::child<QLabel>(window.get(), "lblRepeat")->text(), u"手机号码重复的记录数：0"_s);
}

// Every open SMS list shows what another window or rule stores of every kind it
// shows, once the transaction commits: the outbox, the sent and received lists, the
// template library with its tree of classes, the class list, and the group send's
// candidates (a customer's name, his directory in the list and in the directory box,
// and a customer who comes back to the list when his number leaves the outbox or the
// log of the last hours).
TEST_F(OutboxWindowTest, EveryOpenSmsListFollowsEveryKindItShows)
{
    const QSqlDatabase db = dm->ADOConn();
    const auto id = [&](const QString& sql, const QVariantList& params = {}) {
        qv::db::run(db, sql, params);
        return qv::db::scalar(db, u"select last_insert_rowid()"_s).toLongLong();
    };
    queue(u"13900000001"_s, u"待发的"_s);
    const qint64 waiting = count(u"select max(readySmsId) from Ready_sms"_s);
    const qint64 sent = id(u"insert into s_smslog (isOk, MobileNo, SmsInfo) values ('是', '13900000002', '发过的')"_s);
    const qint64 came = id(u"insert into receive_Sms (MobileNo, sms_time, sms_content, CustomName) "
                           u"values ('13900000003', '2026-03-01 08:00:00', '收到的', '客户')"_s);
    const qint64 cls = id(u"insert into S_SmsClass (ClassName) values ('问候')"_s);
    const qint64 text = id(u"insert into S_Sms (ClassId, SmsContent) values (?, '新年好')"_s, {cls});
    const auto customer = [&](const QString& name, const QString& mobile) {
        return id(u"insert into S_CustomInfo (nodeId, CustomName, mobileNo, MobileType) values (1, ?, ?, '移动')"_s,
                  {name, mobile});
    };
    const qint64 zhang = customer(u"张三"_s, u"13900000011"_s);
    const qint64 li = customer(u"李四"_s, u"13900000012"_s); // queued: not a candidate
    const qint64 wang = customer(u"王五"_s, u"13900000013"_s); // sent an hour ago: not a candidate
    queue(u"13900000012"_s, u"给李四的"_s);
    qv::db::run(db, u"insert into s_smslog (isOk, MobileNo, SmsInfo, CurTime) "
                    u"values ('是', '13900000013', '给王五的', datetime('now', 'localtime', '-1 hours'))"_s);

    using Seen = std::function<QStringList(QWidget*)>; // the texts the user sees there
    const auto cell = [](const char* grid, qint64 key, const char16_t* field) -> Seen {
        return [=](QWidget* w) {
            const auto* m = qvtest::child<qv::grid::GridView>(w, grid)->model();
            const int r = m->findRow(key);
            return r < 0 ? QStringList() : QStringList{m->value(r, QString::fromUtf16(field)).toString()};
        };
    };
    const auto items = [](const char* name) -> Seen {
        return [=](QWidget* w) {
            QStringList out;
            if (auto* tree = w->findChild<QTreeWidget*>(QLatin1StringView(name)))
                for (QTreeWidgetItemIterator it(tree); *it; ++it)
                    out << (*it)->text(0);
            else if (auto* box = qvtest::child<QComboBox>(w, name))
                for (int i = 0; i < box->count(); ++i)
                    out << box->itemText(i).trimmed();
            return out;
        };
    };
    struct Window {
        const char* name;
        std::function<QWidget*()> open;
    };
    const Window outbox{"outbox", [this] { return open() ? window.release() : nullptr; }};
    const Window log{"sent list", [] { return new TFLogQry; }};
    const Window inbox{"received list", [] { return new TFRecieveSms; }};
    const Window library{"template library", [] { return new TFManSmsLib; }};
    const Window classes{"template classes", [] { return new TFManSMSType; }};
    const Window group{"group send", [] { return new TFGroupSend; }};
    const struct {
        const Window& window;
        qv::Entity kind;
        const char16_t* sql; // one ? takes `param`
        qint64 param;
        Seen seen;
        const char16_t* shown;
    } cases[] = {
        {outbox, qv::Entity::Outbox, u"update Ready_sms set SmsInfo = '改过的' where readySmsId = ?", waiting,
         cell("DBGE_wait_grid", waiting, u"SmsInfo"), u"改过的"},
        {log, qv::Entity::SentSms, u"update s_smslog set SmsInfo = '改过的' where SmsLogID = ?", sent,
         cell("DBGE_list_grid", sent, u"SmsInfo"), u"改过的"},
        {inbox, qv::Entity::ReceivedSms, u"update receive_Sms set sms_content = '改过的' where sms_id = ?", came,
         cell("DBGE_list_grid", came, u"sms_content"), u"改过的"},
        {library, qv::Entity::SmsTemplate, u"update S_Sms set SmsContent = '春节好' where SmsID = ?", text,
         cell("DBGE_list_grid", text, u"SmsContent"), u"春节好"},
        {library, qv::Entity::SmsTemplate, u"update S_SmsClass set ClassName = '节日问候' where ClassId = ?", cls,
         items("TV_class"), u"节日问候"},
        {classes, qv::Entity::SmsTemplate, u"update S_SmsClass set ClassName = '节日祝福' where ClassId = ?", cls,
         cell("DBGE_list_grid", cls, u"ClassName"), u"节日祝福"},
        {group, qv::Entity::Customer, u"update S_CustomInfo set CustomName = '张三丰' where CustomId = ?", zhang,
         cell("DBGE_list_grid", zhang, u"CustomName"), u"张三丰"},
        {group, qv::Entity::Directory, u"update S_ClassType set nodeName = '老客户' where ClassId = ?", 1,
         cell("DBGE_list_grid", zhang, u"NodeName"), u"老客户"},
        {group, qv::Entity::Directory, u"update S_ClassType set nodeName = '老朋友' where ClassId = ?", 1,
         items("DBLTV_cat"), u"老朋友"},
        {group, qv::Entity::Outbox, u"delete from Ready_sms where MobileNo = '13900000012' and ? > 0", 1,
         cell("DBGE_list_grid", li, u"CustomName"), u"李四"},
        {group, qv::Entity::SentSms, u"delete from s_smslog where MobileNo = '13900000013' and ? > 0", 1,
         cell("DBGE_list_grid", wang, u"CustomName"), u"王五"},
    };
    for (const auto& c : cases) {
        const QString shown = QString::fromUtf16(c.shown);
        SCOPED_TRACE(std::string(c.window.name) + " / entity " + std::to_string(int(c.kind)) + " / " +
                     shown.toStdString());
        const std::unique_ptr<QWidget> w(c.window.open());
        ASSERT_TRUE(w);
        ASSERT_FALSE(c.seen(w.get()).contains(shown)) << c.seen(w.get()).join(u'|').toStdString();
        ASSERT_EQ(qvtest::writeElsewhere(db, {QString::fromUtf16(c.sql)}, {c.param}), 1);
        EXPECT_TRUE(c.seen(w.get()).contains(shown)) << c.seen(w.get()).join(u'|').toStdString();
    }
}

// Rows another counter queues while this window is open: shown when the window is
// opened again, and sent by a start without a restart.
TEST_F(OutboxWindowTest, RowsQueuedByAnotherCounterAreShownAndSent)
{
    open();
    window->hide();
    ASSERT_EQ(rows(), 0);
    qvtest::SecondCounter other(dm->databaseFile());
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.load(u"queue sms"_s, u"13900000009|别处排队的"_s), QString());
    ASSERT_EQ(other.save(), QString());
    window->show();
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(qvtest::child<QLabel>(window.get(), "E_Result")->text(), u"目前待发短信共1条，需用时约0小时0分钟4秒"_s);

    // queued again while the window stays open: the start reads the queue afresh
    ASSERT_EQ(other.load(u"queue sms"_s, u"13900000010|又一条"_s), QString());
    ASSERT_EQ(other.save(), QString());
    qvtest::child<QPushButton>(window.get(), "BB_DealSms")->click();
    EXPECT_FALSE(memo().endsWith(u"没有待发送短信"_s)) << memo().toStdString();
    finishRun();
    EXPECT_TRUE(memo().endsWith(u"发送完毕。"_s)) << memo().toStdString();
    EXPECT_EQ(modem.messages().size(), 2);
    EXPECT_EQ(count(u"select count(*) from s_smslog where isOk = '是'"_s), 2);
    EXPECT_EQ(rows(), 0);
}

// A failed message put back by the sent-SMS log while a run sends: the outbox is
// not read again at once, and the run picks the row up through its refresh request.
TEST_F(OutboxWindowTest, ResentDuringARunIsPickedUpByTheRun)
{
    for (int i = 0; i < 20; ++i)
        queue(u"139000000%1"_s.arg(i, 2, 10, QLatin1Char('0')), u"m%1"_s.arg(i));
    qv::db::run(dm->ADOConn(), u"insert into s_smslog (isOk, MobileNo, SmsInfo) values ('否', '13800000099', '重发的')"_s);
    open();
    // the loop waits a second before each message, on this sleeper: held there, it
    // reaches its next refresh check only when the test lets it go
    std::atomic<bool> hold{false};
    std::atomic<bool> held{false};
    window->setLoopSleeper([&](int) {
        while (hold) {
            held = true;
            QThread::msleep(1);
        }
        held = false;
    });
    qvtest::child<QLineEdit>(window.get(), "edtInterval")->setText(u"1"_s);
    qvtest::child<QLineEdit>(window.get(), "edtInterval2")->setText(u"1"_s);
    qvtest::child<QPushButton>(window.get(), "BB_DealSms")->click();
    while (qvtest::child<QProgressBar>(window.get(), "PB_resut")->value() < 2)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    hold = true;
    ASSERT_TRUE(qvtest::pumpUntil([&] { return held.load(); }));
    ASSERT_TRUE(window->sendRunActive());
    auto* outbox = qvtest::child<qv::grid::GridView>(window.get(), "DBGE_wait_grid")->model();
    const auto shownNumbers = [outbox] {
        QStringList out;
        for (int r = 0; r < outbox->rowCount(); ++r)
            out << outbox->value(r, u"MobileNo"_s).toString();
        return out;
    };
    // the list as the user has it: the grid reads its rows when it paints, which a
    // shown window has done by now
    const QStringList before = shownNumbers();
    ASSERT_FALSE(before.contains(u"13800000099"_s));
    {
        TFLogQry log;
        auto* grid = qvtest::child<QTableView>(&log, "DBGE_list");
        QModelIndex failed;
        for (int r = 0; r < log.rowCount() && !failed.isValid(); ++r)
            if (grid->model()->index(r, 0).data().toString() == u"否"_s)
                failed = grid->model()->index(r, 0);
        ASSERT_TRUE(failed.isValid());
        grid->setCurrentIndex(failed);
        boxes->answer(qv::MbResult::Yes);
        boxes->expect();
        qvtest::child<QAction>(&log, "N_resend")->trigger();
    }
    EXPECT_EQ(count(u"select count(*) from Ready_sms where MobileNo = '13800000099'"_s), 1);
    EXPECT_EQ(shownNumbers(), before);
    hold = false;
    finishRun();
    EXPECT_EQ(modem.messages().size(), 20 + 1);
    EXPECT_EQ(count(u"select count(*) from s_smslog where MobileNo = '13800000099' and isOk = '是'"_s), 1);
    EXPECT_EQ(count(u"select count(*) from Ready_sms"_s), 0);
}

// A call on the mobile port stops a run as "停止发送" does and says so; the run
// waits for the user to start it again.
TEST_F(OutboxWindowTest, IncomingCallStopsTheRunAndSaysSo)
{
    for (int i = 0; i < 40; ++i)
        queue(u"139000000%1"_s.arg(i, 2, 10, QLatin1Char('0')), u"m%1"_s.arg(i));
    open();
    qvtest::child<QPushButton>(window.get(), "BB_DealSms")->click();
    while (qvtest::child<QProgressBar>(window.get(), "PB_resut")->value() < 2)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // the phone repeats the caller's number with every ring
    QElapsedTimer t;
    t.start();
    while (window->sendRunActive() && t.elapsed() < 60000) {
        modem.inject("\r\nRING\r\n\r\n+CLIP: \"13912345678\",129,\"\",,\"\",0\r\n");
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_FALSE(window->sendRunActive());
    EXPECT_TRUE(memo().contains(u"有来电，已停止发送短信。"_s)) << memo().toStdString();
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(window->sendRunActive());
    EXPECT_TRUE(qvtest::child<QPushButton>(window.get(), "BB_DealSms")->isEnabled());
    EXPECT_GT(count(u"select count(*) from Ready_sms"_s), 0);
    EXPECT_EQ(count(u"select count(*) from Ready_sms where sendMark <> ''"_s), 0);
}

// A call at any moment of a run: the loop hands its lines to the window without
// waiting for it while the window stops the run, so neither waits for the other.
// Each round starts a run, lets a random number of messages go and a random number
// of passes more, then the phone rings (repeating, as a phone does, until the run
// has stopped). The run never hangs, every message the loop handled has its line,
// and the stop says why after the loop's last line.
TEST_F(OutboxWindowTest, CallsAtRandomMomentsOfARunStopItCleanly)
{
    const QByteArray calls[] = {
        "\r\nRING\r\n\r\n+CLIP: \"13912345678\",129,\"\",,\"\",0\r\n",
        "\r\nRING\r\n\r\nRING\r\n",
        "\r\n+CRING: VOICE\r\n+CRING: VOICE\r\n",
        "\r\n+CLCC: 1,1,4,0,0,\"13812345678\",129\r\n",
    };
    const int rounds = qvtest::killRounds(160);
    const int perRound = 6;
    QRandomGenerator rng(0x5eed);
    // the unknown callers' web search
    qv::setBrowser([](const QUrl&) { return true; });
    const auto noBrowser = qScopeGuard([] { qv::setBrowser(nullptr); });
    open();
    // shorter pauses still: most of a round is the modem's set-up at the start of the
    // run, and what a round looks for is where the call falls in the run
    window->setTimeScale(0.005, 2.0);
    auto* start = qvtest::child<QPushButton>(window.get(), "BB_DealSms");
    auto* progress = qvtest::child<QProgressBar>(window.get(), "PB_resut");
    int stoppedByCall = 0;
    int round = 0;
    for (; round < rounds; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < perRound; ++i)
            queue(u"1390%1%2"_s.arg(round, 4, 10, QLatin1Char('0')).arg(i, 3, 10, QLatin1Char('0')), u"r%1"_s.arg(i));
        const qsizetype memoBefore = memo().size();
        const int loggedBefore = count(u"select count(*) from s_smslog"_s);
        const qsizetype sentBefore = modem.messages().size();
        const int failedBefore = count(u"select count(*) from s_smslog where isOk <> '是'"_s);
        const QByteArray& call = calls[rng.bounded(int(std::size(calls)))];
        const int after = rng.bounded(perRound / 2);
        const int passes = rng.bounded(40);

        start->click();
        ASSERT_TRUE(window->sendRunActive());
        ASSERT_TRUE(qvtest::pumpUntil([&] { return progress->value() >= after || !window->sendRunActive(); }));
        for (int i = 0; i < passes; ++i)
            QCoreApplication::processEvents();
        // the send's own exchange may clear a ring from the reply buffer before the
        // window reads it: the phone rings again while the next message goes
        int rangAt = -1;
        const bool stopped = qvtest::pumpUntil([&] {
            if (!window->sendRunActive())
                return true;
            if (window->sendLoop()->isRunning() && progress->value() != rangAt) {
                rangAt = progress->value();
                modem.inject(call);
            }
            return false;
        });
        ASSERT_TRUE(stopped) << "the run did not end; loop running: " << window->sendLoop()->isRunning() << "\n"
                             << memo().mid(memoBefore).toStdString();
        ASSERT_TRUE(qvtest::pumpUntil([&] { return !window->sendLoop()->isRunning(); }));
        qvtest::pumpEvents();

        EXPECT_TRUE(start->isEnabled());
        EXPECT_FALSE(qvtest::child<QPushButton>(window.get(), "BB_stop")->isEnabled());
        EXPECT_FALSE(window->linkState().stopRequest);
        const QString lines = memo().mid(memoBefore);
        const int logged = count(u"select count(*) from s_smslog"_s) - loggedBefore;
        // the call's lines leave the device's answer to the send in progress alone:
        // every message handled went out and says so
        EXPECT_EQ(int(lines.count(u"正在发送:"_s)), logged) << lines.toStdString();
        EXPECT_EQ(int(lines.count(u"完成."_s)), logged) << lines.toStdString();
        EXPECT_EQ(count(u"select count(*) from s_smslog where isOk <> '是'"_s), failedBefore);
        EXPECT_EQ(modem.messages().size() - sentBefore, logged);
        EXPECT_EQ(count(u"select count(*) from Ready_sms where sendMark <> ''"_s), 0);
        const qsizetype said = lines.lastIndexOf(u"有来电，已停止发送短信。"_s);
        if (said >= 0) {
            ++stoppedByCall;
            EXPECT_EQ(int(lines.count(u"有来电，已停止发送短信。"_s)), 1) << lines.toStdString();
            EXPECT_GT(said, lines.lastIndexOf(u"正在发送:"_s)) << lines.toStdString();
            EXPECT_GT(said, lines.lastIndexOf(u"完成."_s)) << lines.toStdString();
            EXPECT_FALSE(lines.contains(u"发送完毕。"_s)) << lines.toStdString();
        } else {
            // the queue ran out before the call was seen
            EXPECT_EQ(logged, perRound);
            EXPECT_TRUE(lines.contains(u"发送完毕。"_s)) << lines.toStdString();
        }
        qv::db::run(dm->ADOConn(), u"delete from Ready_sms"_s);
        if (HasFailure())
            break;
    }
    // nearly every call comes while messages are still waiting
    EXPECT_GT(stoppedByCall, round / 2);
}

TEST_F(OutboxWindowTest, BatchPauses)
{
    for (int i = 0; i < 5; ++i)
        queue(u"1390000000%1"_s.arg(i), u"m%1"_s.arg(i));
    qv::Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    open();
    qvtest::child<QLineEdit>(window.get(), "edtTotalCount")->setText(u"2"_s);

    // pause minutes left empty: no pause, the run is over
    qvtest::child<QLineEdit>(window.get(), "edtWaitMin")->setText(QString());
    boxes->expect();
    qvtest::child<QPushButton>(window.get(), "BB_DealSms")->click();
    finishRun();
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls()[0].text, u"暂停时间为0"_s);
    EXPECT_EQ(modem.messages().size(), 2);
    EXPECT_FALSE(qvtest::child<QTimer>(window.get(), "tmrWaitMin")->isActive());
    EXPECT_TRUE(qvtest::child<QPushButton>(window.get(), "BB_DealSms")->isEnabled());

    // 2 minutes: the pause, its ticks, then the next run by itself
    qvtest::child<QLineEdit>(window.get(), "edtWaitMin")->setText(u"2"_s);
    qvtest::child<QPushButton>(window.get(), "BB_DealSms")->click();
    finishRun();
    EXPECT_EQ(modem.messages().size(), 4);
    EXPECT_TRUE(qvtest::child<QTimer>(window.get(), "tmrWaitMin")->isActive());
    EXPECT_TRUE(memo().contains(u"暂停2分钟后开始发送（开始时间2026-03-02 09:00:00）"_s)) << memo().toStdString();
    window->tmrWaitMinTimer();
    EXPECT_TRUE(memo().endsWith(u"已暂停1分钟"_s));
    EXPECT_TRUE(qvtest::child<QTimer>(window.get(), "tmrWaitMin")->isActive());
    window->tmrWaitMinTimer();
    EXPECT_FALSE(qvtest::child<QTimer>(window.get(), "tmrWaitMin")->isActive());
    finishRun();
    EXPECT_EQ(modem.messages().size(), 5);
    EXPECT_TRUE(memo().endsWith(u"发送完毕。"_s));
}

TEST_F(OutboxWindowTest, TimedSend)
{
    queue(u"13900000001"_s, u"x"_s);
    const QDateTime now(QDate(2026, 3, 2), QTime(9, 0));
    qv::Clock::setFixed(now);
    open();
    // a time 3 minutes ago: nothing starts, the check goes on
    qvtest::child<QCheckBox>(window.get(), "chkTimeSend")->setChecked(true);
    EXPECT_TRUE(qvtest::child<QTimer>(window.get(), "Tm_Send")->isActive());
    EXPECT_FALSE(qvtest::child<QTimeEdit>(window.get(), "TE_TimeSend")->isHidden());
    qvtest::child<QTimeEdit>(window.get(), "TE_TimeSend")->setTime(now.time().addSecs(-180));
    window->Tm_SendTimer();
    EXPECT_TRUE(qvtest::child<QTimer>(window.get(), "Tm_Send")->isActive());
    EXPECT_EQ(rows(), 1);
    // a minute ahead: the first check at or after the time starts the run
    qvtest::child<QTimeEdit>(window.get(), "TE_TimeSend")->setTime(now.time().addSecs(60));
    window->Tm_SendTimer();
    EXPECT_TRUE(qvtest::child<QCheckBox>(window.get(), "chkTimeSend")->isChecked());
    qv::Clock::advance(61000);
    window->Tm_SendTimer();
    EXPECT_FALSE(qvtest::child<QCheckBox>(window.get(), "chkTimeSend")->isChecked());
    EXPECT_FALSE(qvtest::child<QTimer>(window.get(), "Tm_Send")->isActive());
    EXPECT_TRUE(qvtest::child<QTimeEdit>(window.get(), "TE_TimeSend")->isHidden());
    EXPECT_TRUE(memo().contains(u"启动定时发送：09:01:01"_s)) << memo().toStdString();
    finishRun();
    EXPECT_EQ(modem.messages().size(), 1);
}

TEST_F(OutboxWindowTest, StopWaitsForTheMessageInProgress)
{
    for (int i = 0; i < 40; ++i)
        queue(u"139000000%1"_s.arg(i, 2, 10, QLatin1Char('0')), u"m%1"_s.arg(i));
    open();
    qvtest::child<QPushButton>(window.get(), "BB_DealSms")->click();
    while (qvtest::child<QProgressBar>(window.get(), "PB_resut")->value() < 2)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // the click asks for the stop and returns; the run counts as active, with both
    // buttons off, until the loop reports that it ended between two messages
    qvtest::child<QPushButton>(window.get(), "BB_stop")->click();
    EXPECT_TRUE(window->linkState().stopRequest);
    EXPECT_FALSE(qvtest::child<QPushButton>(window.get(), "BB_stop")->isEnabled());
    if (window->sendLoop()->isRunning()) {
        EXPECT_TRUE(window->sendRunActive());
        EXPECT_FALSE(qvtest::child<QPushButton>(window.get(), "BB_DealSms")->isEnabled());
    }
    finishRun();
    EXPECT_FALSE(window->sendLoop()->isRunning());
    EXPECT_FALSE(window->linkState().stopRequest);
    EXPECT_TRUE(qvtest::child<QPushButton>(window.get(), "BB_DealSms")->isEnabled());
    EXPECT_FALSE(qvtest::child<QPushButton>(window.get(), "BB_stop")->isEnabled());
    EXPECT_FALSE(memo().contains(u"发送完毕。"_s)) << memo().toStdString();
    const int sent = static_cast<int>(modem.messages().size());
    EXPECT_LT(sent, 40);
    EXPECT_EQ(count(u"select count(*) from s_smslog"_s), sent);
    EXPECT_EQ(count(u"select count(*) from Ready_sms"_s), 40 - sent);
    EXPECT_EQ(count(u"select count(*) from Ready_sms where sendMark <> ''"_s), 0);
}

// What a killed run left: a row claimed but never handed to the modem goes back
// silently, a row whose every part the modem confirmed is logged as sent, and only
// a row with a part handed over but unanswered is asked about, with the parts
// that went out. "是" sends only the missing part; "否" (or closing the box) logs
// it "否" and it leaves the queue.
TEST_F(OutboxWindowTest, RowsOfAKilledRunAreSettledAtTheStart)
{
    const QString longText = u"续"_s.repeated(100); // two parts of 67 and 33
    const struct {
        const char* name;
        qv::MbResult answer;
        int queuedAfterRun;
        int loggedYes; // of the 3 rows, after the run
        int loggedNo;
    } cases[] = {{"是", qv::MbResult::Yes, 0, 3, 0}, {"否", qv::MbResult::No, 0, 2, 1},
                 {"closed", qv::MbResult::Cancel, 0, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qv::db::run(dm->ADOConn(), u"delete from Ready_sms"_s);
        qv::db::run(dm->ADOConn(), u"delete from s_smslog"_s);
        queue(u"13900000001"_s, u"claimed only"_s);
        queue(u"13900000002"_s, u"confirmed"_s);
        queue(u"13900000003"_s, longText);
        const QString old = u"2026-03-01 10:00:00 old"_s;
        qv::db::run(dm->ADOConn(), u"update Ready_sms set sendMark = ?"_s, {old});
        qv::db::run(dm->ADOConn(),
                    u"update Ready_sms set sendDevice = 'modem', sendRef = 0, sendParts = 1, partsHanded = '1', "
                    u"partsSent = '1' where MobileNo = '13900000002'"_s);
        qv::db::run(dm->ADOConn(),
                    u"update Ready_sms set sendDevice = 'modem', sendRef = 121, sendParts = 2, partsHanded = '1,2', "
                    u"partsSent = '1' where MobileNo = '13900000003'"_s);
        boxes->clear();
        boxes->answer(c.answer);
        modem.clearRecords();
        open();
        ASSERT_EQ(boxes->calls().size(), 1u);
        const QString question = boxes->calls()[0].text;
        EXPECT_TRUE(question.contains(u"有1条短信已交给手机但没有收到发送结果"_s)) << question.toStdString();
        EXPECT_TRUE(question.contains(u"13900000003（已发出第1部分，共2部分）"_s)) << question.toStdString();
        EXPECT_FALSE(question.contains(u"13900000001"_s));
        EXPECT_FALSE(question.contains(u"13900000002"_s));
        EXPECT_TRUE(question.contains(u"记入已发短信"_s));
        EXPECT_EQ(count(u"select count(*) from Ready_sms where sendMark <> ''"_s), 0);
        EXPECT_EQ(count(u"select count(*) from s_smslog where isOk = '是' and MobileNo = '13900000002'"_s), 1);
        if (c.answer == qv::MbResult::Yes) {
            EXPECT_EQ(rows(), 2);
            EXPECT_TRUE(memo().contains(u"已将1条发送中断的短信放回待发箱。"_s)) << memo().toStdString();
        } else {
            EXPECT_EQ(rows(), 1);
            EXPECT_EQ(count(u"select count(*) from s_smslog where isOk = '否' and MobileNo = '13900000003'"_s), 1);
            EXPECT_TRUE(memo().contains(u"记入已发短信"_s)) << memo().toStdString();
        }

        qvtest::child<QPushButton>(window.get(), "BB_DealSms")->click();
        finishRun();
        EXPECT_EQ(count(u"select count(*) from Ready_sms"_s), c.queuedAfterRun);
        EXPECT_EQ(count(u"select count(*) from s_smslog where isOk = '是'"_s), c.loggedYes);
        EXPECT_EQ(count(u"select count(*) from s_smslog where isOk = '否'"_s), c.loggedNo);
        // what went to the modem: the claimed-only message whole, and after "是"
        // part 2 of the long one alone, with its first reference
        QList<SMSFun::SubmitPdu> pdus;
        for (const QByteArray& m : modem.messages())
            if (const auto p = SMSFun::DecodeSubmitPdu(QString::fromLatin1(m)))
                pdus << *p;
        ASSERT_EQ(pdus.size(), c.answer == qv::MbResult::Yes ? 2 : 1);
        EXPECT_EQ(pdus[0].number, u"13900000001"_s);
        if (c.answer == qv::MbResult::Yes) {
            EXPECT_EQ(pdus[1].number, u"13900000003"_s);
            EXPECT_TRUE(pdus[1].concatenated);
            EXPECT_EQ(pdus[1].concatReference, 121);
            EXPECT_EQ(pdus[1].concatTotal, 2);
            EXPECT_EQ(pdus[1].concatSequence, 2);
            EXPECT_EQ(pdus[1].text, longText.mid(67));
            EXPECT_TRUE(memo().contains(u"第1部分上次已发出，只发送其余部分。"_s)) << memo().toStdString();
        }
        window.reset();
    }
}

TEST_F(OutboxWindowTest, CarrierFilterAndTheMenu)
{
    queue(u"13000000001"_s, u"a"_s, u"联通"_s);
    queue(u"13900000002"_s, u"b"_s, u"移动"_s);
    queue(u"13900000002"_s, u"c"_s, u"移动"_s);
    open();
    qvtest::child<QRadioButton>(window.get(), "RB_lt")->setChecked(true);
    EXPECT_EQ(rows(), 1);
    qvtest::child<QRadioButton>(window.get(), "RB_yd")->setChecked(true);
    EXPECT_EQ(rows(), 2);
    qvtest::child<QRadioButton>(window.get(), "RB_all")->setChecked(true);
    EXPECT_EQ(rows(), 3);

    QAction* repeat = qvtest::child<QMenu>(window.get(), "PM_wait")->findChild<QAction*>(u"N_repeat"_s);
    ASSERT_TRUE(repeat);
    boxes->expect();
    repeat->trigger();
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls()[0].text, u"手机号码重复的记录：1 条，已删除。"_s);
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(qvtest::child<QLabel>(window.get(), "lblRepeat")->text(), u"手机号码重复的记录数：0"_s);

    QAction* clear = qvtest::child<QMenu>(window.get(), "PM_wait")->findChild<QAction*>(u"N_clear"_s);
    boxes->answer(qv::MbResult::No);
    clear->trigger();
    EXPECT_EQ(rows(), 2);
    boxes->answer(qv::MbResult::Yes);
    clear->trigger();
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(boxes->calls().back().text, u"确定要删除所有的待发消息吗？"_s);
}

TEST_F(OutboxWindowTest, PacingIsKeptInSmsCountXml)
{
    open();
    EXPECT_EQ(qvtest::child<QLineEdit>(window.get(), "edtTotalCount")->text(), u"99"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(window.get(), "edtWaitMin")->text(), u"51"_s);
    window->show();
    qvtest::child<QLineEdit>(window.get(), "edtTotalCount")->setText(u"50"_s);
    window->gChangedSms = true;
    window.reset();
    open();
    EXPECT_EQ(qvtest::child<QLineEdit>(window.get(), "edtTotalCount")->text(), u"50"_s);
}

TEST_F(OutboxWindowTest, LooksRightDuringARun)
{
    for (int i = 0; i < 30; ++i)
        queue(u"139000000%1"_s.arg(i, 2, 10, QLatin1Char('0')), u"尊敬的会员您好，本店春季新品已到，欢迎光临选购。%1"_s.arg(i),
              i % 3 ? u"移动"_s : u"联通"_s);
    queue(u"13900000005"_s, u"重复号码的另一条短信"_s);
    open();
    window->show();
    qvtest::child<QPushButton>(window.get(), "BB_DealSms")->click();
    while (qvtest::child<QProgressBar>(window.get(), "PB_resut")->value() < 5)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const QPixmap shot = window->grab();
    EXPECT_EQ(shot.size(), window->size());
    const QByteArray dir = qgetenv("QUORVIA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        shot.save(QString::fromLocal8Bit(dir) + u"/TFSmsState-run.png"_s);
    qvtest::child<QPushButton>(window.get(), "BB_stop")->click();
}

namespace {
class SetupAdvTest : public qvtest::ProgramFolderTest {};
} // namespace

TEST_F(SetupAdvTest, SaveChecksThenWritesTheFile)
{
    const struct {
        const char* name;
        const char* interval;
        bool used;
        const char* no1;
        const char* sms1;
        const char* no2;
        const char* sms2;
        const char* message; // nullptr: saved
    } cases[] = {
        {"interval not a number", "", false, "", "", "", "", "间隔数量必须为数字。"},
        {"interval 1", "1", false, "", "", "", "", "间隔数量必须为大于1的数字。"},
        {"number without text", "5", true, "10010", "CXLL", "10086", "", "请填写短信内容。"},
        {"ticked without rows", "5", true, "", "", "", "", "您勾选了群发时循环插入短信，请填写短信号码和内容。"},
        {"unticked, no rows", "5", false, "", "", "", "", nullptr},
        {"ticked with a row", "20", true, "", "", "10086", "CXLL", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(TFSmsSetupAdv::settingsFile());
        TFSmsSetupAdv d;
        EXPECT_EQ(qvtest::child<QLineEdit>(&d, "edtInteval")->text(), u"10"_s);
        qvtest::child<QLineEdit>(&d, "edtInteval")->setText(QString::fromUtf8(c.interval));
        qvtest::child<QCheckBox>(&d, "chkUsed")->setChecked(c.used);
        qvtest::child<QLineEdit>(&d, "edtNo1")->setText(QString::fromUtf8(c.no1));
        qvtest::child<QLineEdit>(&d, "edtSms1")->setText(QString::fromUtf8(c.sms1));
        qvtest::child<QLineEdit>(&d, "edtNo2")->setText(QString::fromUtf8(c.no2));
        qvtest::child<QLineEdit>(&d, "edtSms2")->setText(QString::fromUtf8(c.sms2));
        boxes->clear();
        boxes->expect();
        d.BB_saveClick();
        ASSERT_EQ(boxes->calls().size(), 1u);
        if (c.message) {
            EXPECT_EQ(boxes->calls()[0].text, QString::fromUtf8(c.message));
            EXPECT_FALSE(QFile::exists(TFSmsSetupAdv::settingsFile()));
            continue;
        }
        EXPECT_EQ(boxes->calls()[0].text, u"设置完成！"_s);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        TFSmsSetupAdv again;
        if (const QByteArray dir = qgetenv("QUORVIA_SCREENSHOT_DIR"); !dir.isEmpty() && c.used)
            again.grab().save(QString::fromLocal8Bit(dir) + u"/TFSmsSetupAdv.png"_s);
        EXPECT_EQ(qvtest::child<QCheckBox>(&again, "chkUsed")->isChecked(), c.used);
        EXPECT_EQ(qvtest::child<QLineEdit>(&again, "edtInteval")->text(), QString::fromUtf8(c.interval));
        EXPECT_EQ(qvtest::child<QLineEdit>(&again, "edtNo2")->text(), QString::fromUtf8(c.no2));
        EXPECT_EQ(qvtest::child<QLineEdit>(&again, "edtSms2")->text(), QString::fromUtf8(c.sms2));
        again.BB_clearClick();
        EXPECT_TRUE(qvtest::child<QLineEdit>(&again, "edtNo2")->text().isEmpty());
        EXPECT_TRUE(qvtest::child<QLineEdit>(&again, "edtSms2")->text().isEmpty());
    }
}
