// The main window's backup, restore and timed backup, and their dialogs.
#include "FileChooser.h"
#include "AutoBackupRules.h"
#include "BackupActions.h"
#include "BackupDialogs.h"
#include "BackupRules.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "IniFile.h"
#include "MainUnit.h"
#include "PrivateFiles.h"
#include "Tray.h"
#include "WindowKit.h"
#include "ZipArchive.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace Qt::StringLiterals;
using qv::autobackup::Due;

namespace {

// Clicks a button of the next modal dialog of class Dlg once it shows.
template <class Dlg>
void clickInDialog(const char* button, std::function<void(Dlg*)> before = {})
{
    // The zero timer is queued now but fires inside the event loop of the modal dialog, so this
    // helper must be called before the blocking call that opens the dialog. If the button isn't
    // found the dialog is rejected, as the test would otherwise hang in that loop. The ASSERT
    // leaves only this lambda, not the test.
    QTimer::singleShot(0, [=] {
        auto* dlg = qobject_cast<Dlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr) << "no dialog";
        if (before)
            before(dlg);
        if (auto* b = qvtest::child<QPushButton>(dlg, button))
            b->click();
        else
            dlg->reject();
    });
}

// Gives each test a temporary database folder, a clock fixed at Monday 2026-12-14 09:00 and an
// existing backup folder named in BackDir.ini. Tests write their schedule first, call open() and
// then move the clock by hand, so no test waits for real time.
class BackupWindow : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
        qv::db::run(dm->ADOConn(), u"update s_DBInfo set UserDefField1 = '2026-12-14'"_s);
        qv::tray::setAvailableForTests(true);
        backups = path(u"backups"_s);
        QDir().mkpath(backups);
        writeFile(u"BackDir.ini"_s, backups.toUtf8());
    }
    // Undoes SetUp in reverse: the window goes first, while the database and the replaced hooks it
    // may use are still there. The hooks are set outside the fixture object, so they are reset
    // here to keep them from reaching the next test.
    void TearDown() override
    {
        win.reset();
        qv::autobackup::setNetworkCheck(nullptr);
        qv::setFileChooser({});
        qv::tray::setAvailableForTests(std::nullopt);
        DatabaseTest::TearDown();
    }
    void open()
    {
        win = std::make_unique<TFMainFrm>();
        win->show();
        QCoreApplication::processEvents();
    }
    // Switches the timed backup on. Day 0 stands for daily and 5 for Friday; hour is the hour of
    // the day from which the backup is due.
    void timedSettings(int day, int hour)
    {
        qv::autobackup::writeSettings(folder(), true, day, hour);
    }
    QStringList backupFiles() const { return QDir(backups).entryList(QDir::Files); }
    QTimer* backupTimer() const { return qvtest::child<QTimer>(win.get(), "tmrAutoBackup"); }
    // Ticks every ten minutes while the window's timer runs, until the clock
    // reaches end; the results by time.
    std::vector<std::pair<QDateTime, Due>> tickUntil(const QDateTime& end)
    {
        // CheckAutoBackup is called directly in place of the real timeout. The clock moves before
        // the check, so from 09:00 the first tick is at 09:10, and a tick can fall exactly on end.
        // Once the timer is off the clock still advances, which lets the loop finish. Results such
        // as DoneToday are left out of the list, so an empty list doesn't mean that no tick ran.
        std::vector<std::pair<QDateTime, Due>> out;
        while (qv::Clock::now() < end) {
            qv::Clock::advance(600000);
            if (!backupTimer()->isActive())
                continue;
            const Due d = win->CheckAutoBackup();
            if (d == Due::Done || d == Due::Failed || d == Due::Waiting)
                out.push_back({qv::Clock::now(), d});
        }
        return out;
    }
    // Gives an empty string when no timed backup has been recorded.
    QString lastTime() const
    {
        return qv::IniFile(path(u"Autoback.ini"_s)).readString(u"LastBackup"_s, u"LastTime"_s);
    }

    std::unique_ptr<TFMainFrm> win;
    QString backups;
};

TEST_F(BackupWindow, DailyBackupRunsOnceADayAcrossRestarts)
{
    // Due from 03:00 daily, so at the 09:00 start the hour has already passed and the first tick,
    // 09:10, backs up.
    timedSettings(0, 3);
    open();
    EXPECT_TRUE(backupTimer()->isActive());
    auto first = tickUntil(QDateTime(QDate(2026, 12, 14), QTime(11, 0)));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].first.time(), QTime(9, 10));
    EXPECT_EQ(first[0].second, Due::Done);
    EXPECT_EQ(lastTime(), u"2026-12-14 09:10:00"_s);
    // done for the day: the timer is off for the rest of the run
    EXPECT_FALSE(backupTimer()->isActive());
    // a restart at 11:00 the same day: its first tick finds the day's backup and
    // stops the timer
    win.reset();
    open();
    EXPECT_TRUE(backupTimer()->isActive());
    // The stretch crosses two midnights without a backup: the timer was stopped by the first tick
    // and a new day doesn't start it again in the same run.
    EXPECT_TRUE(tickUntil(QDateTime(QDate(2026, 12, 16), QTime(23, 0))).empty());
    EXPECT_FALSE(backupTimer()->isActive());
    // the next day's start backs up once more
    win.reset();
    qv::Clock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(8, 0)));
    open();
    const auto next = tickUntil(QDateTime(QDate(2026, 12, 17), QTime(23, 0)));
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].first, QDateTime(QDate(2026, 12, 17), QTime(8, 10)));
    const QStringList files = backupFiles();
    ASSERT_EQ(files.size(), 2);
    // The name ends in the time of the run, 2026-12-14 09:10:00 written as 20261214091000, so
    // backups of different days don't overwrite each other.
    EXPECT_TRUE(files.contains(u"客户资料备份("_s + win->getUserName() + u"20261214091000)"_s))
        << files.join(u',').toStdString();
    // an archive holds the database at its top
    QStringList names;
    for (const auto& e : qv::zip::listEntries(QDir(backups).filePath(files.first())))
        names << e.name;
    EXPECT_TRUE(names.contains(u"MassNote.mdb"_s));
    EXPECT_TRUE(QDir(path(u"TEMP"_s)).entryList(QDir::Files).isEmpty());
    // A timed backup that succeeds shows no message box.
    EXPECT_TRUE(boxes->calls().empty());
}

TEST_F(BackupWindow, WeeklyFridayStartedThursdayStopsTheTimer)
{
    qv::Clock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(9, 0))); // a Thursday
    timedSettings(5, 3);
    open();
    // the first tick stops the timer: running on into Friday backs nothing up
    EXPECT_TRUE(tickUntil(QDateTime(QDate(2026, 12, 19), QTime(12, 0))).empty());
    // The timer is off although no backup was made: a day that isn't the chosen weekday ends the
    // checks for that run of the program.
    EXPECT_FALSE(backupTimer()->isActive());
    EXPECT_TRUE(backupFiles().isEmpty());
    // a start on the Friday backs up
    win.reset();
    qv::Clock::setFixed(QDateTime(QDate(2026, 12, 18), QTime(9, 0)));
    open();
    const auto runs = tickUntil(QDateTime(QDate(2026, 12, 18), QTime(12, 0)));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, QDateTime(QDate(2026, 12, 18), QTime(9, 10)));
    EXPECT_EQ(runs[0].second, Due::Done);
    EXPECT_EQ(backupFiles().size(), 1);
}

TEST_F(BackupWindow, MissingBackupFolderForADayRunsOnceThenTheTimerIsOff)
{
    const QString missing = path(u"gone"_s);
    // Overwrites the folder from SetUp with one that doesn't exist, before the window is opened.
    writeFile(u"BackDir.ini"_s, missing.toUtf8());
    timedSettings(0, 3);
    open();
    boxes->expect(2);
    // 24 hours make up to 144 ticks, yet a single Failed is expected: a failure also stops the
    // timer, so the user isn't shown the two messages every ten minutes.
    const auto runs = tickUntil(qv::Clock::now().addSecs(24 * 3600));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].second, Due::Failed);
    EXPECT_EQ(runs[0].first.time(), QTime(9, 10));
    EXPECT_FALSE(backupTimer()->isActive());
    EXPECT_EQ(boxes->texts(), (QStringList{u"您设置了定时备份，但是文件夹不存在，请检查！\r\n"_s + missing,
                                           u"自动定时备份失败，请手工备份！"_s}));
    // the one archive stays in TEMP, LastTime is not written
    EXPECT_EQ(QDir(path(u"TEMP"_s)).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_EQ(lastTime(), QString());
    // the folder back and the program started again: the archive of that run goes
    // there and TEMP is empty
    QDir().mkpath(missing);
    win.reset();
    open();
    // The clock now stands at 09:00 on the 15th and no LastTime was written, so the first tick of
    // this run is due again.
    const auto again = tickUntil(qv::Clock::now().addSecs(3600));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].second, Due::Done);
    EXPECT_EQ(QDir(missing).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(QDir(path(u"TEMP"_s)).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(BackupWindow, TimedBackupRefusesALinkedScratchFolder)
{
    const QString elsewhere = path(u"../elsewhere"_s);
    QDir().mkpath(elsewhere);
    // The link can be made only because TEMP doesn't exist yet in the fresh folder. It points
    // outside the program folder, so anything written through it would turn up in elsewhere.
    ASSERT_TRUE(QFile::link(elsewhere, path(u"TEMP"_s)));
    // Called without a window, so the refusal is read from the returned messages and not from a
    // message box.
    const auto r = qv::autobackup::RunAutoBackup(folder(), path(u"MassNote.mdb"_s), u"admin"_s, true, qv::Clock::now());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.messages, QStringList{qv::foreignFolderMessage(path(u"TEMP"_s))});
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(backupFiles().isEmpty());
}

TEST_F(BackupWindow, NetworkFolderWaitsTwoDueTicks)
{
    // Makes every folder count as a network folder, whatever its path.
    qv::autobackup::setNetworkCheck([](const QString&) { return true; });
    timedSettings(0, 3);
    open();
    const auto runs = tickUntil(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    // The ticks at 09:10 and 09:20 only wait and the one at 09:30 backs up. After that the timer
    // is off, so the remaining ticks up to 10:00 add nothing.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].second, Due::Waiting);
    EXPECT_EQ(runs[1].second, Due::Waiting);
    EXPECT_EQ(runs[2].second, Due::Done);
    EXPECT_EQ(runs[2].first.time(), QTime(9, 30));
    EXPECT_EQ(backupFiles().size(), 1);
}

TEST_F(BackupWindow, NetworkFolderLeavesTheBackupToTheComputerThatDidIt)
{
    qv::autobackup::setNetworkCheck([](const QString&) { return true; });
    timedSettings(0, 3);
    open();
    // Ticked by hand, not through tickUntil, so that the other computer's entry can be placed
    // between two ticks.
    qv::Clock::advance(600000);
    EXPECT_EQ(win->CheckAutoBackup(), Due::Waiting);
    // another computer backs up meanwhile and writes the shared file
    qv::autobackup::writeLastTime(folder(), QDateTime(QDate(2026, 12, 14), QTime(9, 12)));
    qv::Clock::advance(600000);
    // The tick at 09:20 finds the time 09:12 of the same day and gives up its own backup, where it
    // would otherwise have waited a second time.
    EXPECT_EQ(win->CheckAutoBackup(), Due::DoneToday);
    EXPECT_FALSE(backupTimer()->isActive());
    EXPECT_TRUE(tickUntil(qv::Clock::now().addSecs(24 * 3600)).empty());
    EXPECT_TRUE(backupFiles().isEmpty());
}

TEST_F(BackupWindow, ManualBackupWritesTheArchiveAndClearsTheChangedFlag)
{
    open();
    win->setIsNeedSave(true);
    const QString target = path(u"manual.zip"_s);
    QString proposed;
    // Stands in for the save dialog: it keeps the path the program proposed and answers with a
    // different one, so the test can check both the proposal and that the chosen path is used.
    qv::setFileChooser([&](QWidget*, const qv::FileQuestion& q) {
        EXPECT_TRUE(q.save);
        proposed = q.dir;
        return qv::FileChoice{target, {}};
    });
    // Queued before N_backDBClick, which blocks in the dialog until this click arrives.
    clickInDialog<TFSelectBack>("BB_OK");
    boxes->expect();
    win->N_backDBClick();
    // The proposed name carries the date alone, as 2026-12-14, unlike the timed backup's date and
    // time in digits.
    EXPECT_EQ(proposed, QDir(backups).filePath(u"客户资料备份("_s + win->getUserName() + u"2026-12-14)"_s));
    EXPECT_EQ(boxes->texts(), QStringList{u"备份数据库完成。\r\n\r\n建议保存到安全的地方。"_s});
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_FALSE(win->getIsNeedSave());
}

TEST_F(BackupWindow, CancelledBackupWritesNothing)
{
    open();
    win->setIsNeedSave(true);
    int asked = 0;
    qv::setFileChooser([&](QWidget*, const qv::FileQuestion&) {
        ++asked;
        return qv::FileChoice{};
    });
    // the folder dialog closed, then the save dialog cancelled
    clickInDialog<TFSelectBack>("BB_Close");
    win->N_backDBClick();
    // Closing the first dialog ends the backup before a file is asked for; the second attempt gets
    // as far as the save dialog, hence 1 below.
    EXPECT_EQ(asked, 0);
    clickInDialog<TFSelectBack>("BB_OK");
    win->N_backDBClick();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(boxes->calls().empty());
    // The flag must survive a cancel, since the changes still haven't been backed up.
    EXPECT_TRUE(win->getIsNeedSave());
    EXPECT_TRUE(QDir(folder()).entryList({u"*.zip"_s, u".*part"_s}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(BackupWindow, RestoreReplacesTheDatabaseAndEndsTheProgram)
{
    open();
    // an archive of the database with one more customer
    qv::db::run(dm->ADOConn(), u"insert into S_CustomInfo (CustomName) values ('restored')"_s);
    const QString archive = path(u"full.zip"_s);
    ASSERT_TRUE(qv::backup::ZipFiles(archive, path(u"MassNote.mdb"_s), QString()));
    // Emptying the table after archiving means that a "restored" row found later can have come
    // only from the archive.
    qv::db::run(dm->ADOConn(), u"delete from S_CustomInfo"_s);
    qv::setFileChooser([&](QWidget*, const qv::FileQuestion&) { return qv::FileChoice{archive, {}}; });
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    int ends = 0;
    QObject::connect(win.get(), &TFMainFrm::programEnding, [&] { ++ends; });
    win->N_restoreDBClick();
    EXPECT_EQ(boxes->texts(), (QStringList{u"恢复数据操作将覆盖目前的数据库，确定吗？"_s, u"恢复数据库完成。请重新运行软件。"_s}));
    EXPECT_EQ(ends, 1);
    // The exit is queued first so that exec() returns after handling what the restore left posted
    // to the event loop.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    QString why;
    // Opens the restored file under a connection name of its own, independent of the program's
    // connection.
    ASSERT_TRUE(qv::db::openFile(u"check"_s, path(u"MassNote.mdb"_s), false, &why)) << why.toStdString();
    {
        // The query lives in its own block because Qt wants no query left on a connection when
        // removeDatabase is called.
        auto q = qv::db::run(QSqlDatabase::database(u"check"_s), u"select count(*) from S_CustomInfo where CustomName = 'restored'"_s);
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 1);
    }
    QSqlDatabase::removeDatabase(u"check"_s);
}

TEST_F(BackupWindow, RefusedRestoreKeepsTheProgramConnected)
{
    open();
    // The file starts with the RAR signature but has no valid content behind it, so the refusal
    // can't rest on the first bytes alone.
    writeFile(u"bad.rar"_s, "Rar!\x1a\x07 not really");
    qv::setFileChooser([&](QWidget*, const qv::FileQuestion&) { return qv::FileChoice{path(u"bad.rar"_s), {}}; });
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    win->N_restoreDBClick();
    // Index 0 is the question whether to overwrite the database. value() gives an empty string if
    // the second box never came, so the check fails without reading past the list.
    EXPECT_EQ(boxes->texts().value(1), u"该压缩文件无效！"_s);
    EXPECT_EQ(boxes->calls().back().caption, u"警告"_s);
    EXPECT_TRUE(dm->ADOConn().isOpen());
    // No to the question: nothing asked further
    boxes->clear();
    boxes->answer(qv::MbResult::No);
    // After No the count stays at the one question, so the archive isn't looked at and no error
    // box follows.
    win->N_restoreDBClick();
    EXPECT_EQ(boxes->texts().size(), 1);
}

TEST_F(BackupWindow, SelectBackShowsSetsAndChecksTheFolder)
{
    qv::ui::Modal<TFSelectBack> dlg(nullptr, folder());
    EXPECT_EQ(dlg->windowTitle(), u"请选择数据库备份方式"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(dlg.get(), "edtPath")->text(), backups);
    qvtest::shot(dlg.get(), "TFSelectBack");
    const QString other = path(u"other"_s);
    // Replaces the folder browser for this one click and is cleared right after, because the hook
    // is static and would otherwise keep a reference to a local variable.
    TFSelectBack::folderBrowser() = [&](QWidget*, const QString&) { return other; };
    qvtest::child<QPushButton>(dlg.get(), "btnSet")->click();
    TFSelectBack::folderBrowser() = nullptr;
    // The folder is stored although it doesn't exist yet; whether it exists is checked only when
    // BB_OK is clicked.
    EXPECT_EQ(qv::autobackup::backupFolder(folder()), other);
    int flag = 0;
    dlg->onConfirmed = [&](int f, const QString&) { flag = f; };
    boxes->expect();
    qvtest::child<QPushButton>(dlg.get(), "BB_OK")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"默认的备份路径不存在："_s + other + u"\r\n请重新设置。"_s});
    // A refused folder doesn't call onConfirmed. The dialog stays usable, so the same button
    // succeeds once the folder has been created.
    EXPECT_EQ(flag, 0);
    QDir().mkpath(other);
    qvtest::child<QPushButton>(dlg.get(), "BB_OK")->click();
    EXPECT_EQ(flag, 1);
}

TEST_F(BackupWindow, AutoBackupDialogLoadsAndSavesTheSettings)
{
    // Stored as the numbers 5 and 22, which the dialog must show as Friday and 22:00.
    timedSettings(5, 22);
    {
        qv::ui::Modal<TFAutoBackup> dlg(nullptr, folder());
        dlg->show();
        EXPECT_EQ(dlg->windowTitle(), u"定时备份设置"_s);
        auto* day = qvtest::child<QComboBox>(dlg.get(), "cbbDay");
        auto* time = qvtest::child<QComboBox>(dlg.get(), "cbbTime");
        EXPECT_EQ(day->currentText(), u"每星期五"_s);
        EXPECT_EQ(time->currentText(), u"22:00"_s);
        EXPECT_TRUE(day->isEnabled());
        qvtest::shot(dlg.get(), "TFAutoBackup");
        qvtest::child<QRadioButton>(dlg.get(), "rbOff")->click();
        EXPECT_FALSE(day->isEnabled());
        EXPECT_FALSE(time->isEnabled());
        int savedCount = 0;
        dlg->onSaved = [&] { ++savedCount; };
        boxes->expect();
        qvtest::child<QPushButton>(dlg.get(), "BB_OK")->click();
        EXPECT_EQ(boxes->texts(), QStringList{u"设置完成！"_s});
        EXPECT_EQ(savedCount, 1);
    }
    const auto s = qv::autobackup::readSettings(folder());
    EXPECT_FALSE(s.on);
    const qv::IniFile ini(path(u"Autoback.ini"_s));
    // Switching the backup off keeps the chosen day and hour in the file, so they are still there
    // when it is switched on again. The default of -1 would show a missing entry.
    EXPECT_EQ(ini.readInteger(u"AutoBackup"_s, u"AutoDay"_s, -1), 5);
    EXPECT_EQ(ini.readInteger(u"AutoBackup"_s, u"AutoTime"_s, -1), 22);
}

} // namespace
