#pragma once
// The device window on the modem simulators (a mobile port and a caller-ID port on
// pseudo-terminals), with a fake caller-ID library and short pauses.
#include "CallerIdLibrary.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "FakeBlue.h"
#include "InputBox.h"
#include "ModemSim.h"
#include "PhoneUdpLink.h"
#include "SmsState.h"
#include "WinMessages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QHostAddress>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>

using namespace Qt::StringLiterals;

namespace qvtest {


struct FakeLibraryState {
    int type = 0;
    int handle = 7;
    int freed = -1;
    qv::CallerIdLibrary::TextCallback data; // what the library calls with the box's texts
};
inline FakeLibraryState g_lib;

class FakeLibrary : public qv::CallerIdLibrary {
public:
    int init(TextCallback data, TextCallback log) override
    {
        g_lib.data = std::move(data);
        log(u"来电盒驱动已加载"_s);
        return g_lib.handle;
    }
    void free(int handle) override { g_lib.freed = handle; }
    int getType() override { return g_lib.type; }
    int sendCmd(const QString& cmd) override { return static_cast<int>(cmd.size()); }
};

class SmsStateFixture : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        ASSERT_TRUE(modem.start());
        ASSERT_TRUE(fsk.start());
        writeFile(u"ComPorts.ini"_s, "[Ports]\r\nCOM7=" + modem.devicePath().toLocal8Bit() +
                                         "\r\nCOM8=/nonexistent/tty\r\nCOM9=" + fsk.devicePath().toLocal8Bit() + "\r\n");
        g_lib = FakeLibraryState{};
        qv::setCallerIdLibraryMaker([] { return std::make_unique<FakeLibrary>(); });
        // no test reaches the machine's Bluetooth: a fake stack, without an adapter
        // until a test gives it one
        bluePhone = std::make_shared<blue::FakePhone>();
        bluePhone->adapter = false;
        qv::blue::setBlueStackMaker([p = bluePhone] { return std::make_unique<blue::FakeStack>(p); });
        TFSmsState::setLocalAddressLister([] { return QStringList{u"127.0.0.1"_s, u"192.168.1.20"_s}; });
        // short pauses, time-outs long enough for an answer on a busy machine
        TFSmsState::setDefaultTimeScale(0.02, 2.0);
    }
    void TearDown() override
    {
        window.reset();
        qv::setCallerIdLibraryMaker(nullptr);
        qv::blue::setBlueStackMaker({});
        TFSmsState::setLocalAddressLister(nullptr);
        TFSmsState::setDefaultTimeScale(1.0, 1.0);
        qv::clearInputBoxResponder();
        modem.stop();
        fsk.stop();
        DatabaseTest::TearDown();
    }

    // Sets columns of the settings row and reloads them, as the settings window does.
    void settings(const QVariantMap& columns)
    {
        for (auto it = columns.begin(); it != columns.end(); ++it)
            qv::db::run(dm->ADOConn(), u"update S_ComSetup set "_s + it.key() + u" = ?"_s, {it.value()});
        ASSERT_TRUE(dm->SelectComSetup());
    }
    // Creates the window and waits for its bring-up report. Its phone service binds
    // to loopback on a free port and discovery sends nothing.
    TFSmsState* open()
    {
        window = std::make_unique<TFSmsState>();
        window->PhoneLink->setBindAddress(QHostAddress::LocalHost);
        window->PhoneLink->setServicePort(0);
        window->PhoneLink->setLocalAddressSource([] { return QList<QHostAddress>{}; });
        window->PhoneLink->setDatagramWriter([](const QByteArray&, const QHostAddress&, quint16, QString*) { return true; });
        settle();
        return window.get();
    }
    void settle()
    {
        while (window->bringUpRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    QString status() const { return qvtest::child<QStatusBar>(window.get(), "SB_result")->findChildren<QLabel*>().value(0)->text(); }
    QString memo() const { return qvtest::child<QPlainTextEdit>(window.get(), "M_result")->toPlainText(); }

    qvsim::ModemSimulator modem, fsk;
    std::unique_ptr<TFSmsState> window;
    std::shared_ptr<blue::FakePhone> bluePhone;
};

} // namespace qvtest
