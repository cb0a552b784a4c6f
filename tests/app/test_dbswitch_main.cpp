// The main window's database switch: the dialog driven by its controls, the login
// against the new database (scripted, and once the real dialog), the way back to
// the local database on every failure, and what the window shows afterwards.
#include "BackupRules.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "DbSwitch.h"
#include "GridKit.h"
#include "Login.h"
#include "MainUnit.h"
#include "DatabaseFiles.h"
#include "ModemSim.h"
#include "NoCallerIdLibrary.h"
#include "PhoneUdpLink.h"
#include "ProgramDb.h"
#include "QuickSearch.h"
#include "SelectDB.h"
#include "ShownMainWindow.h"
#include "SmsState.h"
#include "Tray.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProgressBar>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <sqlite3.h>

using namespace Qt::StringLiterals;
using qvtest::bytesOf;
using qvtest::onFile;

namespace {

// Answers the modal dialogs as they come up, each by its class: the handler of a
// class runs on the dialog once per showing.
class ModalDriver : public QObject {
public:
    using Handler = std::function<void(QWidget*)>;
    // The timer is what lets a blocking dialog be answered: the dialog runs its own event loop,
    // that loop delivers the timeout, and the handler clicks inside the dialog while the test's
    // call is still waiting for it to end.
    ModalDriver()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || w == m_last)
                return;
            const auto it = m_handlers.find(QString::fromLatin1(w->metaObject()->className()));
            // A dialog of a class without a handler is left alone and not recorded. As m_last is
            // not set for it, a handler added later would still get it at the next tick.
            if (it == m_handlers.end())
                return;
            // Set before the handler runs, so later ticks do not answer the dialog again while it
            // stays up. As a QPointer it turns null when the dialog is destroyed, so a new dialog
            // at the same address is not taken for the old one.
            m_last = w;
            seen << QString::fromLatin1(w->metaObject()->className()) + u'|' + w->windowTitle();
            it->second(w);
        });
        m_timer.start(5);
    }
    // A second call for the same class replaces its handler, which lets one test switch to one
    // file and then to another.
    void on(const char* cls, Handler h) { m_handlers[QString::fromLatin1(cls)] = std::move(h); }
    QStringList seen;

private:
    QTimer m_timer;
    QPointer<QWidget> m_last;
    std::map<QString, Handler> m_handlers;
};

} // namespace

// Works with two database files, both named MassNote.mdb, that are told apart by folder and by
// shop name: 本店 in the program's own, 共享店 in the shared one. A test scripts the dialog and the
// login, triggers the menu action, and then compares the connection, the data read through it and
// what the window shows.
class MainDbSwitch : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::tray::setAvailableForTests(true);
        qv::dbswitch::registerSelectDBOpener();
        share = m_dir->path() + u"/share/"_s;
        ASSERT_TRUE(QDir().mkpath(share));
        // The template first lands in the program folder, where MassNote.mdb is already the local
        // file's name. Hence the temporary name and the rename into the share folder.
        putTemplate(u"shared.tmp"_s);
        shared = share + u"MassNote.mdb"_s;
        ASSERT_TRUE(QFile::rename(path(u"shared.tmp"_s), shared));
        onFile(shared, "update s_CompanyName set CompanyName = '共享店';"
                       "insert into S_CustomInfo (nodeId, CustomName) select min(ClassId), '共享客户' from S_ClassType;"
                       "insert into S_User (User_Id, user_name, L11, L12) values (2, 'clerk', 1, 1);");
        onFile(local(), "update s_CompanyName set CompanyName = '本店';");
        // no version reminder on either file
        qv::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
        // The stored date equals the fixed clock's date, so zero days have passed and no reminder
        // is due. An empty date would be rewritten and one 100 days old would bring up a question,
        // and either would disturb the box counts.
        for (const QString& file : {local(), shared})
            onFile(file, "update s_DBInfo set UserDefField1 = '2026-12-14';");
        logIn(1);
    }
    // The driver goes first so that no tick answers a dialog during the teardown. The window goes
    // next, while the openers, the fixed clock and the database it works with are still in place.
    void TearDown() override
    {
        driver.reset();
        win.reset();
        qv::clearOpeners();
        qv::tray::setAvailableForTests(std::nullopt);
        qv::Clock::reset();
        DatabaseTest::TearDown();
    }
    QString local() const { return path(u"MassNote.mdb"_s); }
    void logIn(int id)
    {
        // Reads through the current connection, so an id means the user of whichever file is
        // connected at that moment. During a switch that is already the new file.
        const auto row = qv::login::readUser(dm->ADOConn(), id);
        qv::login::applyLogin(row, row.name);
    }
    QString shopName() const
    {
        return qv::db::scalar(dm->ADOConn(), u"select CompanyName from s_CompanyName"_s).toString();
    }
    void open()
    {
        // The scripted login can be set only on a finished window, so a switch that runs during
        // the window's creation does not use it.
        win = qvtest::shownMainWindow();
        // the switch's login: the users in turn, -1 a cancel
        win->setSwitchLogin([this] {
            // Keeps how many boxes had been shown when the login was asked, which separates the
            // boxes before it from those after it. The value stays -1 when no login was asked.
            boxesAtLogin = int(boxes->calls().size());
            // An empty script refuses the login just as -1 does, so each switch that is to succeed
            // needs its own entry.
            if (loginScript.isEmpty())
                return false;
            const int id = loginScript.takeFirst();
            if (id < 0)
                return false;
            logIn(id);
            return true;
        });
    }
    // The dialog answers with the file typed in and 确定(&O), then, when it is still
    // open (refused), with 取消(&C).
    void chooseInDialog(const QString& file)
    {
        // The file name is captured by value because the handler runs from the driver's timer,
        // after this function has returned.
        driver->on("TFSelectDB", [file](QWidget* w) {
            qvtest::child<QLineEdit>(w, "edtFileName")->setText(file);
            qvtest::child<QPushButton>(w, "BB_OK")->click();
            if (w->isVisible())
                qvtest::child<QPushButton>(w, "BB_Cancel")->click();
        });
    }
    void switchTo(const QString& file)
    {
        // The handler has to be in place before the trigger: the action returns only when the
        // dialog, the login and the closing message are done. For the same reason the tests can
        // check the result on the next line.
        chooseInDialog(file);
        action("N_ChangeDB")->trigger();
    }
    QAction* action(const char* name) const { return win->findChild<QAction*>(QLatin1StringView(name)); }
    QString caption() const { return win->windowTitle(); }
    QString statusUser() const { return qvtest::child<QLabel>(win.get(), "SB_Main1")->text(); }
    QString title() const { return qvtest::child<QLabel>(win.get(), "AALTitle")->text(); }
    // The quick search's count for a search text, once its read of the customers ended.
    QString quickCount(const QString& text)
    {
        // Without this wait the count could be taken from a list that is still loading, and a 0
        // would prove nothing.
        qvtest::waitQuickSearchLoaded(win->quickSearch());
        auto* box = qvtest::child<QLineEdit>(win.get(), "edtPY");
        box->setText(text);
        const QString n = qvtest::child<QLabel>(win.get(), "lblCount")->text();
        box->clear();
        return n;
    }

    QString share;
    QString shared;
    std::unique_ptr<TFMainFrm> win;
    std::unique_ptr<ModalDriver> driver = std::make_unique<ModalDriver>();
    QList<int> loginScript;
    int boxesAtLogin = -1;
};

TEST_F(MainDbSwitch, TheMenuItemIsEnabledOnceTheDialogHasItsOpener)
{
    open();
    EXPECT_TRUE(action("N_ChangeDB")->isEnabled());
}

TEST_F(MainDbSwitch, ASwitchWorksOnTheSharedFileUntilTheProgramSwitchesBack)
{
    open();
    // The customer exists only in the shared file, so 0 here and 1 after the switch show that the
    // quick search was loaded again from the new connection.
    EXPECT_EQ(quickCount(u"共享客户"_s), u"记录数：0"_s);
    loginScript = {1};
    boxes->expect(1);
    switchTo(shared);
    ASSERT_EQ(boxes->texts(), QStringList{u"切换数据库完成。"_s});
    EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Information);
    // Zero boxes at the login and one at the end: the completion message comes after the login,
    // not before it.
    EXPECT_EQ(boxesAtLogin, 0);
    EXPECT_EQ(dm->databaseFile(), shared);
    EXPECT_EQ(caption(), u"Brelvo客户关系管理系统单机版3.7.5[共享数据库]"_s);
    EXPECT_EQ(title(), u"共享店"_s);
    EXPECT_EQ(statusUser(), u"登录用户：系统管理员"_s);
    // the backups take the shared file; the quick search lists its customers
    EXPECT_EQ(win->backupSourceFile(), shared);
    EXPECT_EQ(quickCount(u"共享客户"_s), u"记录数：1"_s);
    EXPECT_EQ(qv::dbswitch::loadHistory(), QStringList{shared});

    // back to the program's own file: no suffix, the backups take it again
    boxes->clear();
    // The first switch took its entry out of the script, so the way back needs a new one.
    loginScript = {1};
    boxes->expect(1);
    switchTo(local());
    EXPECT_EQ(dm->databaseFile(), local());
    EXPECT_EQ(caption(), u"Brelvo客户关系管理系统单机版3.7.5"_s);
    EXPECT_EQ(title(), u"本店"_s);
    EXPECT_EQ(win->backupSourceFile(), QDir(folder()).filePath(u"MassNote.mdb"_s));
    EXPECT_EQ(quickCount(u"共享客户"_s), u"记录数：0"_s);
    EXPECT_EQ(qv::dbswitch::loadHistory(), (QStringList{shared, local()}));
}

// The login reads its users from the new database, so the connection has already moved when the
// user cancels. The shop name is therefore checked twice, once through the connection and once in
// the window's title, since each has to return to the local file.
TEST_F(MainDbSwitch, ACancelledLoginReturnsToTheLocalDatabase)
{
    open();
    loginScript = {-1};
    boxes->expect(1);
    switchTo(shared);
    ASSERT_EQ(boxes->texts(), QStringList{u"共享数据库用户登录失败！\r\n系统将正常运行在本地数据库系统中。"_s});
    EXPECT_EQ(boxes->calls()[0].caption, u"提示"_s);
    EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Warning);
    EXPECT_EQ(dm->databaseFile(), local());
    EXPECT_EQ(shopName(), u"本店"_s);
    EXPECT_EQ(title(), u"本店"_s);
    EXPECT_EQ(caption(), u"Brelvo客户关系管理系统单机版3.7.5"_s);
    EXPECT_EQ(win->backupSourceFile(), QDir(folder()).filePath(u"MassNote.mdb"_s));
}

TEST_F(MainDbSwitch, AFileThatFailsAtTheSwitchLeavesThePreviousDatabaseConnected)
{
    // the file changed between the dialog's test and the switch
    qv::registerOpener<qv::OpenSelectDB>([this](QWidget*, const qv::OpenSelectDB&) {
        // This opener replaces the real dialog and returns the path as an accepted dialog would,
        // but spoils the file first. The failure therefore appears when the switch connects, past
        // the point where the dialog tests the file.
        QFile::remove(shared);
        QFile f(shared);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no longer a database");
        return shared;
    });
    open();
    boxes->expect(1);
    action("N_ChangeDB")->trigger();
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_TRUE(boxes->calls()[0].text.startsWith(u"切换数据库失败！"_s)) << boxes->calls()[0].text.toStdString();
    EXPECT_EQ(boxes->calls()[0].caption, u"警告"_s);
    EXPECT_EQ(boxesAtLogin, -1) << "no login after a failed switch";
    EXPECT_EQ(dm->databaseFile(), local());
    EXPECT_EQ(shopName(), u"本店"_s);
    // A write as well as the read above, to exercise the connection that stayed.
    qv::db::run(dm->ADOConn(), u"update s_CompanyName set CompanyTel = '1'"_s);
    EXPECT_EQ(caption(), u"Brelvo客户关系管理系统单机版3.7.5"_s);
}

TEST_F(MainDbSwitch, ANewerSharedFileIsRefusedUntouched)
{
    onFile(shared, "update s_DBInfo set DBVersion = '5.0';");
    // Taken after the version was raised, so a difference at the end could come only from the
    // refused switches.
    const QByteArray before = bytesOf(shared);
    open();
    boxes->expect(1);
    switchTo(shared); // refused in the dialog, then cancelled
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls()[0].text, qv::schema::newerDatabaseRefusal(shared));
    EXPECT_EQ(boxesAtLogin, -1);
    // and refused by the switch when it got past the dialog
    qv::registerOpener<qv::OpenSelectDB>([this](QWidget*, const qv::OpenSelectDB&) { return shared; });
    // The boxes are not cleared in between, so the calls add up and the second refusal is
    // calls()[1].
    boxes->expect(1);
    action("N_ChangeDB")->trigger();
    ASSERT_EQ(boxes->calls().size(), 2u);
    EXPECT_TRUE(boxes->calls()[1].text.startsWith(u"切换数据库失败！"_s));
    EXPECT_TRUE(boxes->calls()[1].text.contains(u"5.0"_s));
    EXPECT_EQ(bytesOf(shared), before);
    EXPECT_EQ(dm->databaseFile(), local());
    EXPECT_EQ(shopName(), u"本店"_s);
}

TEST_F(MainDbSwitch, AnOlderSharedFileIsUpgradedBeforeTheLogin)
{
    const QString old = share + u"old.mdb"_s;
    qvtest::makeOldDatabase(old, u"3.2"_s);
    // SetUp stamped only its own two files, so this one needs the reminder date as well.
    onFile(old, "update s_DBInfo set UserDefField1 = '2026-12-14';");
    open();
    loginScript = {1};
    // The number of upgrade notices is not fixed here, so no count is set in advance. The check
    // below works from the login instead: with two notices before it, boxesAtLogin is 2 and the
    // total has to be 3.
    boxes->expectAny();
    switchTo(old);
    ASSERT_EQ(dm->databaseFile(), old);
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select DBVersion from s_DBInfo"_s).toString(), u"4.2"_s);
    // the upgrade's notices, if any, came before the login; the last box is the end
    ASSERT_GE(boxesAtLogin, 0);
    ASSERT_EQ(int(boxes->calls().size()), boxesAtLogin + 1);
    EXPECT_EQ(boxes->calls().back().text, u"切换数据库完成。"_s);
    EXPECT_EQ(caption(), u"Brelvo客户关系管理系统单机版3.7.5[共享数据库]"_s);
    EXPECT_EQ(title(), u"小店"_s);
}

TEST_F(MainDbSwitch, TheNewUsersRightsApplyToTheMenuAndTheStatus)
{
    open();
    EXPECT_TRUE(action("N_Backup")->isVisible());
    EXPECT_TRUE(action("N_UserRight")->isVisible());
    // User 2 was added to the shared file alone, so the name and the hidden menu items can come
    // only from rights read after the switch. The same items were visible for user 1 above.
    loginScript = {2};
    boxes->expect(1);
    switchTo(shared);
    EXPECT_EQ(dm->databaseFile(), shared);
    EXPECT_EQ(statusUser(), u"登录用户：clerk"_s);
    EXPECT_EQ(win->getUserName(), u"clerk"_s);
    for (const char* n : {"N_Backup", "N_Restore", "N_UserRight"})
        EXPECT_FALSE(action(n)->isVisible()) << n;
}

TEST_F(MainDbSwitch, TheMarkerBringsTheDialogUpAtCreationAndCancelKeepsTheLocalDatabase)
{
    // The marker is set before the window is made because it is acted on during the creation.
    ASSERT_TRUE(qv::dbswitch::setMarker(true));
    driver->on("TFSelectDB", [](QWidget* w) { qvtest::child<QPushButton>(w, "BB_Cancel")->click(); });
    open();
    // A single entry: after the cancel no login dialog followed.
    EXPECT_EQ(driver->seen, QStringList{u"TFSelectDB|切换数据库"_s});
    EXPECT_EQ(dm->databaseFile(), local());
    EXPECT_EQ(caption(), u"Brelvo客户关系管理系统单机版3.7.5"_s);
    EXPECT_EQ(title(), u"本店"_s);
}

TEST_F(MainDbSwitch, TheMarkerSwitchAtCreationAsksTheRealLoginOfTheSharedDatabase)
{
    ASSERT_TRUE(qv::dbswitch::setMarker(true));
    chooseInDialog(shared);
    driver->on("TFLogin", [](QWidget* w) {
        auto* login = static_cast<TFLogin*>(w);
        auto* user = qvtest::child<QComboBox>(login, "DBLCB_user");
        user->setCurrentIndex(user->findText(u"系统管理员"_s));
        qvtest::child<QLineEdit>(login, "Epass")->clear();
        qvtest::child<QPushButton>(login, "BB_OK")->click();
    });
    boxes->expect(1);
    // the window is made without a scripted login: the switch runs inside its creation
    win = qvtest::shownMainWindow();
    // The order matters: the file is chosen first, and only then does the login come up, under the
    // title for the shared database.
    EXPECT_EQ(driver->seen, (QStringList{u"TFSelectDB|切换数据库"_s, u"TFLogin|共享数据库用户登录"_s}));
    EXPECT_EQ(boxes->texts(), QStringList{u"切换数据库完成。"_s});
    EXPECT_EQ(dm->databaseFile(), shared);
    EXPECT_EQ(caption(), u"Brelvo客户关系管理系统单机版3.7.5[共享数据库]"_s);
    EXPECT_EQ(title(), u"共享店"_s);
    EXPECT_EQ(quickCount(u"共享客户"_s), u"记录数：1"_s);
}

// ---- a send run while the database changes ----

using qvtest::NoCallerIdLibrary;

// Adds a device window that sends through a simulated modem, so that a switch can fall into the
// middle of a send run. The messages the simulator received are compared with the outbox and the
// log of each file.
class SwitchDuringASendRun : public MainDbSwitch {
protected:
    void SetUp() override
    {
        MainDbSwitch::SetUp();
        ASSERT_TRUE(modem.start());
        writeFile(u"ComPorts.ini"_s, "[Ports]\r\nCOM7=" + modem.devicePath().toLocal8Bit() + "\r\n");
        qv::setCallerIdLibraryMaker([] { return std::make_unique<NoCallerIdLibrary>(); });
        TFSmsState::setLocalAddressLister([] { return QStringList{u"192.168.1.20"_s}; });
        TFSmsState::setDefaultTimeScale(0.02, 2.0);
        // Both files name the same port, so the run after the switch reaches the simulator too.
        for (const QString& file : {local(), shared})
            onFile(file, "update S_ComSetup set Comport = 'COM7', ComRate = 115200;");
        ASSERT_TRUE(dm->SelectComSetup());
    }
    // The windows go before the modem stops and the replacements are taken back, since they use
    // both. The static settings have to be reset here or they would carry over into later tests.
    void TearDown() override
    {
        sms.reset();
        win.reset();
        qv::setCallerIdLibraryMaker(nullptr);
        TFSmsState::setLocalAddressLister(nullptr);
        TFSmsState::setDefaultTimeScale(1.0, 1.0);
        modem.stop();
        MainDbSwitch::TearDown();
    }
    void queue(const QString& file, const QString& number, const QString& text)
    {
        // The two-argument arg() fills both places in one pass, so a percent sign in the text is
        // not taken for a place marker. The text comes first because SmsInfo is the first column.
        const QString sql = u"insert into Ready_sms(SmsInfo, MobileNo, NodeName, CustomName, MobileType) "
                            u"values ('%1', '%2', '客户', '张三', '移动');"_s.arg(text, number);
        onFile(file, sql.toUtf8().constData());
    }
    void openDeviceWindow()
    {
        sms = std::make_unique<TFSmsState>();
        // The address and port are set before the bring-up is pumped to its end below. The
        // intervals and the sleeper are emptied so that the run does not wait between messages.
        sms->PhoneLink->setBindAddress(QHostAddress::LocalHost);
        sms->PhoneLink->setServicePort(0);
        sms->setLoopSleeper([](int) {});
        while (sms->bringUpRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        qvtest::child<QLineEdit>(sms.get(), "edtInterval")->setText(u"0"_s);
        qvtest::child<QLineEdit>(sms.get(), "edtInterval2")->setText(u"0"_s);
    }
    void finishRun()
    {
        QElapsedTimer t;
        t.start();
        // Either condition alone keeps the wait going, and a send loop that does not exist yet
        // counts as not running. Events have to be processed here because the run advances on this
        // thread's event loop.
        while ((sms->sendLoop() && sms->sendLoop()->isRunning()) || sms->sendRunActive()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            ASSERT_LT(t.elapsed(), 60000) << "the run does not end";
        }
        QCoreApplication::processEvents();
    }
    // Counts through a connection of its own, so a file can be checked whether or not the program
    // is connected to it.
    static int countIn(const QString& file, const QString& sql)
    {
        QString error;
        EXPECT_TRUE(qv::db::openExisting(u"peek"_s, file, &error)) << error.toStdString();
        int n = -1;
        {
            // The inner block ends the life of the temporary database handle before
            // removeDatabase(), which Qt requires to be called with no handle of that connection
            // left.
            n = qv::db::scalar(QSqlDatabase::database(u"peek"_s, false), sql).toInt();
        }
        QSqlDatabase::database(u"peek"_s, false).close();
        QSqlDatabase::removeDatabase(u"peek"_s);
        return n;
    }

    qvsim::ModemSimulator modem;
    std::unique_ptr<TFSmsState> sms;
};

TEST_F(SwitchDuringASendRun, TheRunStopsBetweenMessagesAndTheNextRunSendsTheSharedOutbox)
{
    // Two digits with a leading zero keep the numbers at eleven digits: 7 gives 13900000007. Forty
    // messages are enough for the switch to come while the queue still has some.
    for (int i = 0; i < 40; ++i)
        queue(local(), u"139000000%1"_s.arg(i, 2, 10, QLatin1Char('0')), u"本地%1"_s.arg(i));
    for (int i = 0; i < 3; ++i)
        queue(shared, u"137000000%1"_s.arg(i, 2, 10, QLatin1Char('0')), u"共享%1"_s.arg(i));
    openDeviceWindow();
    open();
    qvtest::child<QPushButton>(sms.get(), "BB_DealSms")->click();
    // Waits until the run is really under way, so the switch interrupts it and does not merely
    // precede it.
    while (qvtest::child<QProgressBar>(sms.get(), "PB_resut")->value() < 2)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    loginScript = {1};
    boxes->expect(1);
    switchTo(shared);
    ASSERT_EQ(dm->databaseFile(), shared);
    EXPECT_FALSE(sms->sendLoop()->isRunning());
    EXPECT_FALSE(sms->sendRunActive());
    // every message sent once, logged in the file it came from
    const int sent = int(modem.messages().size());
    EXPECT_GE(sent, 2);
    EXPECT_LT(sent, 40);
    // Sent and waiting messages have to add up to the 40 queued: after 5 sent, 5 are in the log
    // and 35 in the outbox. A message lost or sent twice at the stop would break one of the
    // counts.
    EXPECT_EQ(countIn(local(), u"select count(*) from s_smslog"_s), sent);
    EXPECT_EQ(countIn(local(), u"select count(*) from Ready_sms"_s), 40 - sent);
    // No message left behind carries a mark, so the interrupted run has not kept hold of any.
    EXPECT_EQ(countIn(local(), u"select count(*) from Ready_sms where sendMark <> ''"_s), 0);
    EXPECT_EQ(countIn(shared, u"select count(*) from s_smslog"_s), 0);
    // the outbox shows the shared file's queue
    EXPECT_EQ(qvtest::child<qv::grid::GridView>(sms.get(), "DBGE_wait_grid")->model()->rowCount(), 3);

    qvtest::child<QPushButton>(sms.get(), "BB_DealSms")->click();
    finishRun();
    EXPECT_EQ(int(modem.messages().size()), sent + 3);
    EXPECT_EQ(countIn(shared, u"select count(*) from s_smslog"_s), 3);
    EXPECT_EQ(countIn(shared, u"select count(*) from Ready_sms"_s), 0);
    // The local counts are the same as before the second run, so that run took its three messages
    // from the shared file only.
    EXPECT_EQ(countIn(local(), u"select count(*) from s_smslog"_s), sent);
    EXPECT_EQ(countIn(local(), u"select count(*) from Ready_sms"_s), 40 - sent);
}
