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
#include "RecordCall.h"
#include "Recorder.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QSqlQuery>
#include <QThread>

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
            if (qobject_cast<TFEditPerson*>(w))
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
    std::shared_ptr<qvtest::FakeCaptureScript> script;
};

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
