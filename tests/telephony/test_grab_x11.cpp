// The grab's text step on an X server the test starts, through the real XTest key
// sender and the X clipboard, with the window in front in another program.
#include "XServer.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

class GrabOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Real key presses and copies are timed by the X server and the other program:
        // on a loaded machine (the whole suite side by side) they miss now and then, so
        // these run only when asked for, alone: QUORVIA_REAL_X_TESTS=1.
        xServer = qvtest::XServer::forRealXTest();
        if (!xServer)
            GTEST_SKIP() << qvtest::kRealXTestsNotAsked;
        if (x().display().isEmpty())
            GTEST_SKIP() << "no X server (Xvfb) could be started";
        if (!x().startWindowManager())
            GTEST_SKIP() << "no window manager (openbox) could be started";
        env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DISPLAY"_s, QString::fromLatin1(x().display()));
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    }
    void TearDown() override
    {
        if (target.state() != QProcess::NotRunning) {
            target.kill();
            target.waitForFinished(2000);
        }
    }
    // The other program's window: its title, text and selection.
    void showTarget(const QString& title, const QString& text, int from = -1, int length = 0)
    {
        QStringList args{title, text};
        if (from >= 0)
            args << QString::number(from) << QString::number(length);
        target.setProcessEnvironment(env);
        target.start(QStringLiteral(GRAB_TARGET), args);
        ASSERT_TRUE(target.waitForStarted(5000));
        QByteArray out;
        while (!out.contains("ready") && target.waitForReadyRead(10000))
            out += target.readAllStandardOutput();
        ASSERT_TRUE(out.contains("ready")) << target.readAllStandardError().toStdString();
    }
    // Shows the other program's window and grabs; on a loaded machine the copy or the
    // window's activation can come late, so a grab that missed (as `took` tells) is
    // made again on a window shown anew, three times at the most.
    QJsonObject showAndGrab(const QString& title, const QString& text, int from, int length,
                            const std::function<bool(const QJsonObject&)>& took)
    {
        QJsonObject g;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (target.state() != QProcess::NotRunning) {
                target.kill();
                target.waitForFinished(2000);
            }
            showTarget(title, text, from, length);
            g = grab();
            if (took(g))
                break;
        }
        return g;
    }
    QJsonObject grab()
    {
        QProcess driver;
        driver.setProcessEnvironment(env);
        driver.start(QStringLiteral(GRAB_DRIVER), {QStringLiteral(QUORVIA_SHIPPED_DIR) + u"/city.xml"_s});
        EXPECT_TRUE(driver.waitForFinished(20000));
        const QByteArray out = driver.readAllStandardOutput();
        const QJsonObject o = QJsonDocument::fromJson(out).object();
        EXPECT_FALSE(o.isEmpty()) << out.toStdString() << driver.readAllStandardError().toStdString();
        return o;
    }

    qvtest::XServer& x() { return *xServer; }
    std::unique_ptr<qvtest::XServer> xServer;
    QProcessEnvironment env;
    QProcess target;
};

} // namespace

TEST_F(GrabOnX, SelectedTextIsCopiedAndTheClipboardCleared)
{
    const QString text = u"客服热线 021-62345678，工作日"_s;
    const QJsonObject g = showAndGrab(u"联系我们"_s, text, 5, 12,
                                      [](const QJsonObject& o) { return o[u"text"_s].toString() == u"021-62345678"_s; });
    EXPECT_TRUE(g[u"canSend"_s].toBool());
    EXPECT_FALSE(g[u"noWindow"_s].toBool());
    EXPECT_EQ(g[u"title"_s].toString(), u"联系我们"_s);
    EXPECT_EQ(g[u"text"_s].toString(), u"021-62345678"_s);
    EXPECT_TRUE(g[u"selection"_s].toBool());
    EXPECT_EQ(g[u"numbers"_s].toArray(), QJsonArray{u"座机 021 62345678"_s});
    EXPECT_TRUE(g[u"clipboardAfter"_s].toString().isEmpty());
}

TEST_F(GrabOnX, NothingSelectedTakesTheWholeWindow)
{
    const QJsonObject g = showAndGrab(u"聊天"_s, u"我的手机 13912345678"_s, -1, 0, [](const QJsonObject& o) {
        return o[u"text"_s].toString() == u"我的手机 13912345678"_s;
    });
    EXPECT_EQ(g[u"text"_s].toString(), u"我的手机 13912345678"_s);
    EXPECT_FALSE(g[u"selection"_s].toBool());
    EXPECT_EQ(g[u"numbers"_s].toArray(), QJsonArray{u"手机  13912345678"_s});
}

TEST_F(GrabOnX, EmptyWindowGivesNoText)
{
    const QJsonObject g = showAndGrab(u"空白"_s, QString(), -1, 0,
                                      [](const QJsonObject& o) { return !o[u"noWindow"_s].toBool(); });
    EXPECT_EQ(g[u"title"_s].toString(), u"空白"_s);
    EXPECT_TRUE(g[u"text"_s].toString().isEmpty());
}

TEST_F(GrabOnX, NoActiveWindow)
{
    const QJsonObject g = grab();
    EXPECT_TRUE(g[u"noWindow"_s].toBool());
}
