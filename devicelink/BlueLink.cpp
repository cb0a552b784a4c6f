/*
 * Runs the Bluetooth link to one configured phone: it brings up the listener, shakes hands, sends
 * enciphered frames through a client socket and reads the phone's frames from a separate accepted
 * connection. Received texts go to the datagram link's dispatcher, which returns the Bluetooth
 * codes through blueMessage; these set the connected flag and the SMS result. InitBluetooth has to
 * run first, since sending depends on the phone address and paired flag it sets. Sends from other
 * threads are queued to the object's own thread, and the client socket is guarded by m_clientLock.
 */
#include "BlueLink.h"

#include "CodePage.h"
#include "Db.h"
#include "EventWait.h"
#include "PhoneCipher.h"
#include "PhoneNumber.h"
#include "PhoneUdpLink.h"
#include "PhoneUdpMsg.h"
#include "Statement.h"
#include "UserSettings.h"

#include <QScopeGuard>
#include <QThread>

#include <chrono>
#include <future>

using namespace Qt::StringLiterals;
using namespace qv::phonelink;
using qv::blue::BlueStream;
using qv::blue::FrameReader;

namespace qv::phonelink {
QString bluetoothCode()
{
    return userSettings()->value(QLatin1StringView(kBluetoothCodeSetting), QLatin1StringView(kDefaultBluetoothCode))
        .toString();
}
bool bluetoothSecure() { return userSettings()->value(QLatin1StringView(kBluetoothSecureSetting), false).toBool(); }
} // namespace qv::phonelink

namespace qv::blue {
namespace {
const db::Statement kCountStoredPhone{"bluelink.countStoredPhone",
                                      u"select count(*) from S_ComSetup where length(COMMEMO) > 0"};
const db::Statement kClearStoredPhone{"bluelink.clearStoredPhone", u"update S_ComSetup set COMMEMO = null"};
} // namespace

bool clearStoredPhone(const QSqlDatabase& db)
{
    // The count covers rows with a non-empty COMMEMO, while the update clears the column in every
    // row. The early return comes before anything is written.
    db::Transaction t(db);
    if (db::scalar(db, kCountStoredPhone).toInt() <= 0)
        return false;
    db::run(db, kClearStoredPhone);
    t.commit();
    return true;
}
} // namespace qv::blue

namespace {
const QString kNotSetPhone = u"来自非设置的手机的数据，请注意有手机设置的连接蓝牙为您的电脑。"_s;
constexpr int kConnectTimeoutMs = 15000;

// Frees a stream that may be inside one of its own signals.
void release(std::unique_ptr<BlueStream>& s, QObject* receiver)
{
    if (!s)
        return;
    // Disconnecting first keeps signals raised by close from reaching the receiver, which may be
    // in the middle of dropping this stream.
    s->disconnect(receiver);
    s->close();
    // The pointer is empty at once, but the object lives until the event loop runs again, so a
    // signal handler further up the call stack can still return into it.
    s.release()->deleteLater();
}
} // namespace

TBlueLink::TBlueLink(TPhoneUdpLink* udp, QObject* parent)
    : QObject(parent), m_udp(udp), m_pause([](int ms) { qv::waitServingEvents(ms); }), m_key(datagramKey()),
      m_secure(bluetoothSecure()),
      m_reader([this](const QByteArray& cipher) {
          // Key and code are read at each check, not when the link is built, so later changes to
          // them take effect. Besides being whole, the text must parse as a message under the
          // current code.
          const auto text = qv::blue::wholeMessage(cipher, m_key);
          return text && parseMessage(*text, m_udp->currentCode()).has_value();
      })
{
    m_sender.setSingleShot(true);
    connect(&m_sender, &QTimer::timeout, this, &TBlueLink::runSender);
    connect(m_udp, &TPhoneUdpLink::blueMessage, this, &TBlueLink::blueMessage);
}

TBlueLink::~TBlueLink() { shutDown(); }

qv::blue::BlueStack* TBlueLink::stack()
{
    // Made at first need, so listening and shutDown never create a stack just to find it idle.
    // Methods that use m_stack directly rely on an earlier call of this one.
    if (!m_stack)
        m_stack = qv::blue::makeBlueStack();
    return m_stack.get();
}

void TBlueLink::shutDown()
{
    // A waiting send is cancelled and the listener stopped before the streams are freed, so
    // neither can bring in a new one meanwhile. The phone address and the paired flag stay as they
    // were.
    m_connected = false;
    m_sender.stop();
    if (m_stack)
        m_stack->stopListening();
    release(m_accepted, this);
    m_reader.clear();
    freeClient();
}

bool TBlueLink::listening() const { return m_stack && m_stack->listening(); }

bool TBlueLink::hasClientSocket() const
{
    std::lock_guard lock(m_clientLock);
    return m_client != nullptr;
}

QByteArray TBlueLink::encipher(const QString& text) const { return qv::blue::encipherMessage(text, m_key); }

// ---- the bring-up ----

bool TBlueLink::CheckBlueAdapter()
{
    QString error;
    if (!stack()->adapterPresent(&error)) {
        // An empty error text means that no adapter was found; otherwise the question itself
        // failed and the text says why.
        emit logLine(error.isEmpty() ? u"电脑没有蓝牙适配器！"_s : u"出错："_s + error);
        return false;
    }
    return true;
}

void TBlueLink::InitBluetooth(const QString& configured, const std::function<bool()>& clearStored)
{
    // 1
    m_udp->setCurrentCode(bluetoothCode());
    // Everything known from an earlier bring-up is forgotten first, so a failure further on can't
    // leave the old phone marked as paired.
    FMyBlueName.clear();
    m_localAddress.clear();
    m_phoneAddress.clear();
    m_connected = false;
    m_hasPairedPhone = false;
    // 2
    if (CheckBlueAdapter()) {
        // 3
        FMyBlueName = m_stack->localName();
        m_localAddress = m_stack->localAddress();
        emit logLine(u"本机蓝牙地址："_s + m_localAddress);
        // The 15 characters are the first five address bytes with their colons, so the last byte
        // may be anything. The line is only a warning and the bring-up goes on.
        if (m_localAddress.left(15).toUpper() == u"00:1A:7D:DA:71:"_s)
            emit logLine(u"您使用的USB蓝牙适配器地址不唯一，请用蓝牙地址修改软件修改！"_s);
        emit logLine(u"本机蓝牙名称："_s + FMyBlueName);
        // a new bring-up starts from scratch
        shutDown();
        // 5
        if (!configured.isEmpty()) {
            FPairedDevices = m_stack->pairedDevices();
            for (const auto& d : std::as_const(FPairedDevices)) {
                // The address is kept in the stack's spelling; later comparisons ignore case as
                // well.
                if (d.address.compare(configured, Qt::CaseInsensitive) == 0) {
                    m_hasPairedPhone = true;
                    m_phoneAddress = d.address;
                    emit logLine(u"通讯蓝牙："_s + d.name);
                    break;
                }
            }
        }
        // 6
        QString error;
        // Listening starts even when the configured phone was not found; isPairedPhone then
        // refuses each caller because m_phoneAddress is empty. A listen error is only logged, and
        // the handshake below still goes out.
        if (!m_stack->listen(qv::blue::kServiceId, qv::blue::kServiceName, m_secure,
                             [this](std::unique_ptr<BlueStream> s) { incoming(std::move(s)); }, &error))
            emit logLine(u"Error C:"_s + error);
    }
    // 7
    if (m_hasPairedPhone) {
        // Sending this request doesn't make the link connected; that takes the phone's answer or a
        // handshake begun by the phone.
        StartBlueSend(buildCommand(BLUE_HANDSHAKE, m_udp->currentCode(), FMyBlueName), false, 0);
        emit statusText(u"正在连接手机蓝牙："_s);
        return;
    }
    // Reached without an adapter, without a configured address, or when that address is not among
    // the paired devices. In each case the stored setting is cleared, and a database error in
    // doing so is only logged.
    emit logLine(u"您设置了使用安卓蓝牙，请开启电脑蓝牙，并设置配对设备。"_s);
    try {
        if (clearStored && clearStored())
            emit logLine(u"清空设置完成。"_s);
    } catch (const qv::db::DbError& e) {
        emit logLine(u"清空设置出错："_s + e.text());
    }
}

// ---- the listener ----

bool TBlueLink::isPairedPhone(const QString& address)
{
    if (m_phoneAddress.isEmpty() || address.compare(m_phoneAddress, Qt::CaseInsensitive) != 0)
        return false;
    // BlueZ's word, read now: a pairing removed since the bring-up no longer counts
    for (const auto& d : m_stack->pairedDevices())
        if (d.address.compare(address, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TBlueLink::incoming(std::unique_ptr<BlueStream> stream)
{
    // The check precedes any reading, and a refused caller leaves an existing accepted connection
    // untouched.
    if (!isPairedPhone(stream->peerAddress())) {
        emit logLine(kNotSetPhone);
        release(stream, this);
        return;
    }
    // The newest connection replaces the older one. The reader is emptied with it, or half a frame
    // from the old stream would be joined to the first bytes of the new one.
    release(m_accepted, this);
    m_reader.clear();
    m_accepted = std::move(stream);
    connect(m_accepted.get(), &BlueStream::bytesArrived, this, &TBlueLink::readAccepted);
    connect(m_accepted.get(), &BlueStream::failed, this, &TBlueLink::lostConnection);
    // bytes that came with the connection
    readAccepted();
}

void TBlueLink::dropAccepted()
{
    release(m_accepted, this);
    m_reader.clear();
}

void TBlueLink::readAccepted()
{
    if (!m_accepted)
        return;
    m_reader.append(m_accepted->readAll());
    // One arrival may hold several frames, so the loop runs until the reader needs more bytes.
    for (;;) {
        qv::blue::Frame f;
        switch (m_reader.next(&f)) {
        case FrameReader::Result::NeedMore:
            return;
        case FrameReader::Result::Invalid:
        case FrameReader::Result::Overflow:
            emit logLine(u"无效数据。"_s);
            dropAccepted();
            return;
        case FrameReader::Result::Frame:
            break;
        }
        // An empty sender passes, because the connection itself was checked in incoming; a sender
        // that is named has to match the phone.
        if (!f.sender.isEmpty() && f.sender.compare(m_phoneAddress, Qt::CaseInsensitive) != 0) {
            emit logLine(kNotSetPhone);
            dropAccepted();
            return;
        }
        if (f.sender.isEmpty())
            emit logLine(u"手机请求。"_s);
        const std::optional<QString> text = qv::blue::decipherMessage(f.cipher, m_key);
        // An undecipherable text ends both directions and the connected state, whereas invalid
        // data above drops only the accepted connection.
        if (!text) {
            lostConnection();
            return;
        }
        // the link has checked its peer: no sender address
        m_udp->DealUdpMsg(QString(), *text);
        // Handling the message may have ended the connection. The reader was then cleared too, so
        // there is nothing left to cut.
        if (!m_accepted)
            return;
    }
}

void TBlueLink::lostConnection()
{
    emit logLine(u"手机端蓝牙失去了连接。"_s);
    m_connected = false;
    freeClient();
    dropAccepted();
}

// ---- sending ----

void TBlueLink::freeClient()
{
    std::lock_guard lock(m_clientLock);
    release(m_client, this);
}

bool TBlueLink::HasMobileService(const QString& id, const QString& reversedId, int* count)
{
    // The count lets callers tell two failures apart: 0 means that no service was seen at all,
    // more than 0 that the phone answered without the app's service.
    if (!m_hasPairedPhone) {
        emit logLine(u"不存在配对的蓝牙。"_s);
        *count = 0;
        return false;
    }
    const QStringList services = stack()->services(m_phoneAddress);
    *count = static_cast<int>(services.size());
    return services.contains(id, Qt::CaseInsensitive) || services.contains(reversedId, Qt::CaseInsensitive);
}

bool TBlueLink::sendFrameLocked(const QByteArray& frame, bool* connectedNow)
{
    *connectedNow = false;
    // The caller holds m_clientLock. An open socket is reused; otherwise the connection attempt
    // may take up to 15 seconds. The failure handler is queued, so an error signalled during the
    // write can't free the socket while this method still uses it.
    if (!m_client) {
        QString error;
        m_client = m_stack->connectTo(m_phoneAddress, qv::blue::kServiceId, m_secure, kConnectTimeoutMs, &error);
        if (!m_client) {
            emit logLine(u"超时15s"_s);
            return false;
        }
        *connectedNow = true;
        // a broken client socket is made anew by the next send
        connect(m_client.get(), &BlueStream::failed, this, [this] { freeClient(); }, Qt::QueuedConnection);
        // Bytes arriving on the client socket are read and discarded; the phone's messages are
        // taken from the accepted connection only.
        connect(m_client.get(), &BlueStream::bytesArrived, this, [this] {
            std::lock_guard lock(m_clientLock);
            if (m_client)
                m_client->readAll();
        });
    }
    QString error;
    if (!m_client->write(frame, &error)) {
        emit logLine(u"B:"_s + error);
        // Dropping the socket makes the next send connect afresh. This frame is not tried again.
        release(m_client, this);
        return false;
    }
    return true;
}

bool TBlueLink::SendBlueMsg(const QByteArray& cipher)
{
    if (QThread::currentThread() != thread()) {
        // the frame is written on this object's thread; the caller waits for the
        // answer without holding that thread up, and is let go when the link's
        // owner ends while it waits (abandonSends)
        auto answer = std::make_shared<std::promise<bool>>();
        // The promise is shared with the queued call, which may still run after a caller that gave
        // up has returned.
        std::future<bool> sent = answer->get_future();
        // The queued call enters SendBlueMsg again, now on the object's own thread, and takes the
        // path below. Once sends are abandoned it answers false without writing.
        QMetaObject::invokeMethod(
            this, [this, cipher, answer] { answer->set_value(!m_abandonSends && SendBlueMsg(cipher)); },
            Qt::QueuedConnection);
        // Waiting in steps of 10 ms lets the caller notice abandonSends soon, even if the queued
        // call never gets its turn.
        while (sent.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            if (m_abandonSends)
                return false;
        try {
            return sent.get();
        } catch (const std::future_error&) {
            return false; // the link went before the call ran
        }
    }
    if (!m_hasPairedPhone)
        return false;
    ++m_sendDepth;
    // The guard lowers the depth on every return, so sendInProgress is right after failures too.
    const auto depth = qScopeGuard([this] { --m_sendDepth; });
    const QByteArray frame = qv::blue::buildFrame(m_localAddress, m_phoneAddress, cipher);
    // The mutex is recursive, so a nested send or freeClient on this same thread doesn't lock
    // itself out.
    std::lock_guard lock(m_clientLock);
    if (!m_client) {
        int count = 0;
        if (!HasMobileService(qv::blue::kServiceId, qv::blue::kServiceIdReversed, &count)) {
            emit logLine(count > 0 ? u"请确定手机端Brelvo蓝牙拨号工具已运行。"_s
                                   : u"请确定PC蓝牙正常，如果休眠，请重新插拔。"_s);
            // With the link already connected, a service list without the app doesn't stop the
            // send; connecting is still attempted.
            if (!m_connected)
                return false;
        }
    }
    bool connectedNow = false;
    return sendFrameLocked(frame, &connectedNow);
}

void TBlueLink::StartBlueSend(const QString& text, bool setConnected, int delayMs)
{
    // one sender at a time: a waiting one is replaced
    m_sender.stop();
    // The frame is built now, with the present addresses and key, and not when the timer fires.
    m_sendFrame = qv::blue::buildFrame(m_localAddress, m_phoneAddress, encipher(text));
    m_sendSetsConnected = setConnected;
    // A negative delay counts as 0. Even then the frame leaves from the event loop, after this
    // call has returned.
    m_sender.start(qMax(0, delayMs));
}

void TBlueLink::runSender()
{
    if (!m_hasPairedPhone)
        return;
    std::lock_guard lock(m_clientLock);
    if (!m_client) {
        int count = 0;
        // Stricter than SendBlueMsg: a missing service ends the attempt even while connected.
        if (!HasMobileService(qv::blue::kServiceId, qv::blue::kServiceIdReversed, &count)) {
            emit logLine(count > 0 ? u"请确定Brelvo软件手机端已运行。"_s : u"请确定手机蓝牙正常，如果休眠，请重新插拔。"_s);
            return;
        }
    }
    bool connectedNow = false;
    // The flag is set only after the write succeeded, so a handshake answer that never left
    // doesn't count as a connection.
    if (sendFrameLocked(m_sendFrame, &connectedNow) && m_sendSetsConnected) {
        m_connected = true;
        emit logLine(u"手机蓝牙连接OK。"_s);
    }
}

// ---- the dispatcher's Bluetooth codes ----

void TBlueLink::blueMessage(int code, const QString& argument, const QString& equip)
{
    // The phone may start in two ways. Its 907 is answered with 900, and its following 906
    // connects the link; its 900 is answered with 906, and the link is connected once that is
    // written.
    switch (code) {
    case BLUE_HANDSHAKE:
        FMobileBlueName = qv::blue::fromBase64Lines(equip);
        emit logLine(FMobileBlueName + u"蓝牙发出握手请求，PC端开始应答。"_s);
        StartBlueSend(buildCommand(BLUE_HANDSHAKE_ANSWER, m_udp->currentCode(), FMyBlueName), true, 0);
        break;
    case BLUE_HANDSHAKE_ANSWER:
        m_connected = true;
        FMobileBlueName = qv::blue::fromBase64Lines(equip);
        emit logLine(FMobileBlueName + u"蓝牙已连接。"_s);
        break;
    case BLUE_FIRST_REQUEST:
        FMobileBlueName = qv::blue::fromBase64Lines(equip);
        emit logLine(FMobileBlueName + u"蓝牙发出第一次请求，PC端开始应答。"_s);
        StartBlueSend(buildCommand(BLUE_HANDSHAKE, m_udp->currentCode(), FMyBlueName), false, 0);
        break;
    case BLUE_SMS_SENT:
        // Only stored here; whoever sent the SMS resets the result beforehand and polls smsResult.
        m_smsResult = BLUE_SMS_SENT;
        break;
    case BLUE_SMS_FAILED:
        m_smsResult = BLUE_SMS_FAILED;
        // the phone's reason is UTF-8 inside a text read in the system code page
        emit logLine(u"短信发送失败："_s + QString::fromUtf8(qv::toCodePage(argument)));
        break;
    default:
        break;
    }
}

// ---- public operations ----

QList<qv::blue::PairedBlue> TBlueLink::GetPairedBlues()
{
    QString error;
    // A missing adapter gives an empty list, and the error is not logged.
    if (!stack()->adapterPresent(&error))
        return {};
    return m_stack->pairedDevices();
}

QString TBlueLink::GetLocalBlueName()
{
    QString error;
    // The name is asked for once and kept until InitBluetooth clears it.
    if (FMyBlueName.isEmpty() && stack()->adapterPresent(&error))
        FMyBlueName = m_stack->localName();
    return FMyBlueName;
}

bool TBlueLink::DialBlue(const QString& AMobileName, const QString& ANum, QString& ErrMsg)
{
    Q_UNUSED(AMobileName) // one phone
    m_udp->resetDialResult();
    // The timeout text is set in advance, so it is also what the caller gets for a malformed
    // number or a failed send.
    ErrMsg = u"超时，请确定手机蓝牙拨号工具是否在前台显示，拨号权限是否允许，手机是否休眠。"_s;
    if (!qv::isPhoneNumber(ANum)) {
        emit logLine(u"号码格式不正确："_s + ANum);
        return false;
    }
    if (!SendBlueMsg(encipher(buildCommand(SCMD_DIAL, m_udp->currentCode(), ANum))))
        return false;
    // 60 rounds of 50 ms wait about 3 seconds for the phone's answer.
    for (int i = 0; i < 60; ++i) {
        // The pause has to serve events: the answer arrives through readAccepted on this thread
        // and reaches m_udp only while the loop lets events run.
        m_pause(50);
        if (m_udp->dialReturnCode() == CCMD_DIAL_OK) {
            ErrMsg.clear();
            return true;
        }
        if (m_udp->dialReturnCode() == CCMD_DIAL_FAILED) {
            ErrMsg = m_udp->dialLastError();
            emit logLine(u"Error:"_s + ErrMsg);
            return false;
        }
    }
    return false;
}

bool TBlueLink::EndCallBlue()
{
    // True means that the frame was written, not that the phone hung up; no answer is awaited.
    return SendBlueMsg(encipher(buildCommand(SCMD_HANGUP, m_udp->currentCode(), QString())));
}
