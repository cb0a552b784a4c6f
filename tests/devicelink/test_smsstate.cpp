// The device and outbox window: its controls, the device bring-up against the
// modem simulator, the status texts, the caller-ID library and its end.
#include "SmsStateFixture.h"
#include "CallerIdLibrary.h"
#include "CallerIdPort.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "InputBox.h"
#include "ModemSim.h"
#include "PhoneUdpLink.h"
#include "SmsState.h"
#include "DeviceLinkHooks.h"
#include "WinMessages.h"
#include "WindowSeats.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QThread>
#include <atomic>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimeEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;
using qvsim::ModemBehaviour;
using qvtest::g_lib;

// Stands in for the main window, which lives in the program's top layer: it sits
// in the main window's seat and records the device status lines it is sent.
class TFMainFrm : public QWidget {
    Q_OBJECT
public:
    // Taking the seat in the constructor means the object need only exist for device status
    // messages to reach it. It must therefore be built before a test opens the window, or the
    // first lines of the bring-up would not be recorded.
    TFMainFrm() { qv::seats::mainWindow().take(this); }
    QStringList statuses;
    // Holds the last status line that was sent with wParam 1. The tests compare it with the
    // window's own status line.
    QString hint;

protected:
    bool event(QEvent* e) override
    {
        // Status messages are consumed here and the others go on to QWidget. Each text is appended
        // to statuses in order of arrival, so a test can compare the whole sequence. A message
        // with wParam 1 also replaces hint: in a bring-up without ports the "please wait" line and
        // the result both land in statuses, and hint ends as the result.
        if (qv::isMessage(e, qv::WM_QV_DEVICE_STATUS)) {
            const auto* m = static_cast<qv::WinMessageEvent*>(e);
            statuses << m->payload.toString();
            if (m->wParam == 1)
                hint = m->payload.toString();
            return true;
        }
        return QWidget::event(e);
    }
};

namespace {

class SmsStateTest : public qvtest::SmsStateFixture {
protected:
    void SetUp() override
    {
        SmsStateFixture::SetUp();
        mainFrm = std::make_unique<TFMainFrm>();
    }
    void TearDown() override
    {
        // The order is the reverse of the set-up. The window goes first, while the main window's
        // seat is still taken and the base fixture is still up, so whatever it does while closing
        // finds both in place.
        window.reset();
        mainFrm.reset();
        SmsStateFixture::TearDown();
    }
    std::unique_ptr<TFMainFrm> mainFrm;
};

} // namespace


TEST_F(SmsStateTest, ControlsAndCaptions)
{
    open();
    // FSmsState is the global pointer to the one window. It is set while the window lives and is
    // null again once the window is destroyed, which the end of this test checks.
    EXPECT_EQ(FSmsState, window.get());
    EXPECT_EQ(window->windowTitle(), u"待发箱"_s);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_STREQ(window->metaObject()->className(), "TFSmsState");

    const struct {
        const char* name;
        QString caption;
    } labels[] = {
        {"P_top", u"待发送短信列表"_s},
        {"Label2", u"待发短信列表(红色标识为重复行)："_s},
        {"lblRepeat", u"手机号码重复的记录数：0"_s},
        {"Label9", u"注意：工信部规定09年6月中旬起所有的手机非节假日每小时不能超过200条，每天总量不能超过1000条，节假日每小时不能超过500条，每天总量不能超过2000条。建议两条短信之间间隔设置35秒以上。由此带来的不便请广大用户谅解。"_s},
    };
    for (const auto& l : labels) {
        // The null check lets the loop go on to the next label when one is not found, instead of
        // dereferencing a null pointer. The name streamed into the expectation tells which row
        // failed.
        if (auto* w = qvtest::child<QLabel>(window.get(), l.name)) {
            EXPECT_EQ(w->text(), l.caption) << l.name;
        }
    }
    EXPECT_EQ(qvtest::child<QLabel>(window.get(), "lblRepeat")->toolTip(), u"点击重新统计手机号码重复的记录数"_s);

    const struct {
        const char* name;
        QString caption;
        bool enabled;
    } buttons[] = {
        {"BB_DealSms", u"开始发送"_s, true},  {"BB_stop", u"停止发送"_s, false}, {"RB_all", u"全部"_s, true},
        {"RB_lt", u"联通"_s, true},          {"RB_yd", u"移动"_s, true},      {"chkTimeSend", u"定时发送"_s, true},
        {"chkFwtSms", u"使用电信无线固话发送短信"_s, true}, {"SB_AdvSetup", u"高级设置"_s, true},
    };
    for (const auto& b : buttons) {
        if (auto* w = qvtest::child<QAbstractButton>(window.get(), b.name)) {
            EXPECT_EQ(w->text(), b.caption) << b.name;
            EXPECT_EQ(w->isEnabled(), b.enabled) << b.name;
        }
    }
    EXPECT_TRUE(qvtest::child<QRadioButton>(window.get(), "RB_all")->isChecked());
    EXPECT_EQ(window->carrierFilter(), u"全部"_s);
    // an empty outbox: the start says so in the memo
    EXPECT_FALSE(window->sendRunActive());
    // With nothing queued the click ends at once: no message box, one line at the end of the memo,
    // and the run is as inactive after the click as before it.
    qvtest::child<QPushButton>(window.get(), "BB_DealSms")->click();
    EXPECT_TRUE(boxes->calls().empty());
    EXPECT_TRUE(memo().endsWith(u"没有待发送短信"_s));
    EXPECT_FALSE(window->sendRunActive());

    for (const char* name : {"edtTotalCount", "edtWaitMin", "edtInterval", "edtInterval2"})
        qvtest::child<QLineEdit>(window.get(), name);
    qvtest::child<QTimeEdit>(window.get(), "TE_TimeSend");
    // isHidden() is asked here because the window itself was never shown. isVisible() would be
    // false for every child, while isHidden() is true just for a child that was hidden explicitly.
    EXPECT_TRUE(qvtest::child<QTimeEdit>(window.get(), "TE_TimeSend")->isHidden());
    EXPECT_EQ(qvtest::child<QProgressBar>(window.get(), "PB_resut")->maximum(), 10000);
    qvtest::child<QPlainTextEdit>(window.get(), "M_result");
    EXPECT_TRUE(qvtest::child<QPlainTextEdit>(window.get(), "MRepeatID")->isHidden());
    EXPECT_TRUE(qvtest::child<QPlainTextEdit>(window.get(), "M_DwonPb")->isHidden());
    qvtest::child<QStatusBar>(window.get(), "SB_result");
    auto* grid = qvtest::child<QTableView>(window.get(), "DBGE_wait");
    ASSERT_TRUE(grid);
    QStringList headers;
    // The captions are collected in column order, so the single comparison below checks the number
    // of columns, their order and their texts together.
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        headers << grid->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{u"所属目录"_s, u"姓名"_s, u"类型"_s, u"手机号码"_s, u"短信内容"_s, u"短信时间"_s, u"发送方"_s}));
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid->selectionMode(), QAbstractItemView::ExtendedSelection);

    window.reset();
    EXPECT_EQ(FSmsState, nullptr);
}

TEST_F(SmsStateTest, BringUpWithNoPortsSet)
{
    open();
    // The status line is made of two parts, the mobile port and the caller-ID port, each closed
    // with its own separator. Other tests change one part and expect the other to stay as it is
    // here.
    const QString line = u"手机端口:已关闭; 来电猫端口：已关闭; "_s;
    EXPECT_EQ(status(), line);
    EXPECT_EQ(qvtest::child<QStatusBar>(window.get(), "SB_result")->toolTip(), line);
    EXPECT_EQ(mainFrm->statuses, (QStringList{u"正在初始化相关端口，请稍候......"_s, line}));
    EXPECT_EQ(mainFrm->hint, line);
    EXPECT_TRUE(memo().contains(u"手机端口没有设置。来电猫端口没有设置。"_s)) << memo().toStdString();
    EXPECT_FALSE(window->getMobileLinked());
    EXPECT_FALSE(window->mobile()->isPortOpen());
    // An empty record on the simulator shows that no byte was sent to a port, not merely that the
    // window reports the port as closed.
    EXPECT_TRUE(modem.received().isEmpty());
}

TEST_F(SmsStateTest, BringUpFindsTheModemAndTheStartReadsTheCentre)
{
    // The name is stored as com7 but the status line below reads COM7, so the port name is brought
    // to upper case on its way from the settings to the display.
    settings({{u"Comport"_s, u"com7"_s}, {u"ComRate"_s, 115200}}); // written in lower case
    open();
    EXPECT_EQ(status(), u"手机端口:COM7,OK.,检测到手机;来电猫端口：已关闭; "_s);
    EXPECT_TRUE(window->getMobileLinked());
    EXPECT_TRUE(window->mobile()->isPortOpen());
    // This is the shortest successful bring-up: the first maker query is answered, so AT+GMI is
    // not needed, and AT+CLCC is accepted, so AT+CLIP=1 is not needed. The probe table further
    // down covers the fallbacks.
    EXPECT_EQ(modem.commands(), (QList<QByteArray>{"AT+CGMI", "AT+CLCC"}));
    EXPECT_EQ(mainFrm->hint, status());

    // the start of a send run reopens the port and reads the SMS centre
    modem.clearRecords();
    ASSERT_TRUE(window->LinkCom());
    EXPECT_TRUE(memo().contains(u"正在读取串口7的sim卡短信中心地址...... +8613800100500 读取完成！"_s)) << memo().toStdString();
    EXPECT_EQ(status(), u"手机已连接，端口：COM7，新来电自动添加新记录：是，发送出错响铃：否"_s);
    // The main window's copy of the status line travels through the event queue. Pending events
    // have to be delivered before the last recorded line can match the window's own.
    QCoreApplication::processEvents();
    EXPECT_EQ(mainFrm->statuses.last(), status());
    // The memo shows the centre with its leading plus sign, while the stored value has the digits
    // alone.
    EXPECT_EQ(window->mobile()->smsCentre(), u"8613800100500"_s);
    ASSERT_TRUE(window->sendMessage(u"13800138000"_s, u"你好"_s, 0, 1, 1));
    EXPECT_EQ(modem.messages().last(), QByteArray("0011000B813108108300F00008A7044F60597D"));
}

// The previous program died at the modem's "> " prompt: the bring-up cancels
// that message before it probes, so the phone is found and nothing goes out.
TEST_F(SmsStateTest, BringUpRecoversAModemLeftAtThePrompt)
{
    settings({{u"Comport"_s, u"COM7"_s}, {u"ComRate"_s, 115200}});
    // The modem has to be stuck before open(), because open() runs the bring-up that must recover
    // it.
    modem.stickAtPrompt();
    open();
    EXPECT_EQ(status(), u"手机端口:COM7,OK.,检测到手机;来电猫端口：已关闭; "_s);
    EXPECT_TRUE(window->getMobileLinked());
    EXPECT_FALSE(modem.atPrompt());
    EXPECT_TRUE(modem.messages().isEmpty());
}

namespace {

// One way a modem can answer the probe, with the state expected afterwards. The modem function
// changes a freshly made ModemBehaviour, so a row states just what differs from a modem that
// answers normally.
struct ProbeCase {
    const char* name;
    std::function<void(ModemBehaviour&)> modem;
    int baud;
    bool answers; // the modem answers at all: long waits, else short ones
    bool detected;
    // Whether the port is still open after the probe. It is kept apart from detected because the
    // two differ in the 1200 baud row, where no phone is found and the port stays open.
    bool stillOpen;
    // The complete list of commands in the order sent. A surplus command fails the test just as a
    // missing one does.
    QList<QByteArray> commands;
};

// The command lists follow two fallbacks. An error or silence on AT+CGMI leads to AT+GMI; if that
// fails too, the probe ends with no phone. Once a phone is found AT+CLCC is sent, and an error
// there leads to AT+CLIP=1. So GmiOnly gives CGMI, GMI, CLCC, and WithoutClcc gives CGMI, CLCC,
// CLIP=1.
const ProbeCase kProbeCases[] = {
    {"GmiOnly", [](ModemBehaviour& b) { b.errorOn << "AT+CGMI"; }, 9600, true, true, true,
     {"AT+CGMI", "AT+GMI", "AT+CLCC"}},
    {"WithoutClcc", [](ModemBehaviour& b) { b.errorOn << "AT+CLCC"; }, 9600, true, true, true,
     {"AT+CGMI", "AT+CLCC", "AT+CLIP=1"}},
    {"InPiecesSlowly", [](ModemBehaviour& b) { b.chunkBytes = 2; b.chunkDelayMs = 5; b.replyDelayMs = 30; }, 9600,
     true, true, true, {"AT+CGMI", "AT+CLCC"}},
    {"ErrorToEverything", [](ModemBehaviour& b) { b.errorOn << "AT+CGMI" << "AT+GMI"; }, 9600, true, false, false,
     {"AT+CGMI", "AT+GMI"}},
    {"NeverAnswers", [](ModemBehaviour& b) { b.silent = true; }, 9600, false, false, false, {"AT+CGMI", "AT+GMI"}},
    // at 1200 baud the port stays open for a phone that answers later
    {"NeverAnswersAt1200", [](ModemBehaviour& b) { b.silent = true; }, 1200, false, false, true,
     {"AT+CGMI", "AT+GMI"}},
};

} // namespace

class SmsStateProbeTest : public SmsStateTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(SmsStateProbeTest, ModemAnsweringItsOwnWay)
{
    const ProbeCase& c = GetParam();
    // The silent rows have to run into the time-out for each command, so their waits are
    // shortened. A factor of 0.02 that gives 120 ms corresponds to a full wait of 6 seconds. Rows
    // with an answering modem keep the longer waits, since a short one could expire on a busy
    // machine and look like a missing phone. The scale is set before open(), which runs the probe.
    if (!c.answers)
        TFSmsState::setDefaultTimeScale(0.02, 0.02); // 120 ms for an answer
    ModemBehaviour b;
    c.modem(b);
    modem.setBehaviour(b);
    settings({{u"Comport"_s, u"COM7"_s}, {u"ComRate"_s, c.baud}});
    open();
    EXPECT_EQ(window->getMobileLinked(), c.detected);
    EXPECT_EQ(window->mobile()->isPortOpen(), c.stillOpen);
    // The text says OK for the port whenever it could be opened, even in the rows where the probe
    // closed it again. Only the second half tells whether a phone was found.
    EXPECT_EQ(status(), (c.detected ? u"手机端口:COM7,OK.,检测到手机;"_s : u"手机端口:COM7,OK.,未检测到手机;"_s) +
                            u"来电猫端口：已关闭; "_s);
    // the simulator reads the port on a thread of its own: on a busy machine the
    // last command written may not have been read yet
    QDeadlineTimer readIn(60000);
    // The loop waits for the number of commands, not for their content. A wrong or extra command
    // is then caught by the comparison below, and after 60 seconds the test fails there instead of
    // hanging.
    while (modem.commands().size() < c.commands.size() && !readIn.hasExpired())
        QThread::msleep(5);
    EXPECT_EQ(modem.commands(), c.commands);
}

// The row's name becomes the suffix of the test name. GoogleTest needs these suffixes to be unique
// and free of spaces and punctuation, which is why the rows are named in one word.
INSTANTIATE_TEST_SUITE_P(Modems, SmsStateProbeTest, ::testing::ValuesIn(kProbeCases),
                         [](const ::testing::TestParamInfo<ProbeCase>& i) { return std::string(i.param.name); });

TEST_F(SmsStateTest, PortThatDoesNotOpen)
{
    settings({{u"Comport"_s, u"COM8"_s}});
    open();
    // The status line carries a short form of the error, while the memo gets the long form with
    // the advice to check the port. The caller-ID part follows in both.
    EXPECT_EQ(status(), u"手机端口COM8打开出错。来电猫端口：已关闭; "_s);
    EXPECT_TRUE(memo().contains(u"手机端口COM8打开出错！请检查该端口是否存在或者正在被别的程序占用。来电猫端口没有设置。"_s))
        << memo().toStdString();
    EXPECT_FALSE(window->getMobileLinked());
    // what needs the port reports it when used
    boxes->expect();
    // LinkCom() tries the port again. It fails with a message box and replaces the whole status
    // line, so the caller-ID part is gone from it.
    EXPECT_FALSE(window->LinkCom());
    EXPECT_TRUE(boxes->saw(u"初始化出错！"_s));
    EXPECT_EQ(status(), u"手机端口COM8连接错误！"_s);
}

TEST_F(SmsStateTest, StartWithoutAMobilePort)
{
    open();
    boxes->expect();
    EXPECT_FALSE(window->LinkCom());
    // An ASSERT is needed here because the next lines index the first call. With no box recorded
    // they would read past the end.
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls()[0].text, u"手机通讯端口已关闭，请正确设置！"_s);
    EXPECT_EQ(boxes->calls()[0].caption, u"提示"_s);
    EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Warning);
    EXPECT_EQ(status(), u"手机通讯端口已关闭，请正确设置！"_s);
}

TEST_F(SmsStateTest, CentreAskedForByHandThroughTheInputBox)
{
    ModemBehaviour b;
    b.centre = "";
    modem.setBehaviour(b);
    settings({{u"Comport"_s, u"COM7"_s}});
    open();
    QStringList prompts;
    // The responder takes the place of the input dialog: it checks the caption, records the prompt
    // and returns a number at once. One recorded prompt shows that the first answer was accepted,
    // and the simulator's centre shows that the answer was written to the modem, not just kept in
    // the window.
    qv::setInputBoxResponder([&](const qv::InputBoxCall& c) -> std::optional<QString> {
        EXPECT_EQ(c.caption, u"提示"_s);
        prompts << c.prompt;
        return u"+8613800100500"_s;
    });
    ASSERT_TRUE(window->LinkCom());
    EXPECT_EQ(prompts.size(), 1);
    EXPECT_EQ(modem.centre(), QByteArray("+8613800100500"));
}

TEST_F(SmsStateTest, CallerIdDeviceOfTheLibrary)
{
    // Types 1 to 3 each have a text of their own. Types 0 and 9 stand for values outside that
    // range and add nothing to the status line, not even the text for a closed port.
    const struct {
        int type;
        QString text;
    } cases[] = {{1, u"来电盒OK; "_s}, {2, u"带录音拨号的来电盒OK; "_s}, {3, u"双路来电盒OK; "_s}, {0, QString()}, {9, QString()}};
    settings({{u"PortType3"_s, u"USB免驱版专用猫"_s}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // The type is set before open() and a new window is made for each row, so that each
        // bring-up starts from nothing and meets just its own device type.
        g_lib.type = c.type;
        open();
        EXPECT_EQ(status(), u"手机端口:已关闭; "_s + c.text);
        window.reset();
    }
}

TEST_F(SmsStateTest, CallerIdPortKinds)
{
    const struct {
        const char* name;
        QString kind;
        QString rate;
        std::function<void(ModemBehaviour&)> modem;
        QString status;
        // The expected values of getCallIdLinked() and GetFskLinked(). They are separate states:
        // the box row sets the first alone, the FSK row the second alone, and the row with the
        // unusable rate neither.
        bool box;
        bool fsk;
        QList<QByteArray> commands;
    } cases[] = {
        // the FSK modem is probed and enabled by the first command it takes
        {"FSK modem", u"普通FSK猫"_s, u"9600"_s, [](ModemBehaviour& b) { b.errorOn << "AT+VCID"; }, // takes the second
         u"来电猫端口:COM9,波特率:9600,检测到来电猫;"_s, false, true, {"AT", "AT+VCID=1", "AT#CID=1"}},
        // the caller-ID box is in use without a probe
        {"caller-ID box", u"专用猫"_s, u"57600"_s, [](ModemBehaviour&) {}, u"来电猫端口:COM9,波特率:57600"_s, true,
         false, {}},
        {"rate not a number", u"专用猫"_s, u"快"_s, [](ModemBehaviour&) {}, u"来电猫参数设置不全。"_s, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModemBehaviour b;
        c.modem(b);
        // A fresh behaviour and cleared records keep the rows apart. Otherwise the three commands
        // of the FSK row would still be in the list when the box row expects none.
        fsk.setBehaviour(b);
        fsk.clearRecords();
        settings({{u"TelPort"_s, u"COM9"_s}, {u"TelRate"_s, c.rate}, {u"PortType3"_s, c.kind}});
        open();
        EXPECT_EQ(status(), u"手机端口:已关闭; "_s + c.status);
        EXPECT_EQ(window->getCallIdLinked(), c.box);
        EXPECT_EQ(window->GetFskLinked(), c.fsk);
        EXPECT_EQ(fsk.commands(), c.commands);
        window.reset();
    }
}

TEST_F(SmsStateTest, SilentFskModem)
{
    TFSmsState::setDefaultTimeScale(0.02, 0.03);
    ModemBehaviour b;
    b.silent = true;
    fsk.setBehaviour(b);
    settings({{u"TelPort"_s, u"COM9"_s}, {u"TelRate"_s, u"9600"_s}, {u"PortType3"_s, u"普通FSK猫"_s}});
    open();
    // The port opened, so its name and rate are shown, but the single AT got no answer. The
    // enabling commands are then not tried, which the one-entry command list below confirms.
    EXPECT_EQ(status(), u"手机端口:已关闭; 来电猫端口:COM9,波特率:9600,未检测到来电猫;"_s);
    EXPECT_FALSE(window->GetFskLinked());
    EXPECT_EQ(fsk.commands(), QList<QByteArray>{"AT"});
}

TEST_F(SmsStateTest, CallerIdPortThatDoesNotOpen)
{
    settings({{u"TelPort"_s, u"COM8"_s}, {u"TelRate"_s, u"9600"_s}});
    open();
    const QString t = u"来电猫端口COM8打开出错！请检查该端口是否存在或者正在被别的程序占用。"_s;
    // For the caller-ID port the same long text goes to the status line and the memo, unlike the
    // mobile port, whose status line has a shorter form.
    EXPECT_EQ(status(), u"手机端口:已关闭; "_s + t);
    EXPECT_TRUE(memo().contains(u"手机端口没有设置。"_s + t));
}

TEST_F(SmsStateTest, LinkKindsWithoutTheSerialPort)
{
    // the Bluetooth phone: no port opens and no bring-up thread runs; the Bluetooth
    // link comes up (here without an adapter) and its lines show in both status bars
    settings({{u"Comport"_s, u"COM7"_s}, {u"userDefField2"_s, u"安卓蓝牙"_s}, {u"COMMEMO"_s, u"A4:50:46:AB:CD:EF"_s}});
    open();
    EXPECT_FALSE(window->mobile()->isPortOpen());
    EXPECT_FALSE(window->bringUpRunning());
    const QString notPaired = u"您设置了使用安卓蓝牙，请开启电脑蓝牙，并设置配对设备。"_s;
    // The four lines are compared in order. The clearing message comes last and is therefore what
    // the window's own status line shows below.
    EXPECT_EQ(mainFrm->statuses,
              (QStringList{u"正在查找蓝牙，请稍候......"_s, u"电脑没有蓝牙适配器！"_s, notPaired, u"清空设置完成。"_s}));
    EXPECT_TRUE(modem.received().isEmpty());
    EXPECT_EQ(status(), u"清空设置完成。"_s);
    EXPECT_TRUE(memo().contains(u"电脑没有蓝牙适配器！\n"_s + notPaired)) << memo().toStdString();
    // the stored phone is cleared, in the database and in the data module's copy
    EXPECT_TRUE(qv::db::scalar(dm->ADOConn(), u"select COMMEMO from S_ComSetup"_s).isNull());
    EXPECT_TRUE(dm->comSetup().blueAddress.isEmpty());
    window.reset();

    // a phone over the WLAN: no "port not set" texts, the phone is awaited, the
    // phone service runs
    mainFrm->statuses.clear();
    // The earlier window is gone and the recorded lines are cleared by now, so the second half
    // sees just the WLAN phone. PortType4 supplies the code that PhoneLink reports further down.
    settings({{u"Comport"_s, u""_s}, {u"userDefField2"_s, u"安卓(Wifi)"_s}, {u"PortType4"_s, u"1234"_s}});
    open();
    EXPECT_EQ(status(), u"正在等待手机握手;来电猫端口：已关闭; "_s);
    EXPECT_FALSE(memo().contains(u"手机端口没有设置。"_s));
    EXPECT_TRUE(memo().contains(u"手机服务启动。"_s)) << memo().toStdString();
    EXPECT_TRUE(window->PhoneLink->wlanReady());
    EXPECT_TRUE(window->PhoneLink->serviceBound());
    EXPECT_EQ(window->PhoneLink->currentCode(), u"1234"_s);
    // a phone coming online shows in the status line with the caller-ID part
    window->PhoneLink->AddOnlineMobile(u"127.0.0.1"_s, u"Mi 9"_s);
    // Delivers the pending events before the status is read. The phone's name then takes the place
    // of the waiting text, while the caller-ID part stays.
    QCoreApplication::processEvents();
    EXPECT_EQ(status(), u"Mi 9已连接；来电猫端口：已关闭; "_s);
    EXPECT_EQ(mainFrm->hint, status());
}

TEST_F(SmsStateTest, NoNetworkIsReported)
{
    // A machine whose only address is the loopback one counts as having no network. The lister is
    // replaced before open(), because the address check is part of bringing up the link.
    TFSmsState::setLocalAddressLister([] { return QStringList{u"127.0.0.1"_s}; });
    settings({{u"userDefField2"_s, u"苹果(Wifi)"_s}});
    open();
    EXPECT_TRUE(memo().contains(u"电脑没有连接路由器"_s)) << memo().toStdString();
    EXPECT_FALSE(window->linkState().networkPresent);
    // the phone service starts but discovery does not
    EXPECT_TRUE(memo().contains(u"手机服务没有启动，因为电脑没有连接路由器。"_s)) << memo().toStdString();
    EXPECT_FALSE(window->PhoneLink->wlanReady());
}

TEST_F(SmsStateTest, BringingUpTwiceLeavesTheSameState)
{
    settings({{u"Comport"_s, u"COM7"_s}, {u"TelPort"_s, u"COM9"_s}, {u"PortType3"_s, u"专用猫"_s}});
    open();
    const QString first = status();
    // The calls come back to back on purpose, so the second can meet a bring-up that is still
    // running. Comparing with the status line of the first bring-up shows that nothing is doubled
    // or lost.
    window->DoInitTrd();
    window->DoInitTrd(); // waits for the one before
    settle();
    EXPECT_EQ(status(), first);
    EXPECT_TRUE(window->getMobileLinked());
    EXPECT_TRUE(window->getCallIdLinked());
    EXPECT_TRUE(window->mobile()->isPortOpen());
    EXPECT_TRUE(window->callerId()->isPortOpen());
    // One bring-up from open() and two from the calls above make three, each sending the maker
    // query once. A skipped or overlapping bring-up would change the count.
    EXPECT_EQ(modem.commands().count("AT+CGMI"), 3);
}

TEST_F(SmsStateTest, SettingsSnapshotAndFields)
{
    settings({{u"userDefField5"_s, u"/srv/recordings"_s}});
    // The file is written before open(), and the window is then expected to start with automatic
    // recording switched on.
    writeFile(u"fwtautorec.ini"_s, "");
    open();
    EXPECT_EQ(window->getRecordPath(), u"/srv/recordings"_s);
    EXPECT_TRUE(window->FHwIsAutoRec);
    window->setHwRecrd(false);
    EXPECT_FALSE(window->FHwIsAutoRec);
    // the recording pane reaches the switch and the memo by window messages
    qv::devicelink::setHwRecrd(true);
    qv::devicelink::appendStatusMemo(u"录音文件夹不存在：/x，录音文件将保存至默认文件夹。"_s);
    // Both hook calls only post messages to the window. Until these are delivered the switch is
    // still off and the memo lacks the line.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(window->FHwIsAutoRec);
    EXPECT_TRUE(qvtest::child<QPlainTextEdit>(window.get(), "M_result")->toPlainText().endsWith(u"录音文件夹不存在：/x，录音文件将保存至默认文件夹。"_s));
    window->setHwRecrd(false);
    EXPECT_EQ(window->FArrHWState, (std::array<int, 3>{0, 0, 0}));
    QWidget dial;
    window->SetDialupHandle(&dial);
    EXPECT_EQ(window->FDialupHandle, &dial);
    EXPECT_EQ(window->PhoneLink->dialupHandle(), &dial);
    // The pointer is cleared while dial still exists. The window outlives this test body and is
    // destroyed in TearDown(), so it would otherwise be left holding the address of a destroyed
    // widget.
    window->SetDialupHandle(nullptr);
    EXPECT_EQ(window->FDialupHandle, nullptr);
}

TEST_F(SmsStateTest, CallerIdLibraryLivesWithTheWindow)
{
    open();
    EXPECT_EQ(window->libraryHandle(), 7);
    // The result is the number of characters sent: four for ATDT, five for 10086 and one for the
    // carriage return make ten.
    EXPECT_EQ(window->MyBVCIDSendCmd(u"ATDT10086\r"_s), 10u);
    QCoreApplication::processEvents();
    EXPECT_TRUE(memo().contains(u"来电盒驱动已加载"_s)); // the library's log
    window.reset();
    // The handle given back is the one the window held, 7, and it is given back when the window is
    // destroyed.
    EXPECT_EQ(g_lib.freed, 7);
}

TEST_F(SmsStateTest, CloseOnlyHidesWithoutARun)
{
    open();
    // open() leaves the window hidden, so it has to be shown first for the hiding to mean
    // anything.
    window->show();
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(boxes->calls().empty());
    EXPECT_EQ(FSmsState, window.get()); // still alive
}

TEST_F(SmsStateTest, CloseDuringARunAsks)
{
    // Three messages are queued so that the run has a wait between two of them. With a single one
    // it could finish before the window is closed.
    for (int i = 0; i < 3; ++i)
        qv::db::run(dm->ADOConn(),
                    u"insert into Ready_sms(SmsInfo, MobileNo, NodeName, CustomName, MobileType) "
                    u"values (?, ?, '客户', '张三', '移动')"_s,
                    {u"m%1"_s.arg(i), u"1390000000%1"_s.arg(i)});
    settings({{u"Comport"_s, u"COM7"_s}, {u"ComRate"_s, 115200}});
    open();
    // a send run going on: it waits between two messages until the test lets it go
    std::atomic<bool> hold{true};
    // The replacement ignores the requested time and holds the run until the test clears the flag.
    // It refers to a local variable, so the run has to be over before this test returns, which the
    // last line waits for.
    window->setLoopSleeper([&hold](int) {
        while (hold)
            QThread::msleep(2);
    });
    qvtest::child<QLineEdit>(window.get(), "edtInterval")->setText(u"1"_s);
    qvtest::child<QLineEdit>(window.get(), "edtInterval2")->setText(u"1"_s);
    qvtest::child<QPushButton>(window.get(), "BB_DealSms")->click();
    ASSERT_TRUE(window->sendRunActive());
    window->show();
    boxes->answer(qv::MbResult::No);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    // Answering No must leave no trace: the window stays and the run is not asked to stop.
    EXPECT_FALSE(window->linkState().stopRequest);
    boxes->answer(qv::MbResult::Yes);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(window->linkState().stopRequest); // the run stops between two messages
    ASSERT_EQ(boxes->calls().size(), 2u);
    EXPECT_EQ(boxes->calls()[0].text, u"系统正在处理数据，确定要退出吗？"_s);
    EXPECT_EQ(boxes->calls()[0].caption, u"提示"_s);
    // The run notices the stop request only after its wait returns, so the flag is released before
    // waiting for the run to end. The wait pumps events meanwhile.
    hold = false;
    EXPECT_TRUE(qvtest::pumpUntil([&] { return !window->sendRunActive(); }));
}

TEST_F(SmsStateTest, LooksRightAfterABringUp)
{
    settings({{u"Comport"_s, u"COM7"_s}, {u"ComRate"_s, 115200}});
    open();
    ASSERT_TRUE(window->LinkCom());
    window->show();
    QCoreApplication::processEvents();
    const QPixmap shot = window->grab();
    // The pixmap is measured in device pixels and the window in logical ones, so the two sizes
    // agree at a device pixel ratio of 1.
    EXPECT_EQ(shot.size(), window->size());
    const QByteArray dir = qgetenv("QUORVIA_SCREENSHOT_DIR");
    // The picture is written only when the environment variable names a folder; an ordinary run
    // leaves no file behind.
    if (!dir.isEmpty())
        shot.save(QString::fromLocal8Bit(dir) + u"/TFSmsState.png"_s);
}

#include "test_smsstate.moc"
