// The main window's status bar while the outbox is sent through the phone app over
// Bluetooth: the link's lines reach its first panel and its hint.
#include "../devicelink/FakeBlue.h"
#include "BlueLink.h"
#include "CallerIdLibrary.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "NoCallerIdLibrary.h"
#include "ShownMainWindow.h"
#include "SmsState.h"
#include "TestKit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QThread>
#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// Sends three queued messages through a fake phone and reads the main window's status bar while
// the link is up and after it breaks. The phone's handler answers the run's requests until the
// second message, where it raises hold instead. The run's sleeper waits for as long as hold is
// set, which gives the test a fixed point mid-run to break the link. Clearing hold lets the run
// finish, and the memo and tables then show what became of the messages.
class BluetoothStatus : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        qv::setCallerIdLibraryMaker([] { return std::make_unique<qvtest::NoCallerIdLibrary>(); });
        TFSmsState::setDefaultTimeScale(0.02, 0.01);
        phone = std::make_shared<qvtest::blue::FakePhone>();
        phone->pairPhone();
        qv::blue::setBlueStackMaker([p = phone] { return std::make_unique<qvtest::blue::FakeStack>(p); });
        // The first 910 makes sms 1 and is answered with 912; the second makes it 2, raises hold
        // and gets no answer.
        phone->onMessage = [this](const QString& m) {
            if (m.startsWith(u"<SCMD=900/>"_s))
                phone->send(phone->ccmd(906));
            if (m.startsWith(u"<SCMD=910/>"_s)) {
                if (++sms == 2)
                    hold = true; // answered by the test
                else
                    phone->send(phone->ccmd(912));
            }
        };
        qv::db::run(dm->ADOConn(), u"update S_ComSetup set Comport = '', userDefField2 = '安卓蓝牙', COMMEMO = ?"_s,
                    {phone->address});
        ASSERT_TRUE(dm->SelectComSetup());
        // For i = 2 the number is 13900000002, as arg pads i to eight digits after 139; the memo
        // check looks for exactly that.
        for (int i = 1; i <= 3; ++i)
            qv::db::run(dm->ADOConn(),
                        u"insert into Ready_sms(SmsInfo, MobileNo, NodeName, CustomName, MobileType) values (?, ?, '客户', ?, '移动')"_s,
                        {u"本店春季新品已到，欢迎光临选购。%1"_s.arg(i), u"139%1"_s.arg(i, 8, 10, QLatin1Char('0')),
                         u"会员%1"_s.arg(i)});
    }
    void TearDown() override
    {
        // Cleared first, because a test stopped by a failed assertion may leave the sleeper
        // waiting on it while sms_ is destroyed.
        hold = false;
        sms_.reset();
        win.reset();
        qv::blue::setBlueStackMaker({});
        qv::setCallerIdLibraryMaker(nullptr);
        TFSmsState::setDefaultTimeScale(1.0, 1.0);
        qv::Clock::reset();
        DatabaseTest::TearDown();
    }
    QString panel0() const
    {
        // The panel is the first QLabel found under the bar, so the order of the bar's children
        // matters.
        return qvtest::child<QStatusBar>(win.get(), "SB_Main")->findChildren<QLabel*>().value(0)->text();
    }

    std::shared_ptr<qvtest::blue::FakePhone> phone;
    std::unique_ptr<TFMainFrm> win;
    std::unique_ptr<TFSmsState> sms_;
    int sms = 0;
    std::atomic<bool> hold{false};
};

TEST_F(BluetoothStatus, TheLinksLinesShowInTheMainStatusBarDuringARun)
{
    win = qvtest::shownMainWindow();
    sms_ = std::make_unique<TFSmsState>();
    // Moves the fixed clock on instead of really sleeping. The wait on hold must not run on the
    // test's thread, which is the one that clears it.
    sms_->setLoopSleeper([this](int ms) {
        qv::Clock::advance(ms);
        while (hold)
            QThread::msleep(2);
    });
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(sms_->BlueLink->GetBlueIsConnected());
    EXPECT_EQ(panel0(), u"小米手机蓝牙已连接。"_s);
    EXPECT_EQ(qvtest::child<QStatusBar>(win.get(), "SB_Main")->toolTip(), u"小米手机蓝牙已连接。"_s);
    sms_->startSendRun();
    QElapsedTimer t;
    t.start();
    // The 60 seconds only keep a stuck run from hanging the test; the assertion on hold tells a
    // timeout from the second 910.
    while (!hold && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(hold);
    QCoreApplication::processEvents();
    // the offscreen platform's note on the hot keys is a passing message over the panels
    qvtest::child<QStatusBar>(win.get(), "SB_Main")->clearMessage();
    qvtest::shot(win.get(), "bluetooth_main_status");
    // the phone's connection breaks: the main window says so
    phone->server->breakLink();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // Read while hold is still set, so the run has not yet moved past its unanswered message.
    EXPECT_EQ(panel0(), u"手机端蓝牙失去了连接。"_s);
    hold = false;
    t.restart();
    while (sms_->sendRunActive() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(sms_->sendRunActive());
    const QString memo = qvtest::child<QPlainTextEdit>(sms_.get(), "M_result")->toPlainText();
    EXPECT_TRUE(memo.contains(u"手机蓝牙已经断开。"_s)) << memo.toStdString();
    // the second message had no answer ("超时"), the third stays queued
    EXPECT_TRUE(memo.contains(u"正在发送:13900000002(2/3)..."_s)) << memo.toStdString();
    EXPECT_TRUE(memo.contains(u"错误.超时:"_s)) << memo.toStdString();
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select count(*) from s_smslog where isOk = '否'"_s).toInt(), 1);
    // Of three queued rows the first was sent and the second was logged as failed, which leaves
    // one.
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select count(*) from Ready_sms"_s).toInt(), 1);
}

} // namespace
