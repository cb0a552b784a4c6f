// The main window shows the device status line and the passing notes it is sent
// through its seat.
#include "MainFrameHooks.h"
#include "MainUnit.h"
#include "TestKit.h"
#include "WinMessages.h"
#include "WindowSeats.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QStatusBar>

using namespace Qt::StringLiterals;

TEST(MainWindowStatus, DeviceStatusGoesToPanelZeroAndTheHint)
{
    TFMainFrm w;
    qv::postMessage(&w, qv::WM_QV_DEVICE_STATUS, 0, 0, u"正在初始化相关端口，请稍候......"_s);
    QCoreApplication::processEvents();
    auto* bar = qvtest::child<QStatusBar>(&w, "SB_Main");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->findChildren<QLabel*>().value(0)->text(), u"正在初始化相关端口，请稍候......"_s);
    EXPECT_TRUE(bar->toolTip().isEmpty());
    // from a window below the main window's library: through its seat
    qv::mainframe::showDeviceStatus(u"手机端口:已关闭; "_s, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->findChildren<QLabel*>().value(0)->text(), u"手机端口:已关闭; "_s);
    EXPECT_EQ(bar->toolTip(), u"手机端口:已关闭; "_s);
}

TEST(MainWindowStatus, APassingNoteShowsInTheStatusBar)
{
    TFMainFrm w;
    EXPECT_EQ(qv::seats::mainWindow().window(), &w);
    auto* bar = qvtest::child<QStatusBar>(&w, "SB_Main");
    qv::mainframe::showStatusNotice(u"本桌面不能向其它程序发送按键"_s, 30000);
    EXPECT_TRUE(bar->currentMessage().isEmpty()); // posted, not yet handled
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->currentMessage(), u"本桌面不能向其它程序发送按键"_s);
}

TEST(MainWindowStatus, WithoutAMainWindowTheHooksReachNobody)
{
    {
        TFMainFrm gone;
    }
    EXPECT_EQ(qv::seats::mainWindow().window(), nullptr);
    EXPECT_FALSE(qv::mainframe::post(qv::WM_QV_NEED_SAVE, 1));
    qv::mainframe::showStatusNotice(u"无人"_s, 1000); // nothing to do, nothing fails
    QCoreApplication::processEvents();
}
