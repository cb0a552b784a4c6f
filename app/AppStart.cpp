#include "AppStart.h"

#include "AppPaths.h"
#include "BackupRules.h"
#include "ConnectionTables.h"
#include "InstallCalendar.h"
#include "Login.h"
#include "PrivateFiles.h"
#include "MainUnit.h"
#include "MsgBox.h"
#include "MySch.h"
#include "Openers.h"
#include "Report.h"
#include "ShowProgress.h"
#include "TableRebuild.h"
#include "SingleInstance.h"
#include "SmsState.h"
#include "TerminationSignals.h"
#include "UnitDM.h"
#include "UpdateSwap.h"
#include "UserSettings.h"
#include "TopWindows.h"
#include "WindowKit.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPointer>
#include <memory>
#include <thread>

namespace qv {

namespace {
std::function<void(const QString&)>& observer()
{
    static std::function<void(const QString&)> o;
    return o;
}

void stage(const QString& s)
{
    if (observer())
        observer()(s);
}

bool askToClose(const QString& what, const QString& oldFormat, const QString& newFormat)
{
    const QString text = QStringLiteral("您的操作系统默认的") + what + QStringLiteral("格式为：") + oldFormat +
                         QStringLiteral("，无法正常运行") + QStringLiteral("\r\r") +
                         QStringLiteral("该软件。现已修改为规范的格式：") + newFormat +
                         QStringLiteral("，请重新运行软件！") + QStringLiteral("\r\r") + QStringLiteral("现在关闭系统吗？");
    return messageBox(nullptr, text, QStringLiteral("提示"), MbIcon::Question, MbButtons::YesNo) == MbResult::Yes;
}
// The progress box of a schema upgrade: made at the first report, which comes
// before the upgrade's first change, and freed when the data module is made.
class UpgradeProgressBox {
public:
    void report(int done, int total)
    {
        if (!m_box) {
            m_box = std::make_unique<TfrmShowProgress>();
            m_box->setWindowTitle(applicationTitle());
            m_box->setTitle(QStringLiteral("正在升级数据库，请稍候..."));
            m_box->setPrompt(QStringLiteral("升级前会先保存数据库的副本，数据库较大时需要几分钟。"));
            m_box->show();
            m_box->raise();
            stage(QStringLiteral("upgrading"));
        }
        m_box->setProgressRange(0, std::max(total, 1));
        m_box->stepTo(done);
    }

private:
    std::unique_ptr<TfrmShowProgress> m_box;
};

} // namespace

void setShutdownObserver(std::function<void(const QString&)> o) { observer() = std::move(o); }

bool checkRegionalFormats()
{
    bool end = false;
    const QString date = regionalShortDateFormat().left(20);
    if (date != QLatin1String("yyyy-M-d") && date != QLatin1String("yyyy-MM-dd")) {
        setRegionalShortDateFormat(QStringLiteral("yyyy-M-d"));
        end = askToClose(QStringLiteral("日期"), date, QStringLiteral("yyyy-M-d")) || end;
    }
    const QString time = regionalTimeFormat().left(20);
    if (time != QLatin1String("HH:mm:ss") && time != QLatin1String("H:mm:ss")) {
        setRegionalTimeFormat(QStringLiteral("H:mm:ss"));
        end = askToClose(QStringLiteral("时间"), time, QStringLiteral("H:mm:ss")) || end;
    }
    return end;
}

int quorviaMain(QApplication& app)
{
    // regional formats
    if (checkRegionalFormats())
        return 0;

    // the statements of the connection's own tables and the digest of the schema's
    // definitions (for the database's check mark) are worked out on another core
    // meanwhile; joined before the data module opens the database
    std::jthread ownTables([] {
        prepareOwnTables();
        (void)schema::programSchemaDigest();
    });
    // the font database (fontconfig's configuration and list of fonts), which the
    // login's first text needs, is read on another core while the data module opens
    // the database; Qt's font database may be used from any thread
    std::jthread fonts([] {
        (void)QFontDatabase::families();
        (void)QFontMetrics(QGuiApplication::font()).horizontalAdvance(QStringLiteral("系统登录用户名密码"));
    });

    // single instance
    NamedMutex mutex(QStringLiteral("m_APP_NAME"));
    if (!mutex.acquire()) {
        // a running copy holds the lock; else the lock cannot be made, and no copy runs
        const QString text = mutex.problem().isEmpty()
                                 ? QStringLiteral("系统 已经启动！\r\r系统 已经运行！")
                                 : QStringLiteral("系统无法启动：") + mutex.problem() + QStringLiteral("\r\r")
                                       + QStringLiteral("每个用户同时只能运行一个本系统，系统用这个运行锁来确认。请改正该文件夹的权限，"
                                                        "或用环境变量 QUORVIA_RUNTIME_DIR 指定一个本用户可以写入、其他用户不能写入的文件夹。");
        messageBox(nullptr, text, QStringLiteral("提示"), MbIcon::Error);
        return 1;
    }

    // an update the updater left half done is rolled back before anything else (the
    // lock above is the updater's too: it cannot be swapping now); the shipped files
    // a finished update replaced are refreshed in the program folder
    QStringList keptAside;
    {
        const QString root = update::installRoot();
        QString updateError;
        if (update::recoverInterruptedSwap(root, &updateError) == update::Recovery::Failed)
            qCWarning(lcApp) << "unfinished update not rolled back:" << updateError;
        keptAside = update::refreshShippedFiles(root, programFolder(), &updateError);
        if (!updateError.isEmpty())
            qCWarning(lcApp) << "shipped files not refreshed:" << updateError;
    }

    // a restore the program did not live to finish is finished (or undone) before
    // the database is opened, and snapshots of killed backups go
    {
        const backup::ResumeResult resumed = backup::resumeRestore(programFolder());
        if (resumed.outcome == backup::Resume::Failed)
            hintError(resumed.message);
        else if (resumed.outcome != backup::Resume::None)
            hintInfo(resumed.message);
        if (foreignFolderBelow(programFolder(), QStringLiteral("TEMP")).isEmpty())
            backup::removeStaleSnapshots(backup::scratchFolder());
    }

    // the application title
    setApplicationTitle(QStringLiteral("Brelvo客户管理系统"));
    app.setQuitOnLastWindowClosed(false);

    // the long-lived objects, destroyed in reverse order of creation
    std::unique_ptr<TDM_ADOConn> dm;
    std::unique_ptr<TFMainFrm> mainFrm;
    std::unique_ptr<TFMySch> mySch;
    std::unique_ptr<TFSmsState> smsState;

    // the data module
    ownTables.join();
    dm = std::make_unique<TDM_ADOConn>();
    bool created = false;
    {
        UpgradeProgressBox progress;
        dm->setUpgradeProgress([&progress](int done, int total) { progress.report(done, total); });
        created = dm->create();
        dm->setUpgradeProgress(nullptr);
    }
    for (const QString& notice : dm->notices())
        hintError(notice);
    if (!created) {
        hintError(dm->lastError());
        mutex.release();
        return 1;
    }
    registerWindowOpeners();
    // the lunar arithmetic and reminder events the customer rules use
    qv::sched::installCalendarServices();

    // login
    bool loggedIn = false;
    {
        fonts.join();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ui::Modal<TFLogin> login(nullptr);
        login->setCommandLine(QCoreApplication::arguments());
        QApplication::restoreOverrideCursor();
        loggedIn = login.exec();
    }

    // the main window, the schedule window and the device window
    int code = 0;
    if (loggedIn) {
        mainFrm = std::make_unique<TFMainFrm>();
        if (!keptAside.isEmpty())
            mainFrm->setStatusPanel0(QStringLiteral("升级后保留了您修改过的文件，新版本另存为：") +
                                     keptAside.join(QStringLiteral("、")));
        mainFrm->show();
        QApplication::processEvents();
        mySch = std::make_unique<TFMySch>();
        smsState = std::make_unique<TFSmsState>();
        QApplication::processEvents();
        // the message loop; the end of the session ends it too
        exitLoopOnTerminationSignals();
        stage(QStringLiteral("loop"));
        code = app.exec();
    }

    // the guard goes first, so that a new copy may start at once
    mutex.release();
    stage(QStringLiteral("released"));

    // the windows opened on demand (also those the main window owns), then the
    // long-lived ones, last created first. On-demand windows are the modeless ones
    // (they free themselves on close) and those with a parent window; a parentless
    // widget without that attribute belongs to whoever holds it and is left to it.
    qv::ui::deleteOnDemandWindows({mainFrm.get(), mySch.get(), smsState.get()});
    smsState.reset();
    stage(QStringLiteral("TFSmsState"));
    mySch.reset();
    stage(QStringLiteral("TFMySch"));
    mainFrm.reset();
    stage(QStringLiteral("TFMainFrm"));
    dm.reset();
    stage(QStringLiteral("TDM_ADOConn"));
    return code;
}

} // namespace qv
