// The order-page capture on an X server the test starts: an order page shown by
// another program, copied through the real XTest sender and the X clipboard.
#include "PageFixtures.h"
#include "TestKit.h"
#include "XServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class BuyerGrabOnX : public qvtest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // real key presses are timed by the X server and the other program: run alone,
        // when asked for (QUORVIA_REAL_X_TESTS=1), as the number grab's tests are
        x = qvtest::XServer::forRealXTest();
        if (!x)
            GTEST_SKIP() << qvtest::kRealXTestsNotAsked;
        if (x->display().isEmpty())
            GTEST_SKIP() << "no X server (Xvfb) could be started";
        if (!x->startWindowManager())
            GTEST_SKIP() << "no window manager (openbox) could be started";
        putTemplate();
        env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DISPLAY"_s, QString::fromLatin1(x->display()));
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        env.insert(u"QUORVIA_HOME"_s, folder());
    }
    void TearDown() override
    {
        if (target.state() != QProcess::NotRunning) {
            target.kill();
            target.waitForFinished(2000);
        }
        x.reset();
        ProgramFolderTest::TearDown();
    }
    void showPage(const QString& text)
    {
        if (target.state() != QProcess::NotRunning) {
            target.kill();
            target.waitForFinished(2000);
        }
        target.setProcessEnvironment(env);
        target.start(QStringLiteral(GRAB_TARGET), {u"交易详情"_s, text});
        ASSERT_TRUE(target.waitForStarted(5000));
        QByteArray out;
        while (!out.contains("ready") && target.waitForReadyRead(10000))
            out += target.readAllStandardOutput();
        ASSERT_TRUE(out.contains("ready")) << target.readAllStandardError().toStdString();
    }
    QJsonObject capture()
    {
        QProcess driver;
        driver.setProcessEnvironment(env);
        driver.start(QStringLiteral(BUYER_GRAB_DRIVER));
        EXPECT_TRUE(driver.waitForFinished(30000));
        const QByteArray out = driver.readAllStandardOutput();
        const QJsonObject o = QJsonDocument::fromJson(out).object();
        EXPECT_FALSE(o.isEmpty()) << out.toStdString() << driver.readAllStandardError().toStdString();
        return o;
    }
    std::unique_ptr<qvtest::XServer> x;
    QProcessEnvironment env;
    QProcess target;
};

TEST_F(BuyerGrabOnX, TheOrderPageOfAnotherProgramIsCapturedAndTheClipboardCleared)
{
    const QString page = qvtest::orderPage("taobao_shown_buyer5.txt");
    QJsonObject o;
    // a loaded machine may miss the window's activation: shown anew, three times at most
    for (int attempt = 0; attempt < 3 && o[u"boxes"_s].toArray().isEmpty(); ++attempt) {
        showPage(page);
        o = capture();
    }
    EXPECT_TRUE(o[u"canSend"_s].toBool());
    const QJsonArray shown = o[u"boxes"_s].toArray();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].toString().startsWith(u"您确定要把以下买家资料导入到客户资料库中吗？\r\n\r\n收货人姓名：王小明"_s))
        << shown[0].toString().toStdString();
    EXPECT_TRUE(o[u"clipboardAfter"_s].toString().isEmpty());
}

} // namespace
