// Incoming calls in the device window: the lines of the mobile port and of the
// caller-ID port, the ring query, and the screen pop that opens the caller's
// record and logs the call.
#include "SmsState.h"

#include "AppPaths.h"
#include "Browser.h"
#include "CallLog.h"
#include "CallerIdPort.h"
#include "CityTable.h"
#include "Clock.h"
#include "Db.h"
#include "MainFrameHooks.h"
#include "ModalGuard.h"
#include "PhoneUdpLink.h"
#include "Report.h"
#include "TopmostPause.h"
#include "UnitDM.h"
#include "WinMessages.h"
#include "Openings.h"
#include "WindowOpeners.h"
#include "Login.h"
#include "WindowSeats.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPushButton>

#include <utility>

using namespace Qt::StringLiterals;
using qv::device::IncomingNumber;
using qv::device::LineEvent;
using qv::device::ScreenPopPlan;

namespace {

const QString kKnownCaption = u"来电显示客户信息"_s;
const QString kNewCaption = u"新来电添加客户"_s;

// How many times the text holds the word (in upper case).
int countOf(const QString& text, const QString& word) { return static_cast<int>(text.toUpper().count(word)); }

} // namespace

void TFSmsState::connectCalls()
{
    // the ports' threads say that bytes arrived; the rules run here, on the UI thread
    connect(m_mobile.get(), &qv::TAtPort::bytesArrived, this, &TFSmsState::mobileBytesArrived, Qt::QueuedConnection);
    connect(m_callerId.get(), &qv::TAtPort::bytesArrived, this, &TFSmsState::callerIdBytesArrived,
            Qt::QueuedConnection);
    connect(m_mobile.get(), &qv::TAtPort::portLost, this, &TFSmsState::mobilePortLost, Qt::QueuedConnection);
    connect(m_callerId.get(), &qv::TAtPort::portLost, this, &TFSmsState::callerIdPortLost, Qt::QueuedConnection);
    connect(PhoneLink, &TPhoneUdpLink::incomingCall, this, [this](const QString& number) {
        m_state.setIncoming(number, qv::device::kMobileCall);
        screenPop(number, true);
    });
}

void TFSmsState::showNumber(const QString& number, const std::optional<QString>& kind)
{
    m_state.setIncoming(number, kind ? *kind : m_state.incoming().second);
}

// ---- the mobile port ----

void TFSmsState::mobileBytesArrived()
{
    // the question about the dialed call reads the answer to its own AT+CLCC
    const bool asking = m_dialAsking;
    // the port goes on receiving while the rules read: what they clear is what they saw
    quint64 readUpTo = 0;
    // a list of calls the modem said by itself is read as any list of calls
    for (const QByteArray& line : m_mobile->takeUnsolicitedLists())
        callListedByModem(line);
    const QString text = QString::fromLatin1(m_mobile->buffer(&readUpTo));
    m_mobileReadUpTo = readUpTo;
    if (text.isEmpty())
        return;
    const QByteArray inFlight = m_mobile->commandInFlight();
    // the question about the calls (the ring query's, the dialed call's) reads its own answer
    if ((!m_state.ringReady || asking || inFlight == "AT+CLCC") && text.toUpper().contains(u"+CLCC:"_s))
        return;
    // an "ERROR" while no exchange waits for an answer: the modem refused the dial after its OK
    const bool errorEndsDial = m_dialAlive && FDialupHandle && !asking && !m_mobile->exchangeRunning();
    // a dial's final code while it waits for its answer is that answer, not the end of an earlier call
    const LineEvent e =
        qv::device::readMobileLine(text, FDialupHandle != nullptr, errorEndsDial, inFlight != "ATD");
    if (e.kind == LineEvent::None) {
        if (e.callKind)
            showNumber(m_state.incoming().first, e.callKind);
        return;
    }
    // a send's exchange on the loop's thread keeps the device's answer
    if (e.clearBuffer)
        m_mobile->dropUnsolicited(qv::device::isMobileCallLine, readUpTo);
    // a call stops a send run as "停止发送" does; the user starts it again
    if (e.stopSending)
        stopRunForCall();
    const auto addState = [this, &e] {
        if (!e.state)
            return;
        m_callStates.add(*e.state);
        FArrHWState = m_callStates.states();
    };
    // the answer: the dialing window and the editor recording the call hear it
    const auto connected = [this] {
        if (FDialupHandle) {
            qv::postMessage(FDialupHandle, qv::WM_FWT_CONNECTED);
            // a modem's dial: the connect line is its answer
            if (m_dialWatch->isActive() && !m_dialConnected)
                qv::postMessage(FDialupHandle, qv::WM_DIAL_CONNECTED);
            m_dialConnected = true;
        }
        m_callStates.add(2);
        FArrHWState = m_callStates.states();
        if (FHWCidHandle && FHwIsAutoRec && m_callStates.connectedAfterRinging())
            qv::postMessage(FHWCidHandle, qv::WM_FWT_CONNECTED);
    };
    switch (e.kind) {
    case LineEvent::Ring:
        showNumber(m_state.incoming().first, e.callKind);
        if (m_ringPosted)
            break; // the query is on its way already
        if (!sendRunActive() && m_state.ringReady) {
            memoAdd(u"处理来电开始"_s);
            m_ringPosted = true;
            qv::postMessage(this, qv::WM_MOBILE_RING);
            memoAdd(u"处理来电结束"_s);
        } else {
            stopRunForCall();
            // while the loop still writes, the line waits for its end
            if (m_stopping)
                m_stopAdd = u"无法处理来电，忙着呢。"_s;
            else
                memoAdd(u"无法处理来电，忙着呢。"_s);
        }
        break;
    case LineEvent::StopSendOnly:
        showNumber(m_state.incoming().first, e.callKind);
        break;
    case LineEvent::Popup:
        showNumber(e.number, e.callKind);
        qv::postMessage(this, qv::WM_INCALL_POPUP);
        addState();
        break;
    case LineEvent::BlockedByDial:
        showNumber(m_state.incoming().first, e.callKind);
        memoAdd(u"正在通话中禁止弹屏。"_s);
        break;
    case LineEvent::CallEnd:
        // the answer read with the end came first
        if (e.connectedFirst)
            connected();
        if (FDialupHandle) {
            // a call that never got through is reported with no talk time (wParam 10, 0 s); NO CARRIER
            // after the connection ends a talked call, which keeps its time as at CEND
            const bool notReached = e.notReached && !(e.noCarrier && m_dialConnected);
            qv::postMessage(FDialupHandle, qv::WM_DIAL_CALLEND, notReached ? 10 : 0, 0);
            SetDialupHandle(nullptr);
        }
        stopDialWatch();
        addState();
        // the call of a number whose list is up ended: its next ring is another call
        if (const QString& n = m_state.incoming().first; !n.isEmpty())
            for (PopWindow& p : m_popLists)
                if (p.number == n)
                    p.callEnded = true;
        if (FHWCidHandle && FHwIsAutoRec && m_callStates.endedAfterAnsweredRing())
            qv::postMessage(FHWCidHandle, qv::WM_DIAL_HANGUP);
        FHWCidHandle = nullptr;
        break;
    case LineEvent::Connected:
        connected();
        break;
    default:
        break;
    }
}

// ---- a list of calls the modem said by itself ----

void TFSmsState::callListedByModem(const QByteArray& line)
{
    // "+CLCC: id,dir,stat,mode,mpty[,number,type]"
    const QList<QByteArray> f = line.mid(6).split(',');
    if (f.size() < 5)
        return;
    if (f[1].trimmed() == "0") {
        // the call dialed here, as the answer to a question would list it
        if (!FDialupHandle || !m_dialAlive || !m_dialWatch->isActive())
            return;
        qv::DialedCallKey key = m_dialKey;
        const qv::DialedCall state = qv::dialedCallOf(line, &key);
        // one line tells nothing of the calls it does not list
        if (state == qv::DialedCall::Active || state == qv::DialedCall::Calling)
            dialedCallAnswered(m_dialGeneration, state, key);
        return;
    }
    const QByteArray stat = f[2].trimmed();
    if (f.size() < 6 || (stat != "4" && stat != "5"))
        return;
    const QString number = QString::fromLatin1(f[5].trimmed()).remove(u'"');
    showNumber(number, qv::device::kMobileCall);
    if (FDialupHandle) {
        memoAdd(u"正在通话中禁止弹屏。"_s);
        return;
    }
    if (number.size() > 2)
        qv::postMessage(this, qv::WM_INCALL_POPUP);
}

// ---- a dialed call ----

void TFSmsState::dialAccepted(const QString& command)
{
    const QString cmd = command.trimmed().toUpper();
    const bool modem = cmd.startsWith(u"ATD"_s);
    if (!FDialupHandle || !(modem || cmd.startsWith(u"AT+CALLOUT"_s) || cmd.startsWith(u"AT^CRMD"_s)))
        return;
    stopDialWatch();
    m_dialAlive = true;
    // a modem tells a dialed call's answer only when asked (the desk phones say ^CONN)
    if (modem) {
        // ATD[T|P]<number>[;]: the call's number in the modem's list
        QString number = cmd.mid(3);
        if (number.startsWith(u'T') || number.startsWith(u'P'))
            number.remove(0, 1);
        if (number.endsWith(u';'))
            number.chop(1);
        m_dialKey = {number.toLatin1(), 0};
        m_dialWatch->setInterval(m_mobile->timing().callStateEvery);
        m_dialWatch->start();
    }
}

void TFSmsState::stopDialWatch()
{
    ++m_dialGeneration;
    m_dialAlive = false;
    m_dialListed = false;
    m_dialKey = {};
    m_dialErrorUnlisted = false;
    m_dialWatch->stop();
}

void TFSmsState::askDialedCall()
{
    if (m_dialAsking || !FDialupHandle || !m_dialAlive)
        return;
    if (m_dialQuery) {
        m_dialQuery->wait();
        m_dialQuery.reset();
    }
    // on a worker: an exchange here would refuse the hang-up's command while it waits
    m_dialAsking = true;
    const int generation = m_dialGeneration;
    m_dialQuery.reset(QThread::create([this, generation, key = m_dialKey]() mutable {
        const qv::DialedCall state = m_mobile->askDialedCall(&key);
        QMetaObject::invokeMethod(
            this, [this, generation, state, key] { dialedCallAnswered(generation, state, key); },
            Qt::QueuedConnection);
        m_dialAsking = false;
    }));
    m_dialQuery->start();
}

void TFSmsState::dialedCallAnswered(int generation, qv::DialedCall state, const qv::DialedCallKey& key)
{
    if (generation != m_dialGeneration || !FDialupHandle || !m_dialAlive)
        return;
    // once listed, the call keeps its index: another line of that number is another call
    m_dialKey = key;
    switch (state) {
    case qv::DialedCall::Refused:
        // the modem listed the call before: this ERROR is its refusal of the dial, which
        // came while the question was out
        if (m_dialListed) {
            qv::postMessage(FDialupHandle, qv::WM_DIAL_CALLEND, m_dialConnected ? 0 : 10, 0);
            SetDialupHandle(nullptr);
            break;
        }
        // before the call was listed an ERROR is either the modem's refusal of the dial,
        // which came while the question was out, or a modem that does not list its
        // calls: the next answer tells them apart (an empty list, or ERROR again)
        if (!std::exchange(m_dialErrorUnlisted, true))
            break;
        // a modem that does not list its calls: the call stays unconfirmed
        m_dialWatch->stop();
        break;
    case qv::DialedCall::Unknown:
        // no answer: the port went away or the modem went silent, which tells it
        break;
    case qv::DialedCall::Calling:
        m_dialListed = true;
        break;
    case qv::DialedCall::Active:
        m_dialListed = true;
        if (!m_dialConnected) {
            m_dialConnected = true;
            qv::postMessage(FDialupHandle, qv::WM_DIAL_CONNECTED);
        }
        break;
    case qv::DialedCall::Gone:
        // the call ended without a word: talked when it was answered, else not reached;
        // a dial whose refusal answered the first question never got listed
        if (!m_dialListed && !m_dialErrorUnlisted)
            break;
        qv::postMessage(FDialupHandle, qv::WM_DIAL_CALLEND, m_dialConnected ? 0 : 10, 0);
        SetDialupHandle(nullptr);
        break;
    }
}

// ---- the mobile port pulled out ----

void TFSmsState::mobilePortLost(const QString& why)
{
    if (m_mobile->isPortOpen())
        return; // opened again meanwhile (a bring-up)
    appendMemo(u"USB链接已经断开！！"_s + (why.isEmpty() ? QString() : u"（"_s + why + u"）"_s));
    m_state.phoneDetected = false;
    m_mobileStatus = u"手机端口COM%1已断开，请检查手机或无线话机的连接。"_s.arg(m_mobile->portNumber());
    showDeviceStatus(m_mobileStatus + m_callerIdStatus);
    // the call dialed through the port ends now: its time counts until the loss
    if (FDialupHandle && m_dialAlive) {
        qv::postMessage(FDialupHandle, qv::WM_DIAL_CALLEND, qv::kDialEndDeviceLost, 0);
        SetDialupHandle(nullptr);
    }
    stopDialWatch();
    // the device comes back with its device file
    m_lostDevice = m_mobile->device();
    watchPortPlace(m_lostDevice);
}

void TFSmsState::callerIdPortLost(const QString& why)
{
    if (m_callerId->isPortOpen())
        return; // opened again meanwhile (a bring-up)
    const int port = m_callerId->portNumber();
    appendMemo(u"来电猫端口COM%1已断开！！"_s.arg(port) + (why.isEmpty() ? QString() : u"（"_s + why + u"）"_s));
    m_state.fskDetected = false;
    m_state.callerIdBox = false;
    m_callerIdStatus = u"来电猫端口COM%1已断开，请检查来电猫的连接。"_s.arg(port);
    showDeviceStatus(m_mobileStatus + m_callerIdStatus);
    m_lostCallerIdDevice = m_callerId->device();
    watchPortPlace(m_lostCallerIdDevice);
}

void TFSmsState::watchPortPlace(const QString& device)
{
    if (device.isEmpty())
        return;
    if (!m_portPlace) {
        m_portPlace = new QFileSystemWatcher(this);
        connect(m_portPlace, &QFileSystemWatcher::directoryChanged, this, &TFSmsState::portPlaceChanged);
    }
    const QString folder = QFileInfo(device).absolutePath();
    if (!m_portPlace->directories().contains(folder))
        m_portPlace->addPath(folder);
    portPlaceChanged(); // back already
}

void TFSmsState::portPlaceChanged()
{
    if (bringUpRunning())
        return; // its report tells what it found
    if (!m_lostCallerIdDevice.isEmpty() && QFileInfo::exists(m_lostCallerIdDevice))
        reopenCallerIdPort();
    if (m_lostDevice.isEmpty() || !QFileInfo::exists(m_lostDevice))
        return;
    // found again: the devices are brought up anew (the watch ends once the phone answers)
    DoInitTrd();
}

void TFSmsState::reopenCallerIdPort()
{
    if (m_callerIdProbe && m_callerIdProbe->isRunning())
        return; // it tells when done
    if (m_callerIdProbe) {
        m_callerIdProbe->wait();
        m_callerIdProbe.reset();
    }
    // only the caller-ID port: a call or a send run on the mobile port goes on
    if (!m_callerId->openPort())
        return; // not ready yet: the next change of its folder tries again
    m_lostCallerIdDevice.clear();
    if (m_lostDevice.isEmpty() && m_portPlace && !m_portPlace->directories().isEmpty())
        m_portPlace->removePaths(m_portPlace->directories());
    // the probe waits for the device's answers: on a worker, its result handed back
    const QString equip = m_state.snapshot().equip;
    const double scale = m_timeScale;
    QPointer<TFSmsState> self(this);
    const int opening = ++m_callerIdOpening;
    m_callerIdProbe.reset(QThread::create([this, self, equip, scale, opening] {
        const QString tail = qv::probeCallerIdPort(
            *m_callerId, equip, m_state,
            [this, scale](int total, int every) {
                const int n = std::max(1, total / every);
                for (int i = 0; i < n && !m_closing; ++i)
                    QThread::msleep(std::max(1, static_cast<int>(every * scale)));
            },
            m_closing);
        QMetaObject::invokeMethod(
            self, [self, opening, tail] {
                if (self)
                    self->callerIdPortProbed(opening, tail);
            },
            Qt::QueuedConnection);
    }));
    m_callerIdProbe->start();
}

void TFSmsState::callerIdPortProbed(int opening, const QString& statusTail)
{
    if (opening != m_callerIdOpening || !m_callerId->isPortOpen())
        return; // brought up anew, or gone again meanwhile: that told the status
    m_callerId->clearBuffer();
    m_callerIdStatus = qv::callerIdPortStatus(m_callerId->portNumber(), m_callerId->baudRate()) + statusTail;
    showDeviceStatus(m_mobileStatus + m_callerIdStatus);
}

void TFSmsState::ringQuery()
{
    m_ringPosted = false;
    m_state.ringReady = false;
    const QByteArray reply = m_mobile->askCallers();
    const QString number = qv::device::clccNumber(QString::fromLatin1(reply));
    m_state.ringReady = true;
    if (number.size() > 2) {
        showNumber(number, qv::device::kMobileCall);
        screenPop(number);
    } else {
        // the next call presents its number
        m_mobile->isOKMobile(u"AT+CLIP=1\r"_s);
    }
    m_mobile->clearBuffer();
}

// ---- the caller-ID port and the library's texts ----

void TFSmsState::callerIdBytesArrived()
{
    quint64 readUpTo = 0;
    const QString text = QString::fromLatin1(m_callerId->buffer(&readUpTo));
    m_callerIdReadUpTo = readUpTo;
    applyCallerIdLine(text);
}

void TFSmsState::applyCallerIdLine(const QString& text)
{
    if (text.isEmpty()) {
        m_callerIdRings = m_callerIdLinks = 0;
        return;
    }
    // the memo lines, once for each "ATLINKOK" and "RING" that arrived
    const int links = countOf(text, u"ATLINKOK"_s);
    const int rings = countOf(text, u"RING"_s);
    if (links < m_callerIdLinks || rings < m_callerIdRings)
        m_callerIdLinks = m_callerIdRings = 0; // the buffer was cleared meanwhile
    if (links > m_callerIdLinks)
        memoAdd(u"专用猫连接OK."_s);
    if (rings > m_callerIdRings)
        memoAdd(u"振铃。。。。。。"_s);
    m_callerIdLinks = links;
    m_callerIdRings = rings;

    const bool dropFirst = m_state.snapshot().disPreHeader == u"是"_s;
    const LineEvent e = qv::device::readCallerIdLine(text, dropFirst);
    if (e.closeDialWindow) {
        if (QWidget* dial = qv::seats::dialer().window())
            dial->close();
    }
    if (e.clearBuffer) {
        m_callerId->clearRead(m_callerIdReadUpTo);
        m_callerIdLinks = m_callerIdRings = 0;
    }
    switch (e.kind) {
    case LineEvent::Popup:
        showNumber(e.number, e.callKind);
        qv::postMessage(this, qv::WM_INCALL_POPUP);
        break;
    case LineEvent::OnHook:
        callStateToHandset(qv::WM_TEL_ONHOOK);
        break;
    case LineEvent::OffHook:
        callStateToHandset(qv::WM_TEL_OFFHOOK);
        break;
    default:
        if (e.callKind)
            showNumber(m_state.incoming().first, e.callKind);
        break;
    }
}

void TFSmsState::callStateToHandset(int msg)
{
    // the dialing window when one is open, else the single-number dialing window,
    // else the customer editor of the call
    for (const qv::ui::WindowSeat* dialer : {&qv::seats::dialer(), &qv::seats::singleDialer()})
        if (QWidget* dial = dialer->window()) {
            qv::postMessage(dial, msg);
            return;
        }
    QWidget* editor = FHWCidHandle ? FHWCidHandle.data() : popEditor.data();
    if (!editor)
        editor = qv::seats::customerEditor().window();
    if (editor)
        qv::postMessage(editor, msg);
}

// ---- the screen pop ----

void TFSmsState::recordCallDirectly(const QString& customId, const QString& number, const QString& kind,
                                    const QString& areaCode, const QString& deskNumber, const QString& mobileNumber,
                                    const QDateTime& at)
{
    if (!DM_ADOConn)
        return;
    try {
        qv::calls::appendCall(DM_ADOConn->ADOConn(), {customId, areaCode, deskNumber, mobileNumber, number, kind},
                              at.isValid() ? at : qv::Clock::now());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, u"来电没有记录下来。"_s, e);
    }
}

void TFSmsState::screenPop(const QString& number, bool distinctCall)
{
    if (!DM_ADOConn)
        return;
    // the windows of earlier pops that are still open (not closed waiting for their delete)
    m_popEditors.removeIf([](const PopWindow& p) { return qv::ui::isClosedOrGone(p.window); });
    qv::device::ScreenPopScene scene;
    QWidget* batch = qv::seats::batchDialer().window();
    scene.batchDialerRunning = batch != nullptr;
    scene.screenLocked = TFLogin::findOpenLogin() != nullptr || qv::mainframe::isLocked();
    for (const PopWindow& p : std::as_const(m_popEditors))
        scene.popupNumbers << p.number;
    for (const PopWindow& p : std::as_const(m_popLists))
        scene.listNumbers << p.number;
    const qv::ComSetup setup = m_state.snapshot();
    qv::device::ScreenPopSettings settings;
    settings.searchWebForUnknown = setup.showTel;
    settings.newCustomerForUnknown = setup.autoReceive;
    settings.secondSearchEngine = qv::numbers::secondSearchEngineChosen();
    const QSqlDatabase db = DM_ADOConn->ADOConn();

    ScreenPopPlan plan;
    try {
        plan = qv::device::planScreenPop(db, number, scene, settings, qv::programCities());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, u"无法查找来电的客户。"_s, e);
        return;
    }
    switch (plan.action) {
    case ScreenPopPlan::BatchDialerBusy:
        memoAdd(plan.memo);
        qv::postMessage(batch, qv::WM_AUTODIAL_INCALL);
        return;
    case ScreenPopPlan::ScreenLocked:
    case ScreenPopPlan::NotANumber:
        memoAdd(plan.memo);
        return;
    default:
        break;
    }
    if (plan.windowless) {
        // a burst of calls: the windows already open stay the only ones
        const IncomingNumber& shape = plan.shape;
        const QString customId =
            plan.action == ScreenPopPlan::OneCustomer ? QString::number(plan.customers.first()) : u"-1"_s;
        recordCallDirectly(customId, plan.number, m_state.incoming().second, shape.areaCode, shape.deskNumber,
                           shape.mobileNumber);
        ++m_popsNotShown;
        setMainStatus(u"来电过多，%1个来电没有弹出窗口，已记入通话记录。"_s.arg(m_popsNotShown), true);
        return;
    }
    // the main window back from the tray, under the pop's window, which takes the keys
    qv::mainframe::showUnderPop();
    const QString kind = m_state.incoming().second;
    const IncomingNumber& shape = plan.shape;
    if (plan.action == ScreenPopPlan::ShowExisting) {
        for (const PopWindow& p : std::as_const(plan.existingList ? m_popLists : m_popEditors)) {
            if (p.number != plan.number || !p.window)
                continue;
            // in front, with the keys: over a modal window as well
            qv::ui::popOverModal(p.window);
            p.window->showNormal();
            p.window->raise();
            p.window->activateWindow();
        }
        memoAdd(plan.memo);
        // another call of a number whose list is up: nobody is picked for it. The phone app
        // tells each call once; a port repeats the number at every ring of one call, so
        // there the number is another call once the last one ended.
        bool anotherCall = distinctCall;
        for (PopWindow& p : m_popLists)
            if (!distinctCall && p.number == plan.number)
                anotherCall = std::exchange(p.callEnded, false) || anotherCall;
        if (plan.existingList && anotherCall)
            recordCallDirectly(u"-1"_s, plan.number, kind, shape.areaCode, shape.deskNumber, shape.mobileNumber);
        return;
    }

    const bool withPane = setup.autoLoadRecord == u"是"_s;
    if (plan.action == ScreenPopPlan::SeveralCustomers) {
        // the user picks the caller among the customers the number matched; the list logs the
        // call for the one picked. It opens once this handler has returned (the phone link's
        // read handler among its callers); it blocks no window, and the links go on reading.
        m_popLists.append({plan.number, {}});
        const qv::OpenCustomerList list{.recIncall = plan.number,
                                        .recFromto = kind,
                                        .recAutoLoad = setup.autoLoadRecord,
                                        .stayOnTop = qv::seats::dialer().occupied(),
                                        .customIds = plan.customers};
        QMetaObject::invokeMethod(
            this, [this, list, shape, at = qv::Clock::now()] { openPopList(list, shape, at); },
            Qt::QueuedConnection);
        return;
    }

    if (!plan.webSearchUrl.isEmpty())
        qv::openInBrowser(QUrl(plan.webSearchUrl), nullptr, qv::OpenTold::Logged); // nothing may hold up the call
    const bool known = plan.action == ScreenPopPlan::OneCustomer;
    const QString customId = known ? QString::number(plan.customers.first()) : u"-1"_s;
    // an unknown caller without new customers wanted gets no editor at all: only the record
    if (!known && !settings.newCustomerForUnknown) {
        recordCallDirectly(customId, plan.number, kind, shape.areaCode, shape.deskNumber, shape.mobileNumber);
        return;
    }

    // the editor of a call: modeless and on top
    qv::OpenCustomerEditor open;
    auto& call = open.incall.emplace(qv::OpenCustomerEditor::IncomingCall{});
    call.number = plan.number;
    call.mobile = shape.kind == IncomingNumber::Mobile;
    call.search = shape.search;
    call.popOffset = plan.shiftFromOthers;
    if (known) {
        open.customId = plan.customers.first();
        open.caption = kKnownCaption;
    } else {
        call.newCaller = true;
        open.caption = kNewCaption;
        if (shape.kind == IncomingNumber::Mobile) {
            call.mobileNo = shape.search;
            call.mobileType = plan.carrier;
            call.mobileChanged = true;
            call.mobile2City = shape.search;
        } else {
            call.contactTel = shape.search;
            call.areaCode = shape.areaCode;
            call.telChanged = true;
        }
    }
    if (withPane)
        call.recording = qv::OpenRecordingPane{.incall = plan.number,
                                               .fromTo = kind,
                                               .postCode = shape.areaCode,
                                               .telNo = shape.deskNumber,
                                               .mobileNo = shape.mobileNumber};
    QWidget* editor = qv::openWindow(open).editor;
    popEditor = editor;
    if (editor)
        m_popEditors.append({plan.number, editor});
    if (withPane && editor) {
        FHWCidHandle = editor;
        if (known)
            memoAdd(u"调出来电自动录音窗口。"_s);
    } else {
        recordCallDirectly(customId, plan.number, kind, shape.areaCode, shape.deskNumber, shape.mobileNumber);
    }
}

void TFSmsState::openPopList(qv::OpenCustomerList open, const IncomingNumber& shape, const QDateTime& at)
{
    const QString number = open.recIncall;
    QPointer<TFSmsState> self(this);
    open.closed = [self, number, shape, kind = open.recFromto, at](bool callLogged) {
        if (self)
            self->popListClosed(number, callLogged, shape, kind, at);
    };
    const QPointer<QWidget> list = qv::openWindow(open).window;
    if (!self)
        return;
    for (qsizetype i = 0; i < m_popLists.size(); ++i)
        if (m_popLists[i].number == number && !m_popLists[i].window) {
            if (list)
                m_popLists[i].window = list;
            else
                m_popLists.removeAt(i); // it did not open
            break;
        }
}

void TFSmsState::popListClosed(const QString& number, bool callLogged, const IncomingNumber& shape,
                               const QString& kind, const QDateTime& at)
{
    for (qsizetype i = 0; i < m_popLists.size(); ++i)
        if (m_popLists[i].number == number) {
            m_popLists.removeAt(i);
            break;
        }
    // closed without a pick: the call is logged as an unknown caller's, at the time it came
    if (!callLogged)
        recordCallDirectly(u"-1"_s, number, kind, shape.areaCode, shape.deskNumber, shape.mobileNumber, at);
}
