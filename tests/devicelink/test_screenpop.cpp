// Incoming calls through the device window: each source (the mobile port, the
// caller-ID port, the caller-ID library, the phone app) pops the caller's record,
// the call is logged, and the wireless desk phone's call states reach the editor.
#include "SmsStateFixture.h"

#include "AppPaths.h"
#include "Browser.h"
#include "CallerIdPort.h"
#include "Login.h"
#include "PhoneAppSim.h"
#include "TestKit.h"
#include "TypedOpenings.h"
#include "WindowOpeners.h"
#include "WindowSeats.h"

#include <cstdio>

#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QThread>
#include <thread>

using namespace Qt::StringLiterals;
using qvtest::pumpUntil;
using qvtest::g_lib;

// Stand-ins for the windows of the program's other parts, each in its window's seat.
class TFEditPerson : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString incallNum MEMBER incallNum)
public:
    TFEditPerson() { qv::seats::customerEditor().take(this); }
    QString incallNum;
    QVariantMap args;
    QList<int> messages;
    int raised = 0;

protected:
    bool event(QEvent* e) override
    {
        if (auto* m = dynamic_cast<qv::WinMessageEvent*>(e)) {
            messages << m->message();
            return true;
        }
        if (e->type() == QEvent::Show)
            ++raised;
        return QWidget::event(e);
    }
};

class CallWindowStandIn : public QWidget {
    Q_OBJECT
public:
    QList<int> messages;
    bool closed = false;

protected:
    bool event(QEvent* e) override
    {
        if (auto* m = dynamic_cast<qv::WinMessageEvent*>(e)) {
            messages << m->message();
            return true;
        }
        return QWidget::event(e);
    }
    void closeEvent(QCloseEvent*) override { closed = true; }
};

class TFDialUp : public CallWindowStandIn {
    Q_OBJECT
public:
    TFDialUp() { qv::seats::dialer().take(this); }
};

class TFAutoDial : public CallWindowStandIn {
    Q_OBJECT
public:
    TFAutoDial() { qv::seats::batchDialer().take(this); }
};

namespace {

const QString kPairingCode = u"4711"_s;
const QByteArray kLinkKey("k7Qm2xWp9");

void pumpRounds(int rounds = 20)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
}

struct CallRow {
    QString customId, number, kind, areaCode, deskNumber, mobileNumber;
    friend bool operator==(const CallRow&, const CallRow&) = default;
    friend std::ostream& operator<<(std::ostream& os, const CallRow& r)
    {
        return os << r.customId.toStdString() << '|' << r.number.toStdString() << '|' << r.kind.toStdString() << '|'
                  << r.areaCode.toStdString() << '|' << r.deskNumber.toStdString() << '|'
                  << r.mobileNumber.toStdString();
    }
};

class ScreenPopTest : public qvtest::SmsStateFixture {
protected:
    // the flood logs ten thousand calls, a commit each
    ScreenPopTest() { keepFolderInMemory(); }
    void SetUp() override
    {
        SmsStateFixture::SetUp();
        QFile::copy(QStringLiteral(QUORVIA_SHIPPED_DIR) + u"/city.xml"_s, path(u"city.xml"_s));
        qv::registerOpener<qv::OpenCustomerEditor>([this](QWidget*, const qv::OpenCustomerEditor& o) {
            auto* w = new TFEditPerson;
            w->setAttribute(Qt::WA_DeleteOnClose);
            w->args = qvtest::asMap(o);
            w->incallNum = o.incall ? o.incall->number : QString();
            w->setWindowTitle(o.caption);
            w->show();
            editors << w;
            return qv::OpenCustomerEditor::Result{.customId = o.customId, .editor = w};
        });
        qv::registerOpener<qv::OpenCustomerList>([this](QWidget*, const qv::OpenCustomerList& o) {
            lists << qvtest::asMap(o);
            qv::Clock::advance(30000); // the user looks at the list a while, then closes it
            if (o.closed)
                o.closed(listPicks);
            return qv::OpenCustomerList::Result{};
        });
        qv::setBrowser([this](const QUrl& u) {
            pages << u.toString();
            return true;
        });
        const QSqlDatabase db = dm->ADOConn();
        known = addCustomer(u"13912345678"_s, u""_s);
        desk = addCustomer(u""_s, u"66668888"_s);
        holdsShort = addCustomer(u"13811088888"_s, u""_s);
    }
    void TearDown() override
    {
        window.reset();
        for (const QPointer<TFEditPerson>& e : editors)
            delete e.data();
        qv::clearOpeners();
        qv::setBrowser(nullptr);
        SmsStateFixture::TearDown();
    }

    int addCustomer(const QString& mobile, const QString& tel)
    {
        QSqlQuery q = qv::db::run(dm->ADOConn(),
                                  u"insert into S_CustomInfo (nodeId, CustomName, mobileNo, ContactTel) values (0, 'x', ?, ?)"_s,
                                  {mobile, tel});
        return q.lastInsertId().toInt();
    }
    QList<CallRow> calls()
    {
        QList<CallRow> out;
        QSqlQuery q = qv::db::run(dm->ADOConn(), u"select CustomId, userDefField1, userDefField2, userDefField3, "
                                                 u"userDefField4, userDefField5 from s_telRecord order by TelRecordID"_s);
        while (q.next())
            out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                        q.value(4).toString(), q.value(5).toString()});
        return out;
    }
    // The device window with the modem on the mobile port and the other simulator as
    // a caller-ID modem on the caller-ID port.
    void openWith(const QVariantMap& more = {})
    {
        QVariantMap s{{u"Comport"_s, u"COM7"_s}, {u"TelPort"_s, u"COM9"_s}, {u"TelRate"_s, u"9600"_s},
                      {u"PortType3"_s, u"普通FSK猫"_s}, {u"IsAutoRecieve"_s, 1}, {u"IsShowTel"_s, 0},
                      {u"userDefField3"_s, u"否"_s}, {u"userDefField4"_s, u"否"_s}};
        for (auto it = more.begin(); it != more.end(); ++it)
            s.insert(it.key(), it.value());
        settings(s);
        open();
        ASSERT_TRUE(window->mobile()->isPortOpen());
        ASSERT_TRUE(window->callerId()->isPortOpen());
    }
    TFEditPerson* lastEditor() const { return editors.isEmpty() ? nullptr : editors.last().data(); }

    QList<QPointer<TFEditPerson>> editors;
    QList<QVariantMap> lists;
    bool listPicks = true; // the lists closed with a customer picked, who got the call
    QStringList pages;
    int known = 0, desk = 0, holdsShort = 0;
};

} // namespace

// Every source of a number pops the right customer and logs the call with the
// number as received.
TEST_F(ScreenPopTest, EachSourcePopsTheCaller)
{
    const QString mobileCall = u"手机来电"_s, deskCall = u"座机来电"_s;
    const struct {
        const char* name;
        std::function<void(qvsim::ModemSimulator& mobile, qvsim::ModemSimulator& callerId)> ring;
        bool known; // the mobile customer (else the desk customer)
        CallRow row;
    } cases[] = {
        {"+CLIP", [](qvsim::ModemSimulator& m, qvsim::ModemSimulator&) { m.ring("13912345678"); }, true,
         {{}, u"13912345678"_s, mobileCall, {}, {}, u"13912345678"_s}},
        {"+CLIP, 12 digits with a leading 0", [](qvsim::ModemSimulator& m, qvsim::ModemSimulator&) { m.ring("013912345678"); }, true,
         {{}, u"013912345678"_s, mobileCall, {}, {}, u"13912345678"_s}},
        {"+CLIP international, type 145",
         [](qvsim::ModemSimulator& m, qvsim::ModemSimulator&) {
             m.inject("\r\nRING\r\n\r\n+CLIP: \"+8613912345678\",145,\"\",,\"\",0\r\n");
         },
         true, {{}, u"+8613912345678"_s, mobileCall, {}, {}, u"13912345678"_s}},
        {"+CLIP with the country code, type 161",
         [](qvsim::ModemSimulator& m, qvsim::ModemSimulator&) {
             m.inject("\r\nRING\r\n\r\n+CLIP: \"8613912345678\",161,\"\",,\"\",0\r\n");
         },
         true, {{}, u"8613912345678"_s, mobileCall, {}, {}, u"13912345678"_s}},
        {"+CLIP with 0086", [](qvsim::ModemSimulator& m, qvsim::ModemSimulator&) { m.ring("008613912345678"); }, true,
         {{}, u"008613912345678"_s, mobileCall, {}, {}, u"13912345678"_s}},
        {"RING without a number: AT+CLCC", [](qvsim::ModemSimulator& m, qvsim::ModemSimulator&) { m.ringWithoutNumber("13912345678"); }, true,
         {{}, u"13912345678"_s, mobileCall, {}, {}, u"13912345678"_s}},
        {"wireless desk phone +CALLIN", [](qvsim::ModemSimulator& m, qvsim::ModemSimulator&) { m.deskPhoneCallIn("02166668888"); }, false,
         {{}, u"02166668888"_s, deskCall, u"021"_s, u"66668888"_s, {}}},
        {"caller-ID modem NMBR", [](qvsim::ModemSimulator&, qvsim::ModemSimulator& f) { f.callerIdNumber("02166668888"); }, false,
         {{}, u"02166668888"_s, deskCall, u"021"_s, u"66668888"_s, {}}},
        {"caller-ID box NUM=", [](qvsim::ModemSimulator&, qvsim::ModemSimulator& f) { f.callerIdBoxNumber("02166668888"); }, false,
         {{}, u"02166668888"_s, deskCall, u"021"_s, u"66668888"_s, {}}},
        {"caller-ID library, from its own thread",
         [](qvsim::ModemSimulator&, qvsim::ModemSimulator&) {
             std::thread([] { g_lib.data(u"\r\nNUM=02166668888\r\n"_s); }).join();
         },
         false, {{}, u"02166668888"_s, deskCall, u"021"_s, u"66668888"_s, {}}},
    };
    openWith();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qv::db::run(dm->ADOConn(), u"delete from s_telRecord"_s);
        modem.clearRecords();
        c.ring(modem, fsk);
        ASSERT_TRUE(pumpUntil([&] { return lastEditor() != nullptr; })) << memo().toStdString();
        TFEditPerson* e = lastEditor();
        const int id = c.known ? known : desk;
        EXPECT_EQ(e->args.value(u"customId"_s).toString(), QString::number(id));
        EXPECT_EQ(e->windowTitle(), u"来电显示客户信息"_s);
        EXPECT_EQ(e->incallNum, c.row.number);
        EXPECT_EQ(e->args.value(u"incallKind"_s).toString(), c.known ? u"mobile"_s : u"desk"_s);
        EXPECT_TRUE(e->args.value(u"stayOnTop"_s).toBool());
        CallRow row = c.row;
        row.customId = QString::number(id);
        EXPECT_EQ(calls(), QList<CallRow>{row});
        if (QByteArray(c.name).startsWith("RING")) {
            EXPECT_TRUE(modem.commands().contains("AT+CLCC"));
        }
        modem.hangUpCall();
        delete e;
        editors.clear();
    }
}

TEST_F(ScreenPopTest, PhoneAppIncomingCall)
{
    settings({{u"userDefField2"_s, u"安卓(Wifi)"_s}, {u"PortType4"_s, kPairingCode}, {u"IsAutoRecieve"_s, 1}});
    open();
    PhoneAppSim sim(u"Mi 9"_s, kPairingCode, kLinkKey);
    ASSERT_TRUE(sim.bind(QHostAddress::LocalHost, 0));
    window->PhoneLink->setDatagramKey(kLinkKey);
    window->PhoneLink->setPhonePort(sim.port());
    sim.setProgram(QHostAddress::LocalHost, window->PhoneLink->boundPort());
    sim.sendHello();
    ASSERT_TRUE(pumpUntil([&] { return window->PhoneLink->kMT_OnlineMobile.count() == 1; }));
    // the phone app gives the number as its phone shows it, with the country code too
    for (const QString& number : {u"13912345678"_s, u"8613912345678"_s}) {
        SCOPED_TRACE(number.toStdString());
        qv::db::run(dm->ADOConn(), u"delete from s_telRecord"_s);
        sim.sendIncomingCall(number);
        ASSERT_TRUE(pumpUntil([&] { return lastEditor() != nullptr; }));
        EXPECT_EQ(lastEditor()->args.value(u"customId"_s).toString(), QString::number(known));
        EXPECT_EQ(calls(), (QList<CallRow>{{QString::number(known), number, u"手机来电"_s, {}, {}, u"13912345678"_s}}));
        delete lastEditor();
        editors.clear();
    }
}

// An unknown caller: one new-customer editor with the number, carrier and area
// code, or none at all when new customers are not wanted; the call is logged with -1.
TEST_F(ScreenPopTest, UnknownCaller)
{
    openWith({{u"IsShowTel"_s, 1}});
    window->screenPop(u"13012345678"_s);
    ASSERT_EQ(editors.size(), 1);
    TFEditPerson* e = lastEditor();
    EXPECT_EQ(e->windowTitle(), u"新来电添加客户"_s);
    EXPECT_TRUE(e->args.value(u"incallNew"_s).toBool());
    EXPECT_FALSE(e->args.contains(u"customId"_s));
    const QVariantMap& fields = e->args;
    EXPECT_EQ(fields.value(u"MobileNo"_s).toString(), u"13012345678"_s);
    EXPECT_EQ(fields.value(u"MobileType"_s).toString(), u"联通"_s);
    EXPECT_TRUE(e->args.value(u"mobileChanged"_s).toBool());
    EXPECT_EQ(pages, QStringList{u"https://www.baidu.com/s?wd=13012345678&cl=3"_s});

    // a desk line with a known area code: the local number and the area code
    fsk.callerIdBoxNumber("02187654321");
    ASSERT_TRUE(pumpUntil([&] { return editors.size() == 2; }));
    const QVariantMap deskFields = lastEditor()->args;
    EXPECT_EQ(deskFields.value(u"ContactTel"_s).toString(), u"87654321"_s);
    EXPECT_EQ(deskFields.value(u"userDefField3"_s).toString(), u"021"_s);
    EXPECT_TRUE(lastEditor()->args.value(u"popOffset"_s).toBool()); // another pop editor is open
    EXPECT_EQ(pages.last(), u"https://www.baidu.com/s?wd=021-87654321&cl=3"_s);

    const QList<CallRow> logged = calls();
    ASSERT_EQ(logged.size(), 2);
    EXPECT_EQ(logged[0].customId, u"-1"_s);
    EXPECT_EQ(logged[1], (CallRow{u"-1"_s, u"02187654321"_s, u"座机来电"_s, u"021"_s, u"87654321"_s, {}}));
    window.reset();

    // new customers not wanted: no editor, hidden or shown; the call is still logged
    for (auto& p : editors)
        delete p.data();
    editors.clear();
    openWith({{u"IsAutoRecieve"_s, 0}, {u"userDefField4"_s, u"是"_s}});
    window->screenPop(u"13012345670"_s);
    EXPECT_TRUE(editors.isEmpty());
    EXPECT_EQ(calls().size(), 3);
    EXPECT_EQ(calls().last().customId, u"-1"_s);
}

// A short number never matches a customer whose number merely contains it; the
// same number again shows its editor and logs nothing more.
TEST_F(ScreenPopTest, ShortNumberAndTheSameNumberAgain)
{
    openWith();
    window->screenPop(u"110"_s);
    ASSERT_EQ(editors.size(), 1);
    EXPECT_FALSE(lastEditor()->args.contains(u"customId"_s)) << "110 is not customer " << holdsShort;

    window->screenPop(u"110"_s);
    EXPECT_EQ(editors.size(), 1);
    EXPECT_TRUE(memo().contains(u"重复的来电号码：110"_s));
    EXPECT_EQ(calls().size(), 1);

    // closing the editor forgets the number: the next ring pops a new one
    lastEditor()->close();
    pumpRounds(3);
    window->screenPop(u"110"_s);
    EXPECT_EQ(editors.size(), 2);
    EXPECT_NE(lastEditor(), nullptr);
}

// What keeps the screen from popping: the batch dialer, a locked screen, a
// dialing window on the wireless desk phone; a text that is no number.
TEST_F(ScreenPopTest, NoPopUp)
{
    openWith();
    {
        TFAutoDial batch;
        batch.setWindowTitle(u"批量连续自动拨号"_s);
        window->screenPop(u"13912345678"_s);
        pumpRounds(3);
        EXPECT_TRUE(memo().contains(u"正在拨号，不能弹屏！"_s));
        EXPECT_EQ(batch.messages, QList<int>{qv::WM_AUTODIAL_INCALL});
    }
    {
        TFLogin login;
        login.setWindowTitle(u"系统登录"_s);
        window->screenPop(u"13912345678"_s);
        EXPECT_TRUE(memo().contains(u"已锁定界面，不能弹屏！"_s));
    }
    window->screenPop(u"1391'; drop table S_CustomInfo; --"_s);
    EXPECT_TRUE(memo().contains(u"处理号码错误"_s));
    {
        // +CALLIN while a dialing window follows the call: only the memo
        TFDialUp dial;
        window->SetDialupHandle(&dial);
        modem.deskPhoneCallIn("13912345678");
        ASSERT_TRUE(pumpUntil([&] { return memo().contains(u"正在通话中禁止弹屏。"_s); }));
        // the end of that call goes to the dialing window, which is then let go
        modem.deskPhoneCallEnd();
        ASSERT_TRUE(pumpUntil([&] { return dial.messages.contains(qv::WM_DIAL_CALLEND); }));
        EXPECT_EQ(window->FDialupHandle, nullptr);
    }
    EXPECT_TRUE(editors.isEmpty());
    EXPECT_TRUE(calls().isEmpty());
}

// Several customers hold the number: the list opens on exactly them, however each writes
// the number, once the call's handler has returned; a customer picked gets the call, and
// without a pick it is logged with -1.
TEST_F(ScreenPopTest, SeveralCustomersOpenTheList)
{
    const int grouped = addCustomer(u"0139-1234-5678"_s, u""_s);
    openWith({{u"userDefField4"_s, u"是"_s}});
    window->screenPop(u"13912345678"_s);
    EXPECT_TRUE(lists.isEmpty()) << "the list opens once the handler of the call has returned";
    ASSERT_TRUE(pumpUntil([&] { return lists.size() == 1; }));
    EXPECT_TRUE(editors.isEmpty());
    EXPECT_EQ(lists[0].value(u"customIds"_s), (QVariantList{known, grouped}));
    EXPECT_FALSE(lists[0].contains(u"E_num"_s)) << "the stored texts of the number are not searched again";
    EXPECT_EQ(lists[0].value(u"recIncall"_s).toString(), u"13912345678"_s);
    EXPECT_EQ(lists[0].value(u"recAutoLoad"_s).toString(), u"是"_s);
    pumpRounds(3);
    EXPECT_TRUE(calls().isEmpty()); // the list logged the call for the customer picked

    qv::Clock::advance(60000);
    const QString at = qv::db::toDbText(qv::Clock::now());
    listPicks = false;
    window->screenPop(u"13912345678"_s);
    ASSERT_TRUE(pumpUntil([&] { return lists.size() == 2; }));
    ASSERT_TRUE(pumpUntil([&] { return calls().size() == 1; }));
    EXPECT_EQ(calls()[0].customId, u"-1"_s);
    EXPECT_EQ(calls()[0].number, u"13912345678"_s);
    EXPECT_EQ(calls()[0].mobileNumber, u"13912345678"_s);
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select UserDefField10 from s_telRecord"_s).toString(), at);
}

// The lists of several holders count toward the bound of screen-pop windows, one per
// number: the number again while its list is up shows that list, and logs the call with
// -1 when the source tells each call once (the phone app), not at every ring of a port.
TEST_F(ScreenPopTest, ListsOfSharedNumbersAreBoundedWindows)
{
    const QStringList shared{u"13911112222"_s, u"13911113333"_s, u"13911114444"_s};
    for (const QString& n : shared) {
        addCustomer(n, {});
        addCustomer({}, n);
    }
    openWith();
    window->screenPop(shared[0], true);
    window->screenPop(shared[0], true);  // another call of the number
    window->screenPop(shared[0], false); // the next ring of the same call on a port
    window->screenPop(shared[1], true);
    window->screenPop(shared[2], true);
    window->screenPop(u"13912345678"_s, true); // three windows are up: logged, none opens
    EXPECT_TRUE(lists.isEmpty());
    EXPECT_TRUE(editors.isEmpty());
    EXPECT_EQ(memo().count(u"重复的来电号码："_s + shared[0]), 2);
    const auto logged = [&] {
        QStringList out;
        for (const CallRow& r : calls())
            out << r.customId + u' ' + r.number + u' ' + r.mobileNumber;
        return out;
    };
    EXPECT_EQ(logged(), (QStringList{u"-1 "_s + shared[0] + u' ' + shared[0],
                                     QString::number(known) + u" 13912345678 13912345678"_s}));
    EXPECT_EQ(window->popsNotShown(), 1);

    ASSERT_TRUE(pumpUntil([&] { return lists.size() == 3; }));
    QStringList opened;
    for (const QVariantMap& l : lists)
        opened << l.value(u"recIncall"_s).toString();
    EXPECT_EQ(opened, shared);
    EXPECT_EQ(calls().size(), 2); // each list's call went to the customer picked
    // closed, the lists leave room: the same number opens its list again
    window->screenPop(shared[0], true);
    ASSERT_TRUE(pumpUntil([&] { return lists.size() == 4; }));
    EXPECT_EQ(window->popsNotShown(), 1);
}

// With the first digit dropped, a caller-ID "NUM=" of 12 digits pops the last 11.
TEST_F(ScreenPopTest, FirstDigitDropped)
{
    openWith({{u"userDefField3"_s, u"是"_s}});
    fsk.callerIdBoxNumber("902166668888");
    ASSERT_TRUE(pumpUntil([&] { return lastEditor() != nullptr; }));
    EXPECT_EQ(lastEditor()->incallNum, u"02166668888"_s);
    EXPECT_EQ(lastEditor()->args.value(u"customId"_s).toString(), QString::number(desk));
}

// The wireless desk phone rings, is answered and hangs up with automatic recording
// on: the editor holding the recording pane hears of the connection and of the end.
TEST_F(ScreenPopTest, WirelessDeskPhoneDrivesTheRecording)
{
    openWith({{u"userDefField4"_s, u"是"_s}});
    window->setHwRecrd(true);
    modem.deskPhoneCallIn("02166668888");
    ASSERT_TRUE(pumpUntil([&] { return lastEditor() != nullptr; }));
    TFEditPerson* e = lastEditor();
    EXPECT_EQ(e->args.value(u"recordIncall"_s).toString(), u"02166668888"_s);
    EXPECT_EQ(e->args.value(u"recordFromto"_s).toString(), u"座机来电"_s);
    EXPECT_EQ(e->args.value(u"recordPostCode"_s).toString(), u"021"_s);
    EXPECT_EQ(e->args.value(u"recordTelNo"_s).toString(), u"66668888"_s);
    EXPECT_TRUE(memo().contains(u"调出来电自动录音窗口。"_s));
    EXPECT_TRUE(calls().isEmpty()); // the pane writes the call's row
    modem.deskPhoneConnected();
    ASSERT_TRUE(pumpUntil([&] { return e->messages.contains(qv::WM_FWT_CONNECTED); }));
    modem.deskPhoneCallEnd();
    ASSERT_TRUE(pumpUntil([&] { return e->messages.contains(qv::WM_DIAL_HANGUP); }));
    EXPECT_EQ((std::array<int, 3>{1, 2, 0}), window->FArrHWState);

    // without automatic recording the states change nothing in the editor
    e->messages.clear();
    window->setHwRecrd(false);
    modem.deskPhoneCallIn("02166668888"); // the same number: its editor again
    ASSERT_TRUE(pumpUntil([&] { return memo().contains(u"重复的来电号码：02166668888"_s); }));
    modem.deskPhoneConnected();
    modem.deskPhoneCallEnd();
    // the phone's lines are read in order: once the next ring is seen, the window has
    // handled the answer and the end before it
    modem.deskPhoneCallIn("02166668888");
    ASSERT_TRUE(pumpUntil([&] { return memo().count(u"重复的来电号码：02166668888"_s) == 2; }));
    EXPECT_TRUE(e->messages.isEmpty());
}

// The desk phone is answered before the window has popped up the ring it read (the
// window busy, the port's thread quicker): the pop-up's fresh start takes only the
// ring, and the answer and the end still reach the editor with the recording pane, in
// that order, also when the end came before the window read the answer, and both are
// read at once.
TEST_F(ScreenPopTest, AnAnswerThatCameBeforeThePopUpIsStillHeard)
{
    openWith({{u"userDefField4"_s, u"是"_s}});
    window->setHwRecrd(true);
    pumpRounds(3);
    for (const bool endReadWithTheAnswer : {false, true}) {
        SCOPED_TRACE(endReadWithTheAnswer ? "the end read with the answer" : "the end after the answer");
        for (const QPointer<TFEditPerson>& old : std::as_const(editors))
            delete old.data();
        editors.clear();
        // the port's thread hands over the ring; the window reads it and posts its pop-up
        window->mobile()->receive("\r\n+CALLIN:02166668888\r\n");
        QCoreApplication::sendPostedEvents(window.get(), QEvent::MetaCall);
        // the answer arrives before the pop-up is handled, and maybe the end too
        window->mobile()->receive("\r\n^CONN:1,0\r\n");
        if (endReadWithTheAnswer)
            window->mobile()->receive("\r\n^CEND:1,0,0,16\r\n");
        ASSERT_TRUE(pumpUntil([&] { return lastEditor() != nullptr; }));
        TFEditPerson* e = lastEditor();
        if (!endReadWithTheAnswer)
            modem.deskPhoneCallEnd();
        // what the editor hears comes after the window's states: it is waited for itself
        ASSERT_TRUE(pumpUntil([&] { return e->messages.contains(qv::WM_DIAL_HANGUP); }))
            << "states " << window->FArrHWState[0] << window->FArrHWState[1] << window->FArrHWState[2];
        EXPECT_EQ((std::array<int, 3>{1, 2, 0}), window->FArrHWState);
        EXPECT_EQ(e->messages, (QList<int>{qv::WM_FWT_CONNECTED, qv::WM_DIAL_HANGUP}));
    }
}

// The caller-ID modem pulled out: the memo, the device window's status line and the
// main window's say so, the phone's part of the line stays; plugged in again under its
// device name, the port opens by itself (an FSK modem gets its caller display switched
// on again), the status line is as before, and the next call pops and is logged.
TEST_F(ScreenPopTest, CallerIdModemPulledIsToldAndComesBackWithItsPort)
{
    const struct {
        const char* kind;
        QList<QByteArray> probe; // what the port is asked when found again
    } cases[] = {{"普通FSK猫", {"AT", "AT+VCID=1"}}, {"专用猫", {}}};
    const QString link = path(u"ttyCID-sim"_s);
    writeFile(u"ComPorts.ini"_s,
              "[Ports]\r\nCOM7=" + modem.devicePath().toLocal8Bit() + "\r\nCOM9=" + link.toLocal8Bit() + "\r\n");
    // the main window, in its seat: the last device status line it was sent
    struct MainWindowStandIn : QWidget {
        MainWindowStandIn() { qv::seats::mainWindow().take(this); }
        QString status;
        bool event(QEvent* e) override
        {
            if (qv::isMessage(e, qv::WM_QV_DEVICE_STATUS)) {
                status = static_cast<qv::WinMessageEvent*>(e)->payload.toString();
                return true;
            }
            return QWidget::event(e);
        }
    } mainWindow;
    const QString& mainStatus = mainWindow.status;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        qv::db::run(dm->ADOConn(), u"delete from s_telRecord"_s);
        fsk.stop();
        fsk.setLinkPath(link);
        ASSERT_TRUE(fsk.start());
        openWith({{u"PortType3"_s, QString::fromUtf8(c.kind)}});
        const QString before = status();
        ASSERT_TRUE(before.contains(u"来电猫端口:COM9,波特率:9600"_s)) << before.toStdString();
        const QString phonePart = before.left(before.indexOf(u"来电猫端口"_s));

        fsk.pull();
        ASSERT_TRUE(pumpUntil([&] { return memo().contains(u"来电猫端口COM9已断开！！"_s); })) << memo().toStdString();
        EXPECT_FALSE(window->callerId()->isPortOpen());
        EXPECT_EQ(status(), phonePart + u"来电猫端口COM9已断开，请检查来电猫的连接。"_s);
        ASSERT_TRUE(pumpUntil([&] { return mainStatus == status(); })) << mainStatus.toStdString();

        fsk.clearRecords();
        ASSERT_TRUE(fsk.plugIn());
        ASSERT_TRUE(pumpUntil([&] { return window->callerId()->isPortOpen() && status() == before; }))
            << status().toStdString() << '\n' << memo().toStdString();
        ASSERT_TRUE(pumpUntil([&] { return mainStatus == before; })) << mainStatus.toStdString();
        for (const QByteArray& command : c.probe)
            EXPECT_TRUE(fsk.commands().contains(command)) << command.constData();
        fsk.callerIdNumber("02187654321");
        ASSERT_TRUE(pumpUntil([&] { return calls().size() == 1; })) << memo().toStdString();
        EXPECT_EQ(calls().value(0).number, u"02187654321"_s);
        ASSERT_NE(lastEditor(), nullptr);
        EXPECT_EQ(lastEditor()->incallNum, u"02187654321"_s);
        for (const QPointer<TFEditPerson>& e : std::as_const(editors))
            delete e.data();
        editors.clear();
        window.reset();
    }
}

// The desk handset: off hook and on hook go to the dialing window when one is
// open, else to the editor of the call.
TEST_F(ScreenPopTest, HandsetStates)
{
    openWith();
    window->screenPop(u"13912345678"_s);
    TFEditPerson* e = lastEditor();
    ASSERT_NE(e, nullptr);
    fsk.handset(true);
    ASSERT_TRUE(pumpUntil([&] { return e->messages.contains(qv::WM_TEL_OFFHOOK); }));
    fsk.handset(false);
    ASSERT_TRUE(pumpUntil([&] { return e->messages.contains(qv::WM_TEL_ONHOOK); }));

    TFDialUp dial;
    fsk.handset(true);
    ASSERT_TRUE(pumpUntil([&] { return dial.messages.contains(qv::WM_TEL_OFFHOOK); }));
    // a caller-ID number closes the dialing window
    fsk.callerIdBoxNumber("02166668888");
    ASSERT_TRUE(pumpUntil([&] { return dial.closed; }));
}

#include "test_screenpop.moc"

namespace {

// The resident memory of this process in kB.
long residentKb()
{
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

// A flood of incoming calls with new numbers from an online phone (any host on the
// network can send them): at most kMaxScreenPops editors open, every call is logged,
// the others are counted for the status line, and memory stays flat.
TEST_F(ScreenPopTest, FloodOfCallsOpensBoundedWindows)
{
    settings({{u"userDefField2"_s, u"安卓(Wifi)"_s}, {u"PortType4"_s, kPairingCode}, {u"IsAutoRecieve"_s, 1},
              {u"IsShowTel"_s, 1}});
    open();
    PhoneAppSim sim(u"Mi 9"_s, kPairingCode, kLinkKey);
    ASSERT_TRUE(sim.bind(QHostAddress::LocalHost, 0));
    window->PhoneLink->setDatagramKey(kLinkKey);
    window->PhoneLink->setPhonePort(sim.port());
    sim.setProgram(QHostAddress::LocalHost, window->PhoneLink->boundPort());
    sim.sendHello();
    ASSERT_TRUE(pumpUntil([&] { return window->PhoneLink->kMT_OnlineMobile.count() == 1; }));
    const auto logged = [&] { return qv::db::scalar(dm->ADOConn(), u"select count(*) from s_telRecord"_s).toInt(); };

    // a known caller first: its editor is one of the few
    sim.sendIncomingCall(u"13912345678"_s);
    ASSERT_TRUE(pumpUntil([&] { return logged() == 1; }));
    const long before = residentKb();
    // ten thousand calls make a leak show in the process size; where that size tells
    // nothing (under the sanitizers), a thousand still flood the window bound
    constexpr int kCalls = qvtest::kProcessSizeTells ? 10000 : 1000;
    constexpr int kBurst = 200; // what the socket buffer surely holds
    for (int sent = 0; sent < kCalls;) {
        for (int k = 0; k < kBurst && sent < kCalls; ++k, ++sent)
            sim.sendIncomingCall(u"1370%1"_s.arg(sent, 7, 10, QChar(u'0')));
        ASSERT_TRUE(pumpUntil([&] { return logged() == 1 + sent; })) << logged() << " of " << 1 + sent;
    }
    pumpRounds(5);
    const long grown = residentKb() - before;
    int shown = 0;
    for (const QPointer<TFEditPerson>& e : editors)
        shown += e && e->isVisible();
    EXPECT_EQ(shown, qv::device::kMaxScreenPops);
    EXPECT_EQ(window->popsNotShown(), kCalls + 1 - qv::device::kMaxScreenPops);
    EXPECT_EQ(pages.size(), qv::device::kMaxScreenPops - 1) << "no web page opens for a call without a window";
    if (qvtest::kProcessSizeTells) {
        EXPECT_LT(grown, 50 * 1024) << "kB grown";
    } else {
        std::printf("memory bound not checked under AddressSanitizer (%ld kB grown)\n", grown);
    }
    // the calls beyond the bound are logged as the others, with their numbers
    QSqlQuery q = qv::db::run(dm->ADOConn(), u"select count(distinct userDefField1) from s_telRecord "
                                             u"where CustomId = '-1' and userDefField2 = '手机来电'"_s);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), kCalls);

    // once an editor is closed, the next new caller pops up again
    lastEditor()->close();
    pumpRounds(3);
    sim.sendIncomingCall(u"13699990000"_s);
    ASSERT_TRUE(pumpUntil([&] { return logged() == kCalls + 2; }));
    EXPECT_EQ(lastEditor()->incallNum, u"13699990000"_s);
}
