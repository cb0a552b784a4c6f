// The single-number dialing window: its controls, the number handed over, dialing
// through the dialing window's devices, the call-state messages, the call record
// with CustomId -1, the recorder, "新增客户(&S)" and closing.
#include "OnlyDial.h"

#include "CallRecording.h"
#include "DialDevices.h"
#include "DialSetup.h"
#include "DialRecording.h"
#include "DialSetupGroup.h"
#include "PlayOgg.h"
#include "Recorder.h"

#include "Browser.h"
#include "CityTable.h"
#include "Clock.h"
#include "Db.h"
#include "DialServices.h"
#include "MakerSite.h"
#include "MsgBox.h"
#include "Openings.h"
#include "ProgramDb.h"
#include "Report.h"
#include "UnitDM.h"
#include "WinMessages.h"
#include "WindowKit.h"
#include "WindowOpeners.h"
#include "WindowSeats.h"
#include "TextBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using qv::tel::DialWindow;
using qv::tel::MobileDialKind;
using qv::tel::PhoneLink;

// A QPointer turns null by itself when the window is destroyed, so it can be tested before use and
// no destructor line has to reset it.
QPointer<TFOnlyDial> FOnlyDial;

namespace {

// The recordings of this window belong to no customer.
const QString kNoCustomerKey = u"-1"_s;

// Asked for again at each use and never stored, so a call goes to whatever device services are
// current at that moment.
qv::devicelink::DialServices& onlyDialDevice() { return qv::devicelink::current(); }

} // namespace

QString TFOnlyDial::helpPage() { return qv::makerPage(u"grabnumber.htm"_s).toString(); }

// The order matters: buildControls() comes before DialRecording, which is handed the recording
// buttons, the time label and the level bar, and GB_setup->load() comes before fillWifiMobiles(),
// which asks GB_setup for the default mobile.
TFOnlyDial::TFOnlyDial(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"FOnlyDial"_s);
    qv::seats::singleDialer().take(this);
    setWindowTitle(u"单独拨号"_s);
    FOnlyDial = this;
    buildControls();

    m_rec = new qv::tel::DialRecording(this, {btnRecord, btnStop, btnPlay, btnDelete, lblTime, pbLevel},
                                       [this](const QString& line) { memo(line); });
    // A recording that ends without the stop button takes the same route as a manual stop, so it
    // is also stopped under the current record id; a line is shown only when there is a reason.
    connect(m_rec, &qv::tel::DialRecording::finishedByItself, this, [this](const QString& message) {
        stopRecording();
        if (!message.isEmpty())
            memo(message);
    });
    GB_setup->load();
    if (phoneLink() == PhoneLink::AndroidWifi) {
        if (onlyDialDevice().GetMobileHandOk())
            fillWifiMobiles();
        else
            BB_mobileDial->setEnabled(false);
    }
    onlyDialDevice().SetDialupHandle(nullptr);
    // Filling the controls above is no edit by the user: with the mark cleared, done() saves only
    // later changes.
    GB_setup->clearChanged();
}

// Covers a window deleted without passing through done(). The child controls still exist here,
// since QWidget deletes them only after this body.
TFOnlyDial::~TFOnlyDial()
{
    if (m_rec->isRecording())
        stopRecording();
    onlyDialDevice().SetDialupHandle(nullptr);
}

void TFOnlyDial::buildControls()
{
    using qv::ui::make;
    auto* header = new QGridLayout;
    // Each header item takes two grid columns, caption then value: col 2 puts the caption in
    // column 4 and the value in column 5.
    const auto headerLabel = [this, header](const char* name, const QString& caption, int row, int col) {
        header->addWidget(new QLabel(caption, this), row, col * 2);
        auto* l = make<QLabel>(this, name);
        l->setMinimumWidth(100);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        header->addWidget(l, row, col * 2 + 1);
        return l;
    };
    lblType = headerLabel("lblType", u"类型："_s, 0, 0);
    lblAreaCode = headerLabel("lblAreaCode", u"区号："_s, 0, 1);
    lblNumber = headerLabel("lblNumber", u"号码："_s, 0, 2);
    lblCity = headerLabel("lblCity", u"城市："_s, 1, 0);
    lblProvince = headerLabel("lblProvince", u"省份："_s, 1, 1);
    lblLastDial = headerLabel("lblLastDial", u"最后拨打号码："_s, 1, 2);
    QFont bold = lblNumber->font();
    bold.setBold(true);
    lblNumber->setFont(bold);
    lblLastDial->setFont(bold);

    auto* dialBox = make<QGroupBox>(this, "GB_dial", u"拨号"_s);
    E_deskDial = make<QLineEdit>(dialBox, "E_deskDial");
    E_mobileDial = make<QLineEdit>(dialBox, "E_mobileDial");
    E_deskDial->setValidator(qv::tel::dialKeys(DialWindow::OnlyDial, qv::tel::DialField::Prefix, E_deskDial));
    E_mobileDial->setValidator(qv::tel::dialKeys(DialWindow::OnlyDial, qv::tel::DialField::Prefix, E_mobileDial));
    BB_deskDial = make<QPushButton>(dialBox, "BB_deskDial", u"座机拨打"_s);
    BB_mobileDial = make<QPushButton>(dialBox, "BB_mobileDial", u"手机拨打(&D)"_s);
    BB_hangUp = make<QPushButton>(dialBox, "BB_hangUp", u"挂机(&Z)"_s);
    // Must follow the creation of BB_hangUp, which setCallOn() dereferences.
    setCallOn(false);
    BB_addCustom = make<QPushButton>(dialBox, "BB_addCustom", u"新增客户(&S)"_s);
    auto* dialGrid = new QGridLayout(dialBox);
    dialGrid->addWidget(E_deskDial, 0, 0);
    dialGrid->addWidget(BB_deskDial, 0, 1);
    dialGrid->addWidget(E_mobileDial, 1, 0);
    dialGrid->addWidget(BB_mobileDial, 1, 1);
    dialGrid->addWidget(BB_hangUp, 2, 1);
    dialGrid->addWidget(BB_addCustom, 3, 1);

    auto* memoBox = new QVBoxLayout;
    memoBox->addWidget(new QLabel(u"状态提示："_s, this));
    M_state = make<qv::ui::TextBox>(this, "M_state");
    M_state->setReadOnly(true);
    memoBox->addWidget(M_state, 1);

    GB_setup = new qv::tel::TDialSetupGroup(DialWindow::OnlyDial, this);
    lblWifiMobile = make<QLabel>(GB_setup, "lblWifiMobile", u"默认拨号手机(Wifi)"_s);
    cbWifiMobile = make<QComboBox>(GB_setup, "cbWifiMobile");
    lblWifiMobile->setEnabled(false);
    cbWifiMobile->setEnabled(false);
    GB_setup->addRow(lblWifiMobile, cbWifiMobile);

    auto* recordBox = make<QGroupBox>(this, "pnlRecord", u"通话录音"_s);
    btnRecord = make<QPushButton>(recordBox, "btnRecord", u"开始录音"_s);
    btnStop = make<QPushButton>(recordBox, "btnStop", u"停止"_s);
    btnPlay = make<QPushButton>(recordBox, "btnPlay", u"播放"_s);
    btnDelete = make<QPushButton>(recordBox, "btnDelete", u"删除"_s);
    // Nothing has been dialed yet. This class enables btnRecord only after a desk dial that
    // returns DoneRecord, and disables it on a mobile dial or a failed desk dial.
    for (QPushButton* b : {btnRecord, btnStop, btnPlay, btnDelete})
        b->setEnabled(false);
    lblTime = make<QLabel>(recordBox, "lblTime", u"0:00:00"_s);
    pbLevel = make<QProgressBar>(recordBox, "pbLevel");
    pbLevel->setRange(0, 40);
    pbLevel->setValue(0);
    pbLevel->setTextVisible(false);
    pbLevel->setMaximumHeight(10);
    auto* recordLayout = new QGridLayout(recordBox);
    recordLayout->addWidget(btnRecord, 0, 0);
    recordLayout->addWidget(btnStop, 0, 1);
    recordLayout->addWidget(btnPlay, 0, 2);
    recordLayout->addWidget(btnDelete, 0, 3);
    recordLayout->addWidget(lblTime, 0, 4);
    recordLayout->addWidget(pbLevel, 1, 0, 1, 5);

    BB_help = make<QPushButton>(this, "BB_help", u"帮助"_s);

    auto* left = new QVBoxLayout;
    left->addWidget(dialBox);
    left->addLayout(memoBox, 1);
    left->addWidget(recordBox);
    auto* middle = new QHBoxLayout;
    middle->addLayout(left, 3);
    middle->addWidget(GB_setup, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(BB_help);
    // Passing the dialog to the outermost layout installs it there; the nested layouts, made
    // without a parent, get their owner when they are added.
    auto* all = new QVBoxLayout(this);
    all->addLayout(header);
    all->addLayout(middle, 1);
    all->addLayout(bottom);
    // 820 by 560 unless the controls need more: a minimum hint of 900 by 500 gives 900 by 560.
    resize(QSize(820, 560).expandedTo(minimumSizeHint()));

    // Enter in a field never presses another button: only the mobile field's own
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    connect(E_mobileDial, &QLineEdit::returnPressed, this, [this] {
        if (BB_mobileDial->isEnabled())
            BB_mobileDial->click();
    });
    connect(BB_deskDial, &QPushButton::clicked, this, &TFOnlyDial::BB_deskDialClick);
    connect(BB_mobileDial, &QPushButton::clicked, this, &TFOnlyDial::BB_mobileDialClick);
    connect(BB_hangUp, &QPushButton::clicked, this, &TFOnlyDial::BB_hangUpClick);
    connect(BB_addCustom, &QPushButton::clicked, this, &TFOnlyDial::BB_addCustomClick);
    connect(BB_help, &QPushButton::clicked, this, &TFOnlyDial::BB_helpClick);
    connect(btnRecord, &QPushButton::clicked, this, &TFOnlyDial::btnRecordClick);
    connect(btnStop, &QPushButton::clicked, this, &TFOnlyDial::btnStopClick);
    connect(btnPlay, &QPushButton::clicked, this, &TFOnlyDial::btnPlayClick);
    connect(btnDelete, &QPushButton::clicked, this, &TFOnlyDial::btnDeleteClick);
}

void TFOnlyDial::memo(const QString& line) { qv::tel::appendMemoLine(M_state, line); }

// The type is read again at each call and not cached here; without DM_ADOConn an empty type is
// classified.
PhoneLink TFOnlyDial::phoneLink() const
{
    return qv::tel::phoneLinkOf(DM_ADOConn ? DM_ADOConn->getMobileType() : QString());
}

void TFOnlyDial::fillWifiMobiles()
{
    qv::tel::fillWifiMobiles(cbWifiMobile, lblWifiMobile, onlyDialDevice().onlineMobileNames(),
                             GB_setup->defaultMobile());
}

// ---- the number ----

void TFOnlyDial::setNoInfo(const QString& AType, const QString& ATelCode, const QString& Value)
{
    // The members keep the values as handed over, and dialed() builds its first row from them. For
    // a mobile number the area-code label may show the code found by the lookup while m_code still
    // holds ATelCode.
    m_kind = AType;
    m_code = ATelCode;
    m_number = Value;
    lblType->setText(AType);
    lblAreaCode->setText(ATelCode);
    lblNumber->setText(Value);
    lblCity->clear();
    lblProvince->clear();
    // Filled only for a mobile number whose place was found; for landlines, other kinds and
    // unknown mobiles dialStrings() gets no origin.
    std::optional<qv::tel::MobileOrigin> origin;
    if (AType == qv::tel::landlineKind() && !ATelCode.isEmpty()) {
        if (const auto row = qv::programCities().byAreaCode(ATelCode)) {
            lblCity->setText(row->city);
            lblProvince->setText(row->province);
        }
    } else if (AType == qv::tel::mobileKind()) {
        if (const auto where = qv::tel::mobileWhere(Value)) {
            lblAreaCode->setText(where->areaCode);
            lblCity->setText(where->city);
            lblProvince->setText(where->province);
            origin = where->origin();
        }
    }
    const qv::tel::DialStrings dial =
        qv::tel::dialStrings(DialWindow::OnlyDial, GB_setup->setup(), Value, ATelCode, origin);
    if (!dial.memo.isEmpty())
        memo(dial.memo);
    // A missing string empties its field, so nothing of the previously grabbed number is left
    // there to be dialed.
    E_deskDial->setText(dial.desk.value_or(QString()));
    E_mobileDial->setText(dial.mobile.value_or(QString()));
}

// ---- dialing ----

void TFOnlyDial::BB_deskDialClick()
{
    // A copy of the text, because dialed() clears the field while the string is still in use.
    const QString s = E_deskDial->text().trimmed();
    const qv::tel::DeskDial r =
        qv::tel::deskDial(onlyDialDevice(), s, m_offHook, [this](const QString& line) { memo(line); });
    if (r == qv::tel::DeskDial::Refused)
        return;
    // No record is written and the field keeps its number, so the off-hook message handled in
    // event() can dial the same string.
    if (r == qv::tel::DeskDial::NeedsHandset) {
        BB_deskDial->setEnabled(true);
        return;
    }
    BB_deskDial->setEnabled(false);
    if (r == qv::tel::DeskDial::Failed) {
        btnRecord->setEnabled(false);
    } else {
        // recordDial() goes first because it sets m_telRecordId, which the recording is started
        // with.
        recordDial(s, u"座机去电"_s);
        if (r == qv::tel::DeskDial::DoneRecord) {
            btnRecord->setEnabled(true);
            m_rec->start(kNoCustomerKey, m_telRecordId);
        }
        dialed(s);
    }
    BB_deskDial->setEnabled(true);
}

void TFOnlyDial::BB_mobileDialClick()
{
    auto& dev = onlyDialDevice();
    // An empty result ends the attempt before the record id or the recording button is touched.
    // The reference s below points into checked, which lives to the end of the handler, so
    // clearing the field in dialed() does not affect it.
    const auto checked =
        qv::tel::startMobileDial(dev, m_call, E_mobileDial->text(), [this](const QString& line) { memo(line); });
    if (!checked)
        return;
    const QString& s = *checked;
    btnRecord->setEnabled(false);
    bool ok = false;
    bool endedAtOnce = false; // dialed, and over in place of the dial's OK (busy ...)
    // whatever comes from here on is about this dial, never the end of an earlier call
    m_telRecordId = 0;
    // Both dialing branches set m_call.kind, which later picks the hang-up command, and register
    // this window before the command goes out. Their early returns come before that registration,
    // so they leave nothing to undo.
    switch (phoneLink()) {
    case PhoneLink::Serial: {
        if (!dev.getMobileLinked()) {
            memo(u"您没有连接手机。"_s);
            return;
        }
        const qv::tel::SerialDial dial = qv::tel::serialDial(s, GB_setup->cdmaDeskPhone(),
                                                             GB_setup->gsmDeskPhone());
        if (!dial.memo.isEmpty())
            memo(dial.memo);
        m_call.kind = dial.kind;
        // the call-state messages and the watch of the call come here from its command on
        dev.SetDialupHandle(this);
        const auto answer = dev.dialMobile(dial.command);
        // Ok leads to an open call and Ended to a call filed at once; with another answer both
        // flags stay false and the dial ends in the error message below.
        ok = answer == qv::devicelink::DialServices::DialAnswer::Ok;
        endedAtOnce = answer == qv::devicelink::DialServices::DialAnswer::Ended;
        break;
    }
    case PhoneLink::AndroidWifi: {
        m_call.kind = MobileDialKind::Wifi;
        const auto phone = qv::tel::wifiDialPhone(
            dev, cbWifiMobile, [this] { fillWifiMobiles(); }, [this](const QString& line) { memo(line); });
        if (!phone)
            return;
        QString error;
        dev.SetDialupHandle(this);
        ok = dev.DialWifi(*phone, s, error);
        if (ok)
            GB_setup->takeDialedMobile(*phone);
        else
            memo(u"拨号错误："_s + error);
        break;
    }
    default:
        memo(u"手机拨号支持安卓wifi连接，无线固话，以及有modem功能的手机这三种类型，请在通讯设置里正确设置"_s);
        return;
    }
    if (endedAtOnce) {
        // the modem dialed and the call ended at once: filed without talk time
        dev.SetDialupHandle(nullptr);
        setCallOn(false);
        recordDial(s, u"手机去电"_s);
        // Start and reported seconds are set afresh so that nothing of an earlier call enters the
        // length. recordDial() must have run before, or writeCallEnd() would find no record id and
        // return.
        m_call.begin = qv::Clock::now();
        m_call.reported = 0;
        memo(u"未接通。"_s);
        writeCallEnd();
        dialed(s);
        return;
    }
    // A refused command leaves no call record: m_telRecordId stays 0 from above, and the dialed
    // list, the last number and the fields keep what they had.
    if (!ok) {
        memo(u"手机拨号指令错误。"_s);
        dev.SetDialupHandle(nullptr);
        setCallOn(false);
        return;
    }
    recordDial(s, u"手机去电"_s);
    memo(u"手机拨号指令完成。"_s);
    // From here on event() acts on WM_DIAL_CALLEND. The button has to be enabled before
    // setFocus(), since Qt gives no focus to a disabled widget.
    setCallOn(true);
    BB_hangUp->setFocus();
    // The call's start is the moment the command was accepted, not the moment the other side
    // answers.
    m_call.begin = qv::Clock::now();
    dialed(s);
}

// Keeps the flag and the button in step; the flag decides whether a later end message is acted on
// or dropped.
void TFOnlyDial::setCallOn(bool on)
{
    m_callOn = on;
    BB_hangUp->setEnabled(on);
}

// The call record of a dial, with CustomId -1.
void TFOnlyDial::recordDial(const QString& dial, const QString& direction)
{
    m_telRecordId = 0; // none while a failure is shown
    // A record that could not be written leaves the id at 0, and writeCallEnd() then returns
    // without writing.
    m_telRecordId = qv::tel::writeDialRecord(this, std::nullopt, dial, direction).value_or(0);
    m_rec->newCall();
}

// After a dial: the dialed list, the memo, the last dial; both fields emptied.
void TFOnlyDial::dialed(const QString& dial)
{
    // Only the first row can carry a kind. Example: dialing a grabbed mobile 13800138000 adds its
    // kind, code and number; a second dial of 01012345678 adds a row with that text alone, which
    // BB_addCustomClick() then treats as a number of unknown kind.
    if (m_dialed.isEmpty())
        m_dialed.append({m_kind.trimmed(), m_code.trimmed(), m_number.trimmed()});
    else
        m_dialed.append({QString(), QString(), dial});
    memo(dial);
    lblLastDial->setText(dial);
    E_deskDial->clear();
    E_mobileDial->clear();
}

void TFOnlyDial::BB_hangUpClick()
{
    auto& dev = onlyDialDevice();
    // The flag drops before the command goes out, so an end message arriving during the hang-up is
    // ignored and the call is filed once, by writeCallEnd() below.
    setCallOn(false);
    switch (m_call.kind) {
    case MobileDialKind::CdmaDesk:
        dev.OnlyAtCmd(u"AT+CALLEND\r"_s);
        break;
    case MobileDialKind::Wifi:
        // a failed hang-up ends here: the phone's own word of the end still files the call
        if (qv::tel::wifiHangUp(dev, cbWifiMobile->currentText(), [this](const QString& l) { memo(l); }) !=
            qv::tel::WifiHangUp::Done) {
            // Set directly and not through setCallOn(): event() accepts the end message again
            // while the button stays disabled.
            m_callOn = true;
            return;
        }
        break;
    default:
        dev.OnlyAtCmd(u"ATH0\r"_s);
        break;
    }
    memo(u"通话结束。"_s);
    writeCallEnd();
}

// RecordTime: the time since the call's start, or the seconds the device reported,
// in the regional long time format; written with its change notice.
void TFOnlyDial::writeCallEnd()
{
    if (m_telRecordId <= 0)
        return;
    // One reading of the clock serves both the length and the time handed to recordCallEnd(), so
    // the two agree.
    const QDateTime now = qv::Clock::now();
    qv::tel::CallLength len = m_call.length(now);
    len.recordTime = qv::tel::elapsedText(len.seconds, qv::tel::regionalLongTimeFormat());
    // This also runs from event(), and Qt does not support exceptions leaving an event handler, so
    // a database error is shown here and goes no further.
    try {
        qv::tel::recordCallEnd(qv::programDb(), m_telRecordId, std::nullopt, len, now);
    } catch (const qv::db::DbError& e) {
        qv::hintError(e.text(), this);
    }
}

// Types below QEvent::User are Qt's own and go straight to QDialog. Above that, the handset
// messages are tried first, then the end of a mobile call, and whatever remains goes to QDialog as
// well.
bool TFOnlyDial::event(QEvent* e)
{
    const auto type = static_cast<int>(e->type());
    if (type < QEvent::User)
        return QDialog::event(e);
    // Null for an event of another class; the end of a call is then reported with zeros.
    const auto* m = dynamic_cast<qv::WinMessageEvent*>(e);
    // lifting the handset dials the desk string at once
    if (qv::tel::handsetMessage(type, m_offHook, BB_deskDial, [this] { BB_deskDialClick(); }, [this] {
            if (m_rec->stopDue())
                stopRecording();
        }))
        return true;
    switch (type) {
    case qv::WM_DIAL_CALLEND: {
        // the device's word about a call the hang-up here already ended and filed
        if (!m_callOn)
            return true;
        // The report is taken before writeCallEnd(), whose length may come from the reported
        // seconds.
        if (const QString line = m_call.takeReport(m ? m->wParam : 0, m ? m->lParam : 0); !line.isEmpty())
            memo(line);
        memo(u"通话结束。"_s);
        onlyDialDevice().SetDialupHandle(nullptr);
        setCallOn(false);
        writeCallEnd();
        return true;
    }
    default:
        return QDialog::event(e);
    }
}

// ---- the recorder ----

bool TFOnlyDial::isRecording() const { return m_rec->isRecording(); }

qv::tel::CallRecorder* TFOnlyDial::recorder() const { return m_rec->recorder(); }

// The stop button, the handset, a recording that ends by itself, closing and the destructor all
// stop through here, so stop() gets the current record id each time.
void TFOnlyDial::stopRecording() { m_rec->stop(m_telRecordId); }

void TFOnlyDial::btnRecordClick() { m_rec->start(kNoCustomerKey, m_telRecordId); }

void TFOnlyDial::btnStopClick() { stopRecording(); }

void TFOnlyDial::btnPlayClick() { qv::openWindow(qv::OpenPlayer{.fileName = m_rec->fileName()}, this); }

void TFOnlyDial::btnDeleteClick() { m_rec->clear(m_telRecordId); }

// ---- a new customer, help, closing ----

void TFOnlyDial::BB_addCustomClick()
{
    if (m_dialed.isEmpty()) {
        qv::hintWarning(u"拨号后才能保存。"_s, this);
        return;
    }
    // The check above guarantees the non-empty list that constLast() needs. The kind decides the
    // fields: a mobile fills mobileNo and mobile2City, a landline contactTel and areaCode, and a
    // row without a kind contactTel alone, with neither changed flag set here.
    const qv::tel::GrabbedNumber last = m_dialed.constLast();
    qv::OpenCustomerEditor::DialedNumber n;
    n.lastContact = qv::Clock::now();
    if (last.kind == qv::tel::mobileKind()) {
        n.mobileChanged = true;
        n.mobileNo = last.number;
        n.mobile2City = last.number;
    } else if (last.kind == qv::tel::landlineKind()) {
        n.telChanged = true;
        n.contactTel = last.number;
        n.areaCode = last.areaCode;
    } else {
        n.contactTel = last.number;
    }
    qv::openWindow(qv::OpenCustomerEditor{.dialed = n}, this);
}

void TFOnlyDial::BB_helpClick() { qv::openInBrowser(QUrl(helpPage())); }

// QDialog would press a default button on Enter, so Enter stops here. Escape still reaches
// QDialog, which rejects the dialog and so runs through done().
void TFOnlyDial::keyPressEvent(QKeyEvent* e)
{
    // Enter in the mobile field dials (its own signal); elsewhere it presses nothing
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(e);
}

void TFOnlyDial::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Whatever was marked as changed before the window appeared does not count as an edit.
    GB_setup->clearChanged();
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

// Closing is not refused during a call: the settings saved when changed, a running
// recording stopped, no window left for the call-state messages.
void TFOnlyDial::done(int r)
{
    // A second call that arrives while the save or the stop of the recording still runs returns at
    // once. The flag falls before QDialog::done(), so a window that is shown again can be closed
    // again.
    if (m_closing)
        return;
    m_closing = true;
    // A failed save is only logged and does not keep the window open.
    if (GB_setup->changed() && !GB_setup->save({}))
        qCWarning(lcTelephony) << "DialSetup.xml not written";
    if (m_rec->isRecording())
        stopRecording();
    onlyDialDevice().SetDialupHandle(nullptr);
    m_closing = false;
    QDialog::done(r);
}
