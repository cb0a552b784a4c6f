#include "SmsState_p.h"

#include "AppPaths.h"
#include "BlueLink.h"
#include "CallerIdLibrary.h"
#include "CallerIdPort.h"
#include "Changes.h"
#include "GridKit.h"
#include "SmsSetupAdv.h"
#include "SmsStateDialServices.h"
#include "InputBox.h"
#include "MainFrameHooks.h"
#include "MsgBox.h"
#include "OnlineMobiles.h"
#include "PhoneUdpLink.h"
#include "ProgramDb.h"
#include "Report.h"
#include "UnitDM.h"
#include "WinMessages.h"
#include "WindowKit.h"
#include "WindowSeats.h"
#include "TextBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemWatcher>
#include <QScopeGuard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkInterface>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QThread>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

TFSmsState* FSmsState = nullptr;

namespace {

QStringList systemAddresses()
{
    QStringList out;
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            out << a.toString();
    return out;
}

std::function<QStringList()>& addressLister()
{
    static std::function<QStringList()> lister = systemAddresses;
    return lister;
}

QLabel* label(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    return l;
}

} // namespace

static std::pair<double, double>& defaultTimeScale()
{
    static std::pair<double, double> f{1.0, 1.0};
    return f;
}

void TFSmsState::setDefaultTimeScale(double pauses, double waits) { defaultTimeScale() = {pauses, waits}; }

void TFSmsState::setLocalAddressLister(std::function<QStringList()> lister)
{
    // none: the machine's own addresses again
    addressLister() = lister ? std::move(lister) : std::function<QStringList()>(systemAddresses);
}

TFSmsState::TFSmsState(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_mobile(new qv::TMobileDriver(static_cast<qv::DriverHost*>(this))), m_callerId(std::make_unique<qv::TCallerIdPort>()),
      d(std::make_unique<Controls>())
{
    setObjectName(u"FSmsState"_s);
    qv::seats::deviceWindow().take(this);
    setWindowTitle(u"待发箱"_s);
    if (!FSmsState)
        FSmsState = this;
    buildControls();
    resize(873, 592);
    PhoneLink = new TPhoneUdpLink(this);
    BlueLink = new TBlueLink(PhoneLink, this);
    qv::devicelink::installSmsStateDialServices(this);
    // the Bluetooth link's lines go to the memo, both status bars and the hint
    connect(BlueLink, &TBlueLink::logLine, this, [this](const QString& line) {
        appendMemo(line);
        showDeviceStatus(line);
    });
    connect(BlueLink, &TBlueLink::statusText, this, [this](const QString& text) { showDeviceStatus(text); });
    connect(PhoneLink, &TPhoneUdpLink::logLine, this, [this](const QString& line) { appendMemo(line); });
    connect(PhoneLink, &TPhoneUdpLink::phoneStatusChanged, this,
            [this](const QString& part) {
                m_mobileStatus = part;
                showDeviceStatus(m_mobileStatus + m_callerIdStatus);
            });
    m_dialWatch = new QTimer(this);
    connect(m_dialWatch, &QTimer::timeout, this, &TFSmsState::askDialedCall);
    connectCalls();
    setTimeScale(defaultTimeScale().first, defaultTimeScale().second);

    // the caller-ID library; its log goes to the memo, its data into the caller-ID reply buffer
    m_library = qv::makeCallerIdLibrary();
    QPointer<TFSmsState> self(this);
    m_libraryHandle = m_library->init(
        [this](const QString& text) {
            m_callerId->clearBuffer();
            m_callerId->receive(text.toLatin1());
        },
        [self](const QString& text) {
            QMetaObject::invokeMethod(
                self, [self, text] {
                    if (self)
                        self->appendMemo(text);
                },
                Qt::QueuedConnection);
        });
    if (const QString why = m_library->missingReason(); !why.isEmpty())
        appendMemo(why);
    // the duplicate list and the outbox; rows a killed run left are the user's to decide
    buildOutbox();
    duplicateIds.clear();
    refreshGrid();
    // a message queued, edited, sent or deleted anywhere shows in the list
    new qv::ChangeWatch(this, {qv::Entity::Outbox}, [this](const qv::ChangeBatch&) { outboxChanged(); });
    // ring handling
    m_state.ringReady = true;
    // the devices
    DoInitTrd();
    // nothing changed yet; the known phone addresses
    gChangedSms = false;
    FMobileHisChanged = false;
    PhoneLink->LoadMobileHis();
    // call states; automatic recording of desk-phone calls when the marker file exists
    FArrHWState = {0, 0, 0};
    FHwIsAutoRec = QFile::exists(qv::programFolder() + u"fwtautorec.ini"_s);
    FHWCidHandle = nullptr;
    askAboutInterrupted();
}

TFSmsState::~TFSmsState()
{
    qv::devicelink::uninstallSmsStateDialServices(this);
    // the phones hear that the computer leaves
    if (PhoneLink->wlanReady())
        PhoneLink->ByeToMobile();
    // a send run ends between two messages; its last lines still come here
    if (m_loop && m_loop->isRunning()) {
        m_state.stopRequest = true;
        waitForLoop();
    }
    if (m_stopping) {
        m_stopping = false;
        QApplication::restoreOverrideCursor();
    }
    m_loop.reset();
    // the pacing, when the user changed it
    if (gChangedSms)
        qv::sms::writePacing(qv::programFolder() + u"SmsCount.xml"_s,
                             {d->edtTotalCount->text(), d->edtWaitMin->text(), d->edtInterval->text(), d->edtInterval2->text()});
    // the bring-up ends at its next wait
    if (m_bringUp) {
        m_bringUp->requestStop();
        m_mobile->abort();
        m_callerId->abort();
        m_bringUp->wait();
    }
    m_mobile->abort();
    m_callerId->abort();
    // a question about the dialed call ends with the port's abort, and so does the probe
    // of a caller-ID port found again
    m_closing = true;
    if (m_dialQuery)
        m_dialQuery->wait();
    if (m_callerIdProbe)
        m_callerIdProbe->wait();
    // the mobile port closes and settles
    if (m_mobile->isPortOpen()) {
        m_mobile->closePort();
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(2000 * m_timeScale)));
    }
    m_callerId->closePort();
    // the phone service; the known phone addresses
    PhoneLink->StopService();
    // the Bluetooth listener stops, the client socket is freed
    BlueLink->shutDown();
    PhoneLink->SaveMobileHis();
    // the caller-ID library
    if (m_libraryHandle > 0) {
        m_library->free(m_libraryHandle);
        m_libraryHandle = 0;
    }
    m_library.reset();
    if (FSmsState == this)
        FSmsState = nullptr;
}

void TFSmsState::buildControls()
{
    using qv::ui::make;
    auto* v = new QVBoxLayout(this);

    d->P_top = make<QLabel>(this, "P_top", u"待发送短信列表"_s);
    d->P_top->setAlignment(Qt::AlignCenter);
    d->P_top->setFrameShape(QFrame::Panel);
    d->P_top->setFrameShadow(QFrame::Raised);
    d->P_top->setMinimumHeight(28);
    QFont f = d->P_top->font();
    f.setBold(true);
    d->P_top->setFont(f);
    v->addWidget(d->P_top);

    auto* counts = new QHBoxLayout;
    d->Label2 = make<QLabel>(this, "Label2", u"待发短信列表(红色标识为重复行)："_s);
    d->E_Result = make<QLabel>(this, "E_Result");
    d->lblRepeat = make<QLabel>(this, "lblRepeat", u"手机号码重复的记录数：0"_s);
    d->lblRepeat->setCursor(Qt::PointingHandCursor);
    d->lblRepeat->setToolTip(u"点击重新统计手机号码重复的记录数"_s);
    counts->addWidget(d->Label2);
    counts->addStretch();
    counts->addWidget(d->E_Result);
    counts->addSpacing(16);
    counts->addWidget(d->lblRepeat);
    v->addLayout(counts);

    d->DBGE_wait = new qv::grid::GridView(this, "DBGE_wait");
    d->PM_wait = qv::ui::named(new QMenu(d->DBGE_wait), "PM_wait");
    v->addWidget(d->DBGE_wait, 1);

    auto* options = new QHBoxLayout;
    options->addWidget(label(this, u"短信号码类别："_s));
    d->RB_all = make<QRadioButton>(this, "RB_all", u"全部"_s);
    d->RB_lt = make<QRadioButton>(this, "RB_lt", u"联通"_s);
    d->RB_yd = make<QRadioButton>(this, "RB_yd", u"移动"_s);
    d->RB_all->setChecked(true);
    options->addWidget(d->RB_all);
    options->addWidget(d->RB_lt);
    options->addWidget(d->RB_yd);
    options->addSpacing(24);
    d->chkTimeSend = make<QCheckBox>(this, "chkTimeSend", u"定时发送"_s);
    d->TE_TimeSend = make<QTimeEdit>(this, "TE_TimeSend");
    d->TE_TimeSend->setDisplayFormat(u"HH:mm:ss"_s);
    d->TE_TimeSend->hide();
    options->addWidget(d->chkTimeSend);
    options->addWidget(d->TE_TimeSend);
    options->addSpacing(24);
    d->chkFwtSms = make<QCheckBox>(this, "chkFwtSms", u"使用电信无线固话发送短信"_s);
    options->addWidget(d->chkFwtSms);
    options->addStretch();
    v->addLayout(options);

    auto* pacing = new QHBoxLayout;
    auto edit = [this](const char* name) {
        auto* e = make<QLineEdit>(this, name);
        e->setFixedWidth(48);
        // only the user's typing (textEdited) marks the pacing changed
        connect(e, &QLineEdit::textEdited, this, [this] { gChangedSms = true; });
        return e;
    };
    d->edtTotalCount = edit("edtTotalCount");
    d->edtWaitMin = edit("edtWaitMin");
    d->edtInterval = edit("edtInterval");
    d->edtInterval2 = edit("edtInterval2");
    pacing->addWidget(label(this, u"群发"_s));
    pacing->addWidget(d->edtTotalCount);
    pacing->addWidget(label(this, u"条后暂停"_s));
    pacing->addWidget(d->edtWaitMin);
    pacing->addWidget(label(this, u"分钟。"_s));
    pacing->addSpacing(24);
    pacing->addWidget(label(this, u"两条短信之间间隔"_s));
    pacing->addWidget(d->edtInterval);
    pacing->addWidget(label(this, u"至"_s));
    pacing->addWidget(d->edtInterval2);
    pacing->addWidget(label(this, u"秒。"_s));
    pacing->addSpacing(24);
    d->SB_AdvSetup = make<QToolButton>(this, "SB_AdvSetup", u"高级设置"_s);
    d->SB_AdvSetup->setAutoRaise(true);
    connect(d->SB_AdvSetup, &QToolButton::clicked, this, [this] {
        qv::ui::Modal<TFSmsSetupAdv> dlg(this);
        dlg.exec();
    });
    pacing->addWidget(d->SB_AdvSetup);
    pacing->addStretch();
    v->addLayout(pacing);

    d->Label9 = make<QLabel>(
        this, "Label9",
        u"注意：工信部规定09年6月中旬起所有的手机非节假日每小时不能超过200条，每天总量不能超过1000条，节假日每小时不能超过500条，每天总量不能超过2000条。建议两条短信之间间隔设置35秒以上。由此带来的不便请广大用户谅解。"_s);
    d->Label9->setWordWrap(true);
    d->Label9->setStyleSheet(u"color: red"_s);
    v->addWidget(d->Label9);

    v->addWidget(label(this, u"系统提示："_s));
    d->M_result = make<qv::ui::TextBox>(this, "M_result");
    d->M_result->setReadOnly(true);
    d->M_result->setMaximumHeight(110);
    v->addWidget(d->M_result);

    auto* run = new QHBoxLayout;
    d->PB_resut = make<QProgressBar>(this, "PB_resut");
    d->PB_resut->setMaximum(10000);
    d->PB_resut->setValue(0);
    d->PB_resut->setTextVisible(false);
    d->BB_DealSms = make<QPushButton>(this, "BB_DealSms", u"开始发送"_s);
    d->BB_stop = make<QPushButton>(this, "BB_stop", u"停止发送"_s);
    d->BB_stop->setEnabled(false);
    run->addWidget(d->PB_resut, 1);
    run->addWidget(d->BB_DealSms);
    run->addWidget(d->BB_stop);
    v->addLayout(run);

    d->SB_result = make<QStatusBar>(this, "SB_result");
    d->SB_result->setSizeGripEnabled(false);
    d->m_panel0 = new QLabel(d->SB_result);
    d->m_panel0->setMinimumWidth(700);
    d->m_panel1 = new QLabel(d->SB_result);
    d->m_panel1->setFixedWidth(50);
    d->SB_result->addWidget(d->m_panel0, 1);
    d->SB_result->addWidget(d->m_panel1);
    v->addWidget(d->SB_result);

    d->MRepeatID = make<qv::ui::TextBox>(this, "MRepeatID");
    d->MRepeatID->hide();
    d->M_DwonPb = make<qv::ui::TextBox>(this, "M_DwonPb");
    d->M_DwonPb->hide();

    d->tmrWaitMin = qv::ui::named(new QTimer(this), "tmrWaitMin");
    d->tmrWaitMin->setInterval(60000);
    d->Tm_Send = qv::ui::named(new QTimer(this), "Tm_Send");
    d->Tm_Send->setInterval(61000);
}

void TFSmsState::startSendRun()
{
    if (!m_runActive)
        BB_DealSmsClick();
}

void TFSmsState::stopSendRun()
{
    if (m_runActive && !m_stopping)
        BB_stopClick();
}

void TFSmsState::stopSendRunAndWait()
{
    stopSendRun();
    if (m_loopActive && !m_loopIsPhoneApp && m_loop) {
        // the loop's last lines and its end (loopEnded) are queued here: handed over now
        waitForLoop();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}

void TFSmsState::setFwtSms(bool on) { d->chkFwtSms->setChecked(on); }

QString TFSmsState::carrierFilter() const
{
    return d->RB_lt->isChecked() ? u"联通"_s : d->RB_yd->isChecked() ? u"移动"_s : u"全部"_s;
}

// ---- the device bring-up ----

bool TFSmsState::bringUpRunning() const { return m_bringUpStarting || (m_bringUp && m_bringUp->isRunning()); }

void TFSmsState::waitForBringUp()
{
    // serves the queue meanwhile: the report of the running one is shown first
    if (m_bringUp) {
        QEventLoop loop;
        connect(m_bringUp.get(), &QThread::finished, &loop, &QEventLoop::quit);
        if (m_bringUp->isRunning())
            loop.exec();
    }
    QCoreApplication::processEvents();
}

void TFSmsState::DoInitTrd()
{
    // only one bring-up at a time, and every one starts from closed ports; the probe of
    // a caller-ID port found again ends first. One asked for while this one is being
    // started (a device lost again while the queue is served here) is this one.
    if (m_bringUpStarting)
        return;
    m_bringUpStarting = true;
    const auto started = qScopeGuard([this] { m_bringUpStarting = false; });
    waitForBringUp();
    if (m_callerIdProbe && m_callerIdProbe->isRunning()) {
        QEventLoop loop;
        connect(m_callerIdProbe.get(), &QThread::finished, &loop, &QEventLoop::quit);
        if (m_callerIdProbe->isRunning())
            loop.exec();
    }
    m_mobile->closePort();
    m_callerId->closePort();
    ++m_callerIdOpening;

    const qv::ComSetup s = DM_ADOConn ? DM_ADOConn->comSetup() : qv::ComSetup{};
    if (s.mobileType == u"安卓蓝牙"_s) {
        PhoneLink->tmr_Hand->stop();
        setMainStatus(u"正在查找蓝牙，请稍候......"_s, false);
        BlueLink->InitBluetooth(s.blueAddress, [] {
            const bool cleared = qv::blue::clearStoredPhone(qv::programDb());
            // the data module's copy of the settings follows
            if (cleared && DM_ADOConn)
                DM_ADOConn->SelectComSetup();
            return cleared;
        });
        return;
    }
    // another phone kind: a Bluetooth link of an earlier bring-up ends
    BlueLink->shutDown();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    const QStringList addresses = addressLister()();
    bool network = false;
    for (const QString& a : addresses)
        network = network || a != u"127.0.0.1"_s;
    m_state.networkPresent = network;
    if (!network)
        appendMemo(u"电脑没有连接路由器"_s);
    setMainStatus(u"正在初始化相关端口，请稍候......"_s, false);

    const qv::PortTexts texts = qv::openDevicePorts(s, *m_mobile, *m_callerId, m_library.get());
    QPointer<TFSmsState> self(this);
    m_bringUp = std::make_unique<qv::TInitSetupTrd>(
        *m_mobile, *m_callerId, m_state, texts, DM_ADOConn ? DM_ADOConn->databaseFile() : QString(), s, m_timeScale,
        [self](const qv::TInitSetupTrd::Report& r) {
            QMetaObject::invokeMethod(
                self, [self, r] {
                    if (self)
                        self->applyBringUp(r);
                },
                Qt::QueuedConnection);
        });
    m_bringUp->start();
}

void TFSmsState::applyBringUp(const qv::TInitSetupTrd::Report& r)
{
    QString memo = r.texts.memo;
    if (r.startPhoneService) {
        // the phone service lives on this thread
        PhoneLink->setCurrentCode(r.settings.randCode);
        PhoneLink->setPhoneKind(r.settings.mobileType);
        const TPhoneUdpLink::StartReport started = PhoneLink->StartService(m_state.networkPresent);
        if (!started.bound && !started.error.isEmpty())
            qv::messageBox(this, started.error, qv::applicationTitle(), qv::MbIcon::Error);
        memo += started.memo;
    }
    m_callerIdStatus = r.texts.callerIdStatus;
    m_mobileStatus = r.texts.mobileStatus;
    showDeviceStatus(m_mobileStatus + m_callerIdStatus);
    memo += r.texts.callerIdMemo;
    if (!memo.isEmpty())
        appendMemo(memo);
    m_mobile->setSwitches(r.settings.autoReceive, r.settings.beepError);
    // a port that went away is found again
    if (!m_lostDevice.isEmpty() && m_state.phoneDetected)
        m_lostDevice.clear();
    if (!m_lostCallerIdDevice.isEmpty() && m_callerId->isPortOpen())
        m_lostCallerIdDevice.clear();
    if (m_lostDevice.isEmpty() && m_lostCallerIdDevice.isEmpty() && m_portPlace &&
        !m_portPlace->directories().isEmpty())
        m_portPlace->removePaths(m_portPlace->directories());
}

void TFSmsState::showDeviceStatus(const QString& line)
{
    d->m_panel0->setText(line);
    d->SB_result->setToolTip(line);
    setMainStatus(line, true);
}

void TFSmsState::setTimeScale(double pauses, double waits)
{
    m_timeScale = pauses;
    m_waitScale = waits;
    m_mobile->setTiming(qv::DriverTiming{}.scaled(pauses, waits));
    m_callerId->setWaitScale(waits);
}

// ---- the phone app over the WLAN ----

TOnlineMobileTable& TFSmsState::kMT_OnlineMobile() { return PhoneLink->kMT_OnlineMobile; }

bool TFSmsState::GetMobileHandOk() const { return PhoneLink->GetMobileHandOk(); }

void TFSmsState::HandToMobile() { PhoneLink->HandToMobile(); }

bool TFSmsState::DirectDialWifi(const QString& AMobileName, const QString& ANum)
{
    return PhoneLink->DirectDialWifi(AMobileName, ANum);
}

void TFSmsState::SetDialupHandle(QObject* ADialFrmHandle)
{
    FDialupHandle = ADialFrmHandle;
    m_dialConnected = false; // the dial of a window starts unanswered
    stopDialWatch();
    PhoneLink->SetDialupHandle(ADialFrmHandle);
}

// ---- the caller-ID port and library ----

bool TFSmsState::isOKCallId(const QString& atStr, int waitMsec) { return m_callerId->isOKCallId(atStr, waitMsec); }

bool TFSmsState::TryLinkOK() { return m_callerId->TryLinkOK(); }

unsigned TFSmsState::MyBVCIDGetType() { return static_cast<unsigned>(m_library->getType()); }

unsigned TFSmsState::MyBVCIDSendCmd(const QString& ACmd) { return static_cast<unsigned>(m_library->sendCmd(ACmd)); }

// ---- what the driver shows; workers come here through the UI thread ----

void TFSmsState::appendMemo(const QString& line)
{
    toUiThread([this, line] {
        QString l = line;
        l.replace(u"\r\n"_s, u"\n"_s).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        d->M_result->appendPlainText(l);
    });
}

void TFSmsState::setDeviceStatus(const QString& text)
{
    toUiThread([this, text] { d->m_panel0->setText(text); });
}

QString TFSmsState::deviceStatus() const { return d->m_panel0->text(); }

void TFSmsState::setMainStatus(const QString& text) { setMainStatus(text, false); }

void TFSmsState::setMainStatus(const QString& text, bool hint)
{
    qv::mainframe::showDeviceStatus(text, hint);
}

void TFSmsState::setWaitCursor(bool on)
{
    toUiThread([on] {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
}

void TFSmsState::warn(const QString& text)
{
    toUiThread([this, text] { qv::hintWarning(text, this); });
}

void TFSmsState::message(const QString& text)
{
    toUiThread([this, text] { qv::showMessage(text, this); });
}

QString TFSmsState::askSmsCentre(const QString& prompt, const QString& initial)
{
    // a question needs the UI thread, which a worker never waits for: the centre is
    // asked for only where the port is reopened on the UI thread; elsewhere the
    // question counts as cancelled
    if (QThread::currentThread() != thread()) {
        qCWarning(lcDevice) << "the SMS centre is not asked for off the UI thread";
        return initial;
    }
    return qv::inputBox(u"提示"_s, prompt, initial, this);
}

// ---- showing and closing ----

void TFSmsState::showEvent(QShowEvent* e)
{
    if (QWidget* main = qv::seats::mainWindow().window()) {
        QRect r = rect();
        r.moveCenter(main->frameGeometry().center());
        move(r.topLeft());
    }
    QWidget::showEvent(e);
    // rows another counter queued since the window was last seen
    if (!e->spontaneous() && !(m_loop && m_loop->isRunning()))
        refreshGrid();
}

bool TFSmsState::event(QEvent* e)
{
    if (qv::isMessage(e, qv::WM_QV_DEVICE_MEMO)) {
        appendMemo(static_cast<qv::WinMessageEvent*>(e)->payload.toString());
        return true;
    }
    if (qv::isMessage(e, qv::WM_MOBILE_RING)) {
        ringQuery();
        return true;
    }
    if (qv::isMessage(e, qv::WM_INCALL_POPUP)) {
        // both reply buffers start afresh from what the rules have read; lines that
        // came since (the answer, the end, the next ring) are still to be read
        m_mobile->dropUnsolicited(qv::device::isMobileCallLine, m_mobileReadUpTo);
        m_callerId->clearRead(m_callerIdReadUpTo);
        const QString number = m_state.incoming().first;
        if (!number.isEmpty())
            screenPop(number);
        return true;
    }
    if (qv::isMessage(e, qv::WM_QV_HW_AUTO_RECORD)) {
        setHwRecrd(static_cast<qv::WinMessageEvent*>(e)->wParam != 0);
        return true;
    }
    return QWidget::event(e);
}

void TFSmsState::closeEvent(QCloseEvent* e)
{
    // the close button only hides the window; a send run goes on
    if (e->spontaneous()) {
        e->ignore();
        hide();
        return;
    }
    if (sendRunActive()) {
        if (!qv::askYesNo(u"系统正在处理数据，确定要退出吗？"_s, this)) {
            e->ignore();
            return;
        }
        BB_stopClick();
    }
    e->accept();
}
