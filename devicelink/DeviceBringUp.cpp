/*
 * Opens the mobile and caller-ID ports from the communication settings, then finds out what
 * answers on them. openDevicePorts makes the first texts; TInitSetupTrd takes them over, reads the
 * settings again, probes the open ports and completes the texts. Its findings go into the shared
 * DeviceLinkState as flags and a settings snapshot, and the texts leave through the report
 * callback. The ports have to be opened before the thread starts, because the thread probes or
 * closes them but does not open them.
 */
#include "DeviceBringUp.h"

#include "CallerIdLibrary.h"
#include "CallerIdPort.h"
#include "ComPortMap.h"
#include "Db.h"
#include "MobileDriver.h"
#include "Report.h"

#include <QSqlDatabase>
#include <algorithm>
#include <chrono>
#include <thread>

namespace qv {

namespace {
const QString kCallerIdModem = QStringLiteral("专用猫");
const QString kFskModem = QStringLiteral("普通FSK猫");

bool isWlanKind(const QString& kind)
{
    return kind == QStringLiteral("安卓(Wifi)") || kind == QStringLiteral("苹果(Wifi)");
}
} // namespace

PortTexts openDevicePorts(const ComSetup& s, TMobileDriver& mobile, TCallerIdPort& callerId, CallerIdLibrary* library)
{
    PortTexts t;
    const int n = comPortNumber(s.comport);
    mobile.setPort(n, s.baudRate);
    const QString com = QStringLiteral("COM") + QString::number(n);
    if (n > 0) {
        if (mobile.openPort()) {
            t.mobileStatus = QStringLiteral("手机端口:") + com + QStringLiteral(",OK.");
        } else {
            t.mobileStatus = QStringLiteral("手机端口") + com + QStringLiteral("打开出错。");
            t.memo = QStringLiteral("手机端口") + com + QStringLiteral("打开出错！请检查该端口是否存在或者正在被别的程序占用。");
        }
    } else if (!isWlanKind(s.mobileType)) {
        t.mobileStatus = QStringLiteral("手机端口:已关闭; ");
        t.memo = QStringLiteral("手机端口没有设置。");
    }

    const int c = comPortNumber(s.comport2);
    const QString ccom = QStringLiteral("COM") + QString::number(c);
    bool rateOk = false;
    const int rate = s.rate2.toInt(&rateOk);
    // A rate that is not a number, such as an empty text, is set as 0, and the port stays
    // unopened: with a port chosen, the status says the parameters are incomplete.
    callerId.setPort(c, rateOk ? rate : 0);
    if (c == 0) {
        if (s.equip != kCallerIdModem) {
            // No library counts as type 0, which leaves the status text empty.
            switch (library ? library->getType() : 0) {
            case 1: t.callerIdStatus = QStringLiteral("来电盒OK; "); break;
            case 2: t.callerIdStatus = QStringLiteral("带录音拨号的来电盒OK; "); break;
            case 3: t.callerIdStatus = QStringLiteral("双路来电盒OK; "); break;
            default: break;
            }
        } else {
            t.callerIdStatus = QStringLiteral("来电猫端口：已关闭; ");
            t.callerIdMemo = QStringLiteral("来电猫端口没有设置。");
        }
    } else if (rateOk) {
        if (callerId.openPort()) {
            t.callerIdStatus = callerIdPortStatus(c, rate);
        } else {
            t.callerIdStatus = QStringLiteral("来电猫端口") + ccom + QStringLiteral("打开出错！请检查该端口是否存在或者正在被别的程序占用。");
            t.callerIdMemo = t.callerIdStatus;
        }
    } else {
        t.callerIdStatus = QStringLiteral("来电猫参数设置不全。");
    }
    return t;
}

QString callerIdPortStatus(int portNumber, int baud)
{
    return QStringLiteral("来电猫端口:COM") + QString::number(portNumber) + QStringLiteral(",波特率:") +
           QString::number(baud);
}

QString probeCallerIdPort(TCallerIdPort& callerId, const QString& equip, DeviceLinkState& state,
                          const std::function<void(int total, int every)>& sleep, const std::atomic<bool>& stop)
{
    // This kind is accepted without sending it anything; the caller has made sure that the port is
    // open.
    if (equip == kCallerIdModem) {
        state.callerIdBox = true;
        return {};
    }
    if (equip != kFskModem)
        return {};
    if (!callerId.TryLinkOK())
        return QStringLiteral(",未检测到来电猫;");
    state.fskDetected = true;
    sleep(1000, 200);
    // The commands are tried in turn until one is accepted or a stop is asked for. The result does
    // not depend on it: the modem counts as detected once it has answered the link test.
    for (const char* cmd : {"AT+VCID=1", "AT#CID=1", "AT%CCID=1", "AT#CC1", "AT*ID1"})
        if (stop || callerId.isOKCallId(QString::fromLatin1(cmd) + QLatin1Char('\r'), 2000))
            break;
    return QStringLiteral(",检测到来电猫;");
}

TInitSetupTrd::TInitSetupTrd(TMobileDriver& mobile, TCallerIdPort& callerId, DeviceLinkState& state, PortTexts texts,
                             QString dbFile, ComSetup settings, double timeScale,
                             std::function<void(const Report&)> report)
    : m_mobile(mobile), m_callerId(callerId), m_state(state), m_texts(std::move(texts)), m_dbFile(std::move(dbFile)),
      m_settings(std::move(settings)), m_scale(timeScale), m_report(std::move(report))
{
    setObjectName(QStringLiteral("TInitSetupTrd"));
}

void TInitSetupTrd::sleepMs(int total, int every)
{
    // The scale shortens the slices, not their number: sleepMs(1000, 20) makes 50 sleeps, of 20 ms
    // at scale 1 and 2 ms at scale 0.1, with 1 ms as the floor. The stop flag is looked at between
    // slices, so a stop waits for one slice at the longest. every must not be 0.
    const int n = std::max(1, total / every);
    const int each = std::max(1, static_cast<int>(every * m_scale));
    for (int i = 0; i < n && !m_stop; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(each));
}

ComSetup TInitSetupTrd::loadSettings() const
{
    if (m_dbFile.isEmpty())
        return m_settings;
    // the thread's own connection
    const QString name = QStringLiteral("TInitSetupTrd-%1").arg(reinterpret_cast<quintptr>(this));
    ComSetup s = m_settings;
    {
        QString error;
        if (db::openExisting(name, m_dbFile, &error)) {
            try {
                // When no settings come back, s keeps the values given to the constructor, as it
                // does after an error.
                if (const auto loaded = loadComSetup(QSqlDatabase::database(name, false)))
                    s = *loaded;
            } catch (const db::DbError& e) {
                // the settings the ports were opened with serve
                qCWarning(lcDevice).noquote() << "device bring-up: settings not read:" << e.text();
            }
        } else {
            qCWarning(lcDevice).noquote() << "device bring-up: database not opened:" << error;
        }
        QSqlDatabase::database(name, false).close();
    }
    QSqlDatabase::removeDatabase(name);
    return s;
}

void TInitSetupTrd::run()
{
    // Clears what an earlier run found, since the state object is shared and outlives this call.
    m_state.phoneDetected = false;
    m_state.callerIdBox = false;
    m_state.fskDetected = false;
    const ComSetup s = loadSettings();
    // Published before the probes, so readers of the snapshot need not wait for them.
    m_state.setSnapshot(s);

    PortTexts t = m_texts;
    bool startService = false;
    const QString kind = s.mobileType;
    // An empty kind is treated as the regular one. A kind that is neither this nor Wi-Fi leaves
    // the mobile port unprobed and its text as it was.
    if (kind == QStringLiteral("常规") || kind.isEmpty()) {
        if (m_mobile.isPortOpen() || m_callerId.isPortOpen())
            sleepMs(1000, 20);
        if (m_mobile.isPortOpen()) {
            // a modem still waiting for the text of a message would take the probe as text
            m_mobile.cancelPendingMessage();
            // The second identification command is sent only when the first one fails; either
            // answer counts as a phone.
            if (m_mobile.isOKMobile(QStringLiteral("AT+CGMI\r")) || m_mobile.isOKMobile(QStringLiteral("AT+GMI\r"))) {
                m_state.phoneDetected = true;
                t.mobileStatus += QStringLiteral(",检测到手机;");
                // A phone that refuses the call list query is asked to present the caller's number
                // with its ring instead.
                if (!m_mobile.isOKMobile(QStringLiteral("AT+CLCC\r")))
                    m_mobile.isOKMobile(QStringLiteral("AT+CLIP=1\r"));
            } else {
                t.mobileStatus += QStringLiteral(",未检测到手机;");
                // A silent port is closed, except at 1200 baud, where it stays open although no
                // phone was detected.
                if (m_mobile.baudRate() != 1200)
                    m_mobile.closePort();
            }
        }
    } else if (isWlanKind(kind)) {
        // Replaces the text from opening the port, where the other branch appends to it.
        t.mobileStatus = QStringLiteral("正在等待手机握手;");
        startService = true;
    }

    if (m_callerId.isPortOpen())
        t.callerIdStatus += probeCallerIdPort(
            m_callerId, s.equip, m_state, [this](int total, int every) { sleepMs(total, every); }, m_stop);

    m_mobile.clearBuffer();
    m_callerId.clearBuffer();
    // Runs on this thread, so a receiver that touches widgets has to pass the report on to the UI
    // thread. A stop request shortens the waits before this call but does not skip it.
    if (m_report)
        m_report(Report{t, startService, s});
}

} // namespace qv
