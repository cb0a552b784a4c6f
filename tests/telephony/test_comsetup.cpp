// The communication settings window driven by its controls' names with scripted
// boxes: the checks before a save, the row written, the reload and the bring-up;
// the phone chooser; and the rules below the window (presets, networks).
#include "DatabaseTest.h"
#include "FakeDialServices.h"
#include "SetupRules.h"
#include "UnitSetup.h"

#include "Browser.h"
#include "Db.h"
#include "IniFile.h"
#include "Openings.h"
#include "TelephonyOpeners.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;
namespace setup = qv::tel::setup;

namespace {

// Moves the box as a user's pick does: setCurrentIndex changes the entry, then activated is
// emitted by hand, because Qt sends that signal only for user interaction. Empty text means index
// -1, nothing chosen, and then activated is not sent. A text the list lacks ends this helper with
// a failure before the box is touched, but the calling test runs on.
void choose(QComboBox* box, const QString& text)
{
    const int i = text.isEmpty() ? -1 : box->findText(text);
    ASSERT_TRUE(text.isEmpty() || i >= 0) << box->objectName().toStdString() << " lacks " << text.toStdString();
    box->setCurrentIndex(i);
    if (i >= 0)
        emit box->activated(i);
}

// Gives each test one settings row, a fixed local address and the fake services. c() and services
// are public because the lambdas of the save test reach them through a ComSetupWindow&, and C++
// does not let a derived test class use protected members through a reference to its base.
class ComSetupWindow : public qvtest::DatabaseTest {
public:
    // Looks in whatever window w holds at the moment, so a test must have called open() or set w
    // itself before asking for a control.
    template <class T>
    T* c(const char* name) const
    {
        return qvtest::child<T>(w.data(), name);
    }
    // The tests fill pairedBlues and localBlueName before the window opens; localBtAddress may
    // still change while it is open, as the adapter case does. bringUps counts the restarts of the
    // dialing services.
    qvtest::FakeDialServices services;

protected:
    void SetUp() override
    {
        // The base comes first because row() below already runs statements on db() and reloads dm.
        DatabaseTest::SetUp();
        setup::setLocalAddressSource([] { return QList<setup::LocalAddress>{{u"192.168.1.20"_s, 24}}; });
        row({});
    }
    void TearDown() override
    {
        // The window goes before the base takes its things down. w is a QPointer, so it is null
        // when a test has already deleted the window, and deleting null does nothing.
        delete w.data();
        // The source is set through a free function and not held by the fixture, so it has to be
        // taken out here or it would outlive this test.
        setup::setLocalAddressSource(nullptr);
        DatabaseTest::TearDown();
    }
    // The settings row: a plain one with the columns given changed.
    void row(const QVariantMap& changed)
    {
        // These defaults pass every check of a save: two different ports, the dedicated box at
        // 1200 and a normal phone, which needs neither code nor device. A case that is refused is
        // therefore refused for what it changed.
        QVariantMap c{{u"Comport"_s, u"COM1"_s},     {u"ComRate"_s, 9600},          {u"TelPort"_s, u"COM2"_s},
                      {u"TelRate"_s, u"1200"_s},     {u"userDefField2"_s, u"常规"_s}, {u"PortType3"_s, u"专用猫"_s},
                      {u"PortType4"_s, QString()},   {u"COMMEMO"_s, QString()},     {u"userDefField5"_s, u"/rec"_s},
                      {u"Comport2"_s, u"COM9"_s}};
        // A key in changed replaces its default. A key that the insert below does not name is put
        // into the map but never reaches the table.
        for (auto it = changed.begin(); it != changed.end(); ++it)
            c[it.key()] = it.value();
        // Emptying the table first keeps it at one row, which col() and the checks on rows() rely
        // on.
        qv::db::run(db(), u"delete from S_ComSetup"_s);
        // faceNum, userDefField1 and IsBeepError get fixed values here, so that the save test can
        // tell whether an update has touched columns the window does not show.
        qv::db::run(db(),
                    u"insert into S_ComSetup (Comport, ComRate, TelPort, TelRate, userDefField2, PortType3, PortType4, "
                    u"COMMEMO, userDefField5, Comport2, faceNum, userDefField1, IsBeepError) "
                    u"values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 3, '45', 1)"_s,
                    {c[u"Comport"_s], c[u"ComRate"_s], c[u"TelPort"_s], c[u"TelRate"_s], c[u"userDefField2"_s],
                     c[u"PortType3"_s], c[u"PortType4"_s], c[u"COMMEMO"_s], c[u"userDefField5"_s],
                     c[u"Comport2"_s]});
        // The row was written past dm, so dm has to read it again; otherwise it would go on
        // holding the settings from before.
        ASSERT_TRUE(dm->SelectComSetup());
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    // Reads the table itself and not dm's copy, so a test sees what was really written. A database
    // null comes back as an empty string, which compares equal to the {} in the case table. The
    // name is joined into the statement as it is, so pass plain column names only.
    QString col(const char* name) const
    {
        return qv::db::scalar(db(), u"select "_s + QLatin1StringView(name) + u" from S_ComSetup"_s).toString();
    }
    int rows() const { return qv::db::scalar(db(), u"select count(*) from S_ComSetup"_s).toInt(); }
    // Processes the events of showing before a test touches the controls. w is overwritten, so a
    // loop that opens several windows must delete the previous one first.
    TFComSetup* open()
    {
        w = new TFComSetup;
        w->show();
        QCoreApplication::processEvents();
        return w;
    }

    // Turns null by itself when the window is destroyed, which lets tests and TearDown delete or
    // check it without keeping count.
    QPointer<TFComSetup> w;
};

} // namespace

TEST_F(ComSetupWindow, ShowsTheRowAndFollowsThePhoneKind)
{
    row({{u"userDefField2"_s, u"安卓蓝牙"_s}, {u"COMMEMO"_s, u"22:22:22:22:22:22"_s}});
    // The stored address belongs to the second device, so a window that merely took the first
    // entry would show Mi 9 and fail below.
    services.pairedBlues = {{u"Mi 9"_s, u"11:11:11:11:11:11"_s}, {u"Redmi"_s, u"22:22:22:22:22:22"_s}};
    services.localBlueName = u"SHOP-PC"_s;
    open();
    auto* ports = c<QComboBox>("cbbComPort");
    // One entry for the closed port plus COM1 to COM100 makes 101, so COM100 stands at index 100.
    ASSERT_EQ(ports->count(), 101);
    EXPECT_EQ(ports->itemText(0), u"关闭"_s);
    EXPECT_EQ(ports->itemText(100), u"COM100"_s);
    EXPECT_EQ(ports->currentText(), u"COM1"_s);
    EXPECT_EQ(c<QComboBox>("cbbComRate")->currentText(), u"9600"_s);
    EXPECT_EQ(c<QComboBox>("cbbTelPort")->currentText(), u"COM2"_s);
    EXPECT_EQ(c<QLineEdit>("edtRecordPath")->text(), u"/rec"_s);
    // The note is help text followed by the local address; splitting at the line breaks and taking
    // the last part leaves just the address.
    EXPECT_EQ(c<QPlainTextEdit>("memNote")->toPlainText().split(u'\n').constLast(), u"192.168.1.20"_s);
    EXPECT_TRUE(c<QPlainTextEdit>("memNote")->toPlainText().startsWith(u"如果连接手机，手机和本\n"_s));

    // the stored address chooses its device; the adapter's name below
    auto* blue = c<QComboBox>("cbbBlueList");
    EXPECT_TRUE(blue->isEnabled());
    EXPECT_EQ(blue->count(), 2);
    EXPECT_EQ(blue->currentText(), u"Redmi"_s);
    EXPECT_EQ(c<QLabel>("lblLocalBlue")->text(), u"本电脑蓝牙名称：SHOP-PC"_s);

    // Which controls each phone kind switches on: the code for both WLAN kinds, the test button
    // for the iPhone alone, the device list and adapter name for Bluetooth alone.
    const struct {
        QString kind;
        bool test, code, blue;
    } kinds[] = {
        {u"常规"_s, false, false, false},
        {u"安卓(Wifi)"_s, false, true, false},
        {u"苹果(Wifi)"_s, true, true, false},
        {u"安卓蓝牙"_s, false, false, true},
    };
    // The window starts on Bluetooth, so the first step proves that the list is switched off
    // again, and the last one switches it back on for the choice of a device below.
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind.toStdString());
        choose(c<QComboBox>("cbbMobileType"), k.kind);
        EXPECT_EQ(c<QPushButton>("btnTest")->isEnabled(), k.test);
        EXPECT_EQ(c<QLineEdit>("edtRandCode")->isEnabled(), k.code);
        EXPECT_EQ(c<QLabel>("lblRandCode")->isEnabled(), k.code);
        EXPECT_EQ(blue->isEnabled(), k.blue);
        EXPECT_EQ(c<QLabel>("lblLocalBlue")->isEnabled(), k.blue);
    }
    // choosing another device takes its address
    choose(blue, u"Mi 9"_s);
    EXPECT_EQ(w->blueAddress(), u"11:11:11:11:11:11"_s);
    qvtest::shot(w, "comsetup_bluetooth");
}

// Runs each case through the same steps: fresh row, fresh window, edit, save, then box, focus and
// stored columns. A refused save must leave the row alone, so the refused cases list the starting
// values as the expected ones.
TEST_F(ComSetupWindow, SaveChecksInTheirOrderAndWritesTheRow)
{
    using Edit = std::function<void(ComSetupWindow&)>;
    struct Case {
        const char* name;
        QVariantMap start;                   // the row before the window opens
        Edit edit;                           // what the user does
        QString box;                         // the box shown; "保存完成！" when saved
        const char* focus;                   // the control then focused
        std::vector<std::pair<const char*, QString>> stored; // columns afterwards
    };
    // Only builds the step; the choice itself happens later, when the loop has opened the window.
    // Empty text leaves the box without a choice.
    auto pick = [](const char* box, QString text) {
        return [box, text](ComSetupWindow& t) { choose(t.c<QComboBox>(box), text); };
    };
    // Runs a before b and copies both, since the steps passed in are temporaries. Nested calls
    // chain three steps, as in the adapter case, where the address is set before the phone kind
    // and the device are chosen.
    auto both = [](Edit a, Edit b) {
        return [a, b](ComSetupWindow& t) {
            a(t);
            b(t);
        };
    };
    const QString saved = u"保存完成！"_s;
    const QList<qv::devicelink::PairedBlue> paired{{u"Mi 9"_s, u"11:11:11:11:11:11"_s}};
    // The row starts with COM1, COM2 and 1200. Choosing the USB box alone ends with an empty
    // TelRate and a closed TelPort, and the FSK modem with 57600 and COM2 kept, so those values
    // come from the presets and not from a pick. Equal ports are refused for COM3 twice, but two
    // closed or two empty ports save. A missing code stops Android WLAN and not the iPhone. An
    // emptied recording folder is stored as one space.
    const Case cases[] = {
        {"both ports closed", {}, both(pick("cbbComPort", u"关闭"_s), pick("cbbTelPort", u"关闭"_s)), saved, nullptr,
         {{"Comport", u"关闭"_s}, {"TelPort", u"关闭"_s}}},
        {"both ports empty", {}, both(pick("cbbComPort", {}), pick("cbbTelPort", {})), saved, nullptr,
         {{"Comport", {}}, {"TelPort", {}}}},
        {"both ports COM3", {}, both(pick("cbbComPort", u"COM3"_s), pick("cbbTelPort", u"COM3"_s)),
         u"手机连接端口和座机来电端口是不同的资源，不能相同。"_s, nullptr, {{"Comport", u"COM1"_s}, {"TelPort", u"COM2"_s}}},
        {"USB box presets rate and port", {}, pick("cbbEquip", u"USB免驱版专用猫"_s), saved, nullptr,
         {{"PortType3", u"USB免驱版专用猫"_s}, {"TelRate", {}}, {"TelPort", u"关闭"_s}}},
        {"FSK modem presets its rate", {}, pick("cbbEquip", u"普通FSK猫"_s), saved, nullptr,
         {{"PortType3", u"普通FSK猫"_s}, {"TelRate", u"57600"_s}, {"TelPort", u"COM2"_s}}},
        {"multi-line box", {}, pick("cbbEquip", u"多路接收盒"_s), u"该版本不支持多路接收盒。"_s, "cbbEquip",
         {{"PortType3", u"专用猫"_s}}},
        {"dedicated box at 57600", {}, pick("cbbTelRate", u"57600"_s), u"专用猫的速率请选择1200。"_s, "cbbTelRate",
         {{"TelRate", u"1200"_s}}},
        {"iPhone without a code", {}, pick("cbbMobileType", u"苹果(Wifi)"_s), saved, nullptr,
         {{"userDefField2", u"苹果(Wifi)"_s}}},
        {"Android WLAN without a code", {}, pick("cbbMobileType", u"安卓(Wifi)"_s),
         u"您选择的手机类型为安卓(Wifi)，请设置Wifi认证码 。"_s, "edtRandCode", {{"userDefField2", u"常规"_s}}},
        {"Android WLAN with a code", {},
         both(pick("cbbMobileType", u"安卓(Wifi)"_s), [](ComSetupWindow& t) { t.c<QLineEdit>("edtRandCode")->setText(u"4711"_s); }),
         saved, nullptr, {{"userDefField2", u"安卓(Wifi)"_s}, {"PortType4", u"4711"_s}}},
        {"Bluetooth to normal clears the address",
         {{u"userDefField2"_s, u"安卓蓝牙"_s}, {u"COMMEMO"_s, u"11:11:11:11:11:11"_s}}, pick("cbbMobileType", u"常规"_s),
         saved, nullptr, {{"userDefField2", u"常规"_s}, {"COMMEMO", {}}}},
        {"Bluetooth without a device", {}, pick("cbbMobileType", u"安卓蓝牙"_s),
         u"您选择的手机类型为安卓蓝牙，请设置要配对的蓝牙（手机） 。"_s, "cbbBlueList", {{"userDefField2", u"常规"_s}}},
        {"Bluetooth with a device", {}, both(pick("cbbMobileType", u"安卓蓝牙"_s), pick("cbbBlueList", u"Mi 9"_s)),
         saved, nullptr, {{"userDefField2", u"安卓蓝牙"_s}, {"COMMEMO", u"11:11:11:11:11:11"_s}}},
        {"shared adapter prefix in lower case",
         {},
         both(both([](ComSetupWindow& t) { t.services.localBtAddress = u"00:1a:7d:da:71:05"_s; },
                   pick("cbbMobileType", u"安卓蓝牙"_s)),
              pick("cbbBlueList", u"Mi 9"_s)),
         u"您使用的USB蓝牙适配器地址不唯一，请用蓝牙地址修改软件修改！"_s, nullptr, {{"COMMEMO", {}}}},
        {"empty recording folder", {}, [](ComSetupWindow& t) { t.c<QLineEdit>("edtRecordPath")->clear(); }, saved,
         nullptr, {{"userDefField5", u" "_s}}},
        {"switches", {},
         [](ComSetupWindow& t) {
             // Two boxes are ticked but four columns checked: IsAutoRecieve and IsShowTel hold 1
             // and 0, while userDefField3 and userDefField4 hold the words 是 and 否. What is left
             // unticked is thus written too, and in the form its column uses.
             t.c<QCheckBox>("chkAutoRecieve")->setChecked(true);
             t.c<QCheckBox>("chkDisPreHeader")->setChecked(true);
         },
         saved, nullptr, {{"IsAutoRecieve", u"1"_s}, {"IsShowTel", u"0"_s}, {"userDefField3", u"是"_s}, {"userDefField4", u"否"_s}}},
    };
    // All cases share one fixture, so what SetUp does once per test is repeated by hand here. The
    // row must be in place before open(), because the window takes its values from it.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        row(k.start);
        services.pairedBlues = paired;
        // The adapter case leaves its address behind; clearing it keeps the cases independent of
        // their order.
        services.localBtAddress.clear();
        services.bringUps = 0;
        boxes->clear();
        open();
        k.edit(*this);
        // The answer is scripted before the click, because the box comes up while the click is
        // still being handled.
        boxes->expect();
        qvtest::child<QPushButton>(w, "BB_save")->click();
        // Fatal on purpose: the lines below read the first call and would have nothing to read if
        // no box had been shown.
        ASSERT_EQ(boxes->texts(), QStringList{k.box});
        EXPECT_EQ(boxes->calls().front().caption, u"提示"_s);
        const bool ok = k.box == saved;
        // Three outcomes: a finished save shows Information, the missing WLAN code shows
        // Information too, and every other refusal here shows Warning. Two ports on COM3, for
        // example, have no focus entry, so the inner condition is false and Warning is expected.
        EXPECT_EQ(boxes->calls().front().icon, ok ? qv::MbIcon::Information : k.focus && QByteArray(k.focus) == "edtRandCode" ? qv::MbIcon::Information : qv::MbIcon::Warning);
        // Only a finished save closes the window; after a refusal it stays open so that the entry
        // can be corrected.
        EXPECT_EQ(w->isVisible(), !ok);
        EXPECT_EQ(services.bringUps, ok ? 1 : 0);
        if (k.focus) {
            // Asks the window for its focus child instead of the application for the focused
            // widget, so the answer does not depend on the window being active on the desktop.
            EXPECT_EQ(w->focusWidget(), w->findChild<QWidget*>(QLatin1StringView(k.focus)));
        }
        for (const auto& [column, value] : k.stored)
            EXPECT_EQ(col(column), value) << column;
        // what the window does not edit stays
        EXPECT_EQ(col("faceNum"), u"3"_s);
        EXPECT_EQ(col("userDefField1"), u"45"_s);
        EXPECT_EQ(col("IsBeepError"), u"1"_s);
        EXPECT_EQ(rows(), 1);
        // open() in the next round overwrites w, so the window is deleted here. After the last
        // case w is null and TearDown has nothing left to delete.
        delete w.data();
    }
}

TEST_F(ComSetupWindow, SaveWithoutChangeStillReloadsAndRestarts)
{
    open();
    // another copy of the program changed a setting meanwhile: the reload shows it
    qv::db::run(db(), u"update S_ComSetup set Comport2 = 'COM5'"_s);
    boxes->expect();
    qvtest::child<QPushButton>(w, "BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
    // The row started with COM9 and was changed past dm while the window was open. COM5 shows two
    // things: the save did not write the old value back, and dm read the row again although
    // nothing had been edited.
    EXPECT_EQ(dm->getCardCom(), u"COM5"_s);
    EXPECT_EQ(services.bringUps, 1);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(ComSetupWindow, SaveInsertsTheRowWhenTheTableHasNone)
{
    // With no row there is nothing to update, so the save has to insert one.
    qv::db::run(db(), u"delete from S_ComSetup"_s);
    open();
    choose(c<QComboBox>("cbbComPort"), u"COM4"_s);
    choose(c<QComboBox>("cbbComRate"), u"115200"_s);
    choose(c<QComboBox>("cbbMobileType"), u"常规"_s);
    choose(c<QComboBox>("cbbEquip"), u"专用猫"_s);
    boxes->expect();
    qvtest::child<QPushButton>(w, "BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(col("Comport"), u"COM4"_s);
    EXPECT_EQ(col("ComRate"), u"115200"_s);
    // The rate was never picked: choosing the dedicated box on the shown window preset it to 1200.
    EXPECT_EQ(col("TelRate"), u"1200"_s);
    // dm hands out the new rate as a number, so it has read the inserted row and does not still
    // hold the earlier 9600.
    EXPECT_EQ(dm->getBaudRate(), 115200);
}

TEST_F(ComSetupWindow, FailedWriteKeepsTheWindowAndTheEdits)
{
    // The trigger aborts updates only. The row can still be read, so the window opens as usual and
    // the failure comes at the write.
    qv::db::run(db(), u"create trigger no_settings before update on S_ComSetup begin select raise(abort, 'locked'); end"_s);
    open();
    choose(c<QComboBox>("cbbComPort"), u"COM7"_s);
    boxes->expect();
    qvtest::child<QPushButton>(w, "BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"无法保存设置信息。\n\r\n\r保存出错。"_s});
    EXPECT_EQ(boxes->calls().front().icon, qv::MbIcon::Error);
    // Stops the test here if the window is gone, since the next lines use it.
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(c<QComboBox>("cbbComPort")->currentText(), u"COM7"_s);
    EXPECT_EQ(col("Comport"), u"COM1"_s);
    // The services must not restart on settings that were never stored.
    EXPECT_EQ(services.bringUps, 0);
    // once the database takes it again, the same edits save
    qv::db::run(db(), u"drop trigger no_settings"_s);
    boxes->expect();
    qvtest::child<QPushButton>(w, "BB_save")->click();
    // The boxes were not cleared after the first attempt, so the error text still comes first in
    // the list and the new text last.
    EXPECT_EQ(boxes->texts().constLast(), u"保存完成！"_s);
    EXPECT_EQ(col("Comport"), u"COM7"_s);
}

TEST_F(ComSetupWindow, PresetsFollowTheDeviceKindOnlyWhileShown)
{
    w = new TFComSetup; // not shown: the row's values load without presets
    choose(c<QComboBox>("cbbEquip"), u"USB免驱版专用猫"_s);
    // The same pick on a shown window empties the rate and closes the port, as the save cases
    // show. Here both keep the values of the row.
    EXPECT_EQ(c<QComboBox>("cbbTelRate")->currentText(), u"1200"_s);
    EXPECT_EQ(c<QComboBox>("cbbTelPort")->currentText(), u"COM2"_s);
    w->show();
    choose(c<QComboBox>("cbbEquip"), u"多路接收盒"_s);
    // The multi-line box empties the rate but leaves the port alone, unlike the USB box, which
    // changes both.
    EXPECT_EQ(c<QComboBox>("cbbTelRate")->currentText(), QString());
    EXPECT_EQ(c<QComboBox>("cbbTelPort")->currentText(), u"COM2"_s);
    choose(c<QComboBox>("cbbEquip"), u"专用猫"_s);
    EXPECT_EQ(c<QComboBox>("cbbTelRate")->currentText(), u"1200"_s);
    qvtest::shot(w, "comsetup_normal");
}

TEST_F(ComSetupWindow, ExitDropsTheEdits)
{
    open();
    choose(c<QComboBox>("cbbComPort"), u"COM8"_s);
    c<QPushButton>("BB_exit")->click();
    EXPECT_EQ(col("Comport"), u"COM1"_s);
    EXPECT_EQ(services.bringUps, 0);
    // Leaving with unsaved edits asks no question; they are simply dropped.
    EXPECT_TRUE(boxes->calls().empty());
}

TEST_F(ComSetupWindow, TestButtonRefusesWithoutCodeElseWritesAndRestartsFirst)
{
    open();
    choose(c<QComboBox>("cbbMobileType"), u"苹果(Wifi)"_s);
    boxes->expect();
    c<QPushButton>("btnTest")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"请填写与iPhone握手的认证码。"_s});
    EXPECT_EQ(services.bringUps, 0);
    // The refusal comes before the write: the window already shows the iPhone, but the row still
    // has the normal phone.
    EXPECT_EQ(col("userDefField2"), u"常规"_s);

    // with a code: written without the save checks (both ports alike), reloaded,
    // restarted, then the test window with the code
    c<QLineEdit>("edtRandCode")->setText(u"8899"_s);
    // The row has COM2 as its TelPort, so both ports are now the same, which the save button would
    // refuse.
    choose(c<QComboBox>("cbbComPort"), u"COM2"_s);
    QString shownCode;
    // The click below does not return while the modal test window is open. The timer is set
    // beforehand, fires inside that window's event loop, copies the text out and closes it, which
    // lets the click return.
    QTimer::singleShot(0, [&] {
        auto* test = qobject_cast<TFTestIphone*>(QApplication::activeModalWidget());
        ASSERT_TRUE(test);
        shownCode = qvtest::child<QPlainTextEdit>(test, "memState")->toPlainText();
        test->reject();
    });
    c<QPushButton>("btnTest")->click();
    EXPECT_EQ(shownCode, u"请在iPhone上运行“Brelvo拨号工具”，并设置和PC端相同认证码：8899"_s);
    EXPECT_EQ(col("userDefField2"), u"苹果(Wifi)"_s);
    EXPECT_EQ(col("PortType4"), u"8899"_s);
    EXPECT_EQ(col("Comport"), u"COM2"_s);
    EXPECT_EQ(dm->getRandcode(), u"8899"_s);
    // One restart from the second click; the refused first click caused none.
    EXPECT_EQ(services.bringUps, 1);
    EXPECT_TRUE(services.handle.isNull()) << "the closed test window is no longer the dialing window";
}

TEST_F(ComSetupWindow, HelpButtonsOpenTheMakersPages)
{
    QStringList opened;
    // Catches the addresses instead of starting a real browser. The function keeps a reference to
    // opened, so it has to be taken out again before the test ends.
    qv::setBrowser([&](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    open();
    c<QPushButton>("btnHelp")->click();
    c<QPushButton>("btnWifiHelp")->click();
    qv::setBrowser(nullptr);
    // Fatal, because the two lines below index into the list.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened[0].endsWith(u"/dialscreen.htm"_s));
    EXPECT_TRUE(opened[1].endsWith(u"/wifimobile.htm"_s));
}

TEST_F(ComSetupWindow, PhoneChooserHandsBackTheChoice)
{
    // openWindow finds the chooser through the registered openers; they are cleared at the end so
    // that they do not carry over into other tests.
    qv::tel::registerTelephonyOpeners();
    const QStringList phones{u"192.168.1.31"_s, u"192.168.1.32"_s};
    QStringList listed;
    // OK with none chosen says so and stays; then a choice is handed back
    QTimer::singleShot(0, [&] {
        auto* pick = qobject_cast<TFSelectOneMobile*>(QApplication::activeModalWidget());
        ASSERT_TRUE(pick);
        auto* list = qvtest::child<QComboBox>(pick, "cbbWifiList");
        for (int i = 0; i < list->count(); ++i)
            listed << list->itemText(i);
        boxes->expect();
        qvtest::child<QPushButton>(pick, "BB_OK")->click();
        // OK without a choice shows the box, keeps the chooser open and puts the focus on the
        // list.
        EXPECT_TRUE(pick->isVisible());
        EXPECT_EQ(pick->focusWidget(), list);
        list->setCurrentIndex(1);
        qvtest::child<QPushButton>(pick, "BB_OK")->click();
    });
    // Blocks until the chooser is closed, so the timer above had to be set first. Index 1 in the
    // list is the second address, and that is what comes back.
    EXPECT_EQ(qv::openWindow(qv::OpenSelectOneMobile{.addresses = phones}), u"192.168.1.32"_s);
    EXPECT_EQ(listed, phones);
    EXPECT_EQ(boxes->texts(), QStringList{u"请选择手机。"_s});

    QTimer::singleShot(0, [&] {
        auto* pick = qobject_cast<TFSelectOneMobile*>(QApplication::activeModalWidget());
        ASSERT_TRUE(pick);
        // A phone is chosen here on purpose before closing: the result must still be empty, so
        // only OK hands a choice back.
        qvtest::child<QComboBox>(pick, "cbbWifiList")->setCurrentIndex(0);
        qvtest::child<QPushButton>(pick, "BB_close")->click();
    });
    EXPECT_EQ(qv::openWindow(qv::OpenSelectOneMobile{.addresses = phones}), QString());
    qv::clearOpeners();
}

TEST(SetupRules, PhoneAndComputerInOneNetwork)
{
    const struct {
        const char* phone;
        setup::LocalAddress local;
        bool same;
    } cases[] = {
        {"192.168.1.5", {u"192.168.1.20"_s, 24}, true},
        {"192.168.2.5", {u"192.168.1.20"_s, 24}, false},
        // a /16 network: the third number may differ
        {"172.16.5.3", {u"172.16.9.8"_s, 16}, true},
        {"172.17.5.3", {u"172.16.9.8"_s, 16}, false},
        // a /25: the same third number is not enough
        {"10.0.0.200", {u"10.0.0.20"_s, 25}, false},
        // no length known: the first three numbers
        {"10.1.2.3", {u"10.1.2.99"_s, -1}, true},
        {"10.1.3.3", {u"10.1.2.99"_s, -1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phone);
        const auto phone = setup::phoneAddress(QString::fromLatin1(c.phone));
        ASSERT_TRUE(phone);
        EXPECT_EQ(setup::sameNetwork(*phone, c.local), c.same);
    }
    // An address needs four numbers of at most three digits, none above 255, and nothing around
    // them. The leading space is refused as well, so the text is not trimmed.
    for (const char* bad : {"", "192.168.1", "192.168.1.5x", "a.b.c.d", "1234.1.1.1", "300.1.1.1", " 192.168.1.5"})
        EXPECT_FALSE(setup::phoneAddress(QString::fromLatin1(bad))) << bad;
}
