// The main window shows the device status line it is sent.
#include "MainUnit.h"
#include "TestKit.h"
#include "WinMessages.h"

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
    EXPECT_TRUE(qv::postToWindow(u"TFMainFrm"_s, qv::WM_QV_DEVICE_STATUS, 1, 0, u"手机端口:已关闭; "_s));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->findChildren<QLabel*>().value(0)->text(), u"手机端口:已关闭; "_s);
    EXPECT_EQ(bar->toolTip(), u"手机端口:已关闭; "_s);
}
