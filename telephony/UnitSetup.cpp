/*
 * Drives three dialogs: the communication settings, a link test for an iPhone and a chooser for a
 * phone. The settings window loads the stored row into m_stored, shows it in the controls and
 * gathers it again through formValues(); Save and the test button both go on through writeRow()
 * and then reloadAndRestart(), so the device link runs with what was just written. The test window
 * registers itself with the device link and gets the phone's answers back as events, which carry
 * it from the hello to the dial. Calls to the device link go through qv::devicelink::current().
 */
#include "UnitSetup.h"
#include "ComboKit.h"

#include "AppPaths.h"
#include "Browser.h"
#include "Db.h"
#include "DialServices.h"
#include "IniFile.h"
#include "MainFrameHooks.h"
#include "MakerSite.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "UnitDM.h"
#include "WinMessages.h"
#include "WindowKit.h"
#include "TextBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace setup = qv::tel::setup;

namespace {

// Two of the row's switches, disPreHeader and autoLoadRecord, are held as these texts while the
// others are bool. Only an exact match with kYes ticks the box, so an empty or different text
// shows as off.
const QString kYes = u"是"_s;
const QString kNo = u"否"_s;

// The Ctrl+F1 switch lives in this file and not in the settings row, so writeRow() neither sees
// nor saves it.
QString telSetupFile() { return qv::programFolder() + u"gettelsetup.ini"_s; }

// Shows the value in a list box: its entry, or (a value of an older version, a
// port outside the list) an entry added for it; nothing chosen for an empty value.
void showIn(QComboBox* box, const QString& value)
{
    if (value.isEmpty()) {
        box->setCurrentIndex(-1);
        return;
    }
    int i = box->findText(value);
    // The match is exact and case-sensitive. An unlisted value is appended and chosen, so
    // formValues() reads the same text back and saving an untouched window doesn't lose it.
    if (i < 0) {
        box->addItem(value);
        i = box->count() - 1;
    }
    box->setCurrentIndex(i);
}

QComboBox* listBox(QWidget* parent, const char* name, const QStringList& items)
{
    auto* box = qv::ui::make<QComboBox>(parent, name);
    box->addItems(items);
    // Qt chooses the first entry when items go into an empty box. Going back to -1 keeps
    // currentText() empty until a value is stored or picked, so an unset port isn't saved as the
    // first one in the list.
    box->setCurrentIndex(-1);
    box->setMaxVisibleItems(16);
    return box;
}

// One chooser shared by all settings windows, created at first use. While it is empty,
// recordPathClick() falls back to Qt's folder dialog.
TFComSetup::FolderChooser& folderChooser()
{
    static TFComSetup::FolderChooser chooser;
    return chooser;
}

} // namespace

// ---- TFComSetup ----

void TFComSetup::setFolderChooser(FolderChooser chooser) { folderChooser() = std::move(chooser); }

// The order matters: the controls must exist before showValues() fills them, and the signals are
// connected only after that, so that filling the boxes doesn't run the handlers for a user's
// choice. When no row is found, m_stored keeps its defaults and m_rowExists stays false, which
// makes the first save write even if nothing was changed.
TFComSetup::TFComSetup(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"FComSetup"_s);
    setWindowTitle(u"通讯设置"_s);
    buildControls();

    try {
        if (const auto row = qv::loadComSetup(qv::programDb())) {
            m_stored = *row;
            m_rowExists = true;
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcTelephony, this, u"无法读取设置信息。"_s, e);
    }
    showValues(m_stored);

    chkCtrlF1->setChecked(
        qv::IniFile(telSetupFile()).readBool(u"telsec"_s, u"telid"_s, false));
    memNote->setPlainText(setup::noteLines(setup::localAddresses()).join(u'\n'));

    connect(cbbMobileType, &QComboBox::currentIndexChanged, this, &TFComSetup::mobileTypeChanged);
    connect(cbbEquip, &QComboBox::currentIndexChanged, this, &TFComSetup::equipChanged);
    qv::ui::onValueChanged(cbbBlueList, this, [this] { blueCloseUp(); });
    connect(chkCtrlF1, &QCheckBox::clicked, this, &TFComSetup::ctrlF1Clicked);
    connect(BB_save, &QPushButton::clicked, this, &TFComSetup::BB_saveClick);
    connect(BB_exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnTest, &QPushButton::clicked, this, &TFComSetup::btnTestClick);
    connect(btnRecordPath, &QPushButton::clicked, this, &TFComSetup::recordPathClick);
    connect(btnDevMgr, &QPushButton::clicked, this, &TFComSetup::deviceManagerClick);
    connect(btnHelp, &QPushButton::clicked, this, [] { qv::openInBrowser(qv::makerPage(u"dialscreen.htm"_s)); });
    connect(btnWifiHelp, &QPushButton::clicked, this, [] { qv::openInBrowser(qv::makerPage(u"wifimobile.htm"_s)); });
}

TFComSetup::~TFComSetup() = default;

// The object names given here are more than labels for debugging: BB_saveClick() finds the control
// to focus by the name that the save check returns, so renaming a control here breaks that lookup
// without a compile error.
void TFComSetup::buildControls()
{
    auto* phone = qv::ui::make<QGroupBox>(this, "gbMobile", u"手机"_s);
    auto* pg = new QGridLayout(phone);
    cbbComPort = listBox(phone, "cbbComPort", setup::portItems());
    cbbComRate = listBox(phone, "cbbComRate", setup::rateItems());
    cbbMobileType = listBox(phone, "cbbMobileType", setup::mobileKinds());
    lblRandCode = qv::ui::make<QLabel>(phone, "lblRandCode", u"Wifi认证码"_s);
    edtRandCode = qv::ui::make<QLineEdit>(phone, "edtRandCode");
    lblRandCode->setBuddy(edtRandCode);
    btnTest = qv::ui::make<QPushButton>(phone, "btnTest", u"测试"_s);
    lblBlue = qv::ui::make<QLabel>(phone, "lblBlue", u"配对蓝牙"_s);
    cbbBlueList = qv::ui::make<QComboBox>(phone, "cbbBlueList");
    lblLocalBlue = qv::ui::make<QLabel>(phone, "lblLocalBlue", u"本电脑蓝牙名称："_s);
    btnWifiHelp = qv::ui::make<QPushButton>(phone, "btnWifiHelp", u"手机Wifi如何连接"_s);
    // Row counter of the phone grid; the last widget of each row advances it with r++, so a widget
    // added to a row must go before that one.
    int r = 0;
    pg->addWidget(qv::ui::make<QLabel>(phone, "lblComPort", u"手机连接端口"_s), r, 0);
    pg->addWidget(cbbComPort, r, 1);
    pg->addWidget(qv::ui::make<QLabel>(phone, "lblComRate", u"手机通讯速率"_s), r, 2);
    pg->addWidget(cbbComRate, r++, 3);
    pg->addWidget(qv::ui::make<QLabel>(phone, "lblMobileType", u"手机类型"_s), r, 0);
    pg->addWidget(cbbMobileType, r, 1);
    pg->addWidget(lblRandCode, r, 2);
    pg->addWidget(edtRandCode, r, 3);
    pg->addWidget(btnTest, r++, 4);
    pg->addWidget(lblBlue, r, 0);
    pg->addWidget(cbbBlueList, r, 1, 1, 3);
    pg->addWidget(btnWifiHelp, r++, 4);
    pg->addWidget(lblLocalBlue, r++, 1, 1, 4);

    auto* desk = qv::ui::make<QGroupBox>(this, "gbTel", u"座机"_s);
    auto* dg = new QGridLayout(desk);
    cbbEquip = listBox(desk, "cbbEquip", setup::equipKinds());
    cbbTelPort = listBox(desk, "cbbTelPort", setup::portItems());
    cbbTelRate = listBox(desk, "cbbTelRate", setup::rateItems());
    dg->addWidget(qv::ui::make<QLabel>(desk, "lblEquip", u"座机来电设备"_s), 0, 0);
    dg->addWidget(cbbEquip, 0, 1, 1, 3);
    dg->addWidget(qv::ui::make<QLabel>(desk, "lblTelPort", u"座机来电端口"_s), 1, 0);
    dg->addWidget(cbbTelPort, 1, 1);
    dg->addWidget(qv::ui::make<QLabel>(desk, "lblTelRate", u"座机来电速率"_s), 1, 2);
    dg->addWidget(cbbTelRate, 1, 3);

    auto* other = qv::ui::make<QGroupBox>(this, "gbOther", u"来电"_s);
    auto* og = new QGridLayout(other);
    chkAutoRecieve = qv::ui::make<QCheckBox>(other, "chkAutoRecieve", u"陌生来电自动添加新记录"_s);
    chkShowTel = qv::ui::make<QCheckBox>(other, "chkShowTel", u"陌生来电提示来路信息"_s);
    chkDisPreHeader = qv::ui::make<QCheckBox>(other, "chkDisPreHeader", u"去掉来电号码第一位数字"_s);
    chkAutoLoadRecord = qv::ui::make<QCheckBox>(other, "chkAutoLoadRecord", u"来电自动调出录音窗口"_s);
    chkBeepError = qv::ui::make<QCheckBox>(other, "chkBeepError", u"发送错误时鸣叫"_s);
    // Hidden, yet still filled by showValues(). formValues() doesn't read it, so the stored
    // beepError passes through a save unchanged.
    chkBeepError->setVisible(false);
    chkCtrlF1 = qv::ui::make<QCheckBox>(other, "chkCtrlF1", u"CTRL+F1取电话手机号码"_s);
    btnRecordPath = qv::ui::make<QPushButton>(other, "btnRecordPath", u"录音文件夹"_s);
    edtRecordPath = qv::ui::make<QLineEdit>(other, "edtRecordPath");
    og->addWidget(chkAutoRecieve, 0, 0);
    og->addWidget(chkShowTel, 0, 1);
    og->addWidget(chkDisPreHeader, 1, 0);
    og->addWidget(chkAutoLoadRecord, 1, 1);
    og->addWidget(chkCtrlF1, 2, 0);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(btnRecordPath);
    folderRow->addWidget(edtRecordPath, 1);
    folderRow->addWidget(qv::ui::make<QLabel>(other, "lblOptional", u"(可选)"_s));
    og->addLayout(folderRow, 3, 0, 1, 2);

    memNote = qv::ui::make<qv::ui::TextBox>(this, "memNote");
    memNote->setReadOnly(true);
    memNote->setFixedWidth(190);

    btnDevMgr = qv::ui::make<QPushButton>(this, "btnDevMgr", u"设备管理器"_s);
    btnHelp = qv::ui::make<QPushButton>(this, "btnHelp", u"帮助"_s);
    BB_save = qv::ui::make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    BB_exit = qv::ui::make<QPushButton>(this, "BB_exit", u"退出(&X)"_s);

    auto* left = new QVBoxLayout;
    left->addWidget(phone);
    left->addWidget(desk);
    left->addWidget(other);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addWidget(memNote);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnDevMgr);
    buttons->addWidget(btnHelp);
    buttons->addStretch(1);
    buttons->addWidget(BB_save);
    buttons->addWidget(BB_exit);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(buttons);
}

// Fills the controls from a row. It calls mobileTypeChanged() itself at the end, because in the
// constructor the boxes aren't connected yet and the enabled states and the Bluetooth list would
// otherwise not follow the stored kind.
void TFComSetup::showValues(const qv::ComSetup& c)
{
    showIn(cbbComPort, c.comport);
    // A rate of 0 or less means none is set and shows as no choice; formValues() turns the empty
    // text back into 0.
    showIn(cbbComRate, c.baudRate > 0 ? QString::number(c.baudRate) : QString());
    showIn(cbbMobileType, c.mobileType);
    edtRandCode->setText(c.randCode);
    // Must be set before mobileTypeChanged() below, which looks for this address among the paired
    // phones to choose the entry.
    m_blueAddress = c.blueAddress;
    showIn(cbbEquip, c.equip);
    showIn(cbbTelPort, c.comport2);
    showIn(cbbTelRate, c.rate2);
    chkAutoRecieve->setChecked(c.autoReceive);
    chkShowTel->setChecked(c.showTel);
    chkDisPreHeader->setChecked(c.disPreHeader == kYes);
    chkAutoLoadRecord->setChecked(c.autoLoadRecord == kYes);
    chkBeepError->setChecked(c.beepError);
    edtRecordPath->setText(c.recordPath);
    mobileTypeChanged();
}

qv::ComSetup TFComSetup::formValues() const
{
    qv::ComSetup c = m_stored; // the columns this window does not edit keep their values
    c.comport = cbbComPort->currentText();
    // toInt() gives 0 for an empty or non-numeric text, so "9600" becomes 9600 and no choice
    // becomes 0.
    c.baudRate = cbbComRate->currentText().toInt();
    c.mobileType = cbbMobileType->currentText();
    c.randCode = edtRandCode->text();
    // Taken from the member and not from the list, since the list shows only names and is filled
    // only while the kind is Bluetooth. With another kind chosen, the address held here is still
    // written.
    c.blueAddress = m_blueAddress;
    c.equip = cbbEquip->currentText();
    c.comport2 = cbbTelPort->currentText();
    c.rate2 = cbbTelRate->currentText();
    c.autoReceive = chkAutoRecieve->isChecked();
    c.showTel = chkShowTel->isChecked();
    c.disPreHeader = chkDisPreHeader->isChecked() ? kYes : kNo;
    c.autoLoadRecord = chkAutoLoadRecord->isChecked() ? kYes : kNo;
    c.recordPath = edtRecordPath->text();
    return c;
}

// Enables just the controls that belong to the chosen phone kind: the code for both Wifi kinds,
// the test button for the iPhone alone, the paired list for Bluetooth. The other kinds return
// before the device link is asked, so Bluetooth is queried only when it is needed.
void TFComSetup::mobileTypeChanged()
{
    const QString kind = cbbMobileType->currentText();
    btnTest->setEnabled(kind == setup::kKindIphoneWifi);
    const bool wifi = kind == setup::kKindAndroidWifi || kind == setup::kKindIphoneWifi;
    lblRandCode->setEnabled(wifi);
    edtRandCode->setEnabled(wifi);
    const bool blue = kind == setup::kKindBluetooth;
    lblBlue->setEnabled(blue);
    cbbBlueList->setEnabled(blue);
    lblLocalBlue->setEnabled(blue);
    if (!blue)
        return;
    auto& services = qv::devicelink::current();
    // The list and m_blueAddresses are emptied and filled together, so that index i means the same
    // phone in both; blueCloseUp() relies on this. Two phones with the same name therefore still
    // lead to different addresses.
    cbbBlueList->clear();
    m_blueAddresses.clear();
    int chosen = -1;
    for (const auto& device : services.GetPairedBlues()) {
        cbbBlueList->addItem(device.name);
        m_blueAddresses << device.address;
        // The first device with the stored address wins. If it is the third one added, count() is
        // 3 at that moment and chosen becomes 2.
        if (chosen < 0 && !m_blueAddress.isEmpty() && device.address == m_blueAddress)
            chosen = cbbBlueList->count() - 1;
    }
    // Set even when nothing matched: adding to an empty box has already chosen entry 0, and
    // leaving it there would show a phone that was never picked.
    cbbBlueList->setCurrentIndex(chosen);
    lblLocalBlue->setText(u"本电脑蓝牙名称："_s + services.GetLocalBlueName());
}

void TFComSetup::blueCloseUp()
{
    const int i = cbbBlueList->currentIndex();
    // No choice (-1), or an index beyond the addresses gathered so far, gives an empty address
    // instead of reading outside the list.
    m_blueAddress = i >= 0 && i < m_blueAddresses.size() ? m_blueAddresses.at(i) : QString();
}

// Applies the preset rate and port of the chosen caller-ID device. The visibility check limits
// this to changes made while the window is on screen, so presets don't replace stored values
// before it is shown.
void TFComSetup::equipChanged()
{
    if (!isVisible())
        return;
    const setup::EquipPreset p = setup::presetFor(cbbEquip->currentText());
    // A preset may lack a rate or a port, and that box then keeps its value. Going through
    // showIn() means a preset value outside the list is added and not lost.
    if (p.rate)
        showIn(cbbTelRate, *p.rate);
    if (p.port)
        showIn(cbbTelPort, *p.port);
}

// Takes effect at once and not with Save, so leaving through Exit doesn't undo it. The clicked
// signal comes from the user's click, not from setChecked(), so loading the stored state doesn't
// write the file again.
void TFComSetup::ctrlF1Clicked(bool on)
{
    if (!isVisible())
        return;
    if (!qv::IniFile(telSetupFile()).writeBool(u"telsec"_s, u"telid"_s, on))
        qCWarning(lcTelephony) << "gettelsetup.ini not written";
    // Called even when the file couldn't be written: the switch then holds for this run, and the
    // next window shows the old stored state.
    qv::mainframe::regCtrlF1(on);
}

void TFComSetup::recordPathClick()
{
    const QString title = u"请选择一个文件夹"_s;
    // A replaced chooser gets only the parent and the title; Qt's dialog also starts in the folder
    // now in the field. An empty answer means cancelled and leaves the field as it is.
    const QString folder = folderChooser() ? folderChooser()(this, title)
                                           : QFileDialog::getExistingDirectory(this, title, edtRecordPath->text().trimmed());
    if (!folder.isEmpty())
        edtRecordPath->setText(folder);
}

// The devices are read once while the box is being built, so one plugged in later appears only
// when the box is opened again.
void TFComSetup::deviceManagerClick()
{
    qv::ui::Modal<QDialog> box(this);
    box->setObjectName(u"FDeviceList"_s);
    box->setWindowTitle(u"设备管理器"_s);
    auto* list = qv::ui::make<QListWidget>(box.get(), "lstDevices");
    for (const setup::SerialDevice& d : setup::serialDevices()) {
        // Builds port name, path and description with four spaces between them. A device without a
        // port name starts with "-", and an empty description is left out together with its
        // spaces.
        QString line = (d.comName.isEmpty() ? u"-"_s : d.comName) + u"    "_s + d.path;
        if (!d.description.isEmpty())
            line += u"    "_s + d.description;
        list->addItem(line);
    }
    auto* close = qv::ui::make<QPushButton>(box.get(), "BB_close", u"关闭(&C)"_s);
    connect(close, &QPushButton::clicked, box.get(), &QDialog::accept);
    auto* layout = new QVBoxLayout(box.get());
    layout->addWidget(list);
    layout->addWidget(close, 0, Qt::AlignRight);
    box->resize(520, 300);
    box.exec();
}

void TFComSetup::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_shownOnce)
        return;
    // Set before the call, so that another show event arriving while checkNotice() runs can't
    // start it a second time. Showing the window again after hiding it doesn't repeat the check
    // either.
    m_shownOnce = true;
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

// Returns true also when nothing had to be written, so callers go on to restart the devices either
// way. The database's own text goes to the log, while the user sees a general message.
bool TFComSetup::writeRow(const qv::ComSetup& values)
{
    // Equal values count as saved only if a row exists; without one, unchanged defaults must still
    // be written.
    if (m_rowExists && values == m_stored)
        return true;
    try {
        qv::saveComSetup(qv::programDb(), values);
    } catch (const qv::db::DbError& e) {
        qCWarning(lcTelephony).noquote() << "communication settings not saved:" << e.text();
        qv::reportError(lcTelephony, this, u"无法保存设置信息。"_s, u"保存出错。"_s);
        return false;
    }
    // Updated only after a successful write. After a failure the values still differ from
    // m_stored, so the next attempt writes again instead of being skipped.
    m_stored = values;
    m_rowExists = true;
    return true;
}

// The settings are read again before the devices are started, so that the bring-up comes after the
// new values are loaded. Call it only after writeRow() has returned true.
void TFComSetup::reloadAndRestart()
{
    if (DM_ADOConn)
        DM_ADOConn->SelectComSetup();
    qv::devicelink::current().DoInitTrd();
}

// Checks, writes, restarts and closes, in that order. A refusal or a failed write returns early
// and leaves the window open with the user's entries.
void TFComSetup::BB_saveClick()
{
    qv::ComSetup values = formValues();
    auto& services = qv::devicelink::current();
    // The computer's own Bluetooth address is asked for only when the kind is Bluetooth; for other
    // kinds the check gets an empty one.
    const QString localBt = values.mobileType == setup::kKindBluetooth ? services.GetLocalBTAddress() : QString();
    if (const auto refusal = setup::checkForSave(values, cbbBlueList->currentIndex() >= 0, localBt)) {
        qv::messageBox(this, refusal->text, u"提示"_s, refusal->icon);
        // The check names a control by its object name. An empty or unknown name leaves the focus
        // where it is.
        if (!refusal->focus.isEmpty())
            if (auto* w = findChild<QWidget*>(refusal->focus))
                w->setFocus();
        return;
    }
    // Copies the checked address and folder back, so that the window shows what is about to be
    // written, also when the write then fails and it stays open.
    m_blueAddress = values.blueAddress;
    edtRecordPath->setText(values.recordPath);
    if (!writeRow(values))
        return;
    reloadAndRestart();
    qv::messageBox(this, u"保存完成！"_s, u"提示"_s, qv::MbIcon::Information);
    accept();
}

// Writes the whole form, not only the code, before the test opens, so leaving the settings through
// Exit afterwards doesn't take it back. The code is passed on untrimmed, just as formValues()
// stores it, so the test and the row hold the same text.
void TFComSetup::btnTestClick()
{
    const QString code = edtRandCode->text();
    if (code.trimmed().isEmpty()) {
        qv::messageBox(this, u"请填写与iPhone握手的认证码。"_s, u"提示"_s, qv::MbIcon::Warning);
        return;
    }
    // the device link answers with the code being tested
    if (!writeRow(formValues()))
        return;
    reloadAndRestart();
    qv::ui::Modal<TFTestIphone> test(this);
    test->setRegCode(code);
    test.exec();
}

// ---- TFTestIphone ----

TFTestIphone::TFTestIphone(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"FTestIphone"_s);
    setWindowTitle(u"测试iPhone连接拨号"_s);
    edtIP = qv::ui::make<QLineEdit>(this, "edtIP");
    edtNo = qv::ui::make<QLineEdit>(this, "edtNo");
    memState = qv::ui::make<qv::ui::TextBox>(this, "memState");
    memState->setReadOnly(true);
    btnTest = qv::ui::make<QPushButton>(this, "btnTest", u"测试连接"_s);
    tmrHand = qv::ui::named(new QTimer(this), "tmrHand");
    tmrHand->setInterval(3000);
    // The timer would repeat, so each path that ends the wait has to stop it: a new test, the
    // timeout itself and the phone's answer.
    tmrHand->setSingleShot(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(qv::ui::make<QLabel>(this, "lblIP", u"手机IP"_s), 0, 0);
    grid->addWidget(edtIP, 0, 1);
    grid->addWidget(qv::ui::make<QLabel>(this, "lblNo", u"拨打号码"_s), 1, 0);
    grid->addWidget(edtNo, 1, 1);
    grid->addWidget(btnTest, 1, 2);
    grid->addWidget(qv::ui::make<QLabel>(this, "lblState", u"状态提示："_s), 2, 0, 1, 3);
    grid->addWidget(memState, 3, 0, 1, 3);
    resize(460, 320);

    connect(btnTest, &QPushButton::clicked, this, &TFTestIphone::btnTestClick);
    connect(tmrHand, &QTimer::timeout, this, &TFTestIphone::tmrHandTimer);
}

TFTestIphone::~TFTestIphone()
{
    // no call state reaches a window that is gone
    qv::devicelink::current().SetDialupHandle(nullptr);
}

// Call this before the test is run, because m_code goes into both the hello and the dial message.
// It replaces the whole memo, whereas later steps append to it.
void TFTestIphone::setRegCode(const QString& ARegCode)
{
    m_code = ARegCode;
    memState->setPlainText(u"请在iPhone上运行“Brelvo拨号工具”，并设置和PC端相同认证码："_s + ARegCode);
}

void TFTestIphone::addLine(const QString& line) { memState->appendPlainText(line); }

// Each step runs only if the one before it succeeded: address given, address well formed, same
// network, TCP reachable, hello sent. The result of the hello comes later, through event() or
// tmrHandTimer().
void TFTestIphone::btnTestClick()
{
    auto& services = qv::devicelink::current();
    // Ends an earlier attempt first, so that its late answer or its timeout doesn't add lines to
    // the new one.
    services.SetDialupHandle(nullptr);
    tmrHand->stop();
    const QString ip = edtIP->text().trimmed();
    if (ip.isEmpty()) {
        qv::messageBox(this, u"请填写手机设置中的无线局域网的IP。"_s, u"提示"_s, qv::MbIcon::Warning);
        edtIP->setFocus();
        return;
    }
    const auto phone = setup::phoneAddress(ip);
    if (!phone) {
        qv::messageBox(this, u"IP格式不对，请检查。"_s, u"提示"_s, qv::MbIcon::Warning);
        return;
    }
    QStringList listed;
    bool same = false;
    for (const setup::LocalAddress& local : setup::localAddresses()) {
        // Local addresses that phoneAddress() can't read are passed over. One matching adapter is
        // enough, and the gathered list is used only to show the user what was compared.
        if (!setup::phoneAddress(local.ip))
            continue;
        listed << local.ip;
        same = same || setup::sameNetwork(*phone, local);
    }
    if (!same) {
        qv::messageBox(this, u"电脑IP和手机IP不是在一个网段，请检查。"_s, u"提示"_s, qv::MbIcon::Warning);
        addLine(u"本机IP："_s + (listed.isEmpty() ? QString() : u"\n"_s + listed.join(u'\n')));
        return;
    }
    // An empty text means the connection worked; otherwise it is the reason, which is added to the
    // memo line.
    const QString error = setup::tcpProbe(*phone, m_port, 1000);
    if (!error.isEmpty()) {
        addLine(u"无法连接手机，请确定手机和PC为同一个网段，并且iPhone手机设置中，“Brelvo拨号工具”允许使用WLAN。"_s +
                error);
        edtIP->setFocus();
        return;
    }
    // Registered before the hello goes out, so that a quick answer already finds this window. With
    // code 1234 the message reads <SCMD=0/><RAND=1234/><MSG=/>.
    services.SetDialupHandle(this);
    services.SendUdpMsg(ip, u"<SCMD=%1/><RAND=%2/><MSG=/>"_s.arg(0).arg(m_code));
    addLine(u"向手机发送握手请求，等待应答。"_s);
    tmrHand->start();
}

// Stopping the timer makes this line appear once per test. The window stays registered, so an
// answer that comes after the wait is still taken and leads on to the dial.
void TFTestIphone::tmrHandTimer()
{
    tmrHand->stop();
    addLine(u"手机没有应答。请确定手机和PC是同一个网段，并且手机允许Brelvo拨号工具使用WLAN。"_s);
}

// Handles the four dial messages and passes everything else to QDialog, without which painting,
// closing and keys would stop working. Only the hello's answer triggers an action; the other three
// just add a line and don't check in which order they come.
bool TFTestIphone::event(QEvent* e)
{
    if (qv::isMessage(e, qv::WM_DIAL_HANDOK)) {
        tmrHand->stop();
        addLine(u"手机应答OK。"_s);
        const QString number = edtNo->text().trimmed();
        // Without a number the test ends here with the link proven; after filling it in, the user
        // presses the test button again, which repeats the hello.
        if (number.isEmpty()) {
            addLine(u"请填写要拨打的电话号码。"_s);
            edtNo->setFocus();
            return true;
        }
        auto& services = qv::devicelink::current();
        services.SetDialupHandle(this);
        // Code and number go in with a single arg() call, so a "%3" inside the code isn't taken
        // for the number's place. Code 1234 and number 5550100 give
        // <SCMD=5/><RAND=1234/><MSG=5550100/>.
        services.SendUdpMsg(edtIP->text().trimmed(), u"<SCMD=%1/><RAND=%2/><MSG=%3/>"_s.arg(5).arg(m_code, number));
        addLine(u"向手机发送拨号指令。"_s);
        return true;
    }
    if (qv::isMessage(e, qv::WM_DIAL_DIALING)) {
        addLine(u"拨号中......"_s);
        return true;
    }
    if (qv::isMessage(e, qv::WM_DIAL_CONNECTED)) {
        addLine(u"接通。"_s);
        return true;
    }
    if (qv::isMessage(e, qv::WM_DIAL_CALLEND)) {
        addLine(u"挂断。"_s);
        return true;
    }
    return QDialog::event(e);
}

// ---- TFSelectOneMobile ----

struct TFSelectOneMobile::Controls {
    // These pointers don't own the widgets; the dialog does, as their parent.
    QComboBox* cbbWifiList = nullptr;
    QPushButton* BB_OK = nullptr;
    QPushButton* BB_close = nullptr;
};

TFSelectOneMobile::TFSelectOneMobile(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FSelectOneMobile"_s);
    setWindowTitle(u"请选择手机"_s);
    d->cbbWifiList = qv::ui::make<QComboBox>(this, "cbbWifiList");
    d->BB_OK = qv::ui::make<QPushButton>(this, "BB_OK", u"确定(&O)"_s);
    d->BB_close = qv::ui::make<QPushButton>(this, "BB_close", u"关闭(&C)"_s);
    auto* grid = new QGridLayout(this);
    grid->addWidget(qv::ui::make<QLabel>(this, "lblWifiList", u"手机列表"_s), 0, 0);
    grid->addWidget(d->cbbWifiList, 0, 1, 1, 2);
    grid->addWidget(d->BB_OK, 1, 1);
    grid->addWidget(d->BB_close, 1, 2);
    connect(d->BB_OK, &QPushButton::clicked, this, &TFSelectOneMobile::BB_OKClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where Controls is complete, because unique_ptr can't delete a type that is only
// declared in the header.
TFSelectOneMobile::~TFSelectOneMobile() = default;

// Replaces any earlier list and clears the choice Qt makes by itself, so that the user has to pick
// a phone even when there is only one.
void TFSelectOneMobile::setPhones(const QStringList& addresses)
{
    d->cbbWifiList->clear();
    d->cbbWifiList->addItems(addresses);
    d->cbbWifiList->setCurrentIndex(-1);
}

// Reads the box as it stands, also after the window was cancelled, so a caller must look at the
// dialog's result before using it. Empty when nothing is chosen.
QString TFSelectOneMobile::chosen() const { return d->cbbWifiList->currentText(); }

void TFSelectOneMobile::BB_OKClick()
{
    if (d->cbbWifiList->currentText().isEmpty()) {
        qv::showMessage(u"请选择手机。"_s, this);
        d->cbbWifiList->setFocus();
        return;
    }
    accept();
}
