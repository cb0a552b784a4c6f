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
#include "SendOneSms.h"
#include "SmsSendLoop.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPointer>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QTest>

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
    // The visible list of the holders of a caller's number.
    static TFSearchPerson* listOf(const QString& number)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* l = qobject_cast<TFSearchPerson*>(w);
                l && l->isVisible() && l->property("incallNum").toString() == number)
                return l;
        return nullptr;
    }
    // A phone app on loopback, shaken hands with the device window.
    std::unique_ptr<PhoneAppSim> phoneApp()
    {
        auto sim = std::make_unique<PhoneAppSim>(u"Mi 9"_s, kPairingCode, kLinkKey);
        if (!sim->bind(QHostAddress::LocalHost, 0))
            return nullptr;
        window->PhoneLink->setDatagramKey(kLinkKey);
        window->PhoneLink->setPhonePort(sim->port());
        sim->setProgram(QHostAddress::LocalHost, window->PhoneLink->boundPort());
        sim->sendHello();
        if (!pumpUntil([&] { return window->PhoneLink->kMT_OnlineMobile.count() == 1; }))
            return nullptr;
        return sim;
    }
    static inline const QString kPairingCode = u"4711"_s;
    static inline const QByteArray kLinkKey{"k7Qm2xWp9"};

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

// A number two customers hold, each written in its own grouping: thirty calls of it from the
// phone app open one list, of both holders; every call is logged; and while the list is up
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
    const auto sim = phoneApp();
    ASSERT_TRUE(sim);

    sim->sendIncomingCall(shared);
    TFSearchPerson* list = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (list = listOf(shared)) != nullptr; })) << memo().toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the list blocks no window";
    EXPECT_TRUE(pumpUntil([&] { return shownIds(list) == QList<int>({a, b}); }))
        << "the list shows " << shownIds(list).size() << " customers";
    EXPECT_EQ(qvtest::child<QLabel>(list, "LB_count")->text(), u"2"_s);
    for (int k = 1; k < 30; ++k)
        sim->sendIncomingCall(shared);
    sim->sendIncomingCall(u"13812345678"_s);
    EXPECT_TRUE(pumpUntil([&] { return popped(u"来电显示客户信息"_s) != nullptr; }))
        << "no call is read while the list is up";
    EXPECT_TRUE(pumpUntil([&] { return callRows(shared, -1) == 29; })) << callRows(shared, -1);
    EXPECT_EQ(visibleLists(), 1);
    EXPECT_TRUE(memo().contains(u"重复的来电号码："_s + shared));

    list->close();
    // closed without a pick: the call that opened it is logged as an unknown caller's too
    ASSERT_TRUE(pumpUntil([&] { return callRows(shared, -1) == 30; }));
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select count(*) from s_telRecord"_s).toInt(), 31);
}

// One call ringing five times on a GSM modem repeats its number at each ring: one list, one
// call row; once the call ended (NO CARRIER) the number ringing again is another call, which
// gets its own row. A customer picked from the list gets the call that opened it.
TEST_F(ScreenPopChain, RingsOfOneModemCallOpenOneList)
{
    const QString shared = u"13911112222"_s;
    customer(u"甲"_s, shared, u""_s);
    const int b = customer(u"乙"_s, u"(139) 1111-2222"_s, u""_s);
    settings({{u"Comport"_s, u"COM7"_s}, {u"userDefField4"_s, u"否"_s}, {u"IsAutoRecieve"_s, 1}});
    open();
    ASSERT_TRUE(window->getMobileLinked());
    modem.ring(shared.toLatin1());
    TFSearchPerson* list = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (list = listOf(shared)) != nullptr; })) << memo().toStdString();
    for (int k = 1; k < 5; ++k) {
        modem.ring(shared.toLatin1());
        EXPECT_TRUE(pumpUntil([&] { return memo().count(u"重复的来电号码："_s + shared) == k; }))
            << memo().toStdString();
    }
    EXPECT_EQ(visibleLists(), 1);
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select count(*) from s_telRecord"_s).toInt(), 0);

    // the caller hangs up and calls again while the list is still up
    modem.inject("\r\nNO CARRIER\r\n");
    ASSERT_TRUE(pumpUntil([&] { return window->FArrHWState[2] == 0 && window->mobile()->buffer().isEmpty(); }));
    modem.ring(shared.toLatin1());
    ASSERT_TRUE(pumpUntil([&] { return callRows(shared, -1) == 1; })) << memo().toStdString();
    modem.ring(shared.toLatin1()); // its next ring: the same call
    EXPECT_TRUE(pumpUntil([&] { return memo().count(u"重复的来电号码："_s + shared) == 6; }));
    EXPECT_EQ(callRows(shared, -1), 1);
    EXPECT_EQ(visibleLists(), 1);

    // the second holder picked
    ASSERT_TRUE(pumpUntil([&] { return shownIds(list).size() == 2; }));
    list->MyLocateRec(QString::number(b));
    qvtest::child<QAction>(list, "N_edit")->trigger();
    EXPECT_TRUE(pumpUntil([&] { return popped(u"编辑客户资料"_s) != nullptr; }));
    list->close();
    qvtest::pumpEvents();
    EXPECT_EQ(callRows(shared, b), 1);
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select count(*) from s_telRecord"_s).toInt(), 2);
}

// A number two customers share rings; the second holder is picked from the list and its
// editor's 短信(&M) opens 发送短信: the window names that holder, and the message sent at
// once through the modem is queued and logged under that holder, not under the first one
// of the number.
TEST_F(ScreenPopChain, TheSmsOfAPickedHolderNamesAndIsLoggedUnderThatHolder)
{
    const QString shared = u"13933334444"_s;
    customer(u"三号甲"_s, shared, u""_s);
    const int second = customer(u"三号乙"_s, shared, u""_s);
    qv::db::run(dm->ADOConn(), u"update S_CustomInfo set MobileType = '电信' where CustomId = ?"_s, {second});
    settings({{u"Comport"_s, u"COM7"_s}, {u"userDefField4"_s, u"否"_s}, {u"IsAutoRecieve"_s, 1}});
    open();
    qvtest::child<QLineEdit>(window.get(), "edtInterval")->setText(u"0"_s);
    qvtest::child<QLineEdit>(window.get(), "edtInterval2")->setText(u"0"_s);
    ASSERT_TRUE(window->getMobileLinked());
    modem.ring(shared.toLatin1());
    TFSearchPerson* list = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (list = listOf(shared)) != nullptr && shownIds(list).size() == 2; }))
        << memo().toStdString();
    list->MyLocateRec(QString::number(second));
    qvtest::child<QAction>(list, "N_edit")->trigger();
    TFEditPerson* editor = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (editor = popped(u"编辑客户资料"_s)) != nullptr; }));
    ASSERT_EQ(editor->customId(), second);

    // 短信(&M): the single SMS comes up modal; what it shows, then 立即发送
    QString name, directory, carrier, text;
    bool sent = false;
    QTimer inSmsWindow;
    inSmsWindow.setInterval(10);
    QObject::connect(&inSmsWindow, &QTimer::timeout, [&] {
        auto* sms = qobject_cast<TFSendOneSms*>(QApplication::activeModalWidget());
        if (!sms || sent)
            return;
        sent = true;
        name = qvtest::child<QLineEdit>(sms, "E_name")->text();
        directory = qvtest::child<QLineEdit>(sms, "E_cat")->text();
        carrier = qvtest::child<QLineEdit>(sms, "E_numType")->text();
        text = qvtest::child<QPlainTextEdit>(sms, "M_sms")->toPlainText();
        boxes->expect(); // 操作完成，请到待发短信列表或者已发短信窗口中查看发送情况。
        qvtest::child<QPushButton>(sms, "BB_now")->click();
    });
    inSmsWindow.start();
    qvtest::pagedChild<QPushButton>(editor, "BB_sms")->click();
    inSmsWindow.stop();
    ASSERT_TRUE(sent) << "发送短信 did not come up";
    EXPECT_EQ(name, u"三号乙"_s);
    EXPECT_EQ(carrier, u"电信"_s);
    EXPECT_EQ(directory, qv::db::scalar(dm->ADOConn(), u"select nodeName from S_ClassType where ClassId = 1"_s).toString());
    EXPECT_EQ(text, u"三号乙您好，"_s);

    // the run sends it through the modem and logs it
    QElapsedTimer t;
    t.start();
    while ((window->sendLoop() && window->sendLoop()->isRunning()) || window->sendRunActive()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_LT(t.elapsed(), 60000) << "the run does not end";
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(modem.messages().size(), 1);
    QSqlQuery log(dm->ADOConn());
    ASSERT_TRUE(log.exec(u"select CustomName, MobileType, MobileNo, SmsInfo, isOk from s_smslog"_s));
    ASSERT_TRUE(log.next()) << memo().toStdString();
    EXPECT_EQ(log.value(0).toString(), u"三号乙"_s) << "the message is logged under another holder of the number";
    EXPECT_EQ(log.value(1).toString(), u"电信"_s);
    EXPECT_EQ(log.value(2).toString(), shared);
    EXPECT_EQ(log.value(3).toString(), u"三号乙您好，"_s);
    EXPECT_EQ(log.value(4).toString(), u"是"_s);
    EXPECT_FALSE(log.next());
    list->close();
    qvtest::pumpEvents();
}

// The lists of two shared numbers and a third caller's editor, all up at once: none of
// them blocks another, so what the user types goes into the window in front (the
// editor), a repeat call brings its list forward, and the lists close in any order,
// each logging its own call as it closes.
TEST_F(ScreenPopChain, ListsOfTwoSharedNumbersAndAThirdCaller)
{
    const QString first = u"13911112222"_s, second = u"13933334444"_s, third = u"13812345678"_s;
    customer(u"甲"_s, first, u""_s);
    customer(u"乙"_s, u"139 1111 2222"_s, u""_s);
    customer(u"丙"_s, second, u""_s);
    customer(u"丁"_s, u"139-3333-4444"_s, u""_s);
    const int caller = customer(u"戊"_s, third, u""_s);
    settings({{u"userDefField2"_s, u"安卓(Wifi)"_s}, {u"PortType4"_s, kPairingCode}, {u"IsAutoRecieve"_s, 1},
              {u"userDefField4"_s, u"否"_s}});
    open();
    const auto sim = phoneApp();
    ASSERT_TRUE(sim);

    sim->sendIncomingCall(first);
    TFSearchPerson* older = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (older = listOf(first)) != nullptr; })) << memo().toStdString();
    sim->sendIncomingCall(second);
    TFSearchPerson* newer = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (newer = listOf(second)) != nullptr; })) << memo().toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QPointer<TFSearchPerson> olderAlive(older), newerAlive(newer);

    // the third caller's editor pops up in front; the user clicks into 姓名 and types
    sim->sendIncomingCall(third);
    TFEditPerson* editor = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (editor = popped(u"来电显示客户信息"_s)) != nullptr; }));
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == editor; }))
        << "the editor is not in front";
    auto* name = qvtest::child<QLineEdit>(editor, "DBE_name");
    QTest::mouseClick(name, Qt::LeftButton);
    ASSERT_TRUE(QApplication::focusWidget());
    name->clear();
    QTest::keyClicks(QApplication::focusWidget(), u"WangTest99"_s);
    EXPECT_EQ(name->text(), u"WangTest99"_s);
    for (TFSearchPerson* l : {older, newer})
        for (QLineEdit* box : l->findChildren<QLineEdit*>())
            EXPECT_FALSE(box->text().contains(u"WangTest99"_s)) << box->objectName().toStdString();

    // the first number calls again: its list comes forward, and the call is logged
    sim->sendIncomingCall(first);
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == older; }))
        << "the repeat call's list stays buried";
    EXPECT_TRUE(pumpUntil([&] { return callRows(first, -1) == 1; }));

    // the older list closes first, by the window's close box; its call is logged at once
    older->close();
    ASSERT_TRUE(pumpUntil([&] { return olderAlive.isNull() && callRows(first, -1) == 2; }))
        << "the older list cannot close before the newer one";
    EXPECT_TRUE(newer->isVisible());
    EXPECT_EQ(callRows(second, -1), 0);
    newer->close();
    ASSERT_TRUE(pumpUntil([&] { return newerAlive.isNull() && callRows(second, -1) == 1; }));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(callRows(third, caller), 1);
}
