// The batch dialer on an X server the test starts, with a window manager: opened
// from the modal customer list (全选, 自动连续拨打电话) in a program of its own, it
// comes up on top of the list with the focus, and counts the rows it was given.
#include "TestKit.h"
#include "XServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class DialerOnX : public qvtest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // the window manager's activation is timed by the X server: run alone, when
        // asked for (QUORVIA_REAL_X_TESTS=1), as the number grab's tests are
        x = qvtest::XServer::forRealXTest("1024x768x24");
        if (!x)
            GTEST_SKIP() << qvtest::kRealXTestsNotAsked;
        if (x->display().isEmpty())
            GTEST_SKIP() << "no X server (Xvfb) could be started";
        if (!x->startWindowManager())
            GTEST_SKIP() << "no window manager (openbox) could be started";
        putTemplate();
    }
    void TearDown() override
    {
        x.reset();
        ProgramFolderTest::TearDown();
    }
    QJsonObject run(const QStringList& args = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DISPLAY"_s, QString::fromLatin1(x->display()));
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        env.insert(u"QUORVIA_HOME"_s, folder());
        QProcess driver;
        driver.setProcessEnvironment(env);
        driver.start(QStringLiteral(AUTODIAL_X_DRIVER), args);
        // the driver gives up by itself after 20 s of waiting for each window
        EXPECT_TRUE(driver.waitForFinished(90000));
        const QByteArray out = driver.readAllStandardOutput();
        const QJsonObject o = QJsonDocument::fromJson(out).object();
        EXPECT_FALSE(o.isEmpty()) << out.toStdString() << driver.readAllStandardError().toStdString();
        return o;
    }
    std::unique_ptr<qvtest::XServer> x;
};

TEST_F(DialerOnX, OpensOnTopOfTheListWithTheFocusAndCountsItsRows)
{
    const QString shot = qEnvironmentVariable("QUORVIA_SHOT_DIR");
    const QJsonObject o = run(shot.isEmpty() ? QStringList() : QStringList{u"--shot"_s, shot + u"/autodial_on_x.png"_s});
    EXPECT_TRUE(o[u"dialerVisible"_s].toBool());
    EXPECT_EQ(o[u"active"_s].toString(), u"TFAutoDial"_s);
    EXPECT_TRUE(o[u"xActiveIsDialer"_s].toBool()) << "the window manager's active window is not the dialer";
    EXPECT_TRUE(o[u"xTopIsDialer"_s].toBool()) << "the dialer is not the topmost window";
    EXPECT_EQ(o[u"status"_s].toString(), u"提示：未拨打的记录5，已拨打的记录0。"_s);
    EXPECT_EQ(o[u"boxes"_s].toArray(), QJsonArray()) << QJsonDocument(o).toJson().toStdString();
}

} // namespace
