// The whole chain of an incoming call: the modem rings on its port, the device
// window finds the caller and the customer editor opens with the record and the
// recording pane; the wireless desk phone's connection and end start and stop the
// recording. Screenshots under QUORVIA_SHOT_DIR when it is set.
#include "../devicelink/SmsStateFixture.h"
#include "../telephony/FakeCapture.h"
#include "Clock.h"
#include "CustomerRecord.h"
#include "EditPerson.h"
#include "MainFrameHooks.h"
#include "Openers.h"
#include "PhoneAppSim.h"
#include "PhoneUdpLink.h"
#include "RecordCall.h"
#include "Recorder.h"
#include "SearchPerson.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QLabel>
#include <QPointer>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;
using qvtest::pumpUntil;

namespace {

class ScreenPopChain : public qvtest::SmsStateFixture {
protected:
    void SetUp() override
    {
        SmsStateFixture::SetUp();
        QFile::copy(QStringLiteral(QUORVIA_SHIPPED_DIR) + u"/city.xml"_s, path(u"city.xml"_s));
        qv::registerWindowOpeners();
        script = std::make_shared<qvtest::FakeCaptureScript>();
        qv::tel::setDefaultCaptureDevice(qvtest::fakeCaptureDevice(script));
    }
    void TearDown() override
    {
        window.reset();
        QList<QPointer<QWidget>> left;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TFEditPerson*>(w) || qobject_cast<TFSearchPerson*>(w))
                left << w;
        for (const auto& w : left)
            delete w.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qv::tel::setDefaultCaptureDevice(qv::tel::systemCaptureDevice());
        qv::clearOpeners();
        SmsStateFixture::TearDown();
    }
    int customer(const QString& name, const QString& mobile, const QString& tel)
    {
        qv::customers::CustomerRecord r;
        r.nodeId = 1;
        r.customName = name;
        r.mobileNo = mobile;
        r.contactTel = tel;
        qv::customers::saveCustomer(dm->ADOConn(), r);
        return r.customId;
    }
    TFEditPerson* popped(const QString& caption)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<TFEditPerson*>(w); e && e->windowTitle() == caption && e->isVisible())
                return e;
        return nullptr;
    }
    void shot(QWidget* w, const char* name)
    {
        const QByteArray dir = qgetenv("QUORVIA_SHOT_DIR");
        if (!dir.isEmpty())
            w->grab().save(QString::fromLocal8Bit(dir) + u'/' + QLatin1StringView(name));
    }
    // The customer ids a list shows.
    static QList<int> shownIds(TFSearchPerson* list)
    {
        QList<int> ids;
        auto* m = list->grid()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            ids << m->value(r, u"CustomId"_s).toInt();
        return ids;
    }
    static int visibleLists()
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<TFSearchPerson*>(w) && w->isVisible();
        return n;
    }
    int callRows(const QString& number, int customId)
    {
        return qv::db::scalar(dm->ADOConn(),
                              u"select count(*) from s_telRecord where userDefField1 = ? and CustomId = ?"_s,
                              {number, QString::number(customId)})
            .toInt();
    }
    // Runs the script from the event loop of the list of several holders once it runs
    // modally; the script closes it. A list that never comes leaves ran() false.
    class WhenListRuns {
    public:
        explicit WhenListRuns(std::function<void(TFSearchPerson*)> script) : m_script(std::move(script))
        {
            m_poll.setInterval(0);
            QObject::connect(&m_poll, &QTimer::timeout, [this] {
                auto* list = qobject_cast<TFSearchPerson*>(QApplication::activeModalWidget());
                if (!list)
                    return;
                m_poll.stop();
                m_ran = true;
                m_script(list);
                if (QApplication::activeModalWidget() == list)
                    list->reject();
            });
            m_poll.start();
        }
        bool ran() const { return m_ran; }

    private:
        std::function<void(TFSearchPerson*)> m_script;
        QTimer m_poll;
        bool m_ran = false;
    };

    std::shared_ptr<qvtest::FakeCaptureScript> script;
};

const QString kPairingCode = u"4711"_s;
const QByteArray kLinkKey("k7Qm2xWp9");

} // namespace

TEST_F(ScreenPopChain, KnownCallerWithTheRecordingPane)
{
    const int id = customer(u"王建国"_s, u""_s, u"021-66668888"_s);
    settings({{u"Comport"_s, u"COM7"_s}, {u"userDefField4"_s, u"是"_s}, {u"IsAutoRecieve"_s, 1}});
    open();
    ASSERT_TRUE(window->getMobileLinked());
    window->setHwRecrd(true);

    modem.deskPhoneCallIn("02166668888");
    TFEditPerson* e = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (e = popped(u"来电显示客户信息"_s)) != nullptr; })) << memo().toStdString();
    EXPECT_EQ(e->getIncallNum(), u"02166668888"_s);
    EXPECT_TRUE(e->windowFlags() & Qt::WindowStaysOnTopHint);
    auto* pane = e->findChild<TFRecordCall*>();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(qvtest::child<QWidget>(e, "PRecord")->isVisible());
    // the pane wrote the call's row for this customer
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select count(*) from s_telRecord where CustomId = ? and userDefField1 = ?"_s,
                             {id, u"02166668888"_s})
                  .toInt(),
              1);

    // answered: the recording starts; hung up: it stops
    modem.deskPhoneConnected();
    ASSERT_TRUE(pumpUntil([&] { return pane->isRecording(); }));
    e->resize(900, 700);
    shot(e, "screenpop-known-recording.png");
    modem.deskPhoneCallEnd();
    ASSERT_TRUE(pumpUntil([&] { return !pane->isRecording(); }));
}

TEST_F(ScreenPopChain, UnknownCallerGetsANewRecord)
{
    // the shop's default directory for new customers
    const int dir = qv::db::scalar(dm->ADOConn(), u"select min(classid) from S_ClassType"_s).toInt();
    writeFile(u"nodeid.ini"_s, QByteArray::number(dir));
    settings({{u"Comport"_s, u"COM7"_s}, {u"userDefField4"_s, u"是"_s}, {u"IsAutoRecieve"_s, 1}});
    open();
    modem.ring("13012345678");
    TFEditPerson* e = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (e = popped(u"新来电添加客户"_s)) != nullptr; })) << memo().toStdString();
    EXPECT_EQ(qvtest::child<QLineEdit>(e, "DBE_mobilenum")->text(), u"13012345678"_s);
    EXPECT_NE(e->findChild<TFRecordCall*>(), nullptr);
    EXPECT_EQ(qvtest::child<QLineEdit>(e, "E_nodeId")->text(), QString::number(dir));
    e->resize(900, 700);
    shot(e, "screenpop-new-caller.png");
}

TEST_F(ScreenPopChain, CallsWhileTheInterfaceIsLockedOpenNoEditor)
{
    settings({{u"Comport"_s, u"COM7"_s}, {u"userDefField4"_s, u"是"_s}, {u"IsAutoRecieve"_s, 1}});
    open();
    qv::mainframe::setLocked(true);
    modem.ring("13012345678");
    const bool held = pumpUntil([&] { return memo().contains(u"已锁定界面，不能弹屏！"_s); });
    qv::mainframe::setLocked(false);
    ASSERT_TRUE(held) << memo().toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(popped(u"新来电添加客户"_s), nullptr);

    // unlocked, the next call pops the editor as usual
    modem.ring("13087654321");
    ASSERT_TRUE(pumpUntil([&] { return popped(u"新来电添加客户"_s) != nullptr; })) << memo().toStdString();
}

// A number two customers hold, each written in its own grouping: thirty calls of it from the
// phone app open one list, of both holders; every call is logged; and while the list runs
// the link goes on reading, so another caller's editor pops up at once.
TEST_F(ScreenPopChain, FloodOfASharedNumberOpensOneListOfItsHolders)
{
    const QString shared = u"13911112222"_s;
    const int a = customer(u"甲"_s, shared, u""_s);
    const int b = customer(u"乙"_s, u"139 111 122 22"_s, u""_s);
    customer(u"丙"_s, u"13812345678"_s, u""_s);
    settings({{u"userDefField2"_s, u"安卓(Wifi)"_s}, {u"PortType4"_s, kPairingCode}, {u"IsAutoRecieve"_s, 1},
              {u"userDefField4"_s, u"否"_s}});
    open();
    PhoneAppSim sim(u"Mi 9"_s, kPairingCode, kLinkKey);
    ASSERT_TRUE(sim.bind(QHostAddress::LocalHost, 0));
    window->PhoneLink->setDatagramKey(kLinkKey);
    window->PhoneLink->setPhonePort(sim.port());
    sim.setProgram(QHostAddress::LocalHost, window->PhoneLink->boundPort());
    sim.sendHello();
    ASSERT_TRUE(pumpUntil([&] { return window->PhoneLink->kMT_OnlineMobile.count() == 1; }));

    WhenListRuns whileUp([&](TFSearchPerson* list) {
        EXPECT_TRUE(pumpUntil([&] { return shownIds(list) == QList<int>({a, b}); }))
            << "the list shows " << shownIds(list).size() << " customers";
        EXPECT_EQ(qvtest::child<QLabel>(list, "LB_count")->text(), u"2"_s);
        for (int k = 1; k < 30; ++k)
            sim.sendIncomingCall(shared);
        sim.sendIncomingCall(u"13812345678"_s);
        EXPECT_TRUE(pumpUntil([&] { return popped(u"来电显示客户信息"_s) != nullptr; }))
            << "no call is read while the list runs";
        EXPECT_TRUE(pumpUntil([&] { return callRows(shared, -1) == 29; })) << callRows(shared, -1);
        EXPECT_EQ(visibleLists(), 1);
        EXPECT_TRUE(memo().contains(u"重复的来电号码："_s + shared));
    });
    sim.sendIncomingCall(shared);
    ASSERT_TRUE(pumpUntil([&] { return whileUp.ran() && QApplication::activeModalWidget() == nullptr; }));
    // closed without a pick: the call that opened it is logged as an unknown caller's too
    EXPECT_EQ(callRows(shared, -1), 30);
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select count(*) from s_telRecord"_s).toInt(), 31);
}

// One call ringing five times on a GSM modem repeats its number at each ring: one list, one
// call row; a customer picked from the list gets the call.
TEST_F(ScreenPopChain, RingsOfOneModemCallOpenOneList)
{
    const QString shared = u"13911112222"_s;
    customer(u"甲"_s, shared, u""_s);
    const int b = customer(u"乙"_s, u"(139) 1111-2222"_s, u""_s);
    settings({{u"Comport"_s, u"COM7"_s}, {u"userDefField4"_s, u"否"_s}, {u"IsAutoRecieve"_s, 1}});
    open();
    ASSERT_TRUE(window->getMobileLinked());
    WhenListRuns whileUp([&](TFSearchPerson* list) {
        for (int k = 1; k < 5; ++k) {
            modem.ring(shared.toLatin1());
            EXPECT_TRUE(pumpUntil([&] { return memo().count(u"重复的来电号码："_s + shared) == k; }))
                << memo().toStdString();
        }
        EXPECT_EQ(visibleLists(), 1);
        // the second holder picked
        ASSERT_TRUE(pumpUntil([&] { return shownIds(list).size() == 2; }));
        list->MyLocateRec(QString::number(b));
        qvtest::child<QAction>(list, "N_edit")->trigger();
        EXPECT_TRUE(pumpUntil([&] { return popped(u"编辑客户资料"_s) != nullptr; }));
    });
    modem.ring(shared.toLatin1());
    ASSERT_TRUE(pumpUntil([&] { return whileUp.ran() && QApplication::activeModalWidget() == nullptr; }));
    qvtest::pumpEvents();
    EXPECT_EQ(callRows(shared, b), 1);
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select count(*) from s_telRecord"_s).toInt(), 1);
}
