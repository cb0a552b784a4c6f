// A click on the customer editor's "联系电话" or "手机" label dials through the phone
// app: the device window's link on loopback, phone-app simulators as the phones.
#include "PairedPhone.h"
#include "BangShow.h"
#include "CustomerRecord.h"
#include "DatabaseTest.h"
#include "DeviceTestKit.h"
#include "EditPerson.h"
#include "PhoneAppDial.h"
#include "PhoneAppSim.h"
#include "PhoneUdpLink.h"
#include "PhoneUdpMsg.h"
#include "SmsState.h"

#include "Clock.h"
#include "Db.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QLabel>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace qv::phonelink;
using qvtest::child;
using qvtest::pumpUntil;

namespace {

// The fixed time of every dial here; the call record must hold exactly this value.
const QDateTime kNow(QDate(2024, 3, 5), QTime(9, 30, 0));

// Drives the whole way of a dial: a click on an editor label, the phone link of the device window,
// and a datagram to a simulated phone. dials() shows what the phones received and calls() what was
// written to the database. The devices come first, then the phones, then the editor, as the dial
// picks among the phones already online.
class PhoneAppDial : public qvtest::DatabaseTest {
protected:
    // The base opens the database that the later steps use. The wait for the phones' answers is
    // replaced by a counter, so a test can check how long would have been waited without waiting.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        TFSmsState::setLocalAddressLister([] { return QStringList{u"127.0.0.1"_s}; });
        TFSmsState::setDefaultTimeScale(0.02, 2.0);
        qv::customers::setPhoneAnswerWait([this](int ms) { answerWaits += ms; });
        qv::Clock::setFixed(kNow);
        qv::db::run(dm->ADOConn(), u"update S_ComSetup set userDefField2 = ?"_s, {u"安卓(Wifi)"_s});
        ASSERT_TRUE(dm->SelectComSetup());
        node = qv::db::scalar(dm->ADOConn(), u"select min(ClassId) from S_ClassType"_s).toInt();
    }
    // The editor goes first, then the phones, then the device window, and the database last.
    // Deleting a null editor is harmless. The counter's lambda holds `this`, so it must be taken
    // out too.
    void TearDown() override
    {
        delete editor.data();
        sims.clear();
        sms.reset();
        qv::customers::setPhoneAnswerWait(nullptr);
        TFSmsState::setLocalAddressLister(nullptr);
        TFSmsState::setDefaultTimeScale(1.0, 1.0);
        DatabaseTest::TearDown();
    }

    void openDevices()
    {
        // The phones of the previous round are shaken hands with the old device window, so they
        // are dropped before it is replaced.
        sims.clear();
        sms = std::make_unique<TFSmsState>();
        sms->PhoneLink->setBindAddress(kLoop);
        // Port 0 lets the system pick a free one; addPhone() asks for the port that was bound.
        sms->PhoneLink->setServicePort(0);
        sms->PhoneLink->setLocalAddressSource([] { return QList<QHostAddress>{}; });
        // Bringing up the window runs in steps driven by events, so they are handled until it is
        // done. The code and key set afterwards are the ones the simulated phones use.
        while (sms->bringUpRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        sms->PhoneLink->setCurrentCode(kCode);
        sms->PhoneLink->setDatagramKey(kKey);
        ASSERT_TRUE(sms->PhoneLink->serviceBound());
    }
    // A phone app on its own loopback address (127.0.0.k), all on one port, shaken hands.
    PhoneAppSim* addPhone(const QString& name)
    {
        TPhoneUdpLink* link = sms->PhoneLink;
        auto sim = std::make_unique<PhoneAppSim>(name, kCode, kKey);
        // The link has a single port for phones. The first phone takes a free one, and the later
        // ones reuse it on addresses of their own.
        const quint16 port = sims.empty() ? 0 : sims.front()->port();
        if (!sim->bind(QHostAddress(quint32(0x7F000001 + sims.size())), port))
            return nullptr;
        link->setPhonePort(sim->port());
        sim->setProgram(kLoop, link->boundPort());
        // With one phone online the link already reports a good handshake. Waiting for the count
        // to grow by one proves that this phone has joined.
        const qsizetype before = link->kMT_OnlineMobile.count();
        sim->sendHello();
        if (!pumpUntil([&] { return sms->GetMobileHandOk() && link->kMT_OnlineMobile.count() == before + 1; }))
            return nullptr;
        sims.push_back(std::move(sim));
        // The pointer stays good while more phones are added, since the list holds owners and not
        // the phones themselves. It ends when `sims` is cleared.
        return sims.back().get();
    }
    void dialSetup(const QString& local, const QString& prefix, const QString& defaultPhone)
    {
        // The placeholders stand in the order 1, 3, 2: the default phone comes before the
        // long-distance prefix in the file but after it in the arguments.
        writeFile(u"DialSetup.xml"_s, (u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><拨号设置><MyNode>"
                                       u"<本地区号>%1</本地区号><默认拨号手机>%3</默认拨号手机>"
                                       u"<手机拨打长途电话先拨>%2</手机拨打长途电话先拨></MyNode></拨号设置>"_s)
                                          .arg(local, prefix, defaultPhone)
                                          .toUtf8());
    }
    // Saves through the program's own routine, which fills in the id that is returned. The area
    // code is kept in userDefField3.
    int customer(const QString& tel, const QString& mobile, const QString& areaCode)
    {
        qv::customers::CustomerRecord r;
        r.nodeId = node;
        r.customName = u"钱七"_s;
        r.contactTel = tel;
        r.mobileNo = mobile;
        r.userDefField3 = areaCode;
        qv::customers::saveCustomer(dm->ADOConn(), r);
        return r.customId;
    }
    void openEditor(int customId)
    {
        editor = new TFEditPerson(nullptr);
        editor->EditState(QString::number(customId));
        editor->show();
    }
    void click(const char* label)
    {
        QTest::mouseClick(child<QLabel>(editor, label), Qt::LeftButton);
    }
    // The dial commands the phones got: phone name and number.
    QList<QPair<QString, QString>> dials() const
    {
        QList<QPair<QString, QString>> out;
        for (const auto& s : sims)
            for (const auto& c : s->received())
                if (c.scmd == SCMD_DIAL)
                    out.append({names.value(s.get()), c.msg});
        return out;
    }
    QList<QStringList> calls()
    {
        QList<QStringList> out;
        QSqlQuery q = qv::db::run(dm->ADOConn(), u"select customId, userDefField1, userDefField2, userDefField10 "
                                                 u"from s_telRecord order by TelRecordID"_s);
        while (q.next())
            out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
        return out;
    }

    std::unique_ptr<TFSmsState> sms;
    std::vector<std::unique_ptr<PhoneAppSim>> sims;
    // Keyed by address, so it must be emptied whenever the phones are replaced; a new phone could
    // get an old address.
    QHash<const PhoneAppSim*, QString> names;
    QPointer<TFEditPerson> editor;
    int node = 0;
    int answerWaits = 0;
};

} // namespace

TEST_F(PhoneAppDial, TheLabelDialsThroughTheChosenPhone)
{
    // Each row gives the customer's fields, the dial settings, the phones online and the outcome.
    // An out-of-town desk number gets prefix and code: 17951, 010 and 66554433 make
    // 1795101066554433. An out-of-town mobile gets the prefix alone. In 转 12 88886666 the group 12
    // is too short, so 88886666 is dialed. With two phones the default is used if it is online,
    // otherwise the first.
    const struct {
        const char* name;
        const char* label;
        QString tel, mobile, areaCode;
        QString local, prefix, defaultPhone;
        QStringList phones;
        QString message; // a refusal, or empty
        QString phone, dialed;
    } cases[] = {
        {"desk number, local area code", "lblTel", u"0571-88886666"_s, {}, u"0571"_s, u"0571"_s, u"17951"_s, {},
         {u"Mi 9"_s}, {}, u"Mi 9"_s, u"88886666"_s},
        {"desk number with the area code joined", "lblTel", u"057188886666"_s, {}, u"0571"_s, u"0571"_s, {}, {},
         {u"Mi 9"_s}, {}, u"Mi 9"_s, u"88886666"_s},
        {"desk number out of town gets prefix and area code", "lblTel", u"010-66554433"_s, {}, u"010"_s,
         u"0571"_s, u"17951"_s, {}, {u"Mi 9"_s}, {}, u"Mi 9"_s, u"1795101066554433"_s},
        {"desk number, no area code: first group over 4 digits", "lblTel", u"转 12 88886666"_s, {}, {}, u"0571"_s,
         u"17951"_s, {}, {u"Mi 9"_s}, {}, u"Mi 9"_s, u"88886666"_s},
        {"mobile, local", "lblMobileNo", {}, u" 13800138000 "_s, u"0571"_s, u"0571"_s, u"17951"_s, {},
         {u"Mi 9"_s}, {}, u"Mi 9"_s, u"13800138000"_s},
        {"mobile out of town, with prefix", "lblMobileNo", {}, u"13800138000"_s, u"010"_s, u"0571"_s, u"17951"_s,
         {}, {u"Mi 9"_s}, {}, u"Mi 9"_s, u"17951013800138000"_s},
        {"mobile out of town, no prefix", "lblMobileNo", {}, u"13800138000"_s, u"010"_s, u"0571"_s, {}, {},
         {u"Mi 9"_s}, {}, u"Mi 9"_s, u"13800138000"_s},
        {"two phones, default online", "lblMobileNo", {}, u"13800138000"_s, {}, {}, {}, u"P2"_s,
         {u"P1"_s, u"P2"_s}, {}, u"P2"_s, u"13800138000"_s},
        {"two phones, default not online", "lblMobileNo", {}, u"13800138000"_s, {}, {}, {}, u"P9"_s,
         {u"P1"_s, u"P2"_s}, {}, u"P1"_s, u"13800138000"_s},
        {"two phones, no default", "lblMobileNo", {}, u"13800138000"_s, {}, {}, {}, {}, {u"P1"_s, u"P2"_s}, {},
         u"P1"_s, u"13800138000"_s},
        {"no phone online", "lblMobileNo", {}, u"13800138000"_s, {}, {}, {}, {}, {},
         u"没有手机Wifi连接，不能拨号。"_s, {}, {}},
        {"empty desk number", "lblTel", u"  "_s, u"13800138000"_s, {}, {}, {}, {}, {u"Mi 9"_s},
         u"没有填写电话号码，不能拨号。"_s, {}, {}},
        {"empty mobile number", "lblMobileNo", u"88886666"_s, {}, {}, {}, {}, {}, {u"Mi 9"_s},
         u"没有填写手机号码，不能拨号。"_s, {}, {}},
        {"desk text without a number", "lblTel", u"0571-无"_s, {}, u"0571"_s, {}, {}, {}, {u"Mi 9"_s},
         u"解析的电话号码为空，不能拨号。"_s, {}, {}},
        // numbers as people write them: the digits dial, a country code comes off, the
        // first of several numbers dials, and a letter refuses the dial
        {"bracketed area code, grouped number", "lblTel", u"(010) 6234 5678"_s, {}, u"010"_s, u"0571"_s,
         u"17951"_s, {}, {u"Mi 9"_s}, {}, u"Mi 9"_s, u"1795101062345678"_s},
        {"grouped desk number, local", "lblTel", u"0571 8888 6666"_s, {}, u"0571"_s, u"0571"_s, u"17951"_s, {},
         {u"Mi 9"_s}, {}, u"Mi 9"_s, u"88886666"_s},
        {"grouped mobile out of town", "lblMobileNo", {}, u"138-0013-8000"_s, u"010"_s, u"0571"_s, u"17951"_s, {},
         {u"Mi 9"_s}, {}, u"Mi 9"_s, u"17951013800138000"_s},
        {"+86 and groups", "lblMobileNo", {}, u"+86 138 0013 8000"_s, u"010"_s, u"0571"_s, u"17951"_s, {},
         {u"Mi 9"_s}, {}, u"Mi 9"_s, u"17951013800138000"_s},
        {"0086", "lblMobileNo", {}, u"0086-13800138000"_s, {}, u"0571"_s, u"17951"_s, {}, {u"Mi 9"_s}, {},
         u"Mi 9"_s, u"13800138000"_s},
        {"86", "lblMobileNo", {}, u"86 13800138000"_s, {}, u"0571"_s, u"17951"_s, {}, {u"Mi 9"_s}, {}, u"Mi 9"_s,
         u"13800138000"_s},
        {"two mobile numbers", "lblMobileNo", {}, u"13800138000 13900139000"_s, {}, {}, {}, {}, {u"Mi 9"_s}, {},
         u"Mi 9"_s, u"13800138000"_s},
        {"two desk numbers", "lblTel", u"010-62345678/010-62345679"_s, {}, u"010"_s, u"010"_s, {}, {},
         {u"Mi 9"_s}, {}, u"Mi 9"_s, u"62345678"_s},
        {"letters in the mobile number", "lblMobileNo", {}, u"138abc"_s, {}, {}, {}, {}, {u"Mi 9"_s},
         u"号码包含非法字符"_s, {}, {}},
        {"letters in the desk number", "lblTel", u"6234x5678"_s, {}, {}, {}, {}, {}, {u"Mi 9"_s},
         u"号码包含非法字符"_s, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The database and the counters are shared by all rows, so each row starts by clearing
        // what the previous one left.
        qv::db::run(dm->ADOConn(), u"delete from s_telRecord"_s);
        boxes->clear();
        answerWaits = 0;
        dialSetup(c.local, c.prefix, c.defaultPhone);
        openDevices();
        names.clear();
        for (const QString& p : c.phones) {
            // Phones join one after another in the order of the row, which makes P1 the first one
            // online.
            PhoneAppSim* s = addPhone(p);
            ASSERT_TRUE(s) << "phone " << p.toStdString() << " did not come online";
            names.insert(s, p);
        }
        const int id = customer(c.tel, c.mobile, c.areaCode);
        openEditor(id);
        if (!c.message.isEmpty())
            boxes->expect();
        click(c.label);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(boxes->texts(), QStringList{c.message});
            // Gives a command sent by mistake a chance to arrive before the phones are found
            // empty.
            QCoreApplication::processEvents();
            EXPECT_TRUE(dials().isEmpty());
            EXPECT_TRUE(calls().isEmpty());
            EXPECT_EQ(editor->findChild<TFBangShow*>(), nullptr);
            if (c.phones.isEmpty()) {
                // The counter adds up the milliseconds of the replaced wait. With no phone online,
                // the dial waits 800 ms in all before it gives up.
                EXPECT_EQ(answerWaits, 800) << "the phones were asked and waited for";
            }
        } else {
            EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
            // The command travels as a datagram, so it arrives some time after the click.
            ASSERT_TRUE(pumpUntil([&] { return !dials().isEmpty(); }));
            EXPECT_EQ(dials(), (QList<QPair<QString, QString>>{{c.phone, c.dialed}}));
            // The record holds the digits as dialed, prefix included, not the number as written in
            // the customer's field.
            EXPECT_EQ(calls(), (QList<QStringList>{{QString::number(id), c.dialed, u"手机去电"_s,
                                                    qv::db::toDbText(kNow)}}));
            auto* notice = editor->findChild<TFBangShow*>();
            ASSERT_TRUE(notice);
            EXPECT_TRUE(notice->isVisible());
            EXPECT_EQ(child<QLabel>(notice, "lblTitle")->text().trimmed(),
                      u"正在通过手机%1拨打电话:%2"_s.arg(c.phone, c.dialed));
            EXPECT_EQ(notice->timer()->interval(), 3000);
            auto* label = child<QLabel>(editor, c.label);
            // The notice stands level with the top of the label, 9 pixels to the right of it.
            EXPECT_EQ(notice->pos(), label->mapToGlobal(QPoint(label->width() + 9, 0)));
        }
        // The editor goes before the next row replaces the device window and its phones.
        delete editor.data();
    }
}

// With 禁止查看联系电话 the editor masks the numbers; the dial notice beside the label
// shows the number masked too, while the phone dials the number itself.
TEST_F(PhoneAppDial, TheNoticeMasksTheNumberWithoutTheRightToSeeIt)
{
    dialSetup(u"0571"_s, {}, {});
    openDevices();
    PhoneAppSim* s = addPhone(u"Mi 9"_s);
    ASSERT_TRUE(s);
    names.insert(s, u"Mi 9"_s);
    // Set before the editor opens, so the editor is built without the right to see numbers.
    dm->L[14] = true;
    const int id = customer(u"0571-88886666"_s, u"13800138000"_s, u"0571"_s);
    openEditor(id);
    for (const char* label : {"lblMobileNo", "lblTel"}) {
        SCOPED_TRACE(label);
        // Without this, the dial of the first label would end the wait for the second at once.
        s->clearReceived();
        // findChild() could otherwise return the notice of the previous click.
        delete editor->findChild<TFBangShow*>();
        click(label);
        ASSERT_TRUE(pumpUntil([&] { return !dials().isEmpty(); }));
        const QString dialed = dials().first().second;
        EXPECT_EQ(dialed, QString::fromLatin1(label) == u"lblTel"_s ? u"88886666"_s : u"13800138000"_s);
        auto* notice = editor->findChild<TFBangShow*>();
        ASSERT_TRUE(notice);
        const QString title = child<QLabel>(notice, "lblTitle")->text().trimmed();
        EXPECT_TRUE(title.startsWith(u"正在通过手机Mi 9拨打电话:"_s)) << title.toStdString();
        // Takes what follows the first colon. The phone's name has none, so this is the number as
        // shown.
        const QString shown = title.mid(title.indexOf(u':') + 1);
        // The mask keeps the length: eight digits are shown as eight other characters, and none of
        // them may be a digit.
        EXPECT_EQ(shown.size(), dialed.size()) << title.toStdString();
        for (QChar c : shown)
            EXPECT_FALSE(c.isDigit()) << title.toStdString();
    }
}
