// The database switch below its windows: the checks of a chosen file, the history
// and the start-up marker, the switch of the data module's connection (upgrade,
// refusals, the way back), and the dialog TFSelectDB driven by its controls.
#include "DatabaseTest.h"
#include "Db.h"
#include "DbSwitch.h"
#include "FileChooser.h"
#include "ListFile.h"
#include "DatabaseFiles.h"
#include "EnvelopeQueue.h"
#include "SelectDB.h"
#include "SmsStaging.h"
#include "Upgrade.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QPushButton>
#include <QTemporaryDir>
#include <sqlite3.h>

using namespace Qt::StringLiterals;
using qvtest::bytesOf;
using qvtest::onFile;
using qv::dbswitch::Refusal;

// Drives the choosing and switching of a database against files in the fixture's own directory.
// The fixture holds two databases, the local one the data module is open on and a second in a
// share folder, and gives each its own shop name, so that one query tells which file the
// connection is on. The first tests call the check, switch, history and marker functions directly;
// SelectDBWindow, derived from the fixture, reaches them through the dialog's controls. Checking
// or picking a file leaves the data module where it is, and switchTo is the step that moves it.
class DbSwitch : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        // The base class provides m_dir and dm, which the next lines dereference, so its set-up
        // has to run first.
        DatabaseTest::SetUp();
        share = m_dir->path() + u"/share/"_s;
        ASSERT_TRUE(QDir().mkpath(share));
        // the shared database: the template with a shop name and a customer of its own
        putTemplate(u"shared.tmp"_s);
        // The same file name as the local database, in another folder: the two can be told apart
        // by the full path but not by the bare name.
        shared = share + u"MassNote.mdb"_s;
        ASSERT_TRUE(QFile::rename(path(u"shared.tmp"_s), shared));
        // Three marks that the switch test looks for afterwards: the shop name, the port and one
        // customer. The customer is hung on the lowest existing ClassId, so its nodeId points to a
        // real directory.
        onFile(shared, "update s_CompanyName set CompanyName = '共享店';"
                       "update S_ComSetup set Comport = 'COM7';"
                       "insert into S_CustomInfo (nodeId, CustomName) select min(ClassId), '共享客户' from S_ClassType;");
        onFile(local(), "update s_CompanyName set CompanyName = '本店';");
        ASSERT_TRUE(dm->SelectComSetup());
    }
    QString local() const { return path(u"MassNote.mdb"_s); }
    // A statement on the program's connection, as every window runs them.
    QString shopName() const
    {
        // Asks the connection itself and not dm->getTitleName(), so the answer shows which file is
        // really open, whatever the data module has loaded.
        return qv::db::scalar(dm->ADOConn(), u"select CompanyName from s_CompanyName"_s).toString();
    }
    // The path is the same on each call, so a test can hold one old database at a time.
    QString oldDatabase(const QString& version)
    {
        const QString file = share + u"old.mdb"_s;
        qvtest::makeOldDatabase(file, version);
        return file;
    }

    QString share;
    QString shared;
};

TEST_F(DbSwitch, TheChecksRefuseWhatCannotBeUsedAndLeaveTheConnectionOnItsFile)
{
    // The bytes begin with the ZIP signature while the name ends in .mdb, so the Zipped refusal
    // has to come from the content and not from the extension.
    writeFile(u"backup.mdb"_s, QByteArray("PK\x03\x04", 4) + QByteArray(60, 'z'));
    writeFile(u"notes.mdb"_s, "just some text");
    const QString otherDb = share + u"other.db"_s;
    // A sound SQLite file without the program's tables: being a database is not enough to be
    // usable.
    onFile(otherDb, "create table t (a integer);");
    const QString newer = share + u"newer.mdb"_s;
    // Copied from the shared file, which the last row accepts, so the version set on the next line
    // is the one difference that can cause the refusal.
    ASSERT_TRUE(QFile::copy(shared, newer));
    onFile(newer, "update s_DBInfo set DBVersion = '5.0';");
    const QString unknown = share + u"unknown.mdb"_s;
    ASSERT_TRUE(QFile::copy(shared, unknown));
    // An old version is not refused for its age alone: 3.2 passes the check in the upgrade test
    // below, while 2.7 is answered with NotUsable.
    onFile(unknown, "update s_DBInfo set DBVersion = '2.7';");

    const QString notUsable = u"该文件不是有效的数据库。\r\n如果是局域网共享文件，请确保共享文件夹有写权限。"_s;
    struct Case {
        QString typed;
        Refusal refusal;
        QString text;
        // False demands that the refusal comes before the connection is reached, which is tested
        // by comparing its raw handle. True makes no demand on the handle; the file and the shop
        // name must still be the local ones afterwards.
        bool touchesConnection;
    };
    const Case cases[] = {
        {u""_s, Refusal::Empty, u"请选择文件"_s, false},
        {u"   "_s, Refusal::Empty, u"请选择文件"_s, false},
        {path(u"backup.mdb"_s), Refusal::Zipped, u"该文件已压缩，请先解压。"_s, false},
        {share + u"nothing.mdb"_s, Refusal::Missing,
         u"该文件不存在，请浏览找到正确的文件。\r\n如果是局域网共享文件，请确保能正常访问该文件夹。"_s, false},
        {share, Refusal::Missing,
         u"该文件不存在，请浏览找到正确的文件。\r\n如果是局域网共享文件，请确保能正常访问该文件夹。"_s, false},
        {newer, Refusal::Newer, qv::schema::newerDatabaseRefusal(newer), false},
        {path(u"notes.mdb"_s), Refusal::NotUsable, notUsable, true},
        {otherDb, Refusal::NotUsable, notUsable, true},
        {unknown, Refusal::NotUsable, notUsable, true},
        {u"  "_s + shared + u" "_s, Refusal::None, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Taken afresh in each round, so that a change to the newer file is reported under the row
        // that caused it.
        const QByteArray newerBytes = bytesOf(newer);
        // Kept for comparison only. If the connection were closed meanwhile, this pointer would be
        // dangling, so it must not be dereferenced later.
        const sqlite3* before = qv::db::rawHandle(dm->ADOConn());
        const qv::dbswitch::Check r = qv::dbswitch::checkChoice(c.typed);
        EXPECT_EQ(r.refusal, c.refusal);
        EXPECT_EQ(r.text, c.text);
        if (!c.touchesConnection) {
            EXPECT_EQ(qv::db::rawHandle(dm->ADOConn()), before) << "the connection was touched";
        }
        // Holds for the accepted row too: checkChoice judges a file and does not switch to it.
        EXPECT_EQ(dm->databaseFile(), local());
        EXPECT_EQ(shopName(), u"本店"_s);
        EXPECT_EQ(bytesOf(newer), newerBytes);
    }
    // The result carries the name without the surrounding blanks, so a caller should go on with
    // this file and not with the typed text.
    EXPECT_EQ(qv::dbswitch::checkChoice(u" "_s + shared).file, shared);
}

TEST_F(DbSwitch, SwitchingLoadsTheFilesSettingsAndSwitchingBackTheLocalOnes)
{
    const auto r = qv::dbswitch::switchTo(*dm, shared);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.notices.isEmpty()) << r.notices.join(u'|').toStdString();
    EXPECT_EQ(dm->databaseFile(), shared);
    // The title and the port are held by the data module. Without a reload after the switch they
    // would still be the local values, although the connection is already on the other file.
    EXPECT_EQ(dm->getTitleName(), u"共享店"_s);
    EXPECT_EQ(dm->getComport(), u"COM7"_s);
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select count(*) from S_CustomInfo where CustomName = '共享客户'"_s).toInt(), 1);
    // statements write to it
    qv::db::run(dm->ADOConn(), u"update s_CompanyName set CompanyTel = '1'"_s);

    const auto back = qv::dbswitch::switchTo(*dm, local());
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    EXPECT_EQ(dm->databaseFile(), local());
    EXPECT_EQ(dm->getTitleName(), u"本店"_s);
    // The fixture sets no port in the local file, so the test asks just that COM7 has not stayed
    // behind from the shared one.
    EXPECT_NE(dm->getComport(), u"COM7"_s);
}

TEST_F(DbSwitch, AnOlderFileIsUpgradedBeforeTheProgramWorksOnIt)
{
    const QString old = oldDatabase(u"3.2"_s);
    // Makes sure the file really starts at 3.2; otherwise finding 4.2 at the end would not prove
    // an upgrade.
    ASSERT_EQ(qv::schema::readFileVersion(old).value_or(QString()), u"3.2"_s);
    // The check lets an older file through, and the upgrade is left to switchTo.
    EXPECT_EQ(qv::dbswitch::checkChoice(old).refusal, Refusal::None);
    const auto r = qv::dbswitch::switchTo(*dm, old);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(dm->databaseFile(), old);
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select DBVersion from s_DBInfo"_s).toString(), u"4.2"_s);
    // a column the chain adds is there for the program's statements
    EXPECT_NO_THROW(qv::db::run(dm->ADOConn(), u"select L22 from S_User"_s));
}

TEST_F(DbSwitch, ANewerOrDamagedFileIsRefusedUntouchedAndTheProgramStaysWhereItWas)
{
    // 5.0 lies above the 4.2 that an upgrade ends at.
    onFile(shared, "update s_DBInfo set DBVersion = '5.0';");
    const QByteArray before = bytesOf(shared);
    const auto r = qv::dbswitch::switchTo(*dm, shared);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, qv::schema::newerDatabaseRefusal(shared));
    EXPECT_EQ(bytesOf(shared), before);
    // SQLite keeps its rollback journal beside the database under this name. One left here would
    // mean that a write had been started on the refused file.
    EXPECT_FALSE(QFile::exists(shared + u"-journal"_s));
    EXPECT_EQ(dm->databaseFile(), local());
    EXPECT_EQ(shopName(), u"本店"_s);

    // The literal's last counted byte is a NUL, so the length 16 is given to keep it. The file
    // thus has a correct SQLite header followed by 4080 bytes of rubbish, 4096 in all, and a look
    // at the header alone would accept it.
    writeFile(u"broken.mdb"_s, QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\x7f'));
    const auto broken = qv::dbswitch::switchTo(*dm, path(u"broken.mdb"_s));
    EXPECT_FALSE(broken.ok);
    EXPECT_FALSE(broken.error.isEmpty());
    EXPECT_EQ(dm->databaseFile(), local());
    EXPECT_EQ(shopName(), u"本店"_s);
}

TEST_F(DbSwitch, TheHistoryHoldsANameOnceAndKeepsChineseNames)
{
    QStringList files;
    EXPECT_TRUE(qv::dbswitch::addToHistory(files, u"/mnt/店里/MassNote.mdb"_s));
    // The trailing blank here and the doubled slash in the next call are ignored when names are
    // compared, so both count as the entry already held and the function returns false.
    EXPECT_FALSE(qv::dbswitch::addToHistory(files, u"/mnt/店里/MassNote.mdb "_s));
    EXPECT_FALSE(qv::dbswitch::addToHistory(files, u"/mnt/店里//MassNote.mdb"_s));
    EXPECT_TRUE(qv::dbswitch::addToHistory(files, u"/mnt/b/MassNote.mdb"_s));
    ASSERT_TRUE(qv::dbswitch::saveHistory(files));
    // List equality includes the order, so saving and loading must keep the sequence as well as
    // the names.
    EXPECT_EQ(qv::dbswitch::loadHistory(), files);
    // the list file is in the system code page
    const QByteArray gb = QStringEncoder("GB18030").encode(u"店里"_s);
    // In UTF-8 the same two characters have other bytes, so a list written in that encoding would
    // fail here.
    EXPECT_TRUE(bytesOf(qv::dbswitch::historyFile()).contains(gb));
}

TEST_F(DbSwitch, TheMarkerIsMadeAndDeleted)
{
    EXPECT_FALSE(qv::dbswitch::markerExists());
    EXPECT_TRUE(qv::dbswitch::setMarker(true));
    EXPECT_TRUE(QFile::exists(path(u"ChangDBFlag.ini"_s)));
    // The marker says what it says by existing; the file has no content.
    EXPECT_EQ(QFileInfo(path(u"ChangDBFlag.ini"_s)).size(), 0);
    // Setting a marker that is there and, below, deleting one that is not both count as success,
    // so callers need not ask for its state first.
    EXPECT_TRUE(qv::dbswitch::setMarker(true));
    EXPECT_TRUE(qv::dbswitch::setMarker(false));
    EXPECT_FALSE(qv::dbswitch::markerExists());
    EXPECT_TRUE(qv::dbswitch::setMarker(false));
}

// ---- a file on a read-only mount ----
//
// The program runs as root here, which writes through any mode bits: only a
// read-only file system refuses it. The test runs itself again in a mount
// namespace of its own where the share is bound read-only.

TEST_F(DbSwitch, AFileOnAReadOnlyMountIsRefusedAndTheConnectionStays)
{
    // Tells the two runs apart: the outer run finds it unset and starts the inner one, which finds
    // the folder's path in it and goes on to the checks below.
    const QByteArray roShare = qgetenv("QV_TEST_RO_SHARE");
    if (roShare.isEmpty()) {
        const QString unshare = QStandardPaths::findExecutable(u"unshare"_s);
        if (unshare.isEmpty())
            GTEST_SKIP() << "unshare is not installed";
        QProcess probe;
        // Tries the same unshare options on a command that does nothing, so a system that forbids
        // such namespaces leads to a skip and not to a failure.
        probe.start(unshare, {u"-rm"_s, u"true"_s});
        if (!probe.waitForFinished(120000) || probe.exitCode() != 0)
            GTEST_SKIP() << "no mount namespace can be made here";
        // the copy of the shared file in a folder the inner run sees read-only
        QTemporaryDir ro;
        ASSERT_TRUE(ro.isValid());
        // This folder is separate from the fixture's directory, because the inner run still needs
        // to write its own local database.
        ASSERT_TRUE(QFile::copy(shared, ro.path() + u"/MassNote.mdb"_s));
        const QString self = QCoreApplication::applicationFilePath();
        // The folder is first bound onto itself, since a remount needs a mount point. The && chain
        // keeps the test from running on a share that is still writable, and exec hands the test's
        // exit code through. The filter repeats this test's name and has to be changed along with
        // it.
        const QString script = u"mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && exec \"$2\" "
                               u"--gtest_filter=DbSwitch.AFileOnAReadOnlyMountIsRefusedAndTheConnectionStays"_s;
        QProcess inner;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QV_TEST_RO_SHARE"_s, ro.path());
        inner.setProcessEnvironment(env);
        inner.setProcessChannelMode(QProcess::MergedChannels);
        // The second "sh" becomes $0 of the script, which makes the folder $1 and the test program
        // $2.
        inner.start(unshare, {u"-rm"_s, u"sh"_s, u"-c"_s, script, u"sh"_s, ro.path(), self});
        ASSERT_TRUE(inner.waitForFinished(120000));
        const QString out = QString::fromUtf8(inner.readAll());
        EXPECT_EQ(inner.exitCode(), 0) << out.toStdString();
        // The exit code is not enough: a filter that matches no test also ends with 0. This line
        // demands that one test was run and passed.
        EXPECT_TRUE(out.contains(u"[  PASSED  ] 1 test"_s)) << out.toStdString();
        return;
    }
    const QString file = QString::fromLocal8Bit(roShare) + u"/MassNote.mdb"_s;
    const QByteArray before = bytesOf(file);
    ASSERT_FALSE(before.isEmpty());
    // writeRefusal returns the reason as text, and an empty text means the file can be written.
    EXPECT_FALSE(qv::dbswitch::writeRefusal(file).isEmpty());
    const auto c = qv::dbswitch::checkChoice(file);
    // The content is a sound copy of the shared database, so the missing right to write is enough
    // for NotUsable.
    EXPECT_EQ(c.refusal, Refusal::NotUsable);
    EXPECT_EQ(c.text, u"该文件不是有效的数据库。\r\n如果是局域网共享文件，请确保共享文件夹有写权限。"_s);
    EXPECT_EQ(dm->databaseFile(), local());
    EXPECT_EQ(shopName(), u"本店"_s);
    const auto r = qv::dbswitch::switchTo(*dm, file);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(dm->databaseFile(), local());
    // A write on the connection still works after the refused switch, and the next line shows that
    // it did not land in the read-only file.
    qv::db::run(dm->ADOConn(), u"update s_CompanyName set CompanyTel = '2'"_s);
    EXPECT_EQ(bytesOf(file), before);
    // the writable file passes the same check
    EXPECT_TRUE(qv::dbswitch::writeRefusal(shared).isEmpty());
}

// ---- the dialog ----

class SelectDBWindow : public DbSwitch {
protected:
    void TearDown() override
    {
        // The chooser is set for the whole program, and the browse test installs one that refers
        // to its local variables. Left in place, it could be called after they are gone.
        qv::setFileChooser(nullptr);
        DbSwitch::TearDown();
    }
    std::unique_ptr<TFSelectDB> open() { return std::make_unique<TFSelectDB>(); }
    void ok(TFSelectDB* d, const QString& typed)
    {
        // Goes through the controls so that the dialog's own handlers run. They are done when
        // click() returns, so the result can be read at once.
        qvtest::child<QLineEdit>(d, "edtFileName")->setText(typed);
        qvtest::child<QPushButton>(d, "BB_OK")->click();
    }
};

TEST_F(SelectDBWindow, RefusalsKeepTheDialogOpenWithTheirWarning)
{
    auto d = open();
    d->show();
    // The number of message boxes is announced before the clicks that raise them.
    boxes->expect(2);
    ok(d.get(), u""_s);
    ok(d.get(), share + u"nothing.mdb"_s);
    ASSERT_EQ(boxes->calls().size(), 2u);
    EXPECT_EQ(boxes->calls()[0].text, u"请选择文件"_s);
    EXPECT_EQ(boxes->calls()[0].caption, u"提示"_s);
    EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Warning);
    EXPECT_TRUE(boxes->calls()[1].text.startsWith(u"该文件不存在，请浏览找到正确的文件。"_s));
    EXPECT_TRUE(d->isVisible());
    // Rejected is also the value of a dialog that has not been closed yet; together with the
    // visible window it means still open.
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_TRUE(d->chosenFile().isEmpty());
    EXPECT_FALSE(QFile::exists(qv::dbswitch::historyFile()));
}

TEST_F(SelectDBWindow, AChosenFileIsKeptOnceInTheHistoryAndHandedOn)
{
    // The second round uses a new dialog, so it has to recognise the file from the saved history
    // and not from memory.
    for (int round = 0; round < 2; ++round) {
        auto d = open();
        d->show();
        ok(d.get(), shared);
        EXPECT_EQ(d->result(), QDialog::Accepted);
        EXPECT_EQ(d->chosenFile(), shared);
    }
    EXPECT_EQ(qv::loadListFile(qv::dbswitch::historyFile()), QStringList{shared});
    // Accepting hands the name on through chosenFile(); the switch itself is left to the caller.
    EXPECT_EQ(dm->databaseFile(), local());

    // the next dialog lists it; a click puts it into the box, 删除(&D) takes it out
    auto d = open();
    auto* list = qvtest::child<QListWidget>(d.get(), "lstHis");
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(qvtest::child<QAction>(d.get(), "N_Delete")->isEnabled());
    emit list->itemClicked(list->item(0));
    EXPECT_EQ(qvtest::child<QLineEdit>(d.get(), "edtFileName")->text(), shared);
    // Emitting itemClicked by hand does not select the row, so it is made current before the
    // delete action is triggered.
    list->setCurrentRow(0);
    qvtest::child<QAction>(d.get(), "N_Delete")->trigger();
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(d->historyChanged());
    // the double-click is the click and 确定(&O); the history is saved with the change
    list->addItem(path(u"MassNote.mdb"_s));
    emit list->itemDoubleClicked(list->item(0));
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->chosenFile(), local());
    // The shared file is gone and the local one is in, so both the deletion and the new pick have
    // reached the file.
    EXPECT_EQ(qv::loadListFile(qv::dbswitch::historyFile()), QStringList{local()});
}

// The dialog's checks look at the file on a connection of their own: what this
// connection holds in its own TEMP tables (the group send's recipients, the
// envelope queue) stays, whether the pick is refused or accepted.
TEST_F(SelectDBWindow, APickLeavesTheConnectionsOwnTablesAsTheyWere)
{
    qv::staging::Recipient who;
    who.customId = 1;
    who.mobileNo = u"13800000000"_s;
    who.customName = u"张三"_s;
    ASSERT_EQ(qv::staging::addRecipients(dm->ADOConn(), {who}), 1);
    qv::envelopes::addToQueue(dm->ADOConn(), {1});
    // TEMP tables belong to one SQLite connection and vanish when it closes. The two counts and
    // this handle together show that it was not reopened.
    const sqlite3* before = qv::db::rawHandle(dm->ADOConn());
    writeFile(u"notes.mdb"_s, "just some text");

    auto d = open();
    d->show();
    boxes->expect(1);
    ok(d.get(), path(u"notes.mdb"_s));
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(qv::staging::stagingCount(dm->ADOConn()), 1);
    EXPECT_EQ(qv::envelopes::queueCount(dm->ADOConn()), 1);

    ok(d.get(), shared);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(qv::staging::stagingCount(dm->ADOConn()), 1);
    EXPECT_EQ(qv::envelopes::queueCount(dm->ADOConn()), 1);
    EXPECT_EQ(qv::db::rawHandle(dm->ADOConn()), before) << "the connection was reopened";
    EXPECT_EQ(dm->databaseFile(), local());
}

TEST_F(SelectDBWindow, TheCheckBoxMakesAndDeletesTheMarker)
{
    {
        // The inner block destroys the first dialog, so the second can know the state of the box
        // just from the marker on disk. The click takes effect at once, without the OK button.
        auto d = open();
        auto* box = qvtest::child<QCheckBox>(d.get(), "chkAutoShow");
        EXPECT_EQ(box->text(), u"软件启动时自动打开该窗口"_s);
        EXPECT_FALSE(box->isChecked());
        box->click();
        EXPECT_TRUE(QFile::exists(path(u"ChangDBFlag.ini"_s)));
    }
    auto d = open();
    auto* box = qvtest::child<QCheckBox>(d.get(), "chkAutoShow");
    EXPECT_TRUE(box->isChecked());
    box->click();
    EXPECT_FALSE(QFile::exists(path(u"ChangDBFlag.ini"_s)));
}

TEST_F(SelectDBWindow, BrowseAsksForAnExistingDatabaseFile)
{
    qv::FileQuestion asked;
    // Answers in place of a file dialog: it records the question for the checks below and returns
    // the shared file as the user's choice.
    qv::setFileChooser([&](QWidget*, const qv::FileQuestion& q) {
        asked = q;
        return qv::FileChoice{shared, {}};
    });
    auto d = open();
    qvtest::child<QPushButton>(d.get(), "btnBrowse")->click();
    EXPECT_FALSE(asked.save);
    EXPECT_EQ(asked.caption, u"请选择数据库文件"_s);
    // The starting place is given with a file name and not as a bare folder.
    EXPECT_TRUE(asked.dir.endsWith(u"MassNote.mdb"_s));
    EXPECT_TRUE(asked.filters.contains(u"*.MDB"_s));
    EXPECT_EQ(qvtest::child<QLineEdit>(d.get(), "edtFileName")->text(), shared);
}
