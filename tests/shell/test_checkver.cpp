// The version check against a local HTTPS server: what each server version leads
// to, the question with the history, the hand-over to the updater, the stop.
#include "CheckVer.h"
#include "Clock.h"
#include "CodePage.h"
#include "DatabaseTest.h"
#include "HttpsFetch.h"
#include "HttpsTestServer.h"
#include "IniFile.h"
#include "PrivateFiles.h"
#include "ReleaseKey.h"
#include "UserSettings.h"
#include "TestKit.h"
#include "VersionNumber.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The layout of a server's ver.ini: one section with one key. For "3.8" it gives 15 + 10 + 3 + 2 =
// 30 bytes, which the tests that pad the file to a known size build on.
QByteArray verIni(const QString& version) { return "[VersionInfo]\r\nVersionNo=" + version.toUtf8() + "\r\n"; }

// A file that cannot be opened gives the text <missing>, so a comparison with expected content
// fails visibly, and a deleted file is not mistaken for an empty one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The key override takes an address, not a copy, so both keys live at namespace scope and outlast
// each test that points at them.
const QByteArray kKey(32, 'k');
const QByteArray kNoKey;

// Fixture for the whole check. SetUp replaces the hooks through which the check asks for the
// network, finds and starts the updater and ends the program, so the test process survives and the
// effects land in started and ended. A test then puts files on the server, queues an answer for
// the question box if one will come, opens the window, clicks btnBegin and waits, because the
// downloads go on after the click returns.
class CheckVersion : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // A fatal failure here makes gtest skip the test body, so no test waits a minute for a
        // server that never came up.
        ASSERT_TRUE(server.listening());
        setAddress(server.base());
        auto& h = qv::checkver::handOver();
        // The hooks capture this and read the members when they are called. A case may therefore
        // flip networkDown after SetUp, and TearDown has to take the hooks away before the fixture
        // is gone.
        h.networkDown = [this] { return networkDown; };
        // Returning true tells the check that the updater was started; the path is only recorded.
        h.startUpdater = [this](const QString& program) {
            started << program;
            return true;
        };
        // Counts instead of ending, so a test can tell one call from two.
        h.endProgram = [this] { ++ended; };
        // Points into the test's own folder, so deleting bin/renovo there is enough to produce the
        // case without an updater.
        h.updaterPath = [this] { return path(u"bin/renovo"_s); };
        // a key to trust, whether or not this build has one
        qv::update::detail::releaseKeyOverride() = &kKey;
        QDir().mkpath(path(u"update"_s));
        QDir().mkpath(path(u"bin"_s));
        // The file only has to exist, since the startUpdater hook runs nothing.
        writeFile(u"bin/renovo"_s, "#!/bin/sh\n");
        // Known old contents for history and package: the tests later tell "left alone" from
        // "removed" or "overwritten" by them.
        writeFile(u"update/history.txt"_s, "old history");
        writeFile(u"update/update.data"_s, "old package");
    }
    void TearDown() override
    {
        // Hooks and key override are process-wide and would leak into the next test. They go
        // first, while the fixture they refer to is still whole; the base is torn down last, the
        // reverse of SetUp.
        qv::checkver::resetHandOver();
        qv::update::detail::releaseKeyOverride() = nullptr;
        DatabaseTest::TearDown();
    }
    // The check appends the file name directly to this address, as the message expected for plain
    // http shows, so the address has to bring its own final slash.
    void setAddress(const QString& base) { qv::userSettings()->setValue(u"updatePath"_s, base); }
    // The caller owns the window. In the table tests it dies at the end of each round, so no
    // window of an earlier case is left to write or ask anything.
    std::unique_ptr<TFCheckVer> open()
    {
        auto w = std::make_unique<TFCheckVer>();
        w->show();
        return w;
    }
    void check(TFCheckVer* w) { QTest::mouseClick(qvtest::child<QPushButton>(w, "btnBegin"), Qt::LeftButton); }
    // Blank lines are kept as empty entries, and an empty memo still gives one entry, so last() is
    // valid on every result.
    QStringList memo(TFCheckVer* w)
    {
        return qvtest::child<QPlainTextEdit>(w, "UpdtMessage")->toPlainText().split(u'\n');
    }
    // waits until the check has stopped: a box, or the memo's last line is one of the ends
    bool settle(TFCheckVer* w, const QStringList& ends = {})
    {
        // Any box already recorded ends the wait at once, so loops have to clear the boxes before
        // each round. With no ends given, only a box or the end of the program counts. One
        // matching last line is enough; the exact tail is for the test to compare. False means
        // that 60 seconds passed.
        return QTest::qWaitFor(
            [&] { return !boxes->calls().empty() || ends.contains(memo(w).last()) || ended > 0; }, 60000);
    }
    // waits until no download of the window runs, then serves what they left queued:
    // after that nothing more can come of them
    bool quiet(TFCheckVer* w)
    {
        // The list is taken once, so a download created later is not waited for: call this after
        // settle or after a stop. With no downloads at all the wait succeeds immediately.
        const auto fetches = w->findChildren<qv::net::HttpsFetch*>();
        const bool idle = QTest::qWaitFor(
            [&] { return std::none_of(fetches.begin(), fetches.end(), [](auto* f) { return f->running(); }); },
            60000);
        qvtest::pumpEvents();
        return idle;
    }

    // gtest builds a new fixture object for each test, so the server, the flag and the two records
    // below start fresh without any reset.
    qvtest::HttpsTestServer server;
    bool networkDown = false;
    QStringList started;
    int ended = 0;
};

TEST(ProgramVersion, BothProgramsCarryTheSameVersion)
{
    // the updater compares packages with qv::programVersion(), the check with getVer()
    EXPECT_EQ(qv::programVersion(), TDM_ADOConn::getVer());
}

TEST_F(CheckVersion, TheWindowOpensWithItsFourLines)
{
    auto w = open();
    EXPECT_EQ(w->windowTitle(), u"下载升级包"_s);
    // The empty entries are the blank lines between the four texts, so seven entries are compared,
    // in order.
    EXPECT_EQ(memo(w.get()), (QStringList{u"您可以通过以下任意方式升级："_s, {}, u"1、主界面菜单：帮助->检测新版本，进行自动下载升级"_s, {},
                                          u"2、到官网下载最新版完全安装，注：默认安装到原目录。"_s, {},
                                          u"所有方式的升级安装或者完全安装，原数据库的数据都不变。"_s}));
    EXPECT_EQ(qvtest::child<QPushButton>(w.get(), "btnStop")->text(), u"停止下载"_s);
    EXPECT_EQ(qvtest::child<QProgressBar>(w.get(), "PB_Down")->value(), 0);
}

// Server versions that offer nothing: the lines the memo ends with; no question,
// the history not fetched, update/ untouched.
TEST_F(CheckVersion, NoUpdateUnlessTheServerVersionIsNewer)
{
    const QString none = u"服务器上的程序没有更新的版本"_s;
    const QString busy = u"服务器正在更新最新的版本，请稍候再升级"_s;
    struct Case {
        const char* server;
        QStringList lastLines;
    };
    // This program is 3.7.5. Blanks around the number must not make a difference, and 3.7.05
    // counts as equal because its parts compare as numbers. Version 0 is the special case: it adds
    // a second line saying the server is being updated.
    const Case cases[] = {
        {" 3.7.5  ", {none}},
        {"0", {none, busy}},
        {"3.7.4", {none}},   // an older program would refuse the database of this one
        {"3.7.05", {none}},  // the same version by number
        {"3.6.99", {none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        // Drops the files and the request record of the previous round; without it the exact
        // request list below would grow with each case.
        server.clear();
        server.serve(u"ver.ini"_s, verIni(QString::fromLatin1(c.server)));
        auto w = open();
        check(w.get());
        ASSERT_TRUE(settle(w.get(), c.lastLines));
        EXPECT_TRUE(boxes->calls().empty());
        // Takes as many lines from the end as the case expects: two for version 0, in that order,
        // otherwise one.
        EXPECT_EQ(memo(w.get()).mid(memo(w.get()).size() - c.lastLines.size()), c.lastLines);
        EXPECT_TRUE(memo(w.get()).contains(u"目前本机程序版本：3.7.5"_s));
        // The list is compared whole, so a request for history.txt would fail here.
        EXPECT_EQ(server.requests(), QStringList{u"ver.ini"_s});
        // This file is what a stopped download leaves behind; a check that ran to its end must not
        // write it.
        EXPECT_FALSE(QFileInfo::exists(path(u"localver.ini"_s)));
        EXPECT_EQ(readFile(path(u"update/update.data"_s)), "old package");
    }
}

TEST_F(CheckVersion, ANewerVersionIsOfferedWithItsHistoryInItsEncoding)
{
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // 3.7.10 is newer than 3.7.5 because 10 is more than 5, although as text "3.7.1" sorts before
    // "3.7.5". The Chinese words make the encodings below differ in their bytes.
    const QString text = u"3.7.10 修正了短信发送"_s;
    // One text in three byte forms, and the box must show the same words for each, without a trace
    // of the mark. The UTF-16 bytes are copied from the string's memory, two for each unit, so
    // they are little-endian only on a little-endian machine.
    const Case cases[] = {
        {"system code page", qv::toCodePage(text)},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + text.toUtf8()},
        {"UTF-16LE with mark", QByteArray("\xFF\xFE", 2) +
                                   QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The box of the previous case would otherwise end settle before this check has done
        // anything.
        boxes->clear();
        server.serve(u"ver.ini"_s, verIni(u"3.7.10"_s));
        server.serve(u"history.txt"_s, c.bytes);
        // Has to be set before the click, since the question is asked while the check runs.
        boxes->answer(qv::MbResult::No);
        auto w = open();
        check(w.get());
        ASSERT_TRUE(settle(w.get()));
        ASSERT_EQ(boxes->calls().size(), 1u);
        EXPECT_EQ(boxes->calls()[0].text, u"服务器有最新版本程序，下载并安装吗？\r\n\r\n"_s + text);
        EXPECT_EQ(boxes->calls()[0].caption, u"提示"_s);
        ASSERT_TRUE(quiet(w.get()));
        // Counted again after quiet: a late signal from a finished download must not bring a
        // second box.
        EXPECT_EQ(boxes->calls().size(), 1u);
        EXPECT_TRUE(memo(w.get()).contains(u"检测到了服务器上有更新的版本：3.7.10"_s));
        // declined: the earlier downloads stay, the updater is not started
        EXPECT_EQ(memo(w.get()).last(), u"您放弃了下载最新版本"_s);
        // The new history was shown from the download alone; the file on disk is not replaced when
        // the user declines.
        EXPECT_EQ(readFile(path(u"update/history.txt"_s)), "old history");
        EXPECT_EQ(readFile(path(u"update/update.data"_s)), "old package");
        EXPECT_TRUE(started.isEmpty());
    }
}

TEST_F(CheckVersion, AcceptingHandsOverToTheUpdaterAndEndsTheProgram)
{
    server.serve(u"ver.ini"_s, verIni(u"3.8"_s));
    server.serve(u"history.txt"_s, "3.8");
    boxes->answer(qv::MbResult::Yes);
    auto w = open();
    check(w.get());
    // settle would not do here: it returns as soon as the question is recorded, before the
    // hand-over has happened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended > 0; }, 60000));
    qvtest::shot(w.get(), "checkver_after_check");
    EXPECT_EQ(memo(w.get()).last(), u"开始下载升级包......"_s);
    // SetUp wrote both files, so their absence shows that the check removed them before handing
    // over.
    EXPECT_FALSE(QFileInfo::exists(path(u"update/history.txt"_s)));
    EXPECT_FALSE(QFileInfo::exists(path(u"update/update.data"_s)));
    // The start hook receives nothing but a program path; the title and the server address are
    // left for the updater in this file.
    const qv::IniFile config(path(u"update/updateconfig.ini"_s));
    EXPECT_EQ(config.readString(u"UPDATE"_s, u"title"_s), u"Brelvo客户关系管理系统"_s);
    EXPECT_EQ(config.readString(u"UPDATE"_s, u"HttpPath"_s), server.base());
    EXPECT_EQ(started, QStringList{path(u"bin/renovo"_s)});
    EXPECT_EQ(ended, 1);
}

TEST_F(CheckVersion, WithoutTheUpdaterBesideTheProgramNothingIsStarted)
{
    QFile::remove(path(u"bin/renovo"_s));
    server.serve(u"ver.ini"_s, verIni(u"3.8"_s));
    server.serve(u"history.txt"_s, "3.8");
    boxes->answer(qv::MbResult::Yes);
    // Yes answers the question; this announces the message that follows it.
    boxes->expect();
    auto w = open();
    check(w.get());
    // Waits for the second box by count, because settle would already stop at the first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes->calls().size() == 2; }, 60000));
    EXPECT_EQ(boxes->calls()[1].text, u"缺少升级组件，请到网站下载完全版！"_s);
    EXPECT_TRUE(started.isEmpty());
    // With nothing to hand over to, the program has to keep running.
    EXPECT_EQ(ended, 0);
}

// Failures that stop the check with one box, nothing in update/ changed.
TEST_F(CheckVersion, FailuresStopWithTheirMessage)
{
    // arrange runs after the loop has restored the normal state, so each case states only what
    // differs from a check that would succeed or fail elsewhere.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString box;
    };
    // The same address with the other scheme. The expected message quotes the full URL that was
    // refused.
    QString http = server.base();
    http.replace(u"https://"_s, u"http://"_s);
    // The error page case arranges nothing: after server.clear() no ver.ini is served. The same
    // HTTP error reads differently by file, a missing upgrade file for ver.ini but the plain
    // status 404 for the history. The cases past ver.ini serve 3.8, since without a newer version
    // the check would end before reaching them.
    const Case cases[] = {
        {"no network", [&] { networkDown = true; }, u"本机没有连接网络，请排除故障后重新启动！"_s},
        {"plain http", [&] { setAddress(http); }, u"请求出错：只能通过 HTTPS 下载："_s + http + u"ver.ini"_s},
        {"error page for ver.ini", [] {}, u"升级文件不存在！"_s},
        {"ver.ini without a version", [&] { server.serve(u"ver.ini"_s, "[VersionInfo]\r\n"); }, u"升级文件不存在！"_s},
        {"no update folder",
         [&] {
             server.serve(u"ver.ini"_s, verIni(u"3.8"_s));
             QDir(path(u"update"_s)).removeRecursively();
         },
         u"不存在目录update"_s},
        {"history missing", [&] { server.serve(u"ver.ini"_s, verIni(u"3.8"_s)); }, u"请求出错：HTTP 404"_s},
        {"update a link to another folder",
         [&] {
             server.serve(u"ver.ini"_s, verIni(u"3.8"_s));
             server.serve(u"history.txt"_s, "new history");
             // Lies beside the program folder, not in it. A folder left there by an earlier run is
             // removed first, or the rename would fail.
             const QString elsewhere = path(u"../elsewhere"_s);
             QDir(elsewhere).removeRecursively();
             QDir().rename(path(u"update"_s), elsewhere);
             QFile::link(elsewhere, path(u"update"_s));
         },
         qv::foreignFolderMessage(path(u"update"_s))},
        {"built without a release key",
         [&] {
             server.serve(u"ver.ini"_s, verIni(u"3.8"_s));
             server.serve(u"history.txt"_s, "new history");
             // Points the override at kNoKey. A null pointer would be something else: it takes the
             // override away, as TearDown does.
             qv::update::detail::releaseKeyOverride() = &kNoKey;
         },
         u"本程序构建时没有设置发布密钥，不能在线升级，请到网站下载完整的新版本！"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes->clear();
        server.clear();
        qv::update::detail::releaseKeyOverride() = &kKey;
        networkDown = false;
        setAddress(server.base());
        // After the link case update is a symbolic link, and mkpath would accept it as an existing
        // folder, so the next case would stop on the wrong message. This removes the link; on a
        // real folder it fails and changes nothing.
        QFile::remove(path(u"update"_s));
        QDir().mkpath(path(u"update"_s));
        // Written anew each round, because the folder may just have been created empty.
        writeFile(u"update/update.data"_s, "old package");
        // Comes after all the resets, which would otherwise undo what the case sets up.
        c.arrange();
        boxes->expect();
        auto w = open();
        check(w.get());
        ASSERT_TRUE(settle(w.get()));
        ASSERT_TRUE(quiet(w.get()));
        ASSERT_EQ(boxes->calls().size(), 1u);
        EXPECT_EQ(boxes->calls()[0].text, c.box);
        // In that case the folder itself is gone, so there is no package to compare. In the link
        // case the read goes through the link to the moved folder.
        if (c.box != u"不存在目录update"_s) {
            EXPECT_EQ(readFile(path(u"update/update.data"_s)), "old package");
        }
        EXPECT_TRUE(started.isEmpty());
    }
    // The boxes are cleared only at the start of a round, so this looks at the message of the last
    // case.
    EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::None);
}

TEST_F(CheckVersion, StopDuringVerIniKeepsWhatArrivedWithoutABox)
{
    // 30 bytes of content and 3000 of padding, 3030 in all: long enough to stop in the middle, yet
    // below the 4096 bytes allowed for a ver.ini.
    const QByteArray whole = verIni(u"3.8"_s) + QByteArray(3000, ';');
    server.stall(u"ver.ini"_s, whole, 1000);
    auto w = open();
    check(w.get());
    auto* bar = qvtest::child<QProgressBar>(w.get(), "PB_Down");
    // Stopping earlier could save fewer bytes than compared below. The maximum shows that the full
    // size was known although only 1000 bytes came.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() >= 1000 && bar->maximum() == whole.size(); }, 60000));
    QTest::mouseClick(qvtest::child<QPushButton>(w.get(), "btnStop"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(path(u"localver.ini"_s)); }, 60000));
    ASSERT_TRUE(quiet(w.get()));
    EXPECT_TRUE(boxes->calls().empty());
    EXPECT_EQ(memo(w.get()).last(), u"下载中止"_s);
    // Exactly the part that arrived, neither padded nor dropped.
    EXPECT_EQ(readFile(path(u"localver.ini"_s)), whole.left(1000));
    EXPECT_EQ(server.requests(), QStringList{u"ver.ini"_s});
}

// A server that drips its answer: waited for within the bound of a download of the
// largest ver.ini, given up past it with a message; the bound is measured on the
// monotonic clock, so a wall clock set back meanwhile does not stretch it.
TEST_F(CheckVersion, ADrippingServerIsGivenUpAtItsBoundEvenWithTheClockSetBack)
{
    const QByteArray whole = verIni(u"3.8"_s) + QByteArray(3000, ';');
    server.stall(u"ver.ini"_s, whole, 10);
    const QDateTime start(QDate(2026, 12, 14), QTime(9, 0));
    // With the clock fixed, time passes for the download only through advance(), so the test needs
    // no real waiting to reach the bound.
    qv::Clock::setFixed(start);
    auto w = open();
    check(w.get());
    auto* bar = qvtest::child<QProgressBar>(w.get(), "PB_Down");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == 10 && bar->maximum() == whole.size(); }, 20000));
    // 4 * 1024 is the same 4096 byte cap that the message for an oversized ver.ini names.
    const qint64 limit = qv::net::downloadTimeLimitMs(4 * 1024);
    // within the bound the drip is waited for
    qv::Clock::advance(limit - 1000);
    // One second before the bound a further byte is still taken: the bar moves from 10 to 11.
    server.sendMore(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == 11; }, 20000)) << bar->value();
    EXPECT_TRUE(boxes->calls().empty());
    // the wall clock set back a day, then the bound passed
    qv::Clock::setFixed(start.addDays(-1));
    // On the monotonic side this makes limit - 1000 + 2000, one second past the bound, while the
    // wall clock stands almost a day before the start.
    qv::Clock::advance(2000);
    boxes->expect();
    // The server is still sending, but a new byte does not buy the download more time.
    server.sendMore(1);
    ASSERT_TRUE(settle(w.get()));
    ASSERT_TRUE(quiet(w.get()));
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls()[0].text, u"请求出错：ver.ini 下载太慢，超过 "_s + QString::number(limit / 1000)
                                          + u" 秒仍未完成，下载已停止。请检查网络后重试。"_s);
    // Unlike a stop by the user, giving up keeps no partial file.
    EXPECT_FALSE(QFileInfo::exists(path(u"localver.ini"_s)));
    EXPECT_EQ(server.requests(), QStringList{u"ver.ini"_s});
}

// Answers far larger than a ver.ini or a history: the read stops at the cap, with
// a message, after a small part of the answer was sent.
TEST_F(CheckVersion, AHugeAnswerIsStoppedAtItsCap)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString box;
    };
    constexpr qint64 kGiB = qint64(1) << 30;
    const Case cases[] = {
        {"ver.ini", [&] { server.serveGenerated(u"ver.ini"_s, kGiB); },
         u"请求出错：ver.ini 超过 4096 字节，下载已停止"_s},
        {"history.txt",
         [&] {
             server.serve(u"ver.ini"_s, verIni(u"3.8"_s));
             // The history is asked for only after a newer version was found, hence the proper
             // ver.ini beside it.
             server.serveGenerated(u"history.txt"_s, kGiB);
         },
         u"请求出错：history.txt 超过 4194304 字节，下载已停止"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes->clear();
        server.clear();
        // Read after clear() and before the case starts, so the difference below counts this
        // download alone.
        const qint64 sentBefore = server.generatedSent();
        c.arrange();
        boxes->expect();
        auto w = open();
        check(w.get());
        ASSERT_TRUE(settle(w.get()));
        ASSERT_TRUE(quiet(w.get()));
        ASSERT_EQ(boxes->calls().size(), 1u);
        EXPECT_EQ(boxes->calls()[0].text, c.box);
        // The limit of 32 << 20 is 32 MiB, a thirty-second part of the 1 GiB on offer: generous
        // for buffers, far too small for a read that ignores its cap of 4096 or 4194304 bytes.
        const qint64 sent = server.generatedSent() - sentBefore;
        std::printf("%s: %lld bytes of 1 GiB sent before the stop\n", c.what, static_cast<long long>(sent));
        // the cap, the buffers between the two ends and what was in flight
        EXPECT_LT(sent, 32 << 20);
        EXPECT_FALSE(QFileInfo::exists(path(u"localver.ini"_s)));
        EXPECT_EQ(readFile(path(u"update/update.data"_s)), "old package");
        EXPECT_TRUE(started.isEmpty());
    }
}

} // namespace
