// The interface lock of the main window: the idle check, locking and unlocking
// through a scripted login, the windows hidden and shown again, a user change at
// the unlock; the lock settings dialog and the shop record's title.
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditComapny.h"
#include "EditGoodsSale.h"
#include "EditPerson.h"
#include "IdleTime.h"
#include "IniFile.h"
#include "KeyHold.h"
#include "LockMain.h"
#include "Login.h"
#include "MainFrameHooks.h"
#include "MainUnit.h"
#include "MsgBox.h"
#include "ModemSim.h"
#include "MySch.h"
#include "NavHub.h"
#include "NoCallerIdLibrary.h"
#include "NoticeWin.h"
#include "PhoneUdpLink.h"
#include "SmsState.h"
#include "TopmostPause.h"
#include "Tray.h"
#include "WindowOpeners.h"
#include "WindowHold.h"
#include "XServer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHostAddress>
#include <QPlainTextEdit>
#include <QTimeEdit>
#include <QGuiApplication>
#include <QWindow>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Idle time measured from the last input the test gives, on the program clock.
class FakeIdle : public qv::idle::IdleSource {
public:
    qint64 lastInput = 0;
    std::optional<qint64> idleMsecs() override { return qv::Clock::now().toMSecsSinceEpoch() - lastInput; }
    QString name() const override { return u"fake"_s; }
};

// A window with unsaved edits that asks before it closes.
class EditorWithEdits : public QWidget {
public:
    bool refuse = false;
    int asked = 0;
    void closeEvent(QCloseEvent* e) override
    {
        ++asked;
        qv::askYesNo(u"是否保存修改？"_s, this);
        if (refuse)
            e->ignore();
    }
};

class Lock : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2025, 7, 1), QTime(9, 30)));
        qv::db::run(db(), u"update s_DBInfo set UserDefField1 = '2025-7-1'"_s);
        qv::tray::setAvailableForTests(true);
        qv::tray::setBalloonsForTests(true);
        qv::tray::setBalloonObserver([this](const QString& t, const QString& x) { balloons << t + u'|' + x; });
        auto f = std::make_unique<FakeIdle>();
        idle = f.get();
        idle->lastInput = qv::Clock::now().toMSecsSinceEpoch();
        qv::idle::setSource(std::move(f));
        qv::db::run(db(), u"insert into S_User (User_Id, user_name, L12) values (2, 'clerk', 1)"_s);
        logIn(1);
    }
    void TearDown() override
    {
        win.reset();
        qv::idle::setSource(nullptr);
        qv::mainframe::setLocked(false);
        qv::tray::setAvailableForTests(std::nullopt);
        qv::tray::setBalloonsForTests(std::nullopt);
        qv::tray::setBalloonObserver(nullptr);
        qv::clearOpeners();
        qv::Clock::reset();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    void logIn(int id) { qv::login::applyLogin(qv::login::readUser(db(), id), qv::login::readUser(db(), id).name); }
    void writeLockIni(bool on, int minutes)
    {
        qv::IniFile ini(path(u"AutoLock.ini"_s));
        ini.writeBool(u"IsLock"_s, u"IsNeedLock"_s, on);
        ini.writeInteger(u"AutoLock"_s, u"AutoMin"_s, minutes);
    }
    TFMainFrm* open()
    {
        win = std::make_unique<TFMainFrm>();
        win->show();
        QCoreApplication::processEvents();
        // the unlock's login: the users in turn, -1 a cancel
        win->setUnlockLogin([this] {
            ++logins;
            if (loginScript.isEmpty())
                return false;
            const int id = loginScript.takeFirst();
            if (id < 0)
                return false;
            logIn(id);
            return true;
        });
        return win.get();
    }
    QAction* action(const char* name) const { return win->findChild<QAction*>(QLatin1StringView(name)); }

    FakeIdle* idle = nullptr;
    std::unique_ptr<TFMainFrm> win;
    QStringList balloons;
    QList<int> loginScript;
    int logins = 0;
};

TEST_F(Lock, IdleLockComesBetween61And130SecondsAfterTheLastInput)
{
    writeLockIni(true, 1);
    open();
    ASSERT_TRUE(qvtest::child<QTimer>(win.get(), "tmrIdle")->isActive());
    EXPECT_EQ(qvtest::child<QTimer>(win.get(), "tmrIdle")->interval(), 70000);
    // the input falls at different points between two checks
    for (int phase : {0, 1, 30, 69}) {
        SCOPED_TRACE(phase);
        idle->lastInput = qv::Clock::now().toMSecsSinceEpoch() - qint64(phase) * 1000;
        int since = phase;
        // a check falls now, then one every 70 s
        win->tmrIdleTimer();
        while (!win->isLocked() && since < 400) {
            qv::Clock::advance(70000);
            since += 70;
            win->tmrIdleTimer();
        }
        EXPECT_GE(since, 61);
        EXPECT_LE(since, 130);
        loginScript = {1};
        win->unlockInterface();
        ASSERT_FALSE(win->isLocked());
        EXPECT_TRUE(qvtest::child<QTimer>(win.get(), "tmrIdle")->isActive()); // the idle lock's timer runs again
    }
}

TEST_F(Lock, ManualLockLeavesTheIdleTimerOffAndCancelAsksAgain)
{
    open();
    EXPECT_FALSE(qvtest::child<QTimer>(win.get(), "tmrIdle")->isActive());
    ASSERT_TRUE(action("N_LockMain")->isEnabled());
    action("N_LockMain")->trigger();
    EXPECT_TRUE(win->isLocked());
    EXPECT_TRUE(qv::mainframe::isLocked());
    EXPECT_FALSE(win->isVisible());
    EXPECT_EQ(balloons, QStringList{u"提示|界面已锁定"_s});
    EXPECT_FALSE(action("N_LockMain")->isEnabled());
    EXPECT_FALSE(action("N_LockSetup")->isEnabled());

    if (qEnvironmentVariableIsSet("QUORVIA_SHOT_DIR")) { // the login the unlock shows, by eye
        QPointer<TFLogin> login = new TFLogin;
        login->show();
        qvtest::shot(login, "unlock_login");
        login->close();
        delete login.data();
    }
    loginScript = {-1, -1, 1}; // two cancels, then the user
    win->showFromTray();
    EXPECT_EQ(logins, 3);
    EXPECT_FALSE(win->isLocked());
    EXPECT_FALSE(qv::mainframe::isLocked());
    EXPECT_TRUE(win->isVisible());
    EXPECT_FALSE(qvtest::child<QTimer>(win.get(), "tmrIdle")->isActive());
    EXPECT_TRUE(action("N_LockMain")->isEnabled());
}

TEST_F(Lock, WindowsHideAtTheLockAndComeBackForTheSameUser)
{
    open();
    QWidget other;
    auto* box = new QLineEdit(&other);
    box->setText(u"typed"_s);
    other.show();
    QWidget notShown; // a window of the program that is not on the screen
    notShown.winId();
    FNoticeWin = new TFNoticeWin;
    QPointer<TFNoticeWin> pop = FNoticeWin;
    pop->show();
    // a dialog in its modal loop, as the editors run: what was typed, the focus, a
    // control it had disabled itself
    QDialog modal(win.get());
    auto* field = new QLineEdit(&modal);
    auto* second = new QLineEdit(&modal);
    auto* off = new QPushButton(u"off"_s, &modal);
    off->setEnabled(false);
    field->setText(u"王芳"_s);
    second->setText(u"13800138000"_s);
    int result = -1;
    bool inside = false;
    QTimer::singleShot(0, &modal, [&] {
        inside = true;
        modal.activateWindow();
        second->setFocus();
        ASSERT_EQ(modal.focusWidget(), second);

        win->lockInterface(false);
        for (QWidget* w : std::initializer_list<QWidget*>{win.get(), &other, &modal, &notShown}) {
            SCOPED_TRACE(w->metaObject()->className());
            EXPECT_TRUE(qv::ui::WindowHold::isWithdrawn(w));
            EXPECT_FALSE(w->isEnabled()) << "no input reaches a window while locked";
        }
        EXPECT_FALSE(other.isVisible());
        EXPECT_FALSE(win->isVisible());
        EXPECT_TRUE(pop.isNull());
        EXPECT_EQ(FNoticeWin, nullptr);
        QCoreApplication::processEvents();
        EXPECT_EQ(result, -1) << "the lock ended the dialog's loop";

        loginScript = {1};
        win->unlockInterface();
        QCoreApplication::processEvents();
        EXPECT_EQ(result, -1);
        for (QWidget* w : std::initializer_list<QWidget*>{win.get(), &other, &modal, &notShown}) {
            SCOPED_TRACE(w->metaObject()->className());
            EXPECT_FALSE(qv::ui::WindowHold::isWithdrawn(w));
            EXPECT_TRUE(w->isEnabled());
        }
        EXPECT_TRUE(other.isVisible());
        EXPECT_TRUE(modal.isVisible());
        EXPECT_FALSE(modal.isMinimized());
        EXPECT_FALSE(notShown.isVisible());
        EXPECT_FALSE(off->isEnabled()) << "a control disabled before the lock stays disabled";
        EXPECT_EQ(box->text(), u"typed"_s);
        EXPECT_EQ(field->text(), u"王芳"_s);
        EXPECT_EQ(second->text(), u"13800138000"_s);
        EXPECT_EQ(modal.focusWidget(), second);
        EXPECT_TRUE(pop.isNull());
        modal.accept();
    });
    result = modal.exec();
    EXPECT_TRUE(inside);
    EXPECT_EQ(result, QDialog::Accepted) << "the dialog ended only by its own button";
}

TEST_F(Lock, AnotherUserClosesTheFirstUsersWindowsFirst)
{
    open();
    auto* panel = win->findChild<QLabel*>(u"SB_Main1"_s);
    EXPECT_EQ(panel->text(), u"登录用户：系统管理员"_s);
    EXPECT_TRUE(action("N_Backup")->isVisible());
    EditorWithEdits editor;
    editor.show();

    // a refused close keeps the program locked
    win->lockInterface(false);
    editor.refuse = true;
    boxes->answer(qv::MbResult::No);
    loginScript = {2};
    win->unlockInterface();
    EXPECT_EQ(editor.asked, 1);
    EXPECT_TRUE(win->isLocked());
    EXPECT_FALSE(editor.isVisible());
    EXPECT_FALSE(win->isVisible());

    editor.refuse = false;
    boxes->answer(qv::MbResult::No);
    loginScript = {2};
    win->showFromTray();
    EXPECT_EQ(editor.asked, 2);
    EXPECT_FALSE(win->isLocked());
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(panel->text(), u"登录用户：clerk"_s);
    EXPECT_FALSE(action("N_Backup")->isVisible());
    EXPECT_FALSE(action("N_Restore")->isVisible());
}

// ---- the outbox while locked ----

// The main window and the device window over the modem simulator: the lock holds the
// device window (hidden and disabled) and the outbox goes on.
class LockedOutbox : public Lock {
protected:
    LockedOutbox() { keepFolderInMemory(); }
    void SetUp() override
    {
        Lock::SetUp();
        ASSERT_TRUE(modem.start());
        writeFile(u"ComPorts.ini"_s, "[Ports]\r\nCOM7=" + modem.devicePath().toLocal8Bit() + "\r\n");
        qv::setCallerIdLibraryMaker([] { return std::make_unique<qvtest::NoCallerIdLibrary>(); });
        TFSmsState::setLocalAddressLister([] { return QStringList{u"192.168.1.20"_s}; });
        TFSmsState::setDefaultTimeScale(0.02, 2.0);
        qv::db::run(db(), u"update S_ComSetup set Comport = 'COM7', ComRate = 115200"_s);
        ASSERT_TRUE(dm->SelectComSetup());
    }
    void TearDown() override
    {
        sms.reset();
        Lock::TearDown();
        qv::setCallerIdLibraryMaker(nullptr);
        TFSmsState::setLocalAddressLister(nullptr);
        TFSmsState::setDefaultTimeScale(1.0, 1.0);
        modem.stop();
    }
    void queueSms(int n)
    {
        for (int i = 0; i < n; ++i)
            qv::db::run(db(),
                        u"insert into Ready_sms(SmsInfo, MobileNo, NodeName, CustomName, MobileType) "
                        u"values (?, ?, '客户', '张三', '移动')"_s,
                        {u"新品到店%1"_s.arg(i), u"1390000000%1"_s.arg(i)});
    }
    TFSmsState* openDeviceWindow()
    {
        sms = std::make_unique<TFSmsState>();
        sms->PhoneLink->setBindAddress(QHostAddress::LocalHost);
        sms->PhoneLink->setServicePort(0);
        sms->setLoopSleeper([](int) {});
        while (sms->bringUpRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        qvtest::child<QLineEdit>(sms.get(), "edtInterval")->setText(u"0"_s);
        qvtest::child<QLineEdit>(sms.get(), "edtInterval2")->setText(u"0"_s);
        return sms.get();
    }
    // Serves events until the loop of the run has ended and its end was handled.
    bool loopOver()
    {
        return qvtest::pumpUntil([this] { return !sms->sendLoop() || !sms->sendLoop()->isRunning(); }) &&
               qvtest::pumpUntil([this] { return !sms->sendRunActive(); });
    }
    QString memo() const { return qvtest::child<QPlainTextEdit>(sms.get(), "M_result")->toPlainText(); }
    int logged() { return qv::db::scalar(db(), u"select count(*) from s_smslog where isOk = '是'"_s).toInt(); }

    qvsim::ModemSimulator modem;
    std::unique_ptr<TFSmsState> sms;
};

// The clerk sets a timed send and walks away: the idle lock comes before the time. The
// run starts when the time falls due, pauses after its batch and goes on when the
// pause is over, all while locked, each with its line in the memo.
TEST_F(LockedOutbox, ATimedSendAndTheRunsResumeFallingDueWhileLockedAreSent)
{
    queueSms(3);
    writeLockIni(true, 1);
    open();
    openDeviceWindow();
    qvtest::child<QLineEdit>(sms.get(), "edtTotalCount")->setText(u"2"_s);
    qvtest::child<QLineEdit>(sms.get(), "edtWaitMin")->setText(u"1"_s);
    qvtest::child<QCheckBox>(sms.get(), "chkTimeSend")->setChecked(true);
    qvtest::child<QTimeEdit>(sms.get(), "TE_TimeSend")->setTime(QTime(9, 33));
    ASSERT_TRUE(qvtest::child<QTimer>(sms.get(), "Tm_Send")->isActive());

    // the idle lock: more than a minute without input
    idle->lastInput = qv::Clock::now().toMSecsSinceEpoch();
    qv::Clock::advance(70000);
    win->tmrIdleTimer();
    ASSERT_TRUE(win->isLocked());
    EXPECT_FALSE(sms->isEnabled());

    // the check before the time starts nothing; the one after it starts the run
    sms->Tm_SendTimer();
    EXPECT_TRUE(qvtest::child<QTimer>(sms.get(), "Tm_Send")->isActive());
    qv::Clock::setFixed(QDateTime(qv::Clock::today(), QTime(9, 33, 20)));
    sms->Tm_SendTimer();
    EXPECT_FALSE(qvtest::child<QTimer>(sms.get(), "Tm_Send")->isActive());
    EXPECT_TRUE(memo().contains(u"启动定时发送：09:33:20"_s)) << memo().toStdString();
    EXPECT_TRUE(sms->sendRunActive());
    ASSERT_TRUE(loopOver());
    EXPECT_EQ(modem.messages().size(), 2);
    EXPECT_EQ(logged(), 2);
    EXPECT_TRUE(memo().contains(u"暂停1分钟后开始发送（开始时间2025-07-01 09:33:20）"_s)) << memo().toStdString();
    ASSERT_TRUE(qvtest::child<QTimer>(sms.get(), "tmrWaitMin")->isActive());

    // the pause is over while still locked: the run goes on to the end
    qv::Clock::advance(60000);
    sms->tmrWaitMinTimer();
    EXPECT_TRUE(memo().contains(u"已暂停1分钟"_s)) << memo().toStdString();
    EXPECT_FALSE(qvtest::child<QTimer>(sms.get(), "tmrWaitMin")->isActive());
    ASSERT_TRUE(loopOver());
    EXPECT_EQ(modem.messages().size(), 3);
    EXPECT_EQ(logged(), 3);
    EXPECT_TRUE(memo().endsWith(u"发送完毕。"_s)) << memo().toStdString();
    EXPECT_TRUE(win->isLocked());
    EXPECT_TRUE(boxes->texts().isEmpty());

    // back at the unlock (the tray menu's 打开): the window's buttons as after any run
    loginScript = {1};
    action("N_Open")->trigger();
    ASSERT_FALSE(win->isLocked());
    EXPECT_TRUE(qvtest::child<QPushButton>(sms.get(), "BB_DealSms")->isEnabled());
    EXPECT_FALSE(qvtest::child<QPushButton>(sms.get(), "BB_stop")->isEnabled());
}

// 退出 from the tray while locked, nothing being sent: after the login only the exit
// question, never "系统正在处理数据".
TEST_F(LockedOutbox, TheTraysExitWhileLockedAsksNoBusyQuestionWhenNothingIsSent)
{
    open();
    openDeviceWindow();
    action("N_LockMain")->trigger();
    ASSERT_TRUE(win->isLocked());
    loginScript = {1};
    boxes->answer(qv::MbResult::Yes); // 确定要退出吗？
    action("N_TrayExit")->trigger();
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(boxes->texts(), QStringList{u"确定要退出吗？"_s});
    EXPECT_TRUE(win->exitRequested());
}

// ---- on a real XEmbed tray (trayer on Xvfb) ----

// Runs one of the DISABLED_ tests of this program in a child process on its own X
// server (Xvfb), with openbox as the window manager when asked, and the XEmbed tray
// trayer on the screen's edge when asked; like every real X test only when asked for,
// alone: QUORVIA_REAL_X_TESTS=1.
struct ChildOnX {
    const char* screen;
    bool windowManager;
    const char* trayEdge; // nullptr: no tray
    const char* test;     // the child's --gtest_filter
    int ms;               // how long the child may take
};

void runChildOnX(const ChildOnX& on)
{
    if (!qvtest::realXTestsAsked())
        GTEST_SKIP() << qvtest::kRealXTestsNotAsked;
    QList<const char*> tools{"xwininfo", "xdotool"};
    if (on.windowManager)
        tools << "openbox" << "wmctrl";
    if (on.trayEdge)
        tools << "trayer";
    for (const char* tool : tools)
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed here";
    const auto server = qvtest::XServer::forRealXTest(on.screen);
    qvtest::XServer& x = *server;
    if (x.display().isEmpty())
        GTEST_SKIP() << "no X server (Xvfb) here";
    if (on.windowManager) {
        ASSERT_TRUE(x.startWindowManager());
    }
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, QString::fromLatin1(x.display()));
    // no session bus: Qt embeds its icon into the XEmbed tray rather than a bus watcher
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent/quorvia-test-bus"_s);
    QProcess tray;
    if (on.trayEdge) {
        tray.setProcessEnvironment(env);
        tray.start(QStandardPaths::findExecutable(u"trayer"_s),
                   {u"--edge"_s, QString::fromLatin1(on.trayEdge), u"--widthtype"_s, u"pixel"_s, u"--width"_s,
                    u"120"_s, u"--height"_s, u"24"_s});
        ASSERT_TRUE(tray.waitForStarted(5000));
    }
    env.insert(u"QVTEST_QPA"_s, u"xcb"_s);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_filter="_s + QString::fromLatin1(on.test), u"--gtest_also_run_disabled_tests"_s});
    const bool finished = child.waitForFinished(on.ms);
    if (!finished)
        child.kill();
    child.waitForFinished(5000);
    const QByteArray out = child.readAll();
    if (on.trayEdge) {
        tray.kill();
        tray.waitForFinished(5000);
    }
    ASSERT_TRUE(finished) << out.constData();
    EXPECT_EQ(child.exitCode(), 0) << out.constData();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
}


// Runs an X tool on the display of this process; its standard output.
QString xTool(const char* tool, const QStringList& args)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(QString::fromLatin1(tool)), args);
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

QString windowId(const QWidget* w) { return u"0x"_s + QString::number(quint64(w->winId()), 16); }

// True when the X server shows the window (mapped, and every window above it too).
bool viewable(const QWidget* w) { return xTool("xwininfo", {u"-id"_s, windowId(w)}).contains(u"Map State: IsViewable"_s); }

// The child of the root window that holds w: its frame under a reparenting window
// manager, else the window itself; 0 when the server does not know it.
quint64 rootChildOf(const QWidget* w)
{
    static const QRegularExpression rootRe(u"Root window id: (0x[0-9a-f]+)"_s);
    static const QRegularExpression parentRe(u"Parent window id: (0x[0-9a-f]+)"_s);
    quint64 id = quint64(w->winId());
    for (int up = 0; up < 16 && id; ++up) {
        const QString tree = xTool("xwininfo", {u"-tree"_s, u"-id"_s, u"0x"_s + QString::number(id, 16)});
        const auto root = rootRe.match(tree);
        const auto parent = parentRe.match(tree);
        if (!root.hasMatch() || !parent.hasMatch())
            return 0;
        const quint64 p = parent.captured(1).toULongLong(nullptr, 16);
        if (p == root.captured(1).toULongLong(nullptr, 16))
            return id;
        id = p;
    }
    return 0;
}

// True when upper is stacked above lower on the screen (xwininfo lists the root's
// children top first).
bool stackedAbove(const QWidget* upper, const QWidget* lower)
{
    static const QRegularExpression childRe(u"^\\s+(0x[0-9a-f]+) "_s, QRegularExpression::MultilineOption);
    const quint64 u = rootChildOf(upper), l = rootChildOf(lower);
    if (!u || !l || u == l)
        return false;
    qsizetype at = 0, upperAt = -1, lowerAt = -1;
    auto it = childRe.globalMatch(xTool("xwininfo", {u"-root"_s, u"-children"_s}));
    while (it.hasNext()) {
        const quint64 id = it.next().captured(1).toULongLong(nullptr, 16);
        if (id == u)
            upperAt = at;
        if (id == l)
            lowerAt = at;
        ++at;
    }
    return upperAt >= 0 && lowerAt >= 0 && upperAt < lowerAt;
}

// Lets events run until done() holds; false after a minute on the clock (a loaded
// machine may hold the X server or the tray back for seconds).
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

QWidget* trayIconWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (TFMainFrm::isTrayIconWindow(w))
            return w;
    return nullptr;
}

// On the X server: the real tray and its balloons, once the tray has taken the selection.
void useTheRealTray()
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    qv::tray::setAvailableForTests(std::nullopt);
    qv::tray::setBalloonsForTests(std::nullopt);
    ASSERT_TRUE(waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); })) << "the tray took the selection";
}

// The part of TheIconStaysInARealTray that runs on the X server, in a child process.
TEST_F(Lock, DISABLED_OnARealTray)
{
    ASSERT_NO_FATAL_FAILURE(useTheRealTray());
    open();
    QWidget* icon = nullptr;
    ASSERT_TRUE(waitFor([&] { return (icon = trayIconWindow()) && viewable(icon); })) << "the icon is embedded";
    const QString trayParent = xTool("xwininfo", {u"-children"_s, u"-id"_s, windowId(icon)}).section(u"Parent window id: "_s, 1).section(u' ', 0, 0);
    const QString root = xTool("xwininfo", {u"-root"_s}).section(u"Window id: "_s, 1).section(u' ', 0, 0);
    EXPECT_NE(trayParent, root) << "the icon's window sits in the tray";

    // the lock: the program's windows leave the screen, the icon stays
    win->lockInterface(false);
    ASSERT_TRUE(win->isLocked());
    ASSERT_TRUE(waitFor([&] { return !viewable(win.get()); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(trayIconWindow(), icon);
    EXPECT_TRUE(viewable(icon)) << "the tray icon is still mapped while locked";
    EXPECT_EQ(balloons, QStringList{u"提示|界面已锁定"_s});

    // a click on the icon asks for the login and unlocks
    loginScript = {1};
    xTool("xdotool", {u"mousemove"_s, u"--window"_s, QString::number(quint64(icon->winId())), u"3"_s, u"3"_s, u"click"_s, u"1"_s});
    ASSERT_TRUE(waitFor([&] { return !win->isLocked(); })) << "the click on the icon reached the login";
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(waitFor([&] { return viewable(win.get()); }));

    // the tray's exit while locked: a cancelled login ends nothing and asks nothing
    win->lockInterface(false);
    loginScript = {-1};
    action("N_TrayExit")->trigger();
    EXPECT_EQ(logins, 2);
    EXPECT_TRUE(win->isLocked());
    EXPECT_TRUE(boxes->texts().isEmpty());
    EXPECT_FALSE(win->exitRequested());
    // after a login the exit question comes
    loginScript = {1};
    boxes->answer(qv::MbResult::No);
    action("N_TrayExit")->trigger();
    EXPECT_EQ(logins, 3);
    EXPECT_EQ(boxes->texts(), QStringList{u"确定要退出吗？"_s});
    EXPECT_FALSE(win->exitRequested());
    EXPECT_TRUE(viewable(icon));
}

// The icon in trayer, which embeds the icon's window (XEmbed).
TEST(LockOnX, TheIconStaysInARealTrayAndItsLoginUnlocksAndExits)
{
    runChildOnX({"640x480x24", false, "top", "Lock.DISABLED_OnARealTray", 120000});
}

// ---- the windows held on a real X server with a window manager ----

// Runs xdotool with those arguments; false when it failed.
bool xdotool(const QStringList& args)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(u"xdotool"_s), args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A real click by another client at the centre of a control, wherever its window is.
bool clickAt(const QWidget* w)
{
    const QPoint at = w->mapTo(w->window(), w->rect().center());
    // one client: the pointer is there before the click
    return xdotool({u"mousemove"_s, u"--window"_s, QString::number(quint64(w->window()->winId())),
                    QString::number(at.x()), QString::number(at.y()), u"click"_s, u"1"_s});
}

bool exposed(const QWidget* w) { return w->windowHandle() && w->windowHandle()->isExposed(); }

// The part of WindowsStayHeldOnX that runs on the X server, in a child process: the
// customer editor with the sale entry over it, both in their modal loops with what
// was typed, through the idle lock, a map by another client and the unlock.
TEST_F(Lock, DISABLED_WindowsHeldOnX)
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    writeLockIni(true, 1);
    open();
    ASSERT_TRUE(waitFor([&] { return viewable(win.get()); }));
    TNavHub* hub = win->navHub();
    ASSERT_TRUE(hub);
    const int group = hub->selectedGroup();
    auto* otherGroup = win->findChild<QWidget*>(group == 2 ? u"imgbtnjxc"_s : u"imgbtnsms"_s);
    ASSERT_TRUE(otherGroup);

    QPointer<TFEditPerson> editor = new TFEditPerson(win.get());
    editor->setWindowTitle(u"添加客户"_s);
    editor->startNewRecord();
    QPointer<TFEditGoodsSale> sale;
    int editorResult = -1;
    int saleResult = -1;
    bool ran = false;
    const auto script = [&] {
        ran = true;
        ASSERT_TRUE(waitFor([&] { return viewable(editor) && viewable(sale) && exposed(sale); }));
        auto* name = qvtest::child<QLineEdit>(editor, "DBE_name");
        auto* remark = qvtest::child<QLineEdit>(sale, "DBEdit2");
        name->setText(u"王芳"_s);
        // typed for real into the sale entry
        sale->activateWindow();
        remark->setFocus();
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == remark; }));
        ASSERT_TRUE(xdotool({u"type"_s, u"--delay"_s, u"0"_s, u"paid cash"_s}));
        ASSERT_TRUE(waitFor([&] { return remark->text() == u"paid cash"_s; })) << remark->text().toStdString();

        // the idle lock: no input for longer than a minute, on the program clock
        idle->lastInput = qv::Clock::now().toMSecsSinceEpoch();
        qv::Clock::advance(30000);
        win->tmrIdleTimer();
        ASSERT_FALSE(win->isLocked());
        qv::Clock::advance(70000);
        win->tmrIdleTimer();
        ASSERT_TRUE(win->isLocked());
        EXPECT_TRUE(waitFor([&] { return !viewable(win.get()) && !viewable(editor) && !viewable(sale); }))
            << "every window leaves the screen";
        ASSERT_TRUE(editor && sale) << "the lock ended a window";
        EXPECT_EQ(editorResult, -1);
        EXPECT_EQ(saleResult, -1);

        // another client maps them again and clicks and types into them
        for (QWidget* w : std::initializer_list<QWidget*>{win.get(), editor.data(), sale.data()})
            ASSERT_TRUE(xdotool({u"windowmap"_s, u"--sync"_s, QString::number(quint64(w->winId()))}));
        ASSERT_TRUE(waitFor([&] { return viewable(sale) && exposed(sale); }));
        EXPECT_TRUE(clickAt(otherGroup));
        EXPECT_TRUE(clickAt(name));
        EXPECT_TRUE(xdotool({u"type"_s, u"--delay"_s, u"0"_s, u"zz"_s}));
        EXPECT_TRUE(clickAt(remark));
        EXPECT_TRUE(xdotool({u"type"_s, u"--delay"_s, u"0"_s, u"zz"_s}));
        // the unmap comes after that input: once the program saw it, it saw the input
        ASSERT_TRUE(xdotool({u"windowunmap"_s, u"--sync"_s, QString::number(quint64(sale->winId()))}));
        ASSERT_TRUE(waitFor([&] { return !exposed(sale); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(hub->selectedGroup(), group) << "a click reached the hub";
        EXPECT_EQ(name->text(), u"王芳"_s);
        EXPECT_EQ(remark->text(), u"paid cash"_s);
        EXPECT_TRUE(boxes->texts().isEmpty());
        EXPECT_TRUE(win->isLocked());

        // the unlock gives both back as they were, in their loops, taking input again
        loginScript = {1};
        win->unlockInterface();
        ASSERT_FALSE(win->isLocked());
        EXPECT_TRUE(waitFor([&] { return viewable(win.get()) && viewable(editor) && viewable(sale) && exposed(sale); }))
            << "every window comes back";
        ASSERT_TRUE(editor && sale);
        EXPECT_EQ(editorResult, -1);
        EXPECT_EQ(saleResult, -1);
        EXPECT_EQ(name->text(), u"王芳"_s);
        EXPECT_EQ(remark->text(), u"paid cash"_s);
        EXPECT_TRUE(sale->isEnabled());
        EXPECT_TRUE(editor->isEnabled());
        EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == sale; })) << "the dialog on top is active";
        EXPECT_TRUE(clickAt(remark));
        EXPECT_TRUE(xdotool({u"key"_s, u"End"_s}));
        EXPECT_TRUE(xdotool({u"type"_s, u"--delay"_s, u"0"_s, u"!"_s}));
        EXPECT_TRUE(waitFor([&] { return remark->text() == u"paid cash!"_s; })) << remark->text().toStdString();
    };
    QTimer::singleShot(0, editor, [&] {
        sale = new TFEditGoodsSale(editor);
        sale->SaleAppend(QString());
        QTimer::singleShot(0, sale, [&] {
            script();
            if (sale) {
                boxes->answer(qv::MbResult::Yes); // 销售单没有保存，确定要退出吗？
                sale->reject();
            }
        });
        saleResult = sale->exec();
        if (editor)
            editor->reject();
    });
    editorResult = editor->exec();
    EXPECT_TRUE(ran);
    EXPECT_EQ(saleResult, QDialog::Rejected);
    EXPECT_EQ(editorResult, QDialog::Rejected);
    delete sale.data();
    delete editor.data();

    // no dialog open: the main window mapped again by another client takes no click
    // on the hub either, and does once unlocked
    win->lockInterface(false);
    ASSERT_TRUE(waitFor([&] { return !viewable(win.get()); }));
    ASSERT_TRUE(xdotool({u"windowmap"_s, u"--sync"_s, QString::number(quint64(win->winId()))}));
    ASSERT_TRUE(waitFor([&] { return viewable(win.get()) && exposed(win.get()); }));
    EXPECT_TRUE(clickAt(otherGroup));
    ASSERT_TRUE(xdotool({u"windowunmap"_s, u"--sync"_s, QString::number(quint64(win->winId()))}));
    ASSERT_TRUE(waitFor([&] { return !exposed(win.get()); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(hub->selectedGroup(), group) << "a click reached the hub while locked";
    loginScript = {1};
    win->unlockInterface();
    ASSERT_TRUE(waitFor([&] { return viewable(win.get()) && exposed(win.get()); }));
    EXPECT_TRUE(clickAt(otherGroup));
    EXPECT_TRUE(waitFor([&] { return hub->selectedGroup() != group; })) << "the hub takes clicks again";
}

// With a window manager (openbox).
TEST(LockOnX, WindowsStayHeldThroughTheLockAndComeBackWithWhatWasTyped)
{
    runChildOnX({"1024x768x24", true, nullptr, "Lock.DISABLED_WindowsHeldOnX", 180000});
}

// ---- modal dialogs held, and the way back through the tray icon ----

// Steps that run one after the other from the event loop, each once its ready()
// holds (looked at every 20 ms): a step runs inside whichever modal loop is the
// innermost then, and the next is looked at only when it has returned.
class StepsInLoops : public QObject {
public:
    explicit StepsInLoops(QObject* parent) : QObject(parent)
    {
        m_poll.setInterval(20);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (m_running || m_next >= m_steps.size() || !m_steps[m_next].first())
                return;
            m_running = true;
            const auto step = m_steps[m_next].second;
            ++m_next;
            step();
            m_running = false;
        });
        m_poll.start();
    }
    void add(std::function<bool()> ready, std::function<void()> step) { m_steps.append({std::move(ready), std::move(step)}); }
    qsizetype done() const { return m_next; }

private:
    QTimer m_poll;
    QList<std::pair<std::function<bool()>, std::function<void()>>> m_steps;
    qsizetype m_next = 0;
    bool m_running = false;
};

// The whole screen into $QVTEST_SHOT_DIR/<name>.png, when that folder is given.
void screenShot(const char* name)
{
    const QString dir = qEnvironmentVariable("QVTEST_SHOT_DIR");
    if (dir.isEmpty() || !QGuiApplication::primaryScreen())
        return;
    QCoreApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + u'/' + QLatin1StringView(name) + u".png"_s);
}

// The window manager's close of a window (its close button): wmctrl asks the window
// manager, which sends the window WM_DELETE_WINDOW.
bool closeByWindowManager(const QWidget* w)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(u"wmctrl"_s), {u"-i"_s, u"-c"_s, windowId(w)});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Counts the close events the window system sends to the program's windows (to
// their QWindow, before Qt passes them on to the widget or drops them).
class WindowSystemCloses : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Close && e->spontaneous() && o->isWindowType())
            ++count;
        return false;
    }
};

QMessageBox* openBoxWithText(const QString& text)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text() == text)
            return box;
    return nullptr;
}

// The part of ModalsHeldOnARealTray that runs on the X server, in a child process:
// the customer editor in its modal loop with "请先保存！" over it, through the idle
// lock, window-manager closes while locked, a click on the tray icon and the real
// login; then 立即锁定界面 with a box open, unlocked through the tray menu's 打开(&O).
TEST_F(Lock, DISABLED_ModalsHeldOnARealTray)
{
    ASSERT_NO_FATAL_FAILURE(useTheRealTray());
    writeLockIni(true, 1);
    open();
    win->setUnlockLogin({}); // the real login dialog
    QWidget* icon = nullptr;
    ASSERT_TRUE(waitFor([&] { return (icon = trayIconWindow()) && viewable(icon) && viewable(win.get()); }));
    const auto clickIcon = [&](int button) {
        return xdotool({u"mousemove"_s, u"--window"_s, QString::number(quint64(icon->winId())), u"3"_s, u"3"_s,
                        u"click"_s, QString::number(button)});
    };
    // the boxes from here are real ones, answered by clicks
    boxes.reset();
    WindowSystemCloses closes;
    qApp->installEventFilter(&closes);

    QPointer<TFEditPerson> editor = new TFEditPerson(win.get());
    editor->setWindowTitle(u"添加客户"_s);
    editor->startNewRecord();
    QPointer<QMessageBox> box;
    QLineEdit* name = nullptr;
    const auto loginOnScreen = [] {
        auto* login = qobject_cast<QDialog*>(TFLogin::findOpenLogin());
        return login && login->isVisible() && viewable(login) && exposed(login);
    };
    const auto logInByClick = [] {
        // inside the login's own loop: the held dialogs do not keep it from input
        screenShot("lock-2-login");
        QPointer<QWidget> login = TFLogin::findOpenLogin();
        // a click the window manager took while placing the window is given again
        for (int i = 0; i < 5 && login && login->isVisible(); ++i) {
            EXPECT_TRUE(clickAt(qvtest::child<QPushButton>(login, "BB_OK")));
            QElapsedTimer t;
            t.start();
            while (login && login->isVisible() && t.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_FALSE(login && login->isVisible()) << "the login took no click";
    };
    // ready once came() holds; the icon is clicked again when nothing came of a click
    // for five seconds (a balloon or the tray may have taken it)
    const auto afterIconClick = [&](int button, std::function<bool()> came) {
        auto since = std::make_shared<QElapsedTimer>();
        return [=, &clickIcon] {
            if (came())
                return true;
            if (!since->isValid())
                since->start();
            else if (since->elapsed() > 5000) {
                clickIcon(button);
                since->restart();
            }
            return false;
        };
    };
    auto* steps = new StepsInLoops(win.get());
    steps->add([&] { return editor && viewable(editor) && exposed(editor); }, [&] {
        name = qvtest::child<QLineEdit>(editor, "DBE_name");
        editor->activateWindow();
        name->setFocus();
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == name; }));
        ASSERT_TRUE(xdotool({u"type"_s, u"--delay"_s, u"0"_s, u"Wang Fang"_s}));
        ASSERT_TRUE(waitFor([&] { return name->text() == u"Wang Fang"_s; })) << name->text().toStdString();
        // 销售登记(F9) on an unsaved customer: the box comes in its own loop
        ASSERT_TRUE(xdotool({u"key"_s, u"F9"_s}));
    });
    steps->add([&] { return (box = openBoxWithText(u"请先保存！"_s)) && viewable(box) && exposed(box); }, [&] {
        // the idle lock, on the program clock
        idle->lastInput = qv::Clock::now().toMSecsSinceEpoch();
        qv::Clock::advance(70000);
        win->tmrIdleTimer();
        ASSERT_TRUE(win->isLocked());
        ASSERT_TRUE(waitFor([&] { return !viewable(win.get()) && !viewable(editor) && !viewable(box); }));
        EXPECT_TRUE(viewable(icon));
        screenShot("lock-1-locked");

        // another client maps the held windows again; the window manager's close of
        // either reaches the program and closes nothing, asks nothing
        for (QWidget* w : std::initializer_list<QWidget*>{editor.data(), box.data()})
            ASSERT_TRUE(xdotool({u"windowmap"_s, u"--sync"_s, QString::number(quint64(w->winId()))}));
        ASSERT_TRUE(waitFor([&] { return viewable(editor) && viewable(box); }));
        const int closesBefore = closes.count;
        EXPECT_TRUE(closeByWindowManager(box));
        EXPECT_TRUE(closeByWindowManager(editor));
        EXPECT_TRUE(waitFor([&] { return closes.count >= closesBefore + 2; })) << "the closes reached the program";
        // and a click on the box's button and a key go nowhere
        EXPECT_TRUE(clickAt(box->button(QMessageBox::Ok)));
        EXPECT_TRUE(xdotool({u"key"_s, u"Escape"_s}));
        for (QWidget* w : std::initializer_list<QWidget*>{editor.data(), box.data()})
            ASSERT_TRUE(w && xdotool({u"windowunmap"_s, u"--sync"_s, QString::number(quint64(w->winId()))}));
        ASSERT_TRUE(waitFor([&] { return !exposed(editor) && !exposed(box); }));
        QCoreApplication::processEvents();
        ASSERT_TRUE(editor && box) << "a held window closed";
        EXPECT_EQ(QApplication::activeModalWidget(), box.data()) << "a question came on the locked screen";
        EXPECT_EQ(name->text(), u"Wang Fang"_s);
        EXPECT_TRUE(win->isLocked());
        // the way back: a click on the tray icon brings the login, over the held dialogs
        ASSERT_TRUE(clickIcon(1));
    });
    steps->add(afterIconClick(1, loginOnScreen), logInByClick);
    steps->add([&] { return !win->isLocked() && box && viewable(box) && exposed(box) && viewable(editor); }, [&] {
        // every window back with its text, its loop and its focus: the box on top
        EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == box; })) << "the box on top is active";
        // each dialog over the window it was opened from, as before the lock
        EXPECT_TRUE(waitFor([&] { return stackedAbove(editor, win.get()) && stackedAbove(box, editor); }))
            << "the editor is hidden under the main window";
        screenShot("lock-3-back");
        EXPECT_EQ(name->text(), u"Wang Fang"_s);
        EXPECT_EQ(QApplication::activeModalWidget(), box.data());
        EXPECT_TRUE(clickAt(box->button(QMessageBox::Ok))); // the box ends in its loop
    });
    steps->add([&] { return !box && editor && QApplication::activeModalWidget() == editor; }, [&] {
        EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == name; })) << "the focus is back in the name";
        EXPECT_TRUE(xdotool({u"key"_s, u"End"_s}));
        EXPECT_TRUE(xdotool({u"type"_s, u"--delay"_s, u"0"_s, u"!"_s}));
        EXPECT_TRUE(waitFor([&] { return name->text() == u"Wang Fang!"_s; })) << name->text().toStdString();
        // the editor still knows its unsaved customer
        boxes = std::make_unique<qvtest::ScriptedBoxes>();
        boxes->answer(qv::MbResult::No);
        editor->reject();
        EXPECT_EQ(boxes->texts(), QStringList{u"客户资料已经被修改，是否保存？"_s});
    });
    const int editorResult = editor->exec();
    EXPECT_EQ(steps->done(), 5);
    EXPECT_EQ(editorResult, QDialog::Rejected);
    delete steps;
    delete editor.data();
    ASSERT_FALSE(win->isLocked());

    // 立即锁定界面 with a box open; the tray menu's 打开(&O) leads to the login
    boxes.reset();
    QPointer<QMessageBox> notice;
    QMenu* menu = win->findChild<QSystemTrayIcon*>()->contextMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), u"PopupMenu1"_s);
    steps = new StepsInLoops(win.get());
    steps->add([&] { return (notice = openBoxWithText(u"还在这里"_s)) && viewable(notice) && exposed(notice); }, [&] {
        action("N_LockMain")->trigger();
        ASSERT_TRUE(win->isLocked());
        ASSERT_TRUE(waitFor([&] { return !viewable(notice) && !viewable(win.get()); }));
        ASSERT_TRUE(clickIcon(3));
    });
    steps->add(afterIconClick(3, [&] { return menu->isVisible() && viewable(menu) && exposed(menu); }), [&] {
        screenShot("lock-4-menu");
        const QRect r = menu->actionGeometry(action("N_Open"));
        EXPECT_TRUE(xdotool({u"mousemove"_s, u"--window"_s, QString::number(quint64(menu->winId())),
                             QString::number(r.center().x()), QString::number(r.center().y()), u"click"_s, u"1"_s}));
    });
    steps->add(loginOnScreen, logInByClick);
    steps->add([&] { return !win->isLocked() && notice && viewable(notice) && exposed(notice); }, [&] {
        EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == notice; }));
        EXPECT_TRUE(clickAt(notice->button(QMessageBox::Ok)));
    });
    EXPECT_EQ(qv::messageBox(win.get(), u"还在这里"_s, u"提示"_s), qv::MbResult::Ok);
    EXPECT_EQ(steps->done(), 4);
    delete steps;
    EXPECT_FALSE(win->isLocked());
    qApp->removeEventFilter(&closes);
    boxes = std::make_unique<qvtest::ScriptedBoxes>();
}

// With a window manager (openbox), wmctrl for its closes and the tray trayer.
TEST(LockOnX, ModalDialogsHeldComeBackThroughTheTrayIcon)
{
    runChildOnX({"1024x768x24", true, "bottom", "Lock.DISABLED_ModalsHeldOnARealTray", 180000});
}

// The part of TheTrayAnswersWithAModalWindowOpen that runs on the X server: the program
// unlocked with a box open in its loop; a right click on the tray icon opens the tray
// menu and its 立即锁定界面 locks; the box is held in its loop and comes back after the
// unlock from the icon.
TEST_F(Lock, DISABLED_TrayWithAModalWindowOpen)
{
    ASSERT_NO_FATAL_FAILURE(useTheRealTray());
    open();
    QWidget* icon = nullptr;
    ASSERT_TRUE(waitFor([&] { return (icon = trayIconWindow()) && viewable(icon) && viewable(win.get()); }));
    const auto clickIcon = [&](int button) {
        return xdotool({u"mousemove"_s, u"--window"_s, QString::number(quint64(icon->winId())), u"3"_s, u"3"_s,
                        u"click"_s, QString::number(button)});
    };
    boxes.reset(); // a real box, answered by a click
    QMenu* menu = win->findChild<QSystemTrayIcon*>()->contextMenu();
    ASSERT_TRUE(menu);
    QPointer<QMessageBox> box;
    // ready once came() holds; the icon is clicked again when nothing came of a click for
    // five seconds (a balloon or the tray may have taken it); after a minute the box is
    // answered, so that its loop ends and the failure is told
    const auto afterIconClick = [&](int button, std::function<bool()> came) {
        auto since = std::make_shared<QElapsedTimer>();
        auto all = std::make_shared<QElapsedTimer>();
        return [=, &clickIcon, &box] {
            if (came())
                return true;
            if (!all->isValid())
                all->start();
            if (all->elapsed() > 60000) {
                if (box) {
                    ADD_FAILURE() << "the tray icon did not answer the click of button " << button;
                    box->done(QMessageBox::Ok);
                }
                return false;
            }
            if (!since->isValid()) {
                since->start();
            } else if (since->elapsed() > 5000) {
                clickIcon(button);
                since->restart();
            }
            return false;
        };
    };
    auto* steps = new StepsInLoops(win.get());
    steps->add([&] { return (box = openBoxWithText(u"还在这里"_s)) && viewable(box) && exposed(box); }, [&] {
        EXPECT_FALSE(win->isLocked());
        EXPECT_EQ(QApplication::activeModalWidget(), box.data());
        ASSERT_TRUE(clickIcon(3));
    });
    steps->add(afterIconClick(3, [&] { return menu->isVisible() && viewable(menu) && exposed(menu); }), [&] {
        screenShot("tray-1-menu-over-a-box");
        ASSERT_TRUE(action("N_LockMain")->isEnabled());
        const QRect r = menu->actionGeometry(action("N_LockMain"));
        EXPECT_TRUE(xdotool({u"mousemove"_s, u"--window"_s, QString::number(quint64(menu->winId())),
                             QString::number(r.center().x()), QString::number(r.center().y()), u"click"_s, u"1"_s}));
    });
    steps->add([&] { return win->isLocked() && box && !viewable(box) && !viewable(win.get()); }, [&] {
        EXPECT_TRUE(viewable(icon));
        EXPECT_EQ(balloons, QStringList{u"提示|界面已锁定"_s});
        // the way back: the icon, the login, the box in its loop again
        loginScript = {1};
        ASSERT_TRUE(clickIcon(1));
    });
    steps->add(afterIconClick(1, [&] { return !win->isLocked(); }), [&] {
        EXPECT_EQ(logins, 1);
        ASSERT_TRUE(waitFor([&] { return box && viewable(box) && exposed(box); }));
        EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == box; })) << "the box on top is active";
        EXPECT_TRUE(clickAt(box->button(QMessageBox::Ok)));
    });
    EXPECT_EQ(qv::messageBox(win.get(), u"还在这里"_s, u"提示"_s), qv::MbResult::Ok);
    EXPECT_EQ(steps->done(), 4);
    delete steps;
    EXPECT_FALSE(win->isLocked());
    boxes = std::make_unique<qvtest::ScriptedBoxes>();
}

// With a window manager (openbox) and the tray trayer.
TEST(LockOnX, TheTrayAnswersWithAModalWindowOpen)
{
    runChildOnX({"1024x768x24", true, "bottom", "Lock.DISABLED_TrayWithAModalWindowOpen", 180000});
}

// A call's window popped in front (the topmost layer), the clerk answering a box of its
// own as the lock comes; she unlocks from the tray, typing her password into the
// login: the window comes back in its layer under its box, as it was. While the lock
// holds it off the screen it neither stands down for the login window nor hangs on it.
TEST_F(Lock, APoppedWindowComesBackInItsLayerThroughTheLock)
{
    qv::login::setUserPassword(db(), 1, u"pw"_s);
    open();
    win->setUnlockLogin({}); // the real login dialog
    QDialog pop;
    pop.setWindowTitle(u"来电"_s);
    auto* field = new QLineEdit(&pop);
    pop.resize(360, 200);
    qv::ui::setStayOnTop(&pop, true);
    pop.show();
    qv::ui::popOverModal(&pop);
    pop.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pop));
    QTest::mouseClick(field, Qt::LeftButton); // the clerk turns to it
    ASSERT_FALSE(qv::ui::keysHeld(&pop));
    const auto inLayer = [&pop] {
        return pop.windowHandle() && pop.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
    };
    ASSERT_TRUE(inLayer());
    QDialog box(&pop); // a box of its own, in its loop
    box.setWindowTitle(u"单位列表"_s);
    box.resize(200, 100);
    QPointer<QWidget> login;
    auto* steps = new StepsInLoops(win.get());
    steps->add([&] { return QApplication::activeWindow() == &box; }, [&] {
        action("N_LockMain")->trigger(); // the tray menu's 立即锁定界面(&L)
        ASSERT_TRUE(win->isLocked());
        // a click on the tray icon: the login comes, in its own loop, once this step is over
        QTimer::singleShot(0, win.get(), [this] {
            emit win->findChild<QSystemTrayIcon*>()->activated(QSystemTrayIcon::Trigger);
        });
    });
    steps->add([&] { return (login = TFLogin::findOpenLogin()) && QApplication::activeWindow() == login; }, [&] {
        EXPECT_TRUE(inLayer()) << "the popped window, held off the screen, stood down for the login";
        EXPECT_NE(pop.windowHandle()->transientParent(), login->windowHandle())
            << "the popped window, held off the screen, hangs on the login";
        auto* pass = qvtest::child<QLineEdit>(login, "Epass");
        EXPECT_EQ(QApplication::focusWidget(), pass);
        QTest::keyClicks(pass, u"pw"_s);
        QTest::keyClick(pass, Qt::Key_Return);
    });
    steps->add([&] { return !win->isLocked() && QApplication::activeWindow() == &box; }, [&] {
        EXPECT_TRUE(qvtest::pumpUntil(inLayer)) << "the popped window came back out of its layer";
        EXPECT_EQ(field->text(), QString());
        box.accept();
    });
    EXPECT_EQ(box.exec(), QDialog::Accepted);
    EXPECT_EQ(steps->done(), 3);
    delete steps;
    EXPECT_FALSE(win->isLocked());
    EXPECT_TRUE(qvtest::pumpUntil(inLayer));
}

// The same on the X server with openbox and the tray: the popped window over the main
// window, its box in its loop; the idle lock, a click on the tray icon and the
// password typed into the login. Afterwards the box has the keys, the popped window is
// in the window manager's top layer, in front of the main window, and the box in front
// of it; once the box is gone the keys are back in the popped window.
TEST_F(Lock, DISABLED_PoppedWindowThroughTheLockOnARealTray)
{
    ASSERT_NO_FATAL_FAILURE(useTheRealTray());
    qv::login::setUserPassword(db(), 1, u"pw"_s);
    writeLockIni(true, 1);
    open();
    win->setUnlockLogin({}); // the real login dialog
    QWidget* icon = nullptr;
    ASSERT_TRUE(waitFor([&] { return (icon = trayIconWindow()) && viewable(icon) && viewable(win.get()); }));
    QDialog pop;
    pop.setWindowTitle(u"来电"_s);
    auto* field = new QLineEdit(&pop);
    field->setGeometry(20, 60, 200, 28);
    pop.resize(360, 200);
    pop.move(win->geometry().center() - QPoint(180, 100)); // over the main window
    qv::ui::setStayOnTop(&pop, true);
    pop.show();
    qv::ui::popOverModal(&pop);
    pop.raise();
    pop.activateWindow();
    ASSERT_TRUE(waitFor([&] { return viewable(&pop) && exposed(&pop) && QApplication::activeWindow() == &pop; }));
    ASSERT_TRUE(clickAt(field)); // the clerk turns to it
    ASSERT_TRUE(waitFor([&] { return !qv::ui::keysHeld(&pop) && QApplication::focusWidget() == field; }));
    const auto aboveState = [&pop] {
        return xTool("xprop", {u"-id"_s, windowId(&pop), u"_NET_WM_STATE"_s}).contains(u"_NET_WM_STATE_ABOVE"_s);
    };
    ASSERT_TRUE(waitFor(aboveState)) << "the popped window is not in the top layer";
    QDialog box(&pop); // a box of its own, in its loop
    box.setWindowTitle(u"单位列表"_s);
    box.resize(220, 120);
    QPointer<QWidget> login;
    auto* steps = new StepsInLoops(win.get());
    steps->add([&] { return viewable(&box) && exposed(&box) && QApplication::activeWindow() == &box; }, [&] {
        // the idle lock, on the program clock
        idle->lastInput = qv::Clock::now().toMSecsSinceEpoch();
        qv::Clock::advance(70000);
        win->tmrIdleTimer();
        ASSERT_TRUE(win->isLocked());
        ASSERT_TRUE(waitFor([&] { return !viewable(&pop) && !viewable(&box) && !viewable(win.get()); }));
        ASSERT_TRUE(xdotool({u"mousemove"_s, u"--window"_s, QString::number(quint64(icon->winId())), u"3"_s, u"3"_s,
                             u"click"_s, u"1"_s}));
    });
    steps->add([&] {
        return (login = TFLogin::findOpenLogin()) && viewable(login) && exposed(login) &&
               QApplication::activeWindow() == login && QApplication::focusWidget() == qvtest::child<QLineEdit>(login, "Epass");
    }, [&] {
        EXPECT_TRUE(pop.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint))
            << "the popped window, held off the screen, stood down for the login";
        EXPECT_NE(pop.windowHandle()->transientParent(), login->windowHandle())
            << "the popped window, held off the screen, hangs on the login";
        EXPECT_TRUE(xdotool({u"type"_s, u"--delay"_s, u"20"_s, u"pw"_s}));
        EXPECT_TRUE(xdotool({u"key"_s, u"Return"_s}));
    });
    steps->add([&] { return !win->isLocked() && viewable(&box) && exposed(&box) && viewable(&pop); }, [&] {
        EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == &box; })) << "the box on top is active";
        EXPECT_TRUE(waitFor(aboveState)) << "the popped window came back out of the top layer";
        EXPECT_TRUE(waitFor([&] { return stackedAbove(&pop, win.get()) && stackedAbove(&box, &pop); }))
            << "the popped window is not in front of the main window, or its box not in front of it";
        screenShot("lock-pop-back");
        EXPECT_TRUE(xdotool({u"key"_s, u"Escape"_s})); // the box ends in its loop
    });
    EXPECT_EQ(box.exec(), QDialog::Rejected);
    EXPECT_EQ(steps->done(), 3);
    delete steps;
    EXPECT_FALSE(win->isLocked());
    EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == &pop && aboveState(); }))
        << "the keys are not back in the popped window, in its layer";
    EXPECT_TRUE(stackedAbove(&pop, win.get()));
}

TEST(LockOnX, APoppedWindowComesBackInFrontInItsLayerThroughTheLock)
{
    runChildOnX({"1024x768x24", true, "bottom", "Lock.DISABLED_PoppedWindowThroughTheLockOnARealTray", 180000});
}

// A reminder falling due while the interface is locked waits for the unlock.
TEST_F(Lock, ADueReminderWaitsForTheUnlock)
{
    int shows = 0;
    TFMySch::setNoticeHook({[] { return false; }, [&](const QList<QStringList>&, bool) { ++shows; }});
    open();
    auto sch = std::make_unique<TFMySch>();
    const QDate day = qv::Clock::today();
    sch->DoMyEvent(u"1"_s, u"9"_s, u"回访张三"_s, {}, {}, QDateTime(day, QTime(9, 40)), QDateTime(day, QTime(10, 10)),
                   true, 0);
    win->lockInterface(false);
    QApplication::setActiveWindow(nullptr);
    for (int minute = 0; minute < 3; ++minute) {
        qv::Clock::advance(60 * 1000);
        sch->engine()->tick();
    }
    EXPECT_EQ(shows, 0);

    loginScript = {1};
    win->unlockInterface();
    ASSERT_FALSE(win->isLocked());
    QApplication::setActiveWindow(nullptr);
    qv::Clock::advance(60 * 1000);
    sch->engine()->tick();
    EXPECT_EQ(shows, 1);
    sch.reset();
    TFMySch::setNoticeHook(TFMySch::defaultNoticeHook());
}

TEST_F(Lock, SettingsDialogWritesTheIniAndTheTimerFollows)
{
    writeLockIni(false, 7);
    {
        TFLockMain dlg;
        EXPECT_EQ(dlg.windowTitle(), u"锁定界面设置"_s);
        EXPECT_EQ(qvtest::child<QSpinBox>(&dlg, "SE_Lock")->value(), 7);
        EXPECT_TRUE(qvtest::child<QRadioButton>(&dlg, "RB_noLock")->isChecked());
        EXPECT_EQ(qvtest::child<QSpinBox>(&dlg, "SE_Lock")->maximum(), 9999);
        EXPECT_EQ(qvtest::child<QSpinBox>(&dlg, "SE_Lock")->minimum(), 1);
        dlg.show();
        qvtest::shot(&dlg, "lock_settings");
        qvtest::child<QRadioButton>(&dlg, "RB_lock")->setChecked(true);
        qvtest::child<QSpinBox>(&dlg, "SE_Lock")->setValue(3);
        boxes->expect();
        qvtest::child<QPushButton>(&dlg, "BB_OK")->click();
        EXPECT_TRUE(boxes->saw(u"设置完成！"_s));
    }
    const qv::IniFile ini(path(u"AutoLock.ini"_s));
    EXPECT_TRUE(ini.readBool(u"IsLock"_s, u"IsNeedLock"_s, false));
    EXPECT_EQ(ini.readInteger(u"AutoLock"_s, u"AutoMin"_s, 0), 3);
    open();
    EXPECT_TRUE(qvtest::child<QTimer>(win.get(), "tmrIdle")->isActive());
    EXPECT_EQ(win->FIdleThreshold, 180);

    {
        TFLockMain dlg;
        qvtest::child<QRadioButton>(&dlg, "RB_noLock")->setChecked(true);
        boxes->expect();
        qvtest::child<QPushButton>(&dlg, "BB_OK")->click();
    }
    win->readLockIni();
    EXPECT_FALSE(qvtest::child<QTimer>(win.get(), "tmrIdle")->isActive());
    EXPECT_EQ(win->FIdleThreshold, 360000);
    EXPECT_EQ(qv::IniFile(path(u"AutoLock.ini"_s)).readInteger(u"AutoLock"_s, u"AutoMin"_s, 0), 3);
}

TEST_F(Lock, SavedCompanyNameIsTheTitleAtOnce)
{
    qv::company::registerCompanyOpeners();
    open();
    auto* title = win->findChild<QLabel*>(u"AALTitle"_s);
    for (bool save : {true, false}) {
        SCOPED_TRACE(save);
        const QString before = title->text();
        QTimer::singleShot(0, [save] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* ed = qobject_cast<TFEditComapny*>(w)) {
                    qvtest::child<QLineEdit>(ed, "DBE_CompanyName")->setText(save ? u"鑫源商行"_s : u"不存"_s);
                    qvtest::child<QPushButton>(ed, save ? "BB_save" : "BB_close")->click();
                }
        });
        if (save)
            boxes->expect();
        win->editCompany();
        EXPECT_EQ(title->text(), save ? u"鑫源商行"_s : before);
    }
    EXPECT_EQ(qv::company::read(db()).name, u"鑫源商行"_s);
}

// ---- the X11 source on a real X server ----

// Waits (polling, with a deadline) until the source reports at least `atLeast` ms.
std::optional<qint64> idleOnceAtLeast(qv::idle::IdleSource& src, qint64 atLeast)
{
    QElapsedTimer t;
    t.start();
    std::optional<qint64> ms;
    while (t.elapsed() < 60000) {
        ms = src.idleMsecs();
        if (ms && *ms >= atLeast)
            return ms;
        QThread::msleep(20);
    }
    return ms;
}

TEST(X11Idle, InputFromAnotherProgramResetsTheIdleTime)
{
    qvtest::XServer x;
    const QString xdotool = QStandardPaths::findExecutable(u"xdotool"_s);
    if (x.display().isEmpty() || xdotool.isEmpty())
        GTEST_SKIP() << "no X server (Xvfb) or no xdotool here";
    auto src = qv::idle::makeX11Source(x.display());
    ASSERT_TRUE(src) << "the server has the screen-saver extension";
    const auto before = idleOnceAtLeast(*src, 600);
    ASSERT_TRUE(before && *before >= 600);
    // input given by another client of that display, not through this program
    QProcess tool;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, QString::fromLatin1(x.display()));
    tool.setProcessEnvironment(env);
    QElapsedTimer sinceInput;
    sinceInput.start();
    tool.start(xdotool, {u"mousemove"_s, u"40"_s, u"30"_s});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().constData();
    const auto after = src->idleMsecs();
    ASSERT_TRUE(after);
    // reset by the input: no older than it, however long a loaded machine took to
    // get here; left alone it would be older by the whole idle time read before
    EXPECT_LE(*after, sinceInput.elapsed() + 50) << "before " << *before;
}

} // namespace
