// The updater's window against a local HTTPS server: the downloads, the stop, the
// refusal while the main program runs, the install and its failure.
#include "Clock.h"
#include "CodePage.h"
#include "HttpsFetch.h"
#include "HttpsTestServer.h"
#include "IniFile.h"
#include "PrivateFiles.h"
#include "ReleaseKey.h"
#include "ReleaseKit.h"
#include "SingleInstance.h"
#include "TestKit.h"
#include "UpdateForm.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// configure() stores this name in the ini file, and the window must read it back: the tests find
// it in the window title and in the message that asks the user to close the main program.
const QString kTitle = u"Brelvo客户关系管理系统"_s;

// Each test gets an old install tree, an update folder with its ini file and a local server. A
// test first decides what the server offers, then calls open(), which starts the download, and
// then waits for the message box. What happened is read from four places: the recorded boxes, the
// Memo1 text, the server's list of requests, and snapshots of the tree taken before open().
class UpdateWindow : public qvtest::ProgramFolderTest {
protected:
    // The base class comes first because path() and boxes are inherited from it. The public key is
    // fetched for its side effect, since releases made by relkit are accepted only once the test
    // key is trusted. The server must be listening before its address can go into the ini file.
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        relkit::testPublicKey();
        ASSERT_TRUE(server.listening());
        root = path(u"tree"_s);
        // The trailing slash matters: file names are appended straight to this string, here and in
        // the tests.
        updateFolder = path(u"update/"_s);
        relkit::makeOldTree(root);
        QDir().mkpath(updateFolder);
        configure(server.base());
    }
    // An empty address leaves HttpPath unwritten but does not take out one written earlier, so a
    // test that wants none has to delete the ini file first. A second call with another address
    // replaces the one from SetUp().
    void configure(const QString& httpPath)
    {
        qv::IniFile ini(updateFolder + u"updateconfig.ini"_s);
        ini.writeString(u"UPDATE"_s, u"title"_s, kTitle);
        if (!httpPath.isEmpty())
            ini.writeString(u"UPDATE"_s, u"HttpPath"_s, httpPath);
    }
    // Offers the four files of a complete release. A test that needs one of them to misbehave
    // calls this first and then serves or stalls that single name again. The history is sent in
    // the code page's bytes, not UTF-8, and the memo has to show it decoded.
    void serveRelease(const relkit::Release& r, const QByteArray& history = qv::toCodePage(u"3.7.6：新增升级签名"_s))
    {
        server.serve(u"history.txt"_s, history);
        server.serve(u"update.data"_s, r.package);
        server.serve(u"update.manifest"_s, r.manifest);
        server.serve(u"update.manifest.sig"_s, r.signature);
    }
    // The window is told that 3.7.5 is installed, so the 3.7.6 releases used here count as newer.
    // A box may already have been shown when this returns, because start() can refuse before any
    // download.
    std::unique_ptr<TFUpdateForm> open()
    {
        auto w = std::make_unique<TFUpdateForm>(RenovoSetup{updateFolder, root, u"3.7.5"_s, {}});
        w->show();
        w->start();
        return w;
    }
    QString memo(TFUpdateForm* w) { return qvtest::child<QPlainTextEdit>(w, "Memo1")->toPlainText(); }
    // True as soon as one box has been recorded, and false after 60 seconds. The event loop runs
    // meanwhile, which the downloads need.
    bool waitForBox() { return QTest::qWaitFor([&] { return !boxes->calls().empty(); }, 60000); }

    qvtest::HttpsTestServer server;
    QString root;
    QString updateFolder;
};

TEST_F(UpdateWindow, DownloadsInOrderAndInstallsTheSignedPackage)
{
    serveRelease(relkit::makeRelease(relkit::makeZip(relkit::newVersionItems()), u"3.7.6"_s));
    boxes->expect();
    auto w = open();
    EXPECT_EQ(w->windowTitle(), kTitle + u"升级程序"_s);
    ASSERT_TRUE(waitForBox());
    EXPECT_EQ(boxes->calls()[0].text, u"升级完成。"_s);
    EXPECT_EQ(boxes->calls()[0].caption, u"提示"_s);
    // The order is part of the contract: the manifest and its signature come before the package,
    // so the package's size and the key can be judged before the large download begins.
    EXPECT_EQ(server.requests(),
              (QStringList{u"history.txt"_s, u"update.manifest"_s, u"update.manifest.sig"_s, u"update.data"_s}));
    const QString shown = memo(w.get());
    EXPECT_TRUE(shown.startsWith(u"3.7.6：新增升级签名"_s)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"更新的文件如下：\n\nbin/quorvia\nbin/renovo\n"_s)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"share/quorvia/forms/bill.tpl"_s));
    // Only success closes the window. After a failure it stays open so that the reason in the memo
    // can be read.
    EXPECT_FALSE(w->isVisible());
    QFile q(root + u"/bin/quorvia"_s);
    ASSERT_TRUE(q.open(QIODevice::ReadOnly));
    EXPECT_EQ(q.readAll(), "#!/bin/sh\necho new quorvia\n");
    EXPECT_TRUE(QFileInfo(q).isExecutable());
    QFile bill(root + u"/share/quorvia/forms/bill.tpl"_s);
    ASSERT_TRUE(bill.open(QIODevice::ReadOnly));
    EXPECT_EQ(bill.readAll(), "bill template v2");
}

TEST_F(UpdateWindow, AForgedPackageFailsWithItsReasonAndChangesNothing)
{
    relkit::Release r = relkit::makeRelease(relkit::makeZip(relkit::newVersionItems()), u"3.7.6"_s);
    // One bit of one byte is flipped after signing. The length is unchanged and the manifest's
    // signature still matches, so only the checksum can give the package away.
    r.package[40] = char(r.package[40] ^ 0x10);
    serveRelease(r);
    const auto before = relkit::snapshot(root);
    boxes->expect();
    auto w = open();
    ASSERT_TRUE(waitForBox());
    EXPECT_EQ(boxes->calls()[0].text, u"升级失败！"_s);
    EXPECT_EQ(boxes->calls()[0].caption, u"警告"_s);
    EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Warning);
    EXPECT_TRUE(memo(w.get()).endsWith(u"升级包的校验值与清单不符"_s)) << memo(w.get()).toStdString();
    // A package that failed its check must not be offered for another try, unlike the refusals for
    // a running main program or an unusable lock folder.
    EXPECT_FALSE(qvtest::child<QPushButton>(w.get(), "btnBegin")->isEnabled());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(relkit::snapshot(root), before);
}

TEST_F(UpdateWindow, WithoutAReleaseKeyThePackageIsNeverFetched)
{
    serveRelease(relkit::makeRelease(relkit::makeZip(relkit::newVersionItems()), u"3.7.6"_s));
    // The override holds a pointer, not a copy, so the empty key is static to outlive every use of
    // it. The exchange hands back the earlier pointer, which is put back once the box has come.
    static const QByteArray none;
    const QByteArray* trusted = std::exchange(qv::update::detail::releaseKeyOverride(), &none);
    const auto before = relkit::snapshot(root);
    boxes->expect();
    auto w = open();
    ASSERT_TRUE(waitForBox());
    qv::update::detail::releaseKeyOverride() = trusted;
    EXPECT_EQ(boxes->calls()[0].text, u"升级失败！"_s);
    EXPECT_TRUE(memo(w.get()).endsWith(u"本程序构建时没有设置发布密钥，不能安装升级包"_s)) << memo(w.get()).toStdString();
    EXPECT_FALSE(server.requests().contains(u"update.data"_s));
    EXPECT_EQ(relkit::snapshot(root), before);
}

TEST_F(UpdateWindow, APackageLongerThanItsManifestIsCutOffAtItsSize)
{
    const relkit::Release r = relkit::makeRelease(relkit::makeZip(relkit::newVersionItems()), u"3.7.6"_s);
    serveRelease(r);
    // Replaces only the package, with 512 KiB added behind the real bytes. The manifest still
    // states the true size, and that size is the limit the message must quote.
    server.serve(u"update.data"_s, r.package + QByteArray(512 * 1024, 'x'));
    const auto before = relkit::snapshot(root);
    boxes->expect();
    auto w = open();
    ASSERT_TRUE(waitForBox());
    EXPECT_EQ(boxes->calls()[0].text, u"升级失败！"_s);
    EXPECT_TRUE(memo(w.get()).endsWith(u"升级包超过清单所写的大小（"_s + QString::number(r.package.size()) + u" 字节），下载已停止"_s))
        << memo(w.get()).toStdString();
    // The part already received must not stay behind as a package.
    EXPECT_FALSE(QFileInfo::exists(updateFolder + u"update.data"_s));
    EXPECT_EQ(relkit::snapshot(root), before);
}

TEST_F(UpdateWindow, ALinkedUpdateFolderIsRefusedAndTheFolderBehindStaysAsItWas)
{
    serveRelease(relkit::makeRelease(relkit::makeZip(relkit::newVersionItems()), u"3.7.6"_s));
    const QString elsewhere = path(u"elsewhere"_s);
    // The folder moves away and a link takes its old name, so updateFolder still leads to a
    // readable ini file with a valid address. The link itself is therefore the only ground for
    // refusing.
    ASSERT_TRUE(QDir().rename(path(u"update"_s), elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, path(u"update"_s)));
    const auto before = relkit::snapshot(elsewhere);
    const auto tree = relkit::snapshot(root);
    boxes->expect();
    auto w = open();
    ASSERT_TRUE(waitForBox());
    EXPECT_EQ(boxes->calls()[0].text, u"升级失败！"_s);
    EXPECT_TRUE(memo(w.get()).endsWith(qv::foreignFolderMessage(path(u"update"_s)))) << memo(w.get()).toStdString();
    // The folder is checked before the first request, so not even the history is fetched or
    // written through the link.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(relkit::snapshot(elsewhere), before);
    EXPECT_EQ(relkit::snapshot(root), tree);
}

TEST_F(UpdateWindow, WithoutAnAddressNothingIsDownloaded)
{
    // SetUp() has already written an address, so the file is removed and written anew with the
    // title alone.
    QFile::remove(updateFolder + u"updateconfig.ini"_s);
    configure({});
    boxes->expect();
    auto w = open();
    // There is no wait here: the box has to come from within start(), before open() returns.
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls()[0].text, u"不存在配置文件！"_s);
    // no download was started: none is under way, and none reached the server
    auto* fetch = w->findChild<qv::net::HttpsFetch*>();
    ASSERT_NE(fetch, nullptr);
    EXPECT_FALSE(fetch->running());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(UpdateWindow, PlainHttpIsRefusedWithoutAConnection)
{
    serveRelease(relkit::makeRelease(relkit::makeZip(relkit::newVersionItems()), u"3.7.6"_s));
    // Host, port and files stay as they are and only the scheme changes, so the refusal can come
    // from nothing else.
    QString http = server.base();
    http.replace(u"https://"_s, u"http://"_s);
    configure(http);
    boxes->expect();
    auto w = open();
    ASSERT_TRUE(waitForBox());
    EXPECT_EQ(boxes->calls()[0].text, u"文件不存在或者没有正常连接到网络！"_s);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(updateFolder + u"history.txt"_s));
}

TEST_F(UpdateWindow, AMissingPackageIsReportedAndNothingIsPressed)
{
    // Only the history is served. The manifest, next in the order, is not there, and the download
    // ends at that point.
    server.serve(u"history.txt"_s, "history");
    boxes->expect();
    auto w = open();
    ASSERT_TRUE(waitForBox());
    EXPECT_EQ(boxes->calls()[0].text, u"文件不存在或者没有正常连接到网络！"_s);
    EXPECT_FALSE(qvtest::child<QPushButton>(w.get(), "btnBegin")->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(updateFolder + u"update.data"_s));
}

TEST_F(UpdateWindow, WhileTheMainProgramRunsTheInstallIsRefusedAndCanBeTriedAgain)
{
    serveRelease(relkit::makeRelease(relkit::makeZip(relkit::newVersionItems()), u"3.7.6"_s));
    const auto before = relkit::snapshot(root);
    // Holds the lock that marks a running main program. It lives in a pointer so that the test can
    // release it halfway by resetting it.
    auto running = std::make_unique<qv::NamedMutex>(u"m_APP_NAME"_s);
    ASSERT_TRUE(running->acquire());
    boxes->expect();
    auto w = open();
    ASSERT_TRUE(waitForBox());
    EXPECT_EQ(boxes->calls()[0].text, u"请先关闭"_s + kTitle + u"再进行升级。"_s);
    EXPECT_EQ(boxes->calls()[0].caption, u"警告"_s);
    auto* begin = qvtest::child<QPushButton>(w.get(), "btnBegin");
    // The button stays enabled because nothing is wrong with the package; the same window must be
    // able to install it later.
    EXPECT_TRUE(begin->isEnabled());
    EXPECT_EQ(relkit::snapshot(root), before);

    // the user closes the main program and tries again
    running.reset();
    // The recorded boxes are emptied so that the count of one and calls()[0] below refer to the
    // second attempt.
    boxes->clear();
    boxes->expect();
    // The install runs inside the click: its box is checked right after, with no wait between.
    QTest::mouseClick(begin, Qt::LeftButton);
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls()[0].text, u"升级完成。"_s);
    EXPECT_NE(relkit::snapshot(root), before);
}

// A lock folder others may write to: no lock can be held there, and the install is
// refused with what is wrong and where, not as if the main program ran.
TEST_F(UpdateWindow, ALockFolderThatCannotBeUsedIsToldAndInstallsNothing)
{
    serveRelease(relkit::makeRelease(relkit::makeZip(relkit::newVersionItems()), u"3.7.6"_s));
    const auto before = relkit::snapshot(root);
    const QString locks = qEnvironmentVariable("QUORVIA_RUNTIME_DIR");
    // An empty path must stop the test here, before a folder is created and its permissions are
    // changed.
    ASSERT_FALSE(locks.isEmpty());
    ASSERT_TRUE(QDir().mkpath(locks));
    // Qt keeps one hex digit each for owner, user, group and other, so 0x7777 gives read, write
    // and execute to all four.
    ASSERT_TRUE(QFile::setPermissions(locks, QFile::Permissions(0x7777))); // 0777
    boxes->expect();
    auto w = open();
    ASSERT_TRUE(waitForBox());
    EXPECT_EQ(boxes->calls()[0].text, u"无法进行升级：运行锁的文件夹 "_s + QDir::toNativeSeparators(locks)
                                          + u" 不是本用户专用的：它属于其他用户，或其他用户也可以写入。"_s);
    EXPECT_EQ(relkit::snapshot(root), before);

    // the folder put right, the install goes on
    ASSERT_TRUE(QFile::setPermissions(locks, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    boxes->clear();
    boxes->expect();
    QTest::mouseClick(qvtest::child<QPushButton>(w.get(), "btnBegin"), Qt::LeftButton);
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls()[0].text, u"升级完成。"_s);
}

TEST_F(UpdateWindow, StopDuringThePackageShowsNoErrorAndInstallsNothing)
{
    const relkit::Release r = relkit::makeRelease(relkit::makeZip(relkit::newVersionItems()), u"3.7.6"_s);
    serveRelease(r);
    // the package announced whole, its first half sent
    server.stall(u"update.data"_s, r.package, r.package.size() / 2);
    auto w = open();
    auto* bar = qvtest::child<QProgressBar>(w.get(), "ProgressBar1");
    // The bar also serves the earlier files. Only when its maximum equals the package size, and
    // some of it has arrived, is the stop sure to hit the package.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0 && bar->maximum() == r.package.size(); }, 60000))
        << bar->value() << " of " << bar->maximum() << "; asked " << server.requests().join(u' ').toStdString();
    qvtest::shot(w.get(), "renovo_downloading");
    QTest::mouseClick(qvtest::child<QPushButton>(w.get(), "btnStop"), Qt::LeftButton);
    // the stop closed the download's connection: whatever it still had to report has
    // come by the time the server sees it closed
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldOpen() == 0; }, 60000));
    qvtest::pumpEvents();
    EXPECT_TRUE(memo(w.get()).endsWith(u"下载中止"_s));
    // A stop by the user is not an error, so it is noted in the memo and no box appears.
    EXPECT_TRUE(boxes->calls().empty());
    EXPECT_FALSE(qvtest::child<QPushButton>(w.get(), "btnBegin")->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(updateFolder + u"update.data"_s));
    EXPECT_EQ(server.requests(),
              (QStringList{u"history.txt"_s, u"update.manifest"_s, u"update.manifest.sig"_s, u"update.data"_s}));
}

TEST_F(UpdateWindow, ASlowDripServerIsGivenUpWithinItsBoundAndTheTreeStaysAsItWas)
{
    const relkit::Release r = relkit::makeRelease(relkit::makeZip(relkit::newVersionItems()), u"3.7.6"_s);
    serveRelease(r);
    // the package announced whole, a little of it sent, then a byte now and then
    server.stall(u"update.data"_s, r.package, 100);
    const auto before = relkit::snapshot(root);
    const QDateTime start(QDate(2026, 12, 14), QTime(9, 0));
    // The clock is fixed before the window opens, so the download's start is taken from it and the
    // test can pass the time limit without waiting for it.
    qv::Clock::setFixed(start);
    auto w = open();
    auto* bar = qvtest::child<QProgressBar>(w.get(), "ProgressBar1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0 && bar->maximum() == r.package.size(); }, 60000));
    // Taken from the same function as the updater's limit, so the test follows if the size of the
    // package changes.
    const qint64 limit = renovoTimeLimitMs(r.package.size());
    // within the bound the drip is waited for
    qv::Clock::advance(limit - 1000);
    server.sendMore(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == 101; }, 60000)) << bar->value();
    EXPECT_TRUE(boxes->calls().empty());
    // past it the download stops with a message
    qv::Clock::advance(2000);
    boxes->expect();
    server.sendMore(1);
    ASSERT_TRUE(waitForBox());
    EXPECT_EQ(boxes->calls()[0].text, u"升级失败！"_s);
    EXPECT_TRUE(memo(w.get()).contains(u"update.data 下载太慢，超过 "_s + QString::number(limit / 1000) + u" 秒仍未完成"_s))
        << memo(w.get()).toStdString();
    EXPECT_FALSE(qvtest::child<QPushButton>(w.get(), "btnBegin")->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(updateFolder + u"update.data"_s));
    EXPECT_EQ(relkit::snapshot(root), before);
}

// The limit is 60 seconds plus one second for each 8 KiB: 8 * 1024 * 100 bytes add 100 seconds,
// which gives 160000 ms. A negative size counts as zero and gets the bare 60 seconds.
TEST(RenovoTimeLimit, GrowsWithTheSizeAtTheFloorSpeed)
{
    EXPECT_EQ(renovoTimeLimitMs(0), 60000);
    EXPECT_EQ(renovoTimeLimitMs(8 * 1024 * 100), 160000);
    EXPECT_EQ(renovoTimeLimitMs(-5), 60000);
}

} // namespace
