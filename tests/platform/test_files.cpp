// INI and list files, the settings store, the single-instance guard, window look-up.
#include "CodePage.h"
#include "IniFile.h"
#include "ListFile.h"
#include "AppPaths.h"
#include "PrivateFiles.h"
#include "Report.h"
#include "SingleInstance.h"
#include "UserSettings.h"
#include "WinMessages.h"
#include "TestKit.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <QWidget>

#include <optional>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Files = qvtest::ProgramFolderTest;

// Sets an environment variable for the scope of a test; empty unsets it.
class EnvVar {
public:
    EnvVar(const char* name, const QString& value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }
    ~EnvVar()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

// The usual mask, which leaves new files readable by everybody.
class Umask {
public:
    explicit Umask(mode_t m) : m_old(::umask(m)) {}
    ~Umask() { ::umask(m_old); }

private:
    mode_t m_old;
};

int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

bool setMode(const QString& path, int mode) { return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0; }

TEST_F(Files, IniReadsLikeWindows)
{
    writeFile(QStringLiteral("a.ini"), qv::toCodePage(QStringLiteral("; note\r\n[Sort1]\r\nFieldName = 客户姓名 \r\n"
                                                                      "SortType=1\r\nFlag=abc\r\n[Other]\r\nx=\"quoted\"\r\n")));
    const qv::IniFile ini(path(QStringLiteral("a.ini")));
    EXPECT_EQ(ini.readString(QStringLiteral("SORT1"), QStringLiteral("fieldname")), QStringLiteral("客户姓名"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("sort1"), QStringLiteral("SORTTYPE"), 0), 1);
    EXPECT_EQ(ini.readInteger(QStringLiteral("sort1"), QStringLiteral("Flag"), 7), 7);
    EXPECT_EQ(ini.readString(QStringLiteral("other"), QStringLiteral("x")), QStringLiteral("quoted"));
    EXPECT_EQ(ini.readString(QStringLiteral("none"), QStringLiteral("x"), QStringLiteral("d")), QStringLiteral("d"));
    const qv::IniFile absent(path(QStringLiteral("absent.ini")));
    EXPECT_EQ(absent.readInteger(QStringLiteral("s"), QStringLiteral("k"), 5), 5);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("absent.ini"))));
}

TEST_F(Files, IniWritesKeepTheRestAndUseTheCodePage)
{
    writeFile(QStringLiteral("b.ini"), "; keep me\r\n[A]\r\nk1=1\r\nq=\"  spaced \"\r\n\r\n[B]\r\nk=2\r\n");
    qv::IniFile ini(path(QStringLiteral("b.ini")));
    ASSERT_TRUE(ini.writeString(QStringLiteral("a"), QStringLiteral("K2"), QStringLiteral("张三")));
    ASSERT_TRUE(ini.writeInteger(QStringLiteral("A"), QStringLiteral("k1"), 9));
    ASSERT_TRUE(ini.writeBool(QStringLiteral("C"), QStringLiteral("on"), true));
    QFile f(path(QStringLiteral("b.ini")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains(qv::toCodePage(QStringLiteral("K2=张三"))));
    EXPECT_TRUE(bytes.startsWith("; keep me"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("A"), QStringLiteral("k1")), 9);
    EXPECT_EQ(ini.readInteger(QStringLiteral("B"), QStringLiteral("k")), 2);
    EXPECT_EQ(ini.readString(QStringLiteral("A"), QStringLiteral("q")), QStringLiteral("  spaced ")); // untouched line kept
    EXPECT_TRUE(bytes.contains("q=\"  spaced \"\r\n"));
    EXPECT_TRUE(ini.readBool(QStringLiteral("c"), QStringLiteral("ON")));
    EXPECT_EQ(ini.readSection(QStringLiteral("A")),
              (QStringList{QStringLiteral("k1"), QStringLiteral("q"), QStringLiteral("K2")}));
    ASSERT_TRUE(ini.eraseSection(QStringLiteral("b")));
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("B")));
}

TEST_F(Files, IniWriteKeepsEveryOtherLineByteForByte)
{
    // lines that are not valid GB18030, that end in LF alone or in nothing, a
    // byte-order mark, blanks and comments: only the line written changes
    const QByteArray bad("\x81\x20\xff\xfe");
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray after; // after writing [A] k=9
    };
    const std::vector<Case> cases = {
        {"invalid bytes elsewhere", "[A]\r\nk=1\r\nx=" + bad + "\r\n; " + bad + "\r\n",
         "[A]\r\nk=9\r\nx=" + bad + "\r\n; " + bad + "\r\n"},
        {"invalid bytes in the section header", "[A] " + bad + "\r\nk=1\r\n", "[A] " + bad + "\r\nk=9\r\n"},
        {"LF line breaks", "[A]\nk=1\nother = 2 \n", "[A]\nk=9\nother = 2 \n"},
        {"no break at the end", "[A]\r\nother=2", "[A]\r\nother=2\r\nk=9\r\n"},
        {"no break after the written line", "[A]\r\nk=1", "[A]\r\nk=9"},
        {"key spelled and spaced its own way", "[a]\r\n  K =1\r\n", "[a]\r\nK=9\r\n"},
        {"byte-order mark", "\xef\xbb\xbf; head\r\n[A]\r\nk=1\r\n", "\xef\xbb\xbf; head\r\n[A]\r\nk=9\r\n"},
        {"new section after a line without break", "[B]\r\nz=" + bad, "[B]\r\nz=" + bad + "\r\n[A]\r\nk=9\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("keep.ini"), c.before);
        qv::IniFile ini(path(QStringLiteral("keep.ini")));
        ASSERT_TRUE(ini.writeInteger(QStringLiteral("A"), QStringLiteral("k"), 9));
        QFile f(path(QStringLiteral("keep.ini")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.after);
        EXPECT_EQ(ini.readInteger(QStringLiteral("a"), QStringLiteral("K")), 9);
    }
}

TEST_F(Files, IniRefusesWritesThatWouldNotReadBack)
{
    const QByteArray before("[A]\r\nk=1\r\n");
    struct Case {
        const char* name;
        QString section, key, value;
    };
    const std::vector<Case> cases = {
        {"value making a section", QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("x\r\n[B]\r\nevil=1")},
        {"value with LF", QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("x\nevil=1")},
        {"value with CR", QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("x\revil=1")},
        {"key with a line break", QStringLiteral("A"), QStringLiteral("k\r\n[B]\r\nevil"), QStringLiteral("1")},
        {"section with a line break", QStringLiteral("A]\r\nevil=1\r\n[B"), QStringLiteral("k"), QStringLiteral("1")},
        {"section with ]", QStringLiteral("A]x"), QStringLiteral("k"), QStringLiteral("1")},
        {"key with =", QStringLiteral("A"), QStringLiteral("evil=1"), QStringLiteral("1")},
        {"key read as a section", QStringLiteral("A"), QStringLiteral("[B]"), QStringLiteral("1")},
        {"key read as a comment", QStringLiteral("A"), QStringLiteral(";k"), QStringLiteral("1")},
        {"empty key", QStringLiteral("A"), QStringLiteral(" "), QStringLiteral("1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("safe.ini"), before);
        qv::IniFile ini(path(QStringLiteral("safe.ini")));
        EXPECT_FALSE(ini.writeString(c.section, c.key, c.value));
        QFile f(path(QStringLiteral("safe.ini")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        EXPECT_EQ(ini.readSections(), QStringList{QStringLiteral("A")});
        EXPECT_EQ(ini.readSection(QStringLiteral("A")), QStringList{QStringLiteral("k")});
    }
    // a value with other characters of every kind is written and read back
    qv::IniFile ini(path(QStringLiteral("safe.ini")));
    const QString odd = QStringLiteral("a=b;[c] \t张三");
    ASSERT_TRUE(ini.writeString(QStringLiteral("A"), QStringLiteral("k"), odd));
    EXPECT_EQ(ini.readString(QStringLiteral("A"), QStringLiteral("k")), odd);
}

TEST_F(Files, ListFilesRoundTripInTheCodePage)
{
    const QStringList items{QStringLiteral("现金"), QStringLiteral("刷卡"), QStringLiteral("微信")};
    ASSERT_TRUE(qv::saveListFile(path(QStringLiteral("list.txt")), items));
    EXPECT_EQ(qv::loadListFile(path(QStringLiteral("list.txt"))), items);
    QFile f(path(QStringLiteral("list.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\xcf\xd6\xbd\xf0\r\n\xcb\xa2\xbf\xa8\r\n\xce\xa2\xd0\xc5\r\n"));
    EXPECT_TRUE(qv::loadListFile(path(QStringLiteral("missing.txt"))).isEmpty());
}

TEST_F(Files, SettingsStoreIsPrivateToTheUser)
{
    qv::userSettings()->setValue(QStringLiteral("ver"), QStringLiteral("3.7.5"));
    const auto perms = QFile::permissions(qv::userSettingsPath());
    EXPECT_TRUE(perms & QFileDevice::ReadOwner);
    EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
    EXPECT_EQ(qv::regionalShortDateFormat(), QStringLiteral("yyyy-M-d"));
    qv::setRegionalTimeFormat(QStringLiteral("HH:mm:ss"));
    EXPECT_EQ(qv::regionalTimeFormat(), QStringLiteral("HH:mm:ss"));
    EXPECT_EQ(qv::formatDateTime(QDateTime(QDate(2024, 1, 5), QTime(7, 8, 9))), QStringLiteral("2024-1-5 07:08:09"));
}

TEST_F(Files, MadeFilesAndFoldersAreTheUsersAlone)
{
    const Umask mask(022);
    const QString base = m_dir->path() + QStringLiteral("/made");
    ASSERT_TRUE(qv::makePrivateDir(base + QStringLiteral("/a/b")));
    ASSERT_TRUE(qv::writePrivateFile(base + QStringLiteral("/a/new.ini"), "x=1\r\n"));
    writeFile(QStringLiteral("src.txt"), "shipped");
    ASSERT_TRUE(setMode(path(QStringLiteral("src.txt")), 0644));
    ASSERT_TRUE(qv::copyPrivateFile(path(QStringLiteral("src.txt")), base + QStringLiteral("/a/b/copy.txt")));
    ASSERT_TRUE(qv::saveListFile(base + QStringLiteral("/list.ini"), {QStringLiteral("x")}));
    // what exists keeps its mode
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/open")));
    ASSERT_TRUE(setMode(base + QStringLiteral("/open"), 0755));
    writeFile(QStringLiteral("shared.ini"), "old");
    ASSERT_TRUE(setMode(path(QStringLiteral("shared.ini")), 0644));
    ASSERT_TRUE(qv::makePrivateDir(base + QStringLiteral("/open")));
    ASSERT_TRUE(qv::writePrivateFile(path(QStringLiteral("shared.ini")), "new"));
    struct Case {
        const char* name;
        QString path;
        int mode;
    };
    const std::vector<Case> cases = {
        {"new folder", base, 0700},
        {"new parent folder", base + QStringLiteral("/a"), 0700},
        {"new folder inside", base + QStringLiteral("/a/b"), 0700},
        {"new file", base + QStringLiteral("/a/new.ini"), 0600},
        {"copied file", base + QStringLiteral("/a/b/copy.txt"), 0600},
        {"list file", base + QStringLiteral("/list.ini"), 0600},
        {"existing folder", base + QStringLiteral("/open"), 0755},
        {"existing file rewritten", path(QStringLiteral("shared.ini")), 0644},
    };
    for (const auto& c : cases)
        EXPECT_EQ(modeOf(c.path), c.mode) << c.name;
    QFile copy(base + QStringLiteral("/a/b/copy.txt"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("shipped"));
    QFile rewritten(path(QStringLiteral("shared.ini")));
    ASSERT_TRUE(rewritten.open(QIODevice::ReadOnly));
    EXPECT_EQ(rewritten.readAll(), QByteArray("new"));
    // a copy never replaces a file
    EXPECT_FALSE(qv::copyPrivateFile(path(QStringLiteral("src.txt")), path(QStringLiteral("shared.ini"))));
}

TEST_F(Files, LogFolderAndFileAreTheUsersAlone)
{
    const Umask mask(022);
    const QString old = qv::logFilePath();
    const QString state = m_dir->path() + QStringLiteral("/state");
    qv::installLogFile(state + QStringLiteral("/quorvia"));
    qCWarning(lcShell) << "a line";
    qv::flushLogFile();
    const QString file = qv::logFilePath();
    qv::installLogFile(QFileInfo(old).absolutePath());
    EXPECT_EQ(file, state + QStringLiteral("/quorvia/quorvia.log"));
    EXPECT_EQ(modeOf(state), 0700);
    EXPECT_EQ(modeOf(state + QStringLiteral("/quorvia")), 0700);
    EXPECT_EQ(modeOf(file), 0600);
}

TEST_F(Files, ShippedFilesGoIntoAFolderOfTheUsersAlone)
{
    const Umask mask(022);
    const QString share = m_dir->path() + QStringLiteral("/share");
    ASSERT_TRUE(QDir().mkpath(share + QStringLiteral("/help")));
    for (const char* name : {"MassNote.emp", "city.xml", "help/index.htm"}) {
        QFile f(share + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name);
        f.close();
        ASSERT_TRUE(setMode(f.fileName(), 0644));
    }
    const EnvVar shipped("QUORVIA_SHARE", share);
    struct Case {
        const char* name;
        bool existing; // the program folder exists with mode 0755 and a help folder of 0755
        std::vector<std::pair<QString, int>> modes;
    };
    const std::vector<Case> cases = {
        {"fresh folder",
         false,
         {{{}, 0700}, {QStringLiteral("help"), 0700}, {QStringLiteral("MassNote.emp"), 0600},
          {QStringLiteral("city.xml"), 0600}, {QStringLiteral("help/index.htm"), 0600},
          {QStringLiteral(".quorvia-installed"), 0600}}},
        {"existing folder",
         true,
         {{{}, 0755}, {QStringLiteral("help"), 0755}, {QStringLiteral("MassNote.emp"), 0600},
          {QStringLiteral("help/index.htm"), 0600}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString home = m_dir->path() + QStringLiteral("/prog%1/quorvia").arg(++n);
        if (c.existing) {
            ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/help")));
            ASSERT_TRUE(setMode(home, 0755));
            ASSERT_TRUE(setMode(home + QStringLiteral("/help"), 0755));
        }
        const EnvVar programHome("QUORVIA_HOME", home);
        EXPECT_EQ(qv::programFolder(), home + QLatin1Char('/'));
        qv::installShippedFiles();
        for (const auto& [rel, mode] : c.modes)
            EXPECT_EQ(modeOf(rel.isEmpty() ? home : home + QLatin1Char('/') + rel), mode) << rel.toStdString();
    }
}

TEST_F(Files, LockFolderIsOneOnlyTheUserCanWrite)
{
    const Umask mask(022);
    const QString base = m_dir->path() + QStringLiteral("/locks");
    ASSERT_TRUE(QDir().mkpath(base));
    const QString state = base + QStringLiteral("/state");
    const EnvVar stateHome("XDG_STATE_HOME", state);
    const EnvVar noOwnDir("QUORVIA_RUNTIME_DIR", QString());
    const QString stateLocks = state + QStringLiteral("/quorvia");
    auto folderOf = [](const QString& lock) { return QFileInfo(lock).absolutePath(); };

    // no runtime folder of the session: the user's state folder, made for him alone
    {
        const EnvVar noRuntime("XDG_RUNTIME_DIR", QString());
        const QString lock = qv::namedMutexPath(QStringLiteral("m_APP_NAME"));
        EXPECT_EQ(folderOf(lock), stateLocks);
        EXPECT_EQ(modeOf(stateLocks), 0700);
        qv::NamedMutex m(QStringLiteral("m_APP_NAME"));
        EXPECT_TRUE(m.acquire());
        EXPECT_TRUE(qv::namedMutexExists(QStringLiteral("m_APP_NAME")));
    }
    // the session's runtime folder when it is the user's own
    const QString runtime = base + QStringLiteral("/runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    const bool root = ::geteuid() == 0;
    // the session's runtime folder named through a link: the folder the link names is judged and used
    const QString runtimeLink = base + QStringLiteral("/runtime-link");
    ASSERT_TRUE(QFile::link(runtime, runtimeLink));
    const QString linked = QFileInfo(runtime).canonicalFilePath();
    struct Case {
        const char* name;
        int mode;
        bool otherOwner;
        bool throughLink;
        QString expectedFolder;
    };
    const std::vector<Case> cases = {
        {"private runtime folder", 0700, false, false, runtime},
        {"runtime folder others may read", 0755, false, false, runtime},
        {"world-writable runtime folder", 0777, false, false, stateLocks},
        {"group-writable runtime folder", 0770, false, false, stateLocks},
        {"sticky shared folder like /tmp", 01777, false, false, stateLocks},
        {"runtime folder of another user", 0700, true, false, stateLocks},
        {"link to a private runtime folder", 0700, false, true, linked},
        {"link to a world-writable runtime folder", 0777, false, true, stateLocks},
        {"link to a runtime folder of another user", 0700, true, true, stateLocks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherOwner && !root)
            continue; // only root can give a folder away
        ASSERT_TRUE(setMode(runtime, c.mode));
        ASSERT_EQ(::chown(QFile::encodeName(runtime).constData(), c.otherOwner ? 65534 : ::geteuid(), gid_t(-1)), 0);
        const EnvVar session("XDG_RUNTIME_DIR", c.throughLink ? runtimeLink : runtime);
        EXPECT_EQ(folderOf(qv::namedMutexPath(QStringLiteral("m_APP_NAME"))), c.expectedFolder);
    }
    ASSERT_EQ(::chown(QFile::encodeName(runtime).constData(), ::geteuid(), gid_t(-1)), 0);
    ASSERT_TRUE(setMode(runtime, 0700));

    // a chain of links: every link of it must be the user's own, not only the first
    const QString middle = base + QStringLiteral("/middle-link");
    const QString chain = base + QStringLiteral("/chain-link");
    ASSERT_TRUE(QFile::link(runtime, middle));
    ASSERT_TRUE(QFile::link(middle, chain));
    for (const bool othersLink : {false, true}) {
        SCOPED_TRACE(othersLink ? "a link of another user inside the chain" : "a chain of the user's own links");
        if (othersLink && !root)
            continue;
        ASSERT_EQ(::lchown(QFile::encodeName(middle).constData(), othersLink ? 65534 : ::geteuid(), gid_t(-1)), 0);
        const EnvVar session("XDG_RUNTIME_DIR", chain);
        EXPECT_EQ(folderOf(qv::namedMutexPath(QStringLiteral("m_APP_NAME"))), othersLink ? stateLocks : linked);
        const EnvVar own("QUORVIA_RUNTIME_DIR", chain);
        qv::NamedMutex m(QStringLiteral("m_APP_NAME"));
        EXPECT_EQ(m.acquire(), !othersLink);
        EXPECT_EQ(m.problem().contains(QDir::toNativeSeparators(middle) + QStringLiteral(" 属于其他用户")), othersLink)
            << m.problem().toStdString();
    }
    ASSERT_EQ(::lchown(QFile::encodeName(middle).constData(), ::geteuid(), gid_t(-1)), 0);

    // a copy holds the lock through a link (or a chain of them) that is then pointed at
    // another folder: a start through the same name still finds it, the updater too,
    // and one through any name of the folder the copy uses; once it lets go, a start
    // through the link takes the lock in the folder the link names now
    const QString other = base + QStringLiteral("/other-runtime");
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(setMode(other, 0700));
    for (const QString& named : {runtimeLink, chain}) {
        SCOPED_TRACE(named.toStdString());
        const QString repointed = named == chain ? middle : runtimeLink;
        std::optional<qv::NamedMutex> running;
        {
            const EnvVar own("QUORVIA_RUNTIME_DIR", named);
            running.emplace(QStringLiteral("m_APP_NAME"));
            ASSERT_TRUE(running->acquire()) << running->problem().toStdString();
        }
        ASSERT_TRUE(QFile::remove(repointed));
        ASSERT_TRUE(QFile::link(other, repointed));
        for (const QString& start : {named, runtime, repointed}) {
            SCOPED_TRACE("a start through " + start.toStdString());
            const EnvVar own("QUORVIA_RUNTIME_DIR", start);
            EXPECT_TRUE(qv::namedMutexExists(QStringLiteral("m_APP_NAME")));
            qv::NamedMutex second(QStringLiteral("m_APP_NAME"));
            EXPECT_FALSE(second.acquire());
            EXPECT_EQ(second.problem().toStdString(), "");
        }
        running.reset();
        {
            const EnvVar own("QUORVIA_RUNTIME_DIR", named);
            EXPECT_FALSE(qv::namedMutexExists(QStringLiteral("m_APP_NAME")));
            qv::NamedMutex second(QStringLiteral("m_APP_NAME"));
            EXPECT_TRUE(second.acquire()) << second.problem().toStdString();
            EXPECT_EQ(folderOf(second.path()), QFileInfo(other).canonicalFilePath());
        }
        ASSERT_TRUE(QFile::remove(repointed));
        ASSERT_TRUE(QFile::link(runtime, repointed));
    }

    // a state folder that others can write to, or that belongs to someone else, is
    // refused: no lock is made there, and none is reported as held
    const EnvVar noRuntime("XDG_RUNTIME_DIR", QString());
    struct Refused {
        const char* name;
        int mode;
        bool otherOwner;
    };
    for (const Refused& c : {Refused{"world-writable", 0777, false}, Refused{"group-writable", 0770, false},
                             Refused{"another user's", 0700, true}}) {
        SCOPED_TRACE(c.name);
        if (c.otherOwner && !root)
            continue;
        ASSERT_TRUE(setMode(stateLocks, c.mode));
        ASSERT_EQ(::chown(QFile::encodeName(stateLocks).constData(), c.otherOwner ? 65534 : ::geteuid(), gid_t(-1)),
                  0);
        EXPECT_TRUE(qv::namedMutexPath(QStringLiteral("m_APP_NAME")).isEmpty());
        qv::NamedMutex m(QStringLiteral("m_APP_NAME"));
        EXPECT_FALSE(m.acquire());
        EXPECT_FALSE(qv::namedMutexExists(QStringLiteral("m_APP_NAME")));
        EXPECT_EQ(modeOf(stateLocks), c.mode); // left as it is
    }
    ASSERT_EQ(::chown(QFile::encodeName(stateLocks).constData(), ::geteuid(), gid_t(-1)), 0);
    ASSERT_TRUE(setMode(stateLocks, 0700));
    EXPECT_FALSE(qv::namedMutexPath(QStringLiteral("m_APP_NAME")).isEmpty());
}

TEST_F(Files, NamedMutexIsHeldUntilReleased)
{
    EXPECT_FALSE(qv::namedMutexExists(QStringLiteral("m_APP_NAME")));
    {
        qv::NamedMutex first(QStringLiteral("m_APP_NAME"));
        ASSERT_TRUE(first.acquire());
        EXPECT_TRUE(qv::namedMutexExists(QStringLiteral("m_APP_NAME")));
        qv::NamedMutex second(QStringLiteral("m_APP_NAME"));
        EXPECT_FALSE(second.acquire());
        first.release();
        EXPECT_TRUE(second.acquire());
    }
    EXPECT_FALSE(qv::namedMutexExists(QStringLiteral("m_APP_NAME")));
}

// What a start that did not end well may leave in the lock's place never keeps the
// program from starting: the guard is the lock the kernel holds for a live process,
// not the file. A guard taken over such a file is held as any other.
// A settings write takes "<store>.lock" (QLockFile). One left empty by a writer killed
// between making and filling it is removed before the store is used, or the next
// write would wait half a minute for it; a lock a writer holds stays.
// A save of the settings killed midway leaves only hidden names: its work file
// ".<store>.XXXXXX.save", QSettings' new file and lock beside that. The first use of the
// store in the next process removes them, and an older program's QSettings lock whose
// writer is gone; nothing else beside the store, not a name like the new files an older
// program's QSettings wrote ("<store>.XXXXXX", which a user's "BVCRM.conf.backup" also is),
// nor, while a save holds the store's lock, the work files of that save.
TEST_F(Files, WhatAKilledSettingsSaveLeftGoesAtTheNextStart)
{
    auto put = [](const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QStringList left = {QStringLiteral(".BVCRM.conf.Ab12Cd.save"), QStringLiteral(".BVCRM.conf.Ab12Cd.save.Xy34Zw"),
                              QStringLiteral(".BVCRM.conf.Ab12Cd.save.lock")};
    const QStringList users = {QStringLiteral("BVCRM.conf.bak"),    QStringLiteral("BVCRM.conf.backup"),
                               QStringLiteral("BVCRM.conf.Ab12Cd"), QStringLiteral("BVCRM.conf.Ab12Cd7"),
                               QStringLiteral(".BVCRM.conf.Ab12Cd"), QStringLiteral(".BVCRM.conf.Ab12C.save"),
                               QStringLiteral(".BVCRM.conf.Ab12Cd.saved"), QStringLiteral("XBVCRM.conf.Ab12Cd.save"),
                               QStringLiteral(".XBVCRM.conf.Ab12Cd.save")};
    for (const bool saving : {false, true}) {
        SCOPED_TRACE(saving ? "a save holds the store's lock" : "no save runs");
        const QString folder = m_dir->path() + (saving ? QStringLiteral("/saving") : QStringLiteral("/killed-save"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString store = folder + QStringLiteral("/BVCRM.conf");
        put(store, "[General]\nver=3.7.4\n");
        for (const QString& name : left + users)
            put(folder + QLatin1Char('/') + name, "[General]\nver=3.7.5\n");
        // an older program's QSettings lock, naming a process that is gone
        qint64 gone = 999999;
        while (::kill(pid_t(gone), 0) == 0 || errno != ESRCH)
            ++gone;
        put(store + QStringLiteral(".lock"),
            QByteArray::number(gone) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n' +
                QSysInfo::machineHostName().toUtf8() + '\n');
        const int held = ::open(QFile::encodeName(folder + QStringLiteral("/.BVCRM.conf.lock")).constData(),
                                O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(held, 0);
        if (saving) {
            ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        }
        const EnvVar settings("QUORVIA_SETTINGS", store);
        EXPECT_EQ(qv::userSettings()->value(QStringLiteral("ver")).toString(), QStringLiteral("3.7.4"));
        ::close(held);
        QStringList expected = users;
        expected << QStringLiteral("BVCRM.conf") << QStringLiteral(".BVCRM.conf.lock");
        if (saving)
            expected << left;
        expected.sort();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name).join(u' ').toStdString(),
                  expected.join(u' ').toStdString());
    }
}

// A save writes only hidden names beside the store, keeps what others saved meanwhile and
// what it did not change, and leaves nothing but the store and its lock.
TEST_F(Files, ASettingsSaveLeavesOnlyTheStoreAndItsHiddenLock)
{
    const QString folder = m_dir->path() + QStringLiteral("/save");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString store = folder + QStringLiteral("/BVCRM.conf");
    const EnvVar settings("QUORVIA_SETTINGS", store);
    auto mine = qv::userSettings();
    mine->setValue(QStringLiteral("Links/MakerSite"), QStringLiteral("https://example.cn/"));
    mine->setValue(QStringLiteral("ver"), QStringLiteral("3.7.4"));
    EXPECT_EQ(mine->value(QStringLiteral("ver")).toString(), QStringLiteral("3.7.4")); // before its save too
    {
        auto other = qv::userSettings();
        other->setValue(QStringLiteral("dbver"), QStringLiteral("4.2"));
        other->setValue(QStringLiteral("ver"), QStringLiteral("3.7.3"));
    }
    mine->remove(QStringLiteral("Links"));
    EXPECT_FALSE(mine->contains(QStringLiteral("Links/MakerSite")));
    mine->sync();
    EXPECT_EQ(mine->status(), QSettings::NoError);
    EXPECT_EQ(mine->value(QStringLiteral("dbver")).toString(), QStringLiteral("4.2"));
    mine.reset();
    QSettings plain(store, QSettings::IniFormat);
    EXPECT_EQ(plain.allKeys().join(u' ').toStdString(), "dbver ver");
    EXPECT_EQ(plain.value(QStringLiteral("ver")).toString(), QStringLiteral("3.7.4"));
    EXPECT_EQ(QFile::permissions(store) & QFileDevice::Permissions(0x7077), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name).join(u' ').toStdString(),
              ".BVCRM.conf.lock BVCRM.conf");
}

// The scratch folder a library makes its own temporary files in (the .xlsx export's):
// the program's own, removed with what it holds when done. One a killed process left
// goes with the next one made and at the start; one a live process holds stays, and so
// does every name not of that form.
TEST_F(Files, AScratchFolderNoProcessHoldsIsRemovedAndAHeldOneStays)
{
    const QString temp = m_dir->path() + QStringLiteral("/temp");
    ASSERT_TRUE(QDir().mkpath(temp));
    const EnvVar tmpdir("TMPDIR", temp);
    const QString own = temp + QStringLiteral("/quorvia-%1").arg(::getuid());
    auto put = [](const QString& file) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    auto held = std::make_unique<qv::ScratchFolder>();
    ASSERT_FALSE(held->path().isEmpty());
    EXPECT_EQ(QFileInfo(held->path()).absolutePath(), own);
    put(held->path() + QStringLiteral("/tmp.Ab12Cd34Ef")); // the library's, not yet removed
    // a killed export's, with a file its library had not removed yet, and names of another kind
    ASSERT_TRUE(QDir().mkpath(own + QStringLiteral("/scratch-Ab12Cd")));
    put(own + QStringLiteral("/scratch-Ab12Cd/tmp.Xy34Zw56Vu"));
    for (const QString& name : {QStringLiteral("scratch-Ab12Cd7"), QStringLiteral("scratch-notes"), QStringLiteral("Scratch-Ab12Cd")})
        ASSERT_TRUE(QDir().mkpath(own + u'/' + name));
    put(own + QStringLiteral("/scratch-Xy34Zw"));
    const QString heldName = QFileInfo(held->path()).fileName();

    qv::removeAbandonedScratch();
    QStringList expected = {QStringLiteral("Scratch-Ab12Cd"), QStringLiteral("scratch-Ab12Cd7"),
                            QStringLiteral("scratch-Xy34Zw"), QStringLiteral("scratch-notes"), heldName};
    expected.sort();
    EXPECT_EQ(QDir(own).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name).join(u' ').toStdString(),
              expected.join(u' ').toStdString());
    EXPECT_TRUE(QFileInfo::exists(held->path() + QStringLiteral("/tmp.Ab12Cd34Ef")));
    {
        const qv::ScratchFolder second; // made beside the held one, which it leaves
        EXPECT_NE(second.path(), held->path());
        EXPECT_TRUE(QFileInfo(held->path()).isDir());
    }
    held.reset();
    expected.removeAll(heldName);
    EXPECT_EQ(QDir(own).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name).join(u' ').toStdString(),
              expected.join(u' ').toStdString());
}

TEST_F(Files, AnEmptySettingsLockNoWriterHoldsIsRemoved)
{
    const QString store = qv::userSettingsPath();
    const QString lock = store + QStringLiteral(".lock");
    qv::userSettings()->setValue(QStringLiteral("ver"), QStringLiteral("3.7.4"));
    struct Case {
        const char* name;
        bool filled;  // the writer wrote its process into it
        bool held;    // a writer holds it
        bool removed;
    };
    const std::vector<Case> cases = {
        {"empty, its writer killed", false, false, true},
        {"empty, its writer about to fill it", false, true, false},
        {"a writer's whole lock", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(lock);
        QLockFile writer(lock);
        int fd = -1;
        if (c.filled) {
            ASSERT_TRUE(writer.tryLock(0));
        } else {
            fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            if (c.held)
                ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
            else
                ::close(fd);
        }
        auto settings = qv::userSettings();
        EXPECT_EQ(QFileInfo::exists(lock), !c.removed);
        if (c.removed) {
            settings->setValue(QStringLiteral("ver"), QStringLiteral("3.7.5"));
            settings->sync();
            EXPECT_EQ(settings->status(), QSettings::NoError);
            EXPECT_EQ(qv::userSettings()->value(QStringLiteral("ver")).toString(), QStringLiteral("3.7.5"));
        }
        if (c.held && !c.filled)
            ::close(fd);
        if (c.filled)
            writer.unlock();
    }
}

TEST_F(Files, ALockFileNoLiveProcessHoldsNeverBlocks)
{
    const QString lock = qv::namedMutexPath(QStringLiteral("m_APP_NAME"));
    ASSERT_FALSE(lock.isEmpty());
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    const QByteArray app = QCoreApplication::applicationName().toUtf8();
    struct Case {
        const char* name;
        QByteArray text;
        int mode;
    };
    const std::vector<Case> cases = {
        {"empty: its start was killed between making and writing it", {}, 0600},
        {"unreadable", "4242\nquorvia\n" + host + '\n', 0},
        // written at an earlier boot of this computer by a process whose number is now
        // a live program's, this one's
        {"of an earlier boot", self + '\n' + app + '\n' + host + '\n' + QSysInfo::machineUniqueId() + "\nan-earlier-boot\n",
         0600},
        {"of a killed copy", "999999\nquorvia\n" + host + '\n', 0600},
        {"not a lock at all", "\x01\x02 garbage", 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(lock);
        {
            QFile f(lock);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.text);
        }
        ASSERT_TRUE(setMode(lock, c.mode));
        EXPECT_FALSE(qv::namedMutexExists(QStringLiteral("m_APP_NAME")));
        qv::NamedMutex first(QStringLiteral("m_APP_NAME"));
        ASSERT_TRUE(first.acquire());
        EXPECT_TRUE(qv::namedMutexExists(QStringLiteral("m_APP_NAME")));
        qv::NamedMutex second(QStringLiteral("m_APP_NAME"));
        EXPECT_FALSE(second.acquire());
        // it names its holder as QLockFile does, for the updaters of earlier versions
        QFile held(lock);
        ASSERT_TRUE(held.open(QIODevice::ReadOnly));
        EXPECT_EQ(held.readAll(), self + '\n' + app + '\n' + host + '\n');
        first.release();
        EXPECT_FALSE(QFile::exists(lock));
        EXPECT_TRUE(second.acquire());
    }
}

class NativeEventReceiver : public QWidget {
public:
    int got = 0;
    qintptr l = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == static_cast<QEvent::Type>(qv::WM_DIAL_CALLEND)) {
            got = e->type();
            l = static_cast<qv::WinMessageEvent*>(e)->lParam;
            return true;
        }
        return QWidget::event(e);
    }
};

TEST_F(Files, MessagesArePostedToTheirReceiver)
{
    NativeEventReceiver r;
    qv::postMessage(&r, qv::WM_DIAL_CALLEND, 10, 42);
    EXPECT_EQ(r.got, 0);
    QApplication::processEvents();
    EXPECT_EQ(r.got, qv::WM_DIAL_CALLEND);
    EXPECT_EQ(r.l, 42);
}

} // namespace

namespace {

// A lone CR ends a line, as Windows reads it: no section, key or value read holds a
// line break, so whatever is read can be written back.
TEST_F(Files, IniLinesEndAtALoneCarriageReturn)
{
    writeFile(QStringLiteral("cr.ini"), "[a\rb]\r\nk=v\rx=1\n[c]\rkey=value\r\n");
    qv::IniFile ini(path(QStringLiteral("cr.ini")));
    const QStringList sections = ini.readSections();
    for (const QString& s : sections)
        EXPECT_FALSE(s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'))) << s.toStdString();
    EXPECT_EQ(sections, (QStringList{QStringLiteral("c")}));
    EXPECT_EQ(ini.readString(QStringLiteral("c"), QStringLiteral("key")), QStringLiteral("value"));
    for (const QString& s : sections)
        for (const QString& k : ini.readSection(s))
            EXPECT_TRUE(ini.writeString(s, k, ini.readString(s, k))) << s.toStdString() << '/' << k.toStdString();
    // a write changes its own line only: the lone CRs stay as they were
    EXPECT_TRUE(ini.writeString(QStringLiteral("c"), QStringLiteral("key"), QStringLiteral("new")));
    QFile f(path(QStringLiteral("cr.ini")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[a\rb]\r\nk=v\rx=1\n[c]\rkey=new\r\n"));
}

} // namespace
