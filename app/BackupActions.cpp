// The main window's backup, restore and timed backup; the rules are in
// shell/BackupRules and app/AutoBackupRules.
#include "BackupActions.h"

#include "AutoBackupRules.h"
#include "BackupDialogs.h"
#include "BackupRules.h"
#include "Clock.h"
#include "FileChooser.h"
#include "MainUnit.h"
#include "MsgBox.h"
#include "PrivateFiles.h"
#include "Report.h"
#include "ShowProgress.h"
#include "UnitDM.h"
#include "UserSettings.h"
#include "WindowKit.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace qv::backupui {

// Starts the work on a new thread and spins a local event loop until that thread ends. The call
// blocks its caller, so work may capture the caller's locals by reference; it must not touch
// widgets, since it runs off the UI thread.
void runBeside(const std::function<void()>& work)
{
    QEventLoop loop;
    QThread* t = QThread::create(work);
    // The loop belongs to the calling thread, so quit arrives as a queued event. Work that ends
    // before exec has begun therefore still ends the loop.
    QObject::connect(t, &QThread::finished, &loop, &QEventLoop::quit);
    t->start();
    // user input goes on; the work cannot be started twice, its callers are guarded
    loop.exec();
    // The finished signal is sent shortly before the thread is really gone, and deleting a QThread
    // that still runs aborts the program.
    t->wait();
    delete t;
}

} // namespace qv::backupui

namespace {

// The progress box of the manual backup and the restore: no cancel, a busy bar.
std::unique_ptr<TfrmShowProgress> busyBox(QWidget* owner, const QString& title)
{
    // The caller's unique_ptr owns the box, so it disappears at the end of the scope that
    // surrounds the work.
    auto box = std::make_unique<TfrmShowProgress>(owner);
    box->setTitle(title);
    box->setProgressRange(0, 0);
    box->setCancelEnabled(false);
    box->show();
    return box;
}

} // namespace

// Falls back to m_appPath while there is no data module.
QString TFMainFrm::programFolder() const { return DM_ADOConn ? DM_ADOConn->getApplicationPath() : m_appPath; }

QString TFMainFrm::backupSourceFile() const
{
    return FBackSrcFileName.isEmpty() ? QDir(programFolder()).filePath(qv::backup::databaseName()) : FBackSrcFileName;
}

bool TFMainFrm::isZipFile(const QString& sFileName) { return qv::backup::isZipFile(sFileName); }

// Called from the folder dialog's onConfirmed. A flag of 1 tells N_backDBClick to go on, with
// InitDir as the folder the file dialog starts in.
void TFMainFrm::setBackFlag(int aFlag, const QString& InitDir)
{
    FBackMode = aFlag;
    GDefaultBackPath = InitDir;
}

// Asks for the folder, then for the file, and zips on a worker thread. m_backupBusy shuts out a
// second backup, a restore and the timed backup, which the user or the timer could otherwise start
// while runBeside keeps events flowing.
void TFMainFrm::N_backDBClick()
{
    if (m_backupBusy)
        return;
    // the folder dialog
    FBackMode = 0;
    // Both values are reset first, so closing the dialog leaves the mode at 0 and nothing from an
    // earlier backup is used again.
    GDefaultBackPath.clear();
    {
        qv::ui::Modal<TFSelectBack> dlg(this, programFolder());
        dlg->onConfirmed = [this](int flag, const QString& dir) { setBackFlag(flag, dir); };
        dlg->onAutoBackupSaved = [this] { readBackIni(); };
        dlg.exec();
    }
    if (FBackMode != 1)
        return;
    // the fixed default folder
    const QString fixed = TDM_ADOConn::getBACKDIR();
    // A failure here is just reported, as the file dialog below may still lead to another folder.
    if (!QFileInfo(fixed).isDir() && !qv::makePrivateDir(fixed))
        qv::showMessage(u"Cannot create "_s + fixed, this);
    // the file
    const QString name = u"客户资料备份("_s + getUserName() + qv::formatShortDate(qv::Clock::today()) + u")"_s;
    const QString archive = 
        qv::chooseFile(this, qv::FileQuestion::saveAs(QString(), u"所有文件 (*.*)"_s, QDir(GDefaultBackPath).filePath(name)))
            .path;
    if (archive.isEmpty())
        return;
    // the archive, off the UI thread
    m_backupBusy = true;
    bool ok = false;
    QString why;
    {
        const auto box = busyBox(this, u"正在备份数据库，请稍候..."_s);
        // Both paths are worked out on the UI thread, because they read members of the window and
        // the data module.
        const QString db = backupSourceFile();
        const QString dataFolder = QDir(programFolder()).filePath(u"Data"_s);
        qv::backupui::runBeside([&] { ok = qv::backup::ZipFiles(archive, db, dataFolder, &why); });
    }
    m_backupBusy = false;
    // 6.
    if (!ok) {
        qCWarning(lcApp) << "backup failed:" << why;
        qv::showMessage(u"压缩失败！"_s, this);
        return;
    }
    setDealing(true);
    qv::hintInfo(u"备份数据库完成。\r\n\r\n建议保存到安全的地方。"_s, this);
    m_needSave = false;
    setDealing(false);
}

// Restores in two steps: prepareRestore turns the chosen file into a plan while the database
// connection is still open, then finishRestore carries the plan out with the connection closed.
// Success ends the program, since its windows would still show data of the old database.
void TFMainFrm::N_restoreDBClick()
{
    if (m_backupBusy)
        return;
    if (qv::messageBox(this, u"恢复数据操作将覆盖目前的数据库，确定吗？"_s, u"警告"_s, qv::MbIcon::Question,
                       qv::MbButtons::YesNo) != qv::MbResult::Yes)
        return;
    const QString fixed = TDM_ADOConn::getBACKDIR();
    const QString chosen = 
        qv::chooseFile(this, qv::FileQuestion::open(u"所有文件 (*.*)"_s, u"请选择文件"_s, QFileInfo(fixed).isDir() ? fixed : QString()))
            .path;
    if (chosen.isEmpty())
        return;
    const QString folder = programFolder();
    m_backupBusy = true;
    qv::backup::RestorePlan plan;
    {
        const auto box = busyBox(this, u"正在恢复数据库，请稍候..."_s);
        const QDateTime now = qv::Clock::now();
        qv::backupui::runBeside([&] { plan = qv::backup::prepareRestore(chosen, folder, now); });
    }
    // A message in the plan means that it cannot be carried out. The connection has not been
    // closed yet, so the program simply goes on.
    if (!plan.message.isEmpty()) {
        m_backupBusy = false;
        qv::messageBox(this, plan.message, plan.caption, qv::MbIcon::Warning);
        return;
    }
    // the program's connection lets go of the file; the swap holds the file's write
    // lock, so another connection cannot be mid-write
    if (DM_ADOConn)
        DM_ADOConn->ADOConn().close();
    QString failure;
    {
        const auto box = busyBox(this, u"正在恢复数据库，请稍候..."_s);
        qv::backupui::runBeside([&] { failure = qv::backup::finishRestore(plan, folder); });
    }
    m_backupBusy = false;
    // Compared by its exact text, so the wording must stay the same as in finishRestore. This
    // failure still counts as a restored database: the user is told, and the program ends as after
    // a full success.
    const bool dataFailed = failure == u"复制data目录失败！"_s;
    if (failure.isEmpty() || dataFailed) {
        if (dataFailed)
            qv::showMessage(failure, this);
        qv::hintInfo(u"恢复数据库完成。请重新运行软件。"_s, this);
        // the program ends without its exit questions; the start routine cleans up
        m_exitRequest = true;
        emit programEnding();
        // Just ends the event loop; the objects are destroyed after app.exec returns in
        // quorviaMain.
        QCoreApplication::exit(0);
        return;
    }
    // Any other failure keeps the program running, so the connection closed above has to be opened
    // again.
    qv::messageBox(this, failure, u"提示"_s, qv::MbIcon::Warning);
    if (DM_ADOConn && !DM_ADOConn->ADOConn().open())
        qv::messageBox(this, u"无法打开数据库，请重新启动！"_s, u"警告"_s, qv::MbIcon::Warning);
}

// Ties the rules of Check to this window: settings, messages, timer and worker thread. To be
// called once, as each call would connect the timer again.
void TFMainFrm::installAutoBackup()
{
    m_autoCheck.reread = [this] {
        readBackIni();
        return m_autoCheck.settings;
    };
    m_autoCheck.network = [this] { return qv::autobackup::isNetworkFolder(programFolder()); };
    // A hidden window is not used as the parent of the message.
    m_autoCheck.show = [this](const QString& text) { qv::showMessage(text, isVisible() ? this : nullptr); };
    // If the file cannot be written, tick has still noted the time in its settings, and the
    // failure goes to the log.
    m_autoCheck.saveLastTime = [this](const QDateTime& at) {
        FLastTime = at;
        if (!qv::autobackup::writeLastTime(programFolder(), at))
            qCWarning(lcApp) << "timed backup: LastTime not written";
    };
    m_autoCheck.stopTimer = [this] { tmrAutoBackup->stop(); };
    // Everything the worker needs is copied from the window first, so the thread reads no members.
    // m_backupBusy blocks the manual backup and the restore meanwhile.
    m_autoCheck.run = [this] {
        qv::autobackup::RunResult r;
        const QString folder = programFolder();
        const QString db = backupSourceFile();
        const QString user = getUserName();
        const bool toDisk = FIsNeedBackHD;
        const QDateTime now = qv::Clock::now();
        m_backupBusy = true;
        qv::backupui::runBeside([&] { r = qv::autobackup::RunAutoBackup(folder, db, user, toDisk, now); });
        m_backupBusy = false;
        return r;
    };
    connect(tmrAutoBackup, &QTimer::timeout, this, &TFMainFrm::CheckAutoBackup);
}

// Busy here means a manual backup or restore; the timer stays on, so a later tick tries again.
qv::autobackup::Due TFMainFrm::CheckAutoBackup()
{
    if (m_backupBusy)
        return qv::autobackup::Due::Busy;
    return m_autoCheck.tick(qv::Clock::now());
}
