/*
 * Talks to the phone app in enciphered UDP datagrams. StartService binds the socket and starts a
 * timer that sends hellos until a phone answers or the tries run out. Incoming datagrams are
 * deciphered, checked against the pairing code and handed to dispatch, which updates the online
 * list, sets result flags, emits signals or posts to the dialing window. Commands go the other way
 * through SendCmdToMobile and SendUdpMsg to the replaceable writer. Sending never waits for a
 * reply; DialWifi gets one by pausing with events served, so that dispatch can record the answer
 * meanwhile.
 */
#include "PhoneUdpLink.h"

#include "AppPaths.h"
#include "EventWait.h"
#include "ListFile.h"
#include "PhoneCipher.h"
#include "PhoneNumber.h"
#include "WinMessages.h"

#include <QApplication>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>

using namespace qv::phonelink;

namespace {

// Leaves out IPv6 addresses, because discovery builds its broadcast address from four dotted
// numbers.
QList<QHostAddress> interfaceAddresses()
{
    QList<QHostAddress> out;
    const auto ifaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& nif : ifaces) {
        const auto f = nif.flags();
        if (!f.testFlag(QNetworkInterface::IsUp) || !f.testFlag(QNetworkInterface::IsRunning) ||
            f.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : nif.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && !e.ip().isLoopback())
                out << e.ip();
    }
    return out;
}

// "a.b.c." of an address "a.b.c.d"; empty when the text is not of that form.
QString firstThreeNumbers(const QString& address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return {};
    for (const QString& p : parts) {
        if (p.isEmpty())
            return {};
        for (const QChar c : p)
            if (c.unicode() < u'0' || c.unicode() > u'9')
                return {};
    }
    return parts.at(0) + QLatin1Char('.') + parts.at(1) + QLatin1Char('.') + parts.at(2) + QLatin1Char('.');
}

// A call length from the phone: a plain decimal number of seconds that fits.
bool callSeconds(const QString& arg, int* seconds)
{
    // Nine digits at most keep the value within an int: 999999999 fits, while ten digits might
    // not.
    if (arg.isEmpty() || arg.size() > 9)
        return false;
    for (const QChar c : arg)
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return false;
    *seconds = arg.toInt();
    return true;
}

// Gives an IPv4 address and its IPv6-mapped form the same dotted text, so a sender's address
// compares equal to the one stored for an online phone. The flag is also true for plain IPv4;
// other addresses keep their own notation.
QString ipText(const QHostAddress& a)
{
    bool mapped = false;
    const quint32 v4 = a.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4).toString() : a.toString();
}

} // namespace

TPhoneUdpLink::TPhoneUdpLink(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("PhoneUdpLink"));
    IdUDPServer1 = new QUdpSocket(this);
    IdUDPServer1->setObjectName(QStringLiteral("IdUDPServer1"));
    connect(IdUDPServer1, &QUdpSocket::readyRead, this, &TPhoneUdpLink::IdUDPServer1UDPRead);

    tmr_Hand = new QTimer(this);
    tmr_Hand->setObjectName(QStringLiteral("tmr_Hand"));
    tmr_Hand->setInterval(2000);
    connect(tmr_Hand, &QTimer::timeout, this, &TPhoneUdpLink::tmr_HandTimer);
    TmtBeep = new QTimer(this);
    TmtBeep->setObjectName(QStringLiteral("TmtBeep"));
    TmtBeep->setInterval(1000);
    connect(TmtBeep, &QTimer::timeout, this, &TPhoneUdpLink::TmtBeepTimer);

    m_key = datagramKey();
    m_folder = qv::programFolder();
    // These defaults can be replaced through the setters. The address source, writer and pause are
    // called without a check and must not be empty; only the beeper may be.
    m_addresses = interfaceAddresses;
    m_writer = [this](const QByteArray& payload, const QHostAddress& to, quint16 port, QString* error) {
        return writeThroughService(payload, to, port, error);
    };
    m_pause = qv::waitServingEvents;
    m_beep = [] { QApplication::beep(); };
}

TPhoneUdpLink::~TPhoneUdpLink() = default;

QString TPhoneUdpLink::mobileHisPath() const
{
    // An empty folder gives the bare file name, which resolves against the working directory.
    QString f = m_folder;
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f + QStringLiteral("MobileHis.ini");
}

bool TPhoneUdpLink::writeThroughService(const QByteArray& payload, const QHostAddress& to, quint16 port,
                                        QString* error)
{
    // writeDatagram returns -1 on failure, so comparing with the full size catches errors and
    // short writes alike.
    if (IdUDPServer1->writeDatagram(payload, to, port) == payload.size())
        return true;
    if (error)
        *error = IdUDPServer1->errorString();
    return false;
}

// ---- the service ----

TPhoneUdpLink::StartReport TPhoneUdpLink::StartService(bool networkPresent)
{
    StartReport r;
    m_discoveryCount = 0;
    m_wlanReady = false;
    m_handOk = false;
    r.bound = BindUdpService(m_servicePort, &r.error);
    if (!r.bound) {
        r.memo = QStringLiteral("服务启动失败，原因：端口30888可能被占用。");
        return r;
    }
    // The socket stays bound here, so a phone that says hello is still heard and answered; only
    // our own discovery is off, as m_wlanReady remains false.
    if (!networkPresent) {
        r.memo = QStringLiteral("手机服务没有启动，因为电脑没有连接路由器。");
        return r;
    }
    r.memo = QStringLiteral("手机服务启动。") + QStringLiteral("\n本地IP：\n") +
             GetLocalIpList().join(QLatin1Char('\n')) + QLatin1Char('\n');
    tmr_Hand->start();
    m_wlanReady = true;
    return r;
}

bool TPhoneUdpLink::BindUdpService(quint16 port, QString* error)
{
    IdUDPServer1->close();
    // A second program on the same port would share its datagrams: the port is ours alone.
    if (IdUDPServer1->bind(m_bindAddress, port, QAbstractSocket::DontShareAddress))
        return true;
    // The error text is taken before close, while it still describes the failed bind.
    if (error)
        *error = IdUDPServer1->errorString();
    IdUDPServer1->close();
    return false;
}

void TPhoneUdpLink::StopService()
{
    tmr_Hand->stop();
    IdUDPServer1->close();
    m_wlanReady = false;
}

bool TPhoneUdpLink::serviceBound() const { return IdUDPServer1->state() == QAbstractSocket::BoundState; }

quint16 TPhoneUdpLink::boundPort() const { return IdUDPServer1->localPort(); }

QStringList TPhoneUdpLink::GetLocalIpList() const
{
    QStringList out;
    for (const QHostAddress& a : m_addresses())
        out << ipText(a);
    return out;
}

// ---- discovery ----

void TPhoneUdpLink::HandToMobile()
{
    FTestCount = 0;
    if (!m_wlanReady) {
        emit logLine(QStringLiteral("手机类型没有选择Wifi或者PC没有连接路由器，无法通过Wifi方式握手。"));
        return;
    }
    // Reopens the handshake: from here on, messages other than a hello are dropped until their
    // phone has answered again.
    m_handOk = false;
    kMT_OnlineMobile.clearAll(); // every phone must answer again to stay listed
    const QString hello = buildCommand(SCMD_HELLO, m_code, QString());
    const QStringList local = GetLocalIpList();
    if (local.size() > 1)
        emit logLine(QStringLiteral("本地连接存在") + QString::number(local.size()) +
                     QStringLiteral("个，可能会无法与手机握手。"));
    // Each local address a.b.c.d gives a broadcast to a.b.c.255, which covers a network with a
    // 24-bit prefix. The known addresses after it are tried one by one, so a phone the broadcast
    // misses can still be found.
    for (const QString& ip : local) {
        const QString prefix = firstThreeNumbers(ip);
        if (!prefix.isEmpty())
            SendUdpMsg(prefix + QStringLiteral("255"), hello);
    }
    for (const QString& ip : knownAddresses())
        SendUdpMsg(ip, hello);
}

// Without an answer, hellos go out at about 2, 4 and 6 seconds; the third tick raises the count to
// 3 and stops the timer. If a phone answers in between, the next tick sends nothing and stops it
// earlier.
void TPhoneUdpLink::tmr_HandTimer()
{
    if (!m_handOk)
        HandToMobile();
    ++m_discoveryCount;
    if (m_discoveryCount > 2 || m_handOk)
        tmr_Hand->stop();
}

void TPhoneUdpLink::TmtBeepTimer()
{
    // Stopping makes the repeating timer fire once per start. A start while it runs begins the
    // second anew, so several phones coming or going close together give a single beep.
    TmtBeep->stop();
    if (m_beep)
        m_beep();
}

// ---- sending ----

void TPhoneUdpLink::SendUdpMsg(const QString& AIp, const QString& AUdpMsg)
{
    const auto fail = [this](const QString& why) {
        emit logLine(QStringLiteral("与手机握手出错:") + QStringLiteral("\n") + why);
    };
    // Takes literal addresses only; a host name gives a null address and is logged as invalid,
    // with no lookup.
    const QHostAddress to(AIp);
    if (to.isNull())
        return fail(QStringLiteral("Invalid address: ") + AIp);
    QByteArray payload;
    try {
        payload = encodeDatagram(AUdpMsg, m_key);
    } catch (const PhoneCipherError& e) {
        return fail(e.text());
    }
    QString error;
    if (!m_writer(payload, to, m_phonePort, &error))
        fail(error);
}

void TPhoneUdpLink::SendCmdToMobile(int ACmd, const QString& AIp, const QString& AMsg)
{
    SendUdpMsg(AIp, buildCommand(ACmd, m_code, AMsg));
}

void TPhoneUdpLink::BroadToMobile(int ACmd, const QString& AMsg)
{
    // Works on a copy, because m_pause serves events and a phone may come or go in the list
    // between two sends.
    const auto rows = kMT_OnlineMobile.snapshot();
    if (rows.isEmpty())
        return;
    const QString msg = buildCommand(ACmd, m_code, AMsg);
    for (const auto& r : rows) {
        SendUdpMsg(r.MOBILEIP, msg);
        m_pause(20);
    }
}

void TPhoneUdpLink::ByeToMobile()
{
    // Read before the broadcast, whose pauses can change the list. The 200 ms wait is spent only
    // if there was a phone to tell, before the caller goes on to close the socket.
    const bool any = kMT_OnlineMobile.count() > 0;
    BroadToMobile(SCMD_OFFLINE, QString());
    if (any)
        m_pause(200);
}

// ---- dialing ----

std::optional<QString> TPhoneUdpLink::findPhone(const QString& name) { return kMT_OnlineMobile.ipOf(name); }

QString TPhoneUdpLink::dialTimeoutText() const
{
    if (m_phoneKind == QStringLiteral("苹果(Wifi)"))
        return QStringLiteral("超时，请确定手机的拨号权限是否允许，手机是否休眠。");
    return QStringLiteral("超时，请确定手机上的Brelvo拨号工具界面是否切换在前台。");
}

bool TPhoneUdpLink::DialWifi(const QString& AMobileName, const QString& ANum, QString& ErrMsg)
{
    const auto ip = findPhone(AMobileName);
    if (!ip) {
        ErrMsg = QStringLiteral("没有找到该手机：") + ErrMsg;
        return false;
    }
    // the number goes inside the command's text: nothing but a number may
    if (!qv::isPhoneNumber(ANum)) {
        ErrMsg = QStringLiteral("号码格式不正确：") + ANum;
        return false;
    }
    // The old result must go before the command is sent, or an earlier answer would be taken for
    // this one. dispatch sets the new code while m_pause serves events. The loop waits 60 times 50
    // ms, about 3 seconds; if it runs out, ErrMsg still holds the time-out text set below.
    FDialReturnCode = 0;
    FDialLastError.clear();
    ErrMsg = dialTimeoutText();
    SendCmdToMobile(SCMD_DIAL, *ip, ANum);
    for (int i = 0; i < 60; ++i) {
        m_pause(50);
        if (FDialReturnCode == CCMD_DIAL_OK) {
            ErrMsg.clear();
            return true;
        }
        if (FDialReturnCode == CCMD_DIAL_FAILED) {
            ErrMsg = FDialLastError;
            return false;
        }
    }
    return false;
}

// Returns as soon as the command is sent, so true does not mean the phone dialed. The outcome
// appears later in dialReturnCode and dialLastError, which are reset here first.
bool TPhoneUdpLink::DirectDialWifi(const QString& AMobileName, const QString& ANum)
{
    const auto ip = findPhone(AMobileName);
    if (!ip)
        return false;
    if (!qv::isPhoneNumber(ANum)) {
        emit logLine(QStringLiteral("号码格式不正确：") + ANum);
        return false;
    }
    FDialReturnCode = 0;
    FDialLastError.clear();
    SendCmdToMobile(SCMD_DIAL, *ip, ANum);
    return true;
}

// True means the phone was online and the command was handed on; a send error shows up only as a
// log line.
bool TPhoneUdpLink::EndCallWifi(const QString& AMobileName, QString& ErrMsg)
{
    const auto ip = findPhone(AMobileName);
    if (!ip) {
        ErrMsg = QStringLiteral("没有找到该手机：") + ErrMsg;
        return false;
    }
    SendCmdToMobile(SCMD_HANGUP, *ip, QString());
    return true;
}

// ---- receiving ----

void TPhoneUdpLink::IdUDPServer1UDPRead()
{
    // One readyRead may stand for several datagrams, so the queue is emptied before returning.
    while (IdUDPServer1->hasPendingDatagrams()) {
        const QNetworkDatagram d = IdUDPServer1->receiveDatagram();
        if (!d.isValid())
            continue;
        ReadDatagram(d.data(), ipText(d.senderAddress()));
    }
}

void TPhoneUdpLink::ReadDatagram(const QByteArray& payload, const QString& senderIp)
{
    DropReason why{};
    const auto msg = readDatagram(payload, m_key, m_code, &why);
    if (!msg)
        return drop(why, senderIp);
    dispatch(senderIp, *msg);
}

// Takes text that is already plain, so it skips deciphering but checks the pairing code just as
// ReadDatagram does.
void TPhoneUdpLink::DealUdpMsg(const QString& AIp, const QString& AText)
{
    DropReason why{};
    const auto msg = parseMessage(AText, m_code, &why);
    if (!msg)
        return drop(why, AIp);
    dispatch(AIp, *msg);
}

void TPhoneUdpLink::drop(DropReason reason, const QString& ip)
{
    ++m_dropped[static_cast<int>(reason)];
    emit datagramDropped(reason, ip);
}

int TPhoneUdpLink::droppedTotal() const
{
    int n = 0;
    for (int v : m_dropped)
        n += v;
    return n;
}

void TPhoneUdpLink::postToDialWindow(int msg, qintptr wParam, qintptr lParam)
{
    if (FDialupHandle)
        qv::postMessage(FDialupHandle, msg, wParam, lParam);
}

// Common part of both hello messages. Only a phone's own hello is answered; answering an answer
// would keep the two sides replying to each other. Setting m_handOk ends discovery at the next
// tick. With an empty address no reply is sent and none is remembered, but the phone is still
// listed by name.
void TPhoneUdpLink::hello(const QString& ip, const PhoneUdpMsg& msg, bool answer)
{
    m_lastHelloIp = ip;
    m_handOk = true;
    if (answer && !ip.isEmpty())
        SendCmdToMobile(SCMD_HELLO_ANSWER, ip, QString());
    AddOnlineMobile(ip, msg.equip);
    emit logLine(msg.equip + QStringLiteral("已连接。"));
    if (!ip.isEmpty())
        AddMobileHis(ip);
    TmtBeep->start();
    FWifiAppver = msg.argument;
}

void TPhoneUdpLink::dispatch(const QString& ip, const PhoneUdpMsg& msg)
{
    // Only a hello makes a phone known; anything else over the network must come
    // from the address of a phone that said hello.
    const bool isHello = msg.code == CCMD_HELLO || msg.code == CCMD_HELLO_ANSWER;
    // An empty address skips this test.
    if (!ip.isEmpty() && !isHello && !kMT_OnlineMobile.hasIp(ip))
        return drop(DropReason::NotOnline, ip);

    switch (msg.code) {
    case CCMD_HELLO:
        hello(ip, msg, true);
        break;
    case CCMD_OFFLINE:
        RemoveOnlineMobile(msg.equip);
        emit logLine(msg.equip + QStringLiteral("已断开。"));
        TmtBeep->start();
        break;
    case CCMD_HELLO_ANSWER:
        FTestCount = 1;
        hello(ip, msg, false);
        postToDialWindow(qv::WM_DIAL_HANDOK);
        break;
    case CCMD_DIAL_OK:
        FDialReturnCode = CCMD_DIAL_OK;
        break;
    case CCMD_INCOMING_CALL:
        if (!msg.argument.isEmpty() && !qv::isPhoneNumber(msg.argument))
            return drop(DropReason::BadField, ip);
        emit logLine(QStringLiteral("收到了mobile的来电：") + msg.argument);
        emit incomingCall(msg.argument);
        break;
    // The ready and refused flags below stay set until the matching setRead...False call, so they
    // have to be reset before a new request. FLastIp keeps the address of the phone that reported
    // ready last.
    case CCMD_SMS_READY:
        FLastIp = ip;
        GIsDownSmsOk = true;
        break;
    case CCMD_PHONEBOOK_READY:
        FLastIp = ip;
        GIsDownPbOk = true;
        break;
    case CCMD_CALLS_READY:
        FLastIp = ip;
        GIsDownCallsOk = true;
        break;
    case CCMD_DIAL_FAILED:
        // The text is stored before the code, so whoever sees the failure code finds its reason in
        // place.
        FDialLastError = msg.argument;
        FDialReturnCode = CCMD_DIAL_FAILED;
        break;
    case CCMD_SMS_REFUSED:
        GCancelDownSmsOk = true;
        break;
    case CCMD_PHONEBOOK_REFUSED:
        GCancelDownPbOk = true;
        break;
    case CCMD_CALLS_REFUSED:
        GCancelDownCallsOk = true;
        break;
    // A readable length is posted as 10 with the seconds, for example 10 and 75 for "75"; an empty
    // or malformed one as 0 and 0. The window is forgotten only after posting, since
    // postToDialWindow does nothing without it, and later call states then reach no window until
    // one registers again.
    case CCMD_CALL_ENDED: {
        if (!FDialupHandle)
            break;
        emit logLine(QStringLiteral("挂断。"));
        int seconds = 0;
        if (callSeconds(msg.argument, &seconds))
            postToDialWindow(qv::WM_DIAL_CALLEND, 10, seconds);
        else
            postToDialWindow(qv::WM_DIAL_CALLEND, 0, 0);
        FDialupHandle = nullptr;
        break;
    }
    case CCMD_PEER_HUNG_UP:
        if (!FDialupHandle)
            break;
        emit logLine(QStringLiteral("来电挂断."));
        postToDialWindow(qv::WM_DIAL_HANGUP);
        postToDialWindow(qv::WM_DIAL_CALLEND, 0, 0);
        FDialupHandle = nullptr;
        break;
    case CCMD_CALL_ANSWERED:
        postToDialWindow(qv::WM_DIAL_CONNECTED);
        break;
    case CCMD_DIALING:
        postToDialWindow(qv::WM_DIAL_DIALING);
        break;
    case 900:
    case 906:
    case 907:
    case 912:
    case 914:
        emit blueMessage(msg.code, msg.argument, msg.equip);
        break;
    default:
        break; // not a message of this link
    }
}

// ---- online phones ----

void TPhoneUdpLink::AddOnlineMobile(const QString& AIp, const QString& AName)
{
    kMT_OnlineMobile.addOrUpdate(AIp, AName);
    ShowOnlineMobiles();
}

void TPhoneUdpLink::RemoveOnlineMobile(const QString& AName)
{
    kMT_OnlineMobile.remove(AName);
    ShowOnlineMobiles();
}

void TPhoneUdpLink::ShowOnlineMobiles()
{
    const QStringList names = kMT_OnlineMobile.names();
    const QString part = names.isEmpty() ? QStringLiteral("手机未连接；")
                                         : names.join(QLatin1Char(',')) + QStringLiteral("已连接；");
    emit phoneStatusChanged(part);
    emit logLine(part);
}

// ---- known addresses ----

void TPhoneUdpLink::LoadMobileHis()
{
    // Replaces the list in memory with the file's lines, trimmed and without blank ones.
    std::lock_guard l(m_hisLock);
    KM_MobileHis.clear();
    for (const QString& line : qv::loadListFile(mobileHisPath()))
        if (!line.trimmed().isEmpty())
            KM_MobileHis << line.trimmed();
}

void TPhoneUdpLink::AddMobileHis(const QString& AIp)
{
    // A phone repeating its hello ends here without taking the lock. Only an address new to the
    // list marks it as changed.
    if (AIp == FLastHisIp)
        return;
    {
        std::lock_guard l(m_hisLock);
        if (!KM_MobileHis.contains(AIp)) {
            KM_MobileHis << AIp;
            FMobileHisChanged = true;
        }
    }
    FLastHisIp = AIp;
}

void TPhoneUdpLink::SaveMobileHis()
{
    if (!FMobileHisChanged)
        return;
    // a new file is the user's alone (saveListFile)
    if (!qv::saveListFile(mobileHisPath(), knownAddresses()))
        return;
    // Cleared only after a successful save, so a failed one is tried again at the next call.
    FMobileHisChanged = false;
}

QStringList TPhoneUdpLink::knownAddresses() const
{
    // Returns a copy, so callers can loop over it without the lock. The mutex is not recursive:
    // code already holding m_hisLock must not call this.
    std::lock_guard l(m_hisLock);
    return KM_MobileHis;
}
