// The program folder must be the user's own; files there are never opened or
// replaced through a link another user planted; a copy that fails says the
// system's reason; the first start needs the template; a folder the program
// cannot write is found at once.
#include "AppPaths.h"
#include "IniFile.h"
#include "PrivateFiles.h"
#include "TestKit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using FolderSafety = qvtest::ProgramFolderTest;

constexpr uid_t kOtherUser = 65534; // nobody

QByteArray local(const QString& p) { return QFile::encodeName(p); }

QByteArray contents(const QString& p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(FolderSafety, AFolderOthersMayWriteIsRefusedUnlessAGroupMayShareIt)
{
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        int mode;
        bool otherOwner; // owned by another user, in the user's group (needs root)
        bool refused;
        bool refusedShared; // with the setting for a folder shared by a group
    };
    const Case cases[] = {
        {"the user's own", 0700, false, false, false},
        {"readable by others", 0755, false, false, false},
        {"writable by the group", 0770, false, true, false},
        {"writable by everybody", 0777, false, true, true},
        {"writable by others only", 0707, false, true, true},
        {"everybody's with the sticky bit", 01777, false, true, true},
        {"another user's", 0700, true, true, true},
        {"another user's, shared with the user's group", 0770, true, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherOwner && !root)
            continue; // only root can give a folder away
        const QString dir = m_dir->path() + QStringLiteral("/prog%1").arg(++n);
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_EQ(::chmod(local(dir).constData(), mode_t(c.mode)), 0);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(local(dir).constData(), kOtherUser, ::getegid()), 0);
        }
        const QString refusal = qv::programFolderRefusal(dir, false);
        EXPECT_EQ(!refusal.isEmpty(), c.refused) << refusal.toStdString();
        if (!refusal.isEmpty()) {
            // the text names the folder and what to change
            EXPECT_TRUE(refusal.contains(dir)) << refusal.toStdString();
            EXPECT_TRUE(refusal.contains(QStringLiteral("Security/SharedGroupFolder")));
        }
        EXPECT_EQ(!qv::programFolderRefusal(dir, true).isEmpty(), c.refusedShared);
    }
    // a folder not made yet is made for the user alone
    EXPECT_TRUE(qv::programFolderRefusal(m_dir->path() + QStringLiteral("/none"), false).isEmpty());
}

// Root runs it (the CI does): only root can make a link that another user owns.
TEST_F(FolderSafety, ALinkAnotherUserOwnsIsNeverFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link to another user";
    writeFile(QStringLiteral("victim.xml"), "precious");
    ASSERT_EQ(::chmod(local(path(QStringLiteral("victim.xml"))).constData(), 0644), 0);
    const QString link = path(QStringLiteral("SmsCount.xml"));
    ASSERT_EQ(::symlink(local(path(QStringLiteral("victim.xml"))).constData(), local(link).constData()), 0);
    ASSERT_EQ(::lchown(local(link).constData(), kOtherUser, kOtherUser), 0);
    EXPECT_TRUE(qv::isForeignSymlink(link));
    QString error;
    EXPECT_FALSE(qv::writePrivateFile(link, "overwritten", &error));
    EXPECT_TRUE(error.contains(link)) << error.toStdString();
    EXPECT_EQ(contents(path(QStringLiteral("victim.xml"))), QByteArray("precious"));
    // INI and list files write through the same routine
    qv::IniFile ini(link);
    EXPECT_FALSE(ini.writeString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")));
    EXPECT_EQ(contents(path(QStringLiteral("victim.xml"))), QByteArray("precious"));
    // a copy never goes through a link at all
    writeFile(QStringLiteral("src.txt"), "new");
    EXPECT_FALSE(qv::copyPrivateFile(path(QStringLiteral("src.txt")), link));
    EXPECT_EQ(contents(path(QStringLiteral("victim.xml"))), QByteArray("precious"));
    // nor does an append
    EXPECT_FALSE(qv::appendPrivateFile(link, "appended", &error));
    EXPECT_EQ(contents(path(QStringLiteral("victim.xml"))), QByteArray("precious"));

    // the user's own link is followed as before
    const QString own = path(QStringLiteral("own.xml"));
    ASSERT_EQ(::symlink(local(path(QStringLiteral("victim.xml"))).constData(), local(own).constData()), 0);
    EXPECT_FALSE(qv::isForeignSymlink(own));
    EXPECT_TRUE(qv::writePrivateFile(own, "mine"));
    EXPECT_EQ(contents(path(QStringLiteral("victim.xml"))), QByteArray("mine"));
}

// The folder a chart is handed to other programs through: a link in its place is
// refused, even one to a private folder, so nothing is written where it points.
TEST_F(FolderSafety, ALinkInAPrivateFoldersPlaceIsNoPrivateFolder)
{
    const QString real = path(QStringLiteral("real"));
    ASSERT_TRUE(qv::makePrivateDir(real));
    EXPECT_TRUE(qv::isPrivateFolder(real));
    const QString link = path(QStringLiteral("linked"));
    ASSERT_EQ(::symlink(local(real).constData(), local(link).constData()), 0);
    EXPECT_FALSE(qv::isPrivateFolder(link));
    EXPECT_FALSE(qv::isPrivateFolder(path(QStringLiteral("missing"))));
}

// An append makes a new file for the user alone and adds to an existing one.
TEST_F(FolderSafety, AnAppendedFileIsPrivateAndKeepsWhatItHeld)
{
    const QString log = path(QStringLiteral("boxes.log"));
    ASSERT_TRUE(qv::appendPrivateFile(log, "one\n"));
    ASSERT_TRUE(qv::appendPrivateFile(log, "two\n"));
    EXPECT_EQ(contents(log), QByteArray("one\ntwo\n"));
    struct stat st {};
    ASSERT_EQ(::stat(local(log).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QString error;
    EXPECT_FALSE(qv::appendPrivateFile(path(QStringLiteral("none/boxes.log")), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

// A full disk: a small file system of its own (root mounts it; skipped otherwise).
TEST_F(FolderSafety, ACopyOntoAFullDiskSaysTheSystemsReason)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small file system";
    const QString mnt = m_dir->path() + QStringLiteral("/full");
    ASSERT_TRUE(QDir().mkpath(mnt));
    if (::mount("tmpfs", local(mnt).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount: " << std::strerror(errno);
    writeFile(QStringLiteral("big.bin"), QByteArray(256 * 1024, 'x'));
    QString error;
    const bool copied = qv::copyPrivateFile(path(QStringLiteral("big.bin")), mnt + QStringLiteral("/MassNote.emp"), &error);
    const bool leftover = QFile::exists(mnt + QStringLiteral("/MassNote.emp"));
    ::umount(local(mnt).constData());
    EXPECT_FALSE(copied);
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_FALSE(leftover) << "a half copy stayed";
}

TEST_F(FolderSafety, AFirstStartWithoutTheTemplateIsNotMarkedDone)
{
    const QString share = m_dir->path() + QStringLiteral("/share");
    const QString home = m_dir->path() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(share));
    qputenv("QUORVIA_SHARE", local(share));
    qputenv("QUORVIA_HOME", local(home));
    // the shipped folder is empty
    QString error;
    EXPECT_FALSE(qv::installShippedFiles(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("MassNote.emp"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("/") + qv::installedMarkerName()));
    // once the template is back, the next start copies it and is done
    QFile t(share + QStringLiteral("/MassNote.emp"));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("template");
    t.close();
    EXPECT_TRUE(qv::installShippedFiles(&error)) << error.toStdString();
    EXPECT_EQ(contents(home + QStringLiteral("/MassNote.emp")), QByteArray("template"));
    EXPECT_TRUE(QFile::exists(home + QStringLiteral("/") + qv::installedMarkerName()));
    qunsetenv("QUORVIA_SHARE");
    qunsetenv("QUORVIA_HOME");
}

// A start cut off in a copy leaves the copy's part, never a short file under the
// shipped name: the next start removes the part (one a writer still holds stays) and
// copies the file whole; a shipped file the shop changed is never copied over.
TEST_F(FolderSafety, ACopyCutOffIsMadeWholeByTheNextStartAndAChangedFileStays)
{
    const QString share = m_dir->path() + QStringLiteral("/share");
    const QString home = m_dir->path() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(share + QStringLiteral("/快递单")));
    qputenv("QUORVIA_SHARE", local(share));
    qputenv("QUORVIA_HOME", local(home));
    const QByteArray bill(200 * 1024, 'b'); // more than one block of the copy
    for (const auto& [name, bytes] : {std::pair{QStringLiteral("MassNote.emp"), QByteArray("template")},
                                      std::pair{QStringLiteral("SaleBill.rmf"), bill},
                                      std::pair{QStringLiteral("快递单/通用快递单.dot"), QByteArray("form")}}) {
        QFile f(share + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/快递单")));
    // what a start killed in its copies left: half a part, the other form's part,
    // which a writer still holds, and a form the shop has changed since
    const QString cutOff = home + QStringLiteral("/.SaleBill.rmf.Ab12Cd.part");
    const QString held = home + QStringLiteral("/快递单/.通用快递单.dot.Xy34Zw.part");
    {
        QFile f(cutOff);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bill.left(64 * 1024));
    }
    const int holder = ::open(local(held).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_TRUE(qv::lockPartFile(holder, held));
    {
        QFile f(home + QStringLiteral("/快递单/通用快递单.dot"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the shop's own form");
    }

    QString error;
    EXPECT_TRUE(qv::installShippedFiles(&error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(cutOff));
    EXPECT_TRUE(QFile::exists(held));
    EXPECT_EQ(contents(home + QStringLiteral("/SaleBill.rmf")), bill);
    EXPECT_EQ(contents(home + QStringLiteral("/MassNote.emp")), QByteArray("template"));
    EXPECT_EQ(contents(home + QStringLiteral("/快递单/通用快递单.dot")), QByteArray("the shop's own form"));
    // the copies leave no part of their own
    const QStringList left = QDir(home).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList()) << left.join(u' ').toStdString();
    ::close(holder);
    qunsetenv("QUORVIA_SHARE");
    qunsetenv("QUORVIA_HOME");
}

// The version check hands an update over through "update": a fresh folder has it
// after the first start, for the user alone.
TEST_F(FolderSafety, AFirstStartMakesThePrivateUpdateFolder)
{
    ASSERT_FALSE(QFileInfo::exists(folder() + QStringLiteral("update")));
    QString error;
    EXPECT_TRUE(qv::installShippedFiles(&error)) << error.toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(local(folder() + QStringLiteral("update")).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A folder of mode 0500 (the database file in it writable): SQLite could not make
// its journal. Root may write anywhere, so as root the check runs in a child
// process of another user.
TEST_F(FolderSafety, AFolderTheProgramCannotWriteIsFound)
{
    const QString dir = m_dir->path() + QStringLiteral("/ro");
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(qv::isWritableFolder(dir));
    ASSERT_EQ(::chmod(local(dir).constData(), 0500), 0);
    if (::geteuid() != 0) {
        EXPECT_FALSE(qv::isWritableFolder(dir));
        return;
    }
    const QString rw = m_dir->path() + QStringLiteral("/rw");
    ASSERT_TRUE(QDir().mkpath(rw));
    ASSERT_EQ(::chmod(local(m_dir->path()).constData(), 0755), 0);
    ASSERT_EQ(::chown(local(dir).constData(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(::chown(local(rw).constData(), kOtherUser, kOtherUser), 0);
    const QByteArray roPath = local(dir), rwPath = local(rw);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0)
            ::_exit(2);
        const bool ro = qv::isWritableFolder(QFile::decodeName(roPath));
        const bool writable = qv::isWritableFolder(QFile::decodeName(rwPath));
        ::_exit(!ro && writable ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the folder of mode 0500 counted as writable";
}

} // namespace
