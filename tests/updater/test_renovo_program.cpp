// The shipped updater as its own process, built with a release key that the key
// command made, against the local HTTPS server: a release signed by the signing
// command installs; a package far larger than its signed manifest says is refused
// at the manifest's size while the process stays small.
#include "HttpsTestServer.h"
#include "IniFile.h"
#include "ReleaseKit.h"
#include "TestKit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The peak resident memory of a running process, in bytes; -1 when unknown.
qint64 peakMemory(qint64 pid)
{
    for (const QByteArray& line : fileBytes(u"/proc/%1/status"_s.arg(pid)).split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

class RenovoProgram : public qvtest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        ASSERT_TRUE(server.listening());
        root = path(u"tree"_s);
        relkit::makeOldTree(root);
        release = path(u"release"_s);
        QDir().mkpath(release);
        QDir().mkpath(path(u"update"_s));
        qv::IniFile ini(path(u"update/updateconfig.ini"_s));
        ini.writeString(u"UPDATE"_s, u"title"_s, u"Brelvo客户关系管理系统"_s);
        ini.writeString(u"UPDATE"_s, u"HttpPath"_s, server.base());
    }
    // Writes the package and signs it with the tests' secret key through the
    // signing command; serves the history, the manifest and its signature.
    void signAndServe(const QByteArray& package, const QString& version)
    {
        const QString data = release + u"/update.data"_s;
        ASSERT_TRUE(relkit::writeBytes(data, package));
        QProcess sign;
        sign.start(QStringLiteral(QVTEST_SIGN_SCRIPT),
                   {u"sign"_s, u"--key"_s, QStringLiteral(QVTEST_RELEASE_SECRET), u"--version"_s, version, data});
        ASSERT_TRUE(sign.waitForFinished(30000));
        ASSERT_EQ(sign.exitCode(), 0) << sign.readAllStandardError().constData();
        server.serve(u"history.txt"_s, "3.7.6");
        server.serve(u"update.manifest"_s, fileBytes(release + u"/update.manifest"_s));
        server.serve(u"update.manifest.sig"_s, fileBytes(release + u"/update.manifest.sig"_s));
    }
    void startRenovo()
    {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"QUORVIA_INSTALL_ROOT"_s, root);
        env.insert(u"QUORVIA_MSGBOX_LOG"_s, path(u"boxes.log"_s));
        env.insert(u"QVTEST_AUTHORITY"_s, qvtest::HttpsTestServer::authorityFile());
        renovo.setProcessEnvironment(env);
        renovo.start(qvtest::binDir() + u"/renovo_testkey"_s, {});
        ASSERT_TRUE(renovo.waitForStarted());
    }
    QStringList boxesShown() const
    {
        return QString::fromUtf8(fileBytes(path(u"boxes.log"_s))).split(u'\n', Qt::SkipEmptyParts);
    }
    void TearDown() override
    {
        if (renovo.state() != QProcess::NotRunning) {
            renovo.kill();
            renovo.waitForFinished();
        }
        ProgramFolderTest::TearDown();
    }

    qvtest::HttpsTestServer server;
    QProcess renovo;
    QString root, release;
};

TEST_F(RenovoProgram, AReleaseSignedWithTheKeyCommandsKeyInstalls)
{
    signAndServe(relkit::makeZip(relkit::newVersionItems()), u"3.7.6"_s);
    server.serve(u"update.data"_s, fileBytes(release + u"/update.data"_s));
    startRenovo();
    // the server answers while the test waits
    ASSERT_TRUE(QTest::qWaitFor([&] { return renovo.state() == QProcess::NotRunning; }, 60000)) << boxesShown().join(u'|').toStdString();
    EXPECT_EQ(renovo.exitCode(), 0);
    EXPECT_EQ(boxesShown(), QStringList{u"提示\t升级完成。"_s});
    EXPECT_EQ(fileBytes(root + u"/bin/quorvia"_s), "#!/bin/sh\necho new quorvia\n");
    EXPECT_EQ(fileBytes(root + u"/share/quorvia/forms/bill.tpl"_s), "bill template v2");
}

TEST_F(RenovoProgram, APackageLargerThanItsManifestIsRefusedAtItsSizeInLittleMemory)
{
    constexpr qint64 kManifestSize = 10 * 1024 * 1024;
    constexpr qint64 kServed = qint64(1024) * 1024 * 1024;
    signAndServe(QByteArray(kManifestSize, 'p'), u"3.7.6"_s);
    server.serveGenerated(u"update.data"_s, kServed);
    const auto before = relkit::snapshot(root);
    startRenovo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxesShown().isEmpty() || renovo.state() == QProcess::NotRunning; }, 120000));
    const qint64 peak = peakMemory(renovo.processId());
    EXPECT_EQ(boxesShown(), QStringList{u"警告\t升级失败！"_s});
    EXPECT_GT(peak, 0);
    if (qvtest::kProcessSizeTells)
        EXPECT_LT(peak, 100 * 1024 * 1024) << "peak resident memory " << peak / (1024 * 1024) << " MB";
    else
        std::printf("memory bound not checked under AddressSanitizer (peak %lld MB)\n",
                    static_cast<long long>(peak / (1024 * 1024)));
    // the transfer stopped at the manifest's size (plus what the sockets held): the
    // updater gave the download up and closed its connection, so nothing more is sent
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldOpen() == 0; }, 60000));
    EXPECT_LT(server.generatedSent(), kManifestSize + 16 * 1024 * 1024) << server.generatedSent();
    EXPECT_FALSE(QFileInfo::exists(path(u"update/update.data"_s)));
    EXPECT_EQ(relkit::snapshot(root), before);
    std::printf("renovo peak memory %lld MB, server sent %lld MB of %lld MB\n", peak / (1024 * 1024),
                server.generatedSent() / (1024 * 1024), kServed / (1024 * 1024));
}

} // namespace
