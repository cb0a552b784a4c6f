// The main window offscreen: rights, the switch marker, the sale-numbering flag,
// closing to the tray, the exit and its questions, the counters and their clicks.
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "Login.h"
#include "MainFrameHooks.h"
#include "MainUnit.h"
#include "ModemSim.h"
#include "SelectDB.h"
#include "MySch.h"
#include "NoCallerIdLibrary.h"
#include "Openers.h"
#include "PhoneUdpLink.h"
#include "SearchPerson.h"
#include "SmsState.h"
#include "Tray.h"
#include "TypedOpenings.h"
#include "WindowOpeners.h"

#include <QAction>
#include "Browser.h"
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <memory>

namespace {

using qv::MbResult;

// Builds the real main window against a test database with the date fixed, then drives it through
// its actions, labels and close requests while message boxes, tray balloons and opened windows are
// recorded instead of shown to a user. A test first seeds rows, rights and marker files, then
// calls companions() if it needs a busy outbox, and then open(), because the window takes its
// captions, menu rights and counters from what is there at that time. Exits are run through
// endsProgram(), which catches the request to end and lets the test continue.
class MainWindow : public qvtest::DatabaseTest {
protected:
    // The base goes first because db() reads the connection from dm. The tests' literals depend on
    // the date set here: 2025-07-01 is a Tuesday, so its week runs from Monday 2025-06-30 to
    // Sunday 2025-07-06 and crosses a month boundary.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2025, 7, 1), QTime(9, 30)));
        // the version reminder has nothing to say
        qv::db::run(db(), QStringLiteral("update s_DBInfo set UserDefField1 = '2025-7-1'"));
        // The tray and balloon answers are forced, so the results do not depend on the desktop the
        // tests run on. A test may override them again before it opens the window.
        qv::tray::setAvailableForTests(true);
        qv::tray::setBalloonsForTests(true);
        qv::tray::setBalloonObserver([this](const QString& title, const QString& text) { balloons << title + u'|' + text; });
    }
    void TearDown() override
    {
        // The send loop has to be let go before the outbox is destroyed: while hold is true the
        // sleeper set in companions() does not return, and whatever waits for that loop would wait
        // with it.
        hold = false;
        // The windows are destroyed here and not left to the fixture's destructor, which runs
        // after TearDown(): by then the base has already taken down its database and the modem has
        // stopped.
        win.reset();
        sms.reset();
        sch.reset();
        qv::setCallerIdLibraryMaker(nullptr);
        TFSmsState::setDefaultTimeScale(1.0, 1.0);
        modem.stop();
        // An empty optional removes the forced answer, which is different from forcing false.
        // These settings and the openers live outside the fixture, so they would otherwise carry
        // over into the next test. The balloon observer also captures this fixture and must not
        // outlive it.
        qv::tray::setAvailableForTests(std::nullopt);
        qv::tray::setBalloonsForTests(std::nullopt);
        qv::tray::setBalloonObserver(nullptr);
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    TFMainFrm* open()
    {
        // The new window is constructed before the assignment destroys the old one. Tests that
        // open several times therefore call win.reset() first, so that two main windows do not
        // exist at once.
        win = std::make_unique<TFMainFrm>();
        win->show();
        // Runs the work the window posted to itself while it was created and shown. The version
        // reminder is part of that, so its answer must be queued before open() is called.
        QCoreApplication::processEvents();
        return win.get();
    }
    // The outbox and the schedule window, the outbox sending when busy.
    // A busy outbox sends through the modem simulator and waits between two messages
    // until the test lets it go; stopAsked() tells whether its stop was asked for.
    void companions(bool busy)
    {
        sch = std::make_unique<TFMySch>();
        if (busy) {
            // A failed ASSERT leaves just this function, and gtest allows it here because
            // companions() returns void.
            ASSERT_TRUE(modem.start());
            // Pairs the port name COM7, which is written to S_ComSetup below, with the simulator's
            // device path. The simulator must be running by now, as the path is asked from it.
            writeFile(QStringLiteral("ComPorts.ini"), "[Ports]\r\nCOM7=" + modem.devicePath().toLocal8Bit() + "\r\n");
            qv::setCallerIdLibraryMaker([] { return std::make_unique<qvtest::NoCallerIdLibrary>(); });
            TFSmsState::setDefaultTimeScale(0.02, 2.0);
            qv::db::run(db(), QStringLiteral("update S_ComSetup set Comport = 'COM7', ComRate = 115200"));
            // Called after the update so that the selection finds COM7 and its rate, and before
            // the outbox below is constructed.
            ASSERT_TRUE(dm->SelectComSetup());
            // The outbox is held in the wait between two messages, so more than one message is
            // needed. The rows are m0, m1 and m2, with numbers ending in 0, 1 and 2.
            for (int i = 0; i < 3; ++i)
                qv::db::run(db(),
                            QStringLiteral("insert into Ready_sms(SmsInfo, MobileNo, NodeName, CustomName, MobileType) "
                                           "values (?, ?, '客户', '张三', '移动')"),
                            {QStringLiteral("m%1").arg(i), QStringLiteral("1390000000%1").arg(i)});
        }
        sms = std::make_unique<TFSmsState>();
        if (!busy)
            return;
        // Keeps the link on the local machine. Port 0 lets the system choose a free port, so
        // parallel runs do not compete for a fixed one.
        sms->PhoneLink->setBindAddress(QHostAddress::LocalHost);
        sms->PhoneLink->setServicePort(0);
        // Bringing up the outbox needs the event loop, so the test pumps events in slices of up to
        // 5 ms until it is done. The extra pass afterwards delivers what the last step may have
        // posted.
        while (sms->bringUpRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        // The requested delay is ignored: the wait lasts as long as hold is true, checked about
        // every 2 ms. This keeps the outbox busy for the whole test however slow the machine is.
        // It must be set before the click below starts the sending.
        sms->setLoopSleeper([this](int) {
            while (hold)
                QThread::msleep(2);
        });
        qvtest::child<QLineEdit>(sms.get(), "edtInterval")->setText(QStringLiteral("1"));
        qvtest::child<QLineEdit>(sms.get(), "edtInterval2")->setText(QStringLiteral("1"));
        qvtest::child<QPushButton>(sms.get(), "BB_DealSms")->click();
        ASSERT_TRUE(sms->sendRunActive());
    }
    // Without an outbox this is false, so a test that called no companions() may ask as well.
    bool stopAsked() const { return sms && sms->linkState().stopRequest; }
    // Runs the action; true when it asked the program to end.
    bool endsProgram(const std::function<void()>& action)
    {
        // The slot writes to this local by reference, so the connection is cut before the function
        // returns. A later programEnding would otherwise write to a variable that is gone.
        int ends = 0;
        const auto c = QObject::connect(win.get(), &TFMainFrm::programEnding, [&ends] { ++ends; });
        action();
        QObject::disconnect(c);
        if (ends) {
            // the request to end the loop stays until a loop runs: let one run and end
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
        return ends > 0;
    }
    // Looks the action up by its object name in the current window, so open() must have been
    // called and the pointer must not be kept past win.reset().
    QAction* act(const char* name) { return qvtest::child<QAction>(win.get(), name); }
    QString text(const char* label) { return qvtest::child<QLabel>(win.get(), label)->text(); }

    std::unique_ptr<TFMySch> sch;
    std::unique_ptr<TFSmsState> sms;
    std::unique_ptr<TFMainFrm> win;
    QStringList balloons;
    qvsim::ModemSimulator modem;
    // Starts as true so that the first wait already blocks. It is atomic because the sleeper reads
    // it while the test's own thread carries on and finally clears it in TearDown().
    std::atomic<bool> hold{true};
};

TEST_F(MainWindow, RightsHideTheirMenuEntries)
{
    // The flags work in reverse: a true value takes the entry away. L[11] covers the user rights
    // alone, L[12] covers backup, restore and N_FirstLine together, and changing the password
    // depends on neither. The four combinations show that the two flags do not affect each other.
    struct Case {
        bool l11, l12;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "L11 " << c.l11 << " L12 " << c.l12);
        dm->L[11] = c.l11;
        dm->L[12] = c.l12;
        open();
        EXPECT_EQ(act("N_UserRight")->isVisible(), !c.l11);
        EXPECT_EQ(act("N_Backup")->isVisible(), !c.l12);
        EXPECT_EQ(act("N_Restore")->isVisible(), !c.l12);
        EXPECT_EQ(act("N_FirstLine")->isVisible(), !c.l12);
        EXPECT_TRUE(act("N_ChangePass")->isVisible());
        win.reset();
    }
}

TEST_F(MainWindow, CreationShowsUserShopCaptionAndClearsTheSaleNumberFlag)
{
    dm->SetLogUserName(QStringLiteral("店长"));
    // Set to 1 beforehand so that the 0 read after open() can come only from the window's creation
    // and not from the initial data.
    qv::db::run(db(), QStringLiteral("update S_EMailSetup set isSign = 1 where portNum = -1"));
    qv::db::run(db(), QStringLiteral("update S_CompanyName set CompanyName = '好运花店'"));
    open();
    EXPECT_EQ(qv::db::scalar(db(), QStringLiteral("select isSign from S_EMailSetup where portNum = -1")).toInt(), 0);
    EXPECT_EQ(text("SB_Main1"), QStringLiteral("登录用户：店长"));
    // No outbox or schedule window was made in this test, and the port status still shows its
    // starting text.
    EXPECT_EQ(text("SB_Main0"), QStringLiteral("正在初始化相关端口......"));
    EXPECT_EQ(text("AALTitle"), QStringLiteral("好运花店"));
    EXPECT_EQ(win->windowTitle(), QStringLiteral("Brelvo客户关系管理系统单机版3.7.5"));
    EXPECT_EQ(win->getUserName(), QStringLiteral("店长"));
    EXPECT_EQ(qvtest::child<QSystemTrayIcon>(win.get(), "CoolTrayIcon1")->toolTip(),
              QStringLiteral("Brelvo客户关系管理系统"));
    // The global pointer must name the window just created.
    EXPECT_EQ(FMainFrm, win.get());
}

TEST_F(MainWindow, SwitchMarkerRunsTheSwitchBeforeTheShopNameIsRead)
{
    QStringList seen;
    // The opener runs while the window is still being created, so the label text it reads shows
    // how far creation has come. It returns an empty choice.
    qv::registerOpener<qv::OpenSelectDB>([&](QWidget* parent, const qv::OpenSelectDB&) {
        seen << QString::fromLatin1(parent ? parent->metaObject()->className() : "none");
        // the title still shows its design text: nothing read the database yet
        seen << parent->findChild<QLabel*>(QStringLiteral("AALTitle"))->text();
        return QString();
    });
    open();
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_TRUE(act("N_ChangeDB")->isEnabled());
    win.reset();
    // The marker is written without content: its presence is enough to run the switch. The first
    // open() above, without the file, left seen empty although the menu item was enabled.
    writeFile(QStringLiteral("ChangDBFlag.ini"), {});
    open();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("TFMainFrm"), QStringLiteral("您的公司名称(请在系统设置里面填写)")}));
}

TEST_F(MainWindow, EveryMenuItemIsEnabled)
{
    qvtest::fakeOpening<qv::OpenAbout>([](QWidget*, const QVariantMap&) {});
    open();
    for (const char* name : {"N_Import", "N_ChangeDB", "N_UserRight", "N_ChangePass", "N_ImportBuyer", "N_MobilePB",
                             "N_ComSetup", "N_CompanyName", "N_CheckVer",
                             "N_exit", "N_About", "N_TrayAbout", "N_Open", "N_TrayExit", "N_HelpTopic", "N_Backup", "N_Restore",
                             "N_LockSetup", "N_LockMain"})
        EXPECT_TRUE(act(name)->isEnabled()) << name;
}

TEST_F(MainWindow, CloseGoesToTheTrayOrMinimisesWithoutOne)
{
    // With a tray the window hides and says so in a balloon, or in a box with code:404 when
    // balloons cannot be shown. Without a tray it is minimised and says nothing, since it can
    // still be reached.
    struct Case {
        bool tray, balloons;
        QStringList boxes;
    } cases[] = {
        {true, true, {}},
        {true, false, {QStringLiteral("code:404")}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tray " << c.tray << " balloons " << c.balloons);
        qv::tray::setAvailableForTests(c.tray);
        qv::tray::setBalloonsForTests(c.balloons);
        balloons.clear();
        boxes->clear();
        boxes->expect(int(c.boxes.size()));
        open();
        // close() returns false because the window refuses the close event and hides or minimises
        // instead. The wrapper also checks that no end of the program was asked for.
        bool ended = endsProgram([this] { EXPECT_FALSE(win->close()); });
        EXPECT_FALSE(ended);
        EXPECT_EQ(boxes->texts(), c.boxes);
        if (c.tray) {
            EXPECT_FALSE(win->isVisible());
            EXPECT_EQ(balloons.size(), c.balloons ? 1 : 0);
            if (c.balloons) {
                EXPECT_EQ(balloons[0], QStringLiteral("Brelvo提示您|祝您工作愉快，财源广进！"));
            }
            // the tray's 打开(&O) brings it back
            act("N_Open")->trigger();
            EXPECT_TRUE(win->isVisible());
        } else {
            EXPECT_TRUE(win->isVisible());
            EXPECT_TRUE(win->isMinimized());
        }
        // A plain close must not leave an exit request behind, or a later close would be taken for
        // a real exit.
        EXPECT_FALSE(win->exitRequested());
        win.reset();
    }
}

TEST_F(MainWindow, TrayExitEndsTheProgramWithTheQuestionsAnswered)
{
    companions(/*busy=*/true);
    open();
    int backups = 0;
    win->setManualBackup([&] { ++backups; });
    // This goes through the free function, not the window's setter, and the window takes the flag
    // over once events have run. Hence the processEvents() before the check.
    qv::mainframe::setIsNeedSave(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(win->getIsNeedSave());
    // The answers are queued in the order of the questions: exit, backup, busy. All three appear
    // because the data has changed, the backup right is there and the outbox is sending.
    boxes->answer(MbResult::Yes); // 确定要退出吗？
    boxes->answer(MbResult::Yes); // 客户资料已变更，现在进行备份吗？
    boxes->answer(MbResult::Yes); // 系统正在处理数据，确定要退出吗？
    EXPECT_TRUE(endsProgram([this] { act("N_TrayExit")->trigger(); }));
    EXPECT_EQ(boxes->texts(), (QStringList{QStringLiteral("确定要退出吗？"),
                                           QStringLiteral("客户资料已变更，现在进行备份吗？\r\n(强烈建议养成定期备份到安全地方的习惯！)"),
                                           QStringLiteral("系统正在处理数据，确定要退出吗？")}));
    EXPECT_EQ(backups, 1);
    EXPECT_TRUE(stopAsked());
    EXPECT_FALSE(win->isVisible());
    EXPECT_FALSE(sch->dealing());
}

TEST_F(MainWindow, ExitQuestionsFollowTheDataFlagAndTheBackupRight)
{
    // In order: unchanged data skips the backup question; changed data skips it too when L[12]
    // withholds the backup; a No to the first question stops the exit before the backup is
    // mentioned; and with changed data and the right in place both questions come. There the
    // backup is declined and the program still ends.
    struct Case {
        bool changed, l12;
        MbResult first;
        QStringList texts;
        bool ends;
    } cases[] = {
        {false, false, MbResult::Yes, {QStringLiteral("确定要退出吗？")}, true},
        {true, true, MbResult::Yes, {QStringLiteral("确定要退出吗？")}, true},
        {true, false, MbResult::No, {QStringLiteral("确定要退出吗？")}, false},
        {true, false, MbResult::Yes,
         {QStringLiteral("确定要退出吗？"), QStringLiteral("客户资料已变更，现在进行备份吗？\r\n(强烈建议养成定期备份到安全地方的习惯！)")},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "changed " << c.changed << " L12 " << c.l12);
        dm->L[12] = c.l12;
        open();
        int backups = 0;
        win->setManualBackup([&] { ++backups; });
        win->setIsNeedSave(c.changed);
        boxes->clear();
        boxes->answer(c.first);
        // A second answer is queued only where a second question is expected. It is No, which is
        // why the backup count stays 0 in each case.
        if (c.texts.size() > 1)
            boxes->answer(MbResult::No);
        EXPECT_EQ(endsProgram([this] { win->N_exitClick(); }), c.ends);
        EXPECT_EQ(boxes->texts(), c.texts);
        EXPECT_EQ(backups, 0);
        win.reset();
    }
}

TEST_F(MainWindow, NoToTheBusyQuestionKeepsTheProgramAndTheNextCloseGoesToTheTray)
{
    companions(/*busy=*/true);
    open();
    boxes->answer(MbResult::Yes); // 确定要退出吗？
    boxes->answer(MbResult::No);  // 系统正在处理数据，确定要退出吗？
    EXPECT_FALSE(endsProgram([this] { win->N_exitClick(); }));
    EXPECT_EQ(boxes->texts(), (QStringList{QStringLiteral("确定要退出吗？"), QStringLiteral("系统正在处理数据，确定要退出吗？")}));
    EXPECT_FALSE(stopAsked());
    // The refusal has to withdraw the exit request made by the first Yes. Otherwise the close
    // further down would ask its questions again instead of going to the tray.
    EXPECT_FALSE(win->exitRequested());
    EXPECT_FALSE(win->isVisible()); // in the tray
    EXPECT_FALSE(sch->dealing());
    // the next close only goes to the tray, without a question
    act("N_Open")->trigger();
    boxes->clear();
    EXPECT_FALSE(endsProgram([this] { win->close(); }));
    EXPECT_TRUE(boxes->calls().empty());
    EXPECT_FALSE(win->isVisible());
    // One balloon from the refused exit, which also put the window in the tray, and one from the
    // plain close after it.
    EXPECT_EQ(balloons.size(), 2);
}

TEST_F(MainWindow, EndOfTheSessionAsksOnlyTheBusyQuestion)
{
    companions(/*busy=*/true);
    open();
    // The data is marked as changed and a backup is provided, so the missing backup question shows
    // that the end of the session skips it. The single queued answer is for the busy question.
    win->setIsNeedSave(true);
    win->setManualBackup([] {});
    boxes->answer(MbResult::Yes);
    EXPECT_TRUE(endsProgram([this] { EXPECT_TRUE(win->WMQueryEndSession()); }));
    EXPECT_EQ(boxes->texts(), QStringList{QStringLiteral("系统正在处理数据，确定要退出吗？")});
    EXPECT_TRUE(stopAsked());
}

TEST_F(MainWindow, CountersShowTheirFiguresAndRecountOnMessages)
{
    // Tuesday 2025-07-01; Monday was the last day of June
    qv::db::run(db(), QStringLiteral("insert into S_CustomInfo (CustomName, nodeId, curDate) values "
                                     "('甲', 1, '2025-06-30 00:00:00'), ('乙', 1, '2025-07-01 00:00:00')"));
    // The counter is padded to two digits, which gives the sale numbers 202507010000 to
    // 202507010013.
    for (int i = 0; i < 14; ++i)
        qv::db::run(db(), QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate) values (?, '2025-07-01 10:00:00')"),
                    {QStringLiteral("2025070100%1").arg(i, 2, 10, QLatin1Char('0'))});
    qv::db::run(db(), QStringLiteral("insert into s_telRecord (customId, userDefField2, userDefField10) values "
                                     "(1, '手机来电', '2025-07-01 08:00:00'), (1, '座机去电', '2025-07-01 09:00:00')"));
    open();
    // The customer of 2025-06-30 counts for the week but not for today or the month, the one of
    // 2025-07-01 counts for all three: hence 1, 2 and 1.
    EXPECT_EQ(text("lblTodayCustom"), QStringLiteral("今天新增客户（1）"));
    EXPECT_EQ(text("lblWeekCustom"), QStringLiteral("本周新增客户（2）"));
    EXPECT_EQ(text("lblMonthCustom"), QStringLiteral("本月新增客户（1）"));
    EXPECT_EQ(text("lblTodaySale"), QStringLiteral("今天销售记录（14）"));
    EXPECT_EQ(text("lblMonthHis"), QStringLiteral("本月交流记录（0）"));
    EXPECT_EQ(text("lblWeekSms"), QStringLiteral("本周已发短信（0）"));
    EXPECT_EQ(text("lblTotal"), QStringLiteral("到目前总共："));
    EXPECT_EQ(text("lblTotalCustom"), QStringLiteral("客户：2 人"));
    EXPECT_EQ(text("lblTotalHis"), QStringLiteral("交流：0 次"));
    EXPECT_EQ(text("lblTotalSale"), QStringLiteral("销售：14 笔"));
    EXPECT_EQ(text("lblTotalSms"), QStringLiteral("发送短信：0 条"));
    EXPECT_EQ(win->FTotalSaleNum, 14);
    EXPECT_EQ(text("lblTodayTel"), QStringLiteral("今日来电(1)"));
    EXPECT_EQ(text("lblTodayCall"), QStringLiteral("今日去电(1)"));
    // 14 sales: two diamonds, four coins
    EXPECT_TRUE(qvtest::child<QLabel>(win.get(), "lblGuerdon")->isVisibleTo(win.get()));
    // Copies of a pixmap share its cache key, so equal keys mean that an ImageN label shows the
    // same picture as the diamond or coin label, without comparing pixels.
    const qint64 diamond = qvtest::child<QLabel>(win.get(), "imgDiamond")->pixmap().cacheKey();
    const qint64 coin = qvtest::child<QLabel>(win.get(), "imgMoney")->pixmap().cacheKey();
    QList<qint64> keys;
    for (int i = 1; i <= 18; ++i) {
        const QByteArray name = "Image" + QByteArray::number(i);
        const QPixmap pm = qvtest::child<QLabel>(win.get(), name.constData())->pixmap();
        keys << (pm.isNull() ? 0 : pm.cacheKey());
    }
    // The figures fit five sales to a diamond and one to a coin: 14 = 2 * 5 + 4. Diamonds come
    // first, and the other twelve of the eighteen places stay empty.
    EXPECT_EQ(keys.mid(0, 6), (QList<qint64>{diamond, diamond, coin, coin, coin, coin}));
    EXPECT_EQ(keys.mid(6), QList<qint64>(12, 0));

    // the outgoing counter adds without a query; a recount replaces it
    win->DoIncOutCall();
    EXPECT_EQ(text("lblTodayCall"), QStringLiteral("今日去电(2)"));
    // a customer written by any statement is heard: the counters count again
    qv::db::run(db(), QStringLiteral("insert into S_CustomInfo (CustomName, nodeId, curDate) values ('丙', 1, '2025-07-01 00:00:00')"));
    qv::db::run(db(), QStringLiteral("update s_telRecord set FileName = FileName")); // a call touched: recounted
    QCoreApplication::processEvents();
    EXPECT_EQ(text("lblTodayCustom"), QStringLiteral("今天新增客户（2）"));
    EXPECT_EQ(text("lblTotalCustom"), QStringLiteral("客户：3 人"));
    // Back from 2 to 1: the step added by DoIncOutCall() was never stored, and the table still
    // holds a single outgoing call.
    EXPECT_EQ(text("lblTodayCall"), QStringLiteral("今日去电(1)"));
    qv::mainframe::setIsNeedSave(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(win->getIsNeedSave());
}

TEST_F(MainWindow, CounterClicksOpenTheirListForThePeriod)
{
    QList<QVariantMap> opened;
    QList<QWidget*> owners;
    qv::registerOpener<qv::OpenCustomerList>([&](QWidget* owner, const qv::OpenCustomerList& o) {
        opened << qvtest::asMap(o);
        owners << owner;
        return qv::OpenCustomerList::Result{};
    });
    qvtest::fakeOpening<qv::OpenCallList>([&](QWidget* owner, const QVariantMap& a) {
        opened << a;
        owners << owner;
    });
    open();
    auto click = [this](const char* name) { QTest::mouseClick(qvtest::child<QLabel>(win.get(), name), Qt::LeftButton); };
    click("lblWeekCustom");
    click("lblMonthCustom");
    click("lblTodayCall");
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0].value(QStringLiteral("period")).toString(), QStringLiteral("week"));
    EXPECT_EQ(opened[0].value(QStringLiteral("first")).toDate(), QDate(2025, 6, 30));
    EXPECT_EQ(opened[0].value(QStringLiteral("last")).toDate(), QDate(2025, 7, 6));
    // The customer list is opened without an owner, while the call list below gets the main window
    // as its owner.
    EXPECT_EQ(owners[0], nullptr);
    EXPECT_EQ(opened[1].value(QStringLiteral("first")).toDate(), QDate(2025, 7, 1));
    EXPECT_EQ(opened[1].value(QStringLiteral("last")).toDate(), QDate(2025, 7, 31));
    // The outgoing counter passes direction 2, and its period begins today.
    EXPECT_EQ(opened[2].value(QStringLiteral("direction")).toInt(), 2);
    EXPECT_EQ(opened[2].value(QStringLiteral("first")).toDate(), QDate(2025, 7, 1));
    EXPECT_EQ(owners[2], win.get());
    // a list whose opener this program left out: the click opens nothing and breaks nothing
    click("lblTodayHis");
    EXPECT_EQ(opened.size(), 3);
    EXPECT_TRUE(boxes->calls().empty());
}

// The new-customer counters open the customer list on the customers of their
// period, as many as the counter shows: the last day of the previous month
// belongs to this week but not to this month.
TEST_F(MainWindow, NewCustomerCountersListTheCustomersOfTheirPeriod)
{
    qv::registerWindowOpeners();
    // The times sit on the edges of the periods. 2025-06-29 and 2025-08-01 belong to none of them,
    // 2025-06-30 at midnight only to the week, 2025-07-31 only to the month, and 2025-07-06
    // 23:59:59 is the last second of the week.
    const char* entered[] = {"2025-06-29 10:00:00", "2025-06-30 00:00:00", "2025-07-01 00:00:00",
                             "2025-07-01 15:20:00", "2025-07-06 23:59:59", "2025-07-31 18:00:00",
                             "2025-08-01 00:00:00"};
    for (const char* at : entered)
        qv::db::run(db(), QStringLiteral("insert into S_CustomInfo (CustomName, nodeId, curDate) values (?, 1, ?)"),
                    {QString::fromLatin1(at).left(16), QString::fromLatin1(at)});
    struct Case {
        const char* label;
        QString text;
        QStringList names;
    };
    const Case cases[] = {
        {"lblTodayCustom", QStringLiteral("今天新增客户（2）"), {QStringLiteral("2025-07-01 00:00"), QStringLiteral("2025-07-01 15:20")}},
        {"lblWeekCustom", QStringLiteral("本周新增客户（4）"),
         {QStringLiteral("2025-06-30 00:00"), QStringLiteral("2025-07-01 00:00"), QStringLiteral("2025-07-01 15:20"), QStringLiteral("2025-07-06 23:59")}},
        {"lblMonthCustom", QStringLiteral("本月新增客户（4）"),
         {QStringLiteral("2025-07-01 00:00"), QStringLiteral("2025-07-01 15:20"), QStringLiteral("2025-07-06 23:59"), QStringLiteral("2025-07-31 18:00")}},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto* label = qvtest::child<QLabel>(win.get(), c.label);
        EXPECT_EQ(label->text(), c.text);
        QStringList shown;
        // The click below does not return while the modal list is open. The check is therefore
        // queued first and runs inside the list's own event loop, and it has to close the list for
        // the test to go on.
        QTimer::singleShot(0, [&] {
            auto* list = qobject_cast<TFSearchPerson*>(QApplication::activeModalWidget());
            ASSERT_TRUE(list);
            for (int r = 0; r < list->model()->rowCount(); ++r)
                shown << list->model()->value(r, QStringLiteral("CustomName")).toString();
            if (QLatin1StringView(c.label) == QLatin1StringView("lblMonthCustom"))
                qvtest::shot(list, "counter_month_list");
            list->close();
        });
        QTest::mouseClick(label, Qt::LeftButton);
        // The order of the list is not under test. The names begin with year, month and day, so
        // sorting them as text puts them in order of time, as in the expected lists.
        shown.sort();
        EXPECT_EQ(shown, c.names);
    }
}

TEST_F(MainWindow, VersionReminderAsksAfterAHundredDays)
{
    // From 23 March to 1 July: 8 days left in March, 30 in April, 31 in May, 30 in June and 1 in
    // July make 100.
    qv::db::run(db(), QStringLiteral("update s_DBInfo set UserDefField1 = '2025-3-23'"));
    int checks = 0;
    qvtest::fakeOpening<qv::OpenCheckVersion>([&](QWidget*, const QVariantMap&) {
        ++checks;
    });
    boxes->answer(MbResult::Yes);
    open(); // the reminder comes once the events run
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls()[0].caption, QStringLiteral("检查新版本提示"));
    EXPECT_EQ(boxes->calls()[0].text,
              QStringLiteral("您上次检查新版本的时间为：2025-3-23\r\n距今天已有 100 天\r\n现在检查新版本？"));
    EXPECT_EQ(checks, 1);
    // The opener above only counts, so the new date was stored by the window itself. It is written
    // without leading zeros, in the same form as the value it replaces.
    EXPECT_EQ(qv::db::scalar(db(), QStringLiteral("select UserDefField1 from s_DBInfo")).toString(), QStringLiteral("2025-7-1"));
}

TEST_F(MainWindow, TrayClickDoesNothingWhileTheLockLoginIsOpen)
{
    open();
    win->hide();
    {
        // The login lives in its own block so that it is gone before the second trigger. The same
        // action then shows the window, which proves that the login was what held it back.
        TFLogin login;
        login.setWindowTitle(QStringLiteral("系统登录"));
        login.show();
        act("N_Open")->trigger();
        EXPECT_FALSE(win->isVisible());
    }
    act("N_Open")->trigger();
    EXPECT_TRUE(win->isVisible());
}

TEST_F(MainWindow, DefaultDirectoryShowsErrorCode006WhenNodeIdIniCannotBeRead)
{
    open();
    int id = -7;
    QString name = QStringLiteral("unchanged");
    // With no nodeid.ini the answer is simply false, without a box.
    EXPECT_FALSE(win->getDefaultClass(id, name));
    // A directory of that name exists but cannot be read as a file, which separates a failed read
    // from a missing file.
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("nodeid.ini")));
    boxes->expect();
    EXPECT_FALSE(win->getDefaultClass(id, name));
    EXPECT_EQ(boxes->texts(), QStringList{QStringLiteral("error code:006")});
    // The odd starting values show that a failure leaves both output arguments untouched.
    EXPECT_EQ(id, -7);
    EXPECT_EQ(name, QStringLiteral("unchanged"));
}

} // namespace

TEST_F(MainWindow, ImportItemOpensTheCustomerImportOnceItIsThere)
{
    int opened = 0;
    // Returns true as the result of the import, and the count shows that one trigger opens it
    // exactly once.
    qv::registerOpener<qv::OpenCustomerImport>([&](QWidget*, const qv::OpenCustomerImport&) {
        ++opened;
        return true;
    });
    open();
    QAction* item = act("N_Import");
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(opened, 1);
}

namespace {

// Stands in for the desktop's handler of file links: records what it was asked to open.
class FileOpener : public QObject {
    Q_OBJECT
public:
    QStringList opened;
public slots:
    // For an address that is not a file link toLocalFile() gives an empty string, so such a call
    // would show up as a wrong entry in the comparison. The class has Q_OBJECT in a .cpp file,
    // which is why the .moc is included at the end.
    void open(const QUrl& url) { opened << url.toLocalFile(); }
};

} // namespace

// The help topic opens Help.chm of the program folder, else the help page shipped
// with the program, and says so when neither is there.
TEST_F(MainWindow, HelpTopicOpensTheHelpThereOrSaysItIsMissing)
{
    FileOpener opener;
    // The handler holds a reference to the local opener and is therefore taken out again at the
    // end of the test.
    qv::setBrowser([&opener](const QUrl& url) {
        opener.open(url);
        return true;
    });
    open();
    const QString folder = win->getApplicationPath();
    ASSERT_FALSE(folder.isEmpty());
    struct Case {
        bool chm, html;
        const char* opens; // nullptr: a box says what is missing
    };
    // With both files present Help.chm wins, with the page alone that one is opened, and with
    // neither the box names Help.chm as the missing file. The path ends in a separator, as the
    // names are appended to it directly.
    for (const Case& c : {Case{true, true, "Help.chm"}, Case{false, true, "helpcustom.html"}, Case{false, false, nullptr}}) {
        SCOPED_TRACE(c.opens ? c.opens : "nothing");
        for (const auto& [name, there] : {std::pair{QStringLiteral("Help.chm"), c.chm},
                                          std::pair{QStringLiteral("helpcustom.html"), c.html}}) {
            // Both files are removed first in each round, so one left by the previous case cannot
            // decide this one.
            QFile::remove(folder + name);
            if (there) {
                QFile f(folder + name);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("<html></html>");
            }
        }
        opener.opened.clear();
        boxes->clear();
        if (!c.opens)
            boxes->expect();
        act("N_HelpTopic")->trigger();
        if (c.opens) {
            EXPECT_EQ(opener.opened, QStringList{folder + QLatin1StringView(c.opens)});
            EXPECT_TRUE(boxes->calls().empty());
        } else {
            EXPECT_TRUE(opener.opened.isEmpty());
            EXPECT_EQ(boxes->texts(),
                      QStringList{QStringLiteral("帮助文件不存在：") + QDir::toNativeSeparators(folder + QStringLiteral("Help.chm"))});
        }
    }
    qv::setBrowser({});
}

#include "test_mainframe.moc"
