#include "SmsSendLoop.h"

#include "Clock.h"
#include "Db.h"
#include "DeviceBringUp.h"
#include "MobileDriver.h"
#include "Report.h"

#include <QSqlDatabase>
#include <cmath>
#include <thread>

using namespace Qt::StringLiterals;

namespace qv {

bool DriverSmsDevice::sendPart(const QString& number, const QString& text, int reference, int total, int part,
                               const Handover& handedOver)
{
    return m_driver.sendMessage(number, text, reference, total, part, handedOver);
}

bool DriverSmsDevice::sendDeskPhone(const QString& number, const QString& text, const Handover& handedOver)
{
    return m_driver.sendFwtMessage(number, text, handedOver);
}

TSMSTrd::TSMSTrd(Settings s, SmsDevice& device, SendLoopHost& host, DeviceLinkState& state, QObject* parent)
    : QThread(parent), m_s(std::move(s)), m_device(device), m_host(host), m_state(state),
      m_sleep([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }),
      m_rng(QRandomGenerator::securelySeeded())
{
    if (m_s.runMark.isEmpty())
        m_s.runMark = sms::newRunMark(Clock::now());
    m_connection = u"TSMSTrd-"_s + QString::number(reinterpret_cast<quintptr>(this));
}

TSMSTrd::~TSMSTrd() { wait(); }

QList<int> TSMSTrd::waits() const { return m_waits; }

void TSMSTrd::run() { runLoop(); }

bool TSMSTrd::stopSeen()
{
    if (!m_state.stopRequest)
        return false;
    // the phone apps' runs clear the request themselves: the stop button does not wait for it
    if (m_s.kind == Kind::Wlan || m_s.kind == Kind::Bluetooth)
        m_state.stopRequest = false;
    return true;
}

bool TSMSTrd::waitSeconds(int seconds)
{
    for (int i = 1; i <= seconds; ++i) {
        // nothing is in progress during a wait: a stop ends it at once
        if (stopSeen())
            return false;
        m_sleep(1000);
        if (i % 3 == 0)
            m_host.memoAdd(u"."_s);
    }
    return !stopSeen();
}

bool TSMSTrd::sendWhole(const QSqlDatabase& db, const sms::OutboxRow& row, const QString& number, QString* sender)
{
    sms::PartsState parts;
    parts.device = m_s.kind == Kind::Bluetooth ? u"bluetooth"_s : u"wlan"_s;
    parts.total = 1;
    // the second stage of the mark: the phone is about to get the line
    const SmsDevice::Handover handover = [&] {
        parts.handed = {1};
        try {
            if (sms::markParts(db, row.id, m_s.runMark, parts))
                return true;
        } catch (const db::DbError& e) {
            qCWarning(lcDevice).noquote() << "outbox: message" << row.id << "not marked:" << e.text();
        }
        parts.handed.clear();
        return false;
    };
    const bool ok = m_device.sendWhole(number, row.text, handover, sender);
    if (ok) {
        parts.sent = {1};
        try {
            sms::markParts(db, row.id, m_s.runMark, parts);
        } catch (const db::DbError& e) {
            qCWarning(lcDevice).noquote() << "outbox: message" << row.id << "not marked sent:" << e.text();
        }
    }
    return ok;
}

bool TSMSTrd::sendOne(const QSqlDatabase& db, const sms::OutboxRow& row, const QString& number)
{
    const bool desk = m_s.kind == Kind::DeskPhone;
    const sms::SendPlan plan = desk ? sms::deskPhonePlan(row.text) : sms::modemPlan(row.text);
    if (plan.parts.isEmpty()) {
        // nothing to send is not a sent message
        m_host.memoAdd(u"错误."_s);
        return false;
    }
    const int total = static_cast<int>(plan.parts.size());
    const QString device = desk ? u"desk"_s : u"modem"_s;
    sms::PartsState parts = row.parts;
    // the parts an interrupted run had sent are left out when the split is the same
    const bool resume = total > 1 && !parts.sent.isEmpty() && parts.device == device && parts.total == total;
    if (!resume) {
        if (!parts.sent.isEmpty())
            m_host.memoLine(u"上次已发出部分内容，分段方式已不同，整条短信重新发送。"_s);
        parts = {};
        parts.device = device;
        parts.total = total;
        if (total > 1) {
            const int reference = 104 + static_cast<int>(m_rng.bounded(39));
            parts.reference = desk ? 0 : reference;
        }
    }
    // the second stage of the mark: the device has the part
    auto handover = [&](int k) -> SmsDevice::Handover {
        return [&, k] {
            parts.handed.removeAll(k);
            parts.handed << k;
            try {
                if (sms::markParts(db, row.id, m_s.runMark, parts))
                    return true;
            } catch (const db::DbError& e) {
                qCWarning(lcDevice).noquote() << "outbox: part" << k << "of message" << row.id << "not marked:" << e.text();
            }
            // unmarked, it must not go out
            parts.handed.removeAll(k);
            return false;
        };
    };
    auto confirmed = [&](int k) {
        parts.sent.removeAll(k);
        parts.sent << k;
        try {
            sms::markParts(db, row.id, m_s.runMark, parts);
        } catch (const db::DbError& e) {
            qCWarning(lcDevice).noquote() << "outbox: part" << k << "of message" << row.id << "not marked sent:" << e.text();
        }
    };
    auto sendPart = [&](int k) {
        const QString& part = plan.parts.at(k - 1);
        const bool r = desk ? m_device.sendDeskPhone(number, part, handover(k))
                            : m_device.sendPart(number, part, total > 1 ? parts.reference : 0, total, k, handover(k));
        if (r)
            confirmed(k);
        return r;
    };

    if (total == 1) {
        const bool ok = sendPart(1);
        m_host.memoAdd(ok ? u"完成."_s : u"错误."_s);
        return ok;
    }
    m_host.memoLine((plan.ucs2 ? u"短信内容超过70汉字，需要分"_s : u"短信内容超过160英文，需要分"_s) +
                    QString::number(total) + u"部分发送。"_s);
    if (resume) {
        QStringList done;
        for (int k : parts.sent)
            done << QString::number(k);
        m_host.memoLine(u"第"_s + done.join(u'、') + u"部分上次已发出，只发送其余部分。"_s);
    }
    bool ok = true;
    bool first = true;
    for (int k = 1; k <= total; ++k) {
        if (resume && parts.sent.contains(k))
            continue;
        if (!first)
            m_sleep(1000);
        first = false;
        // every part is tried, also after a failed one
        const bool r = sendPart(k);
        m_host.memoAdd(u"第"_s + QString::number(k) + (r ? u"部分发送完成."_s : u"部分发送失败."_s));
        ok = ok && r;
    }
    return ok;
}

void TSMSTrd::releaseClaim(const QSqlDatabase& db, int id)
{
    try {
        sms::releaseClaim(db, id, m_s.runMark);
    } catch (const db::DbError& e) {
        // the row keeps its mark; the next start puts it back, as nothing was handed over
        qCWarning(lcDevice).noquote() << "outbox: claim of message" << id << "not released:" << e.text();
    }
}

void TSMSTrd::runLoop()
{
    QString error;
    if (!db::openExisting(m_connection, m_s.databaseFile, &error)) {
        m_failure = error;
        m_end = End::DatabaseFailed;
        m_state.idle = true;
        QSqlDatabase::removeDatabase(m_connection);
        return;
    }
    // the phone apps take whole messages, over the WLAN or Bluetooth
    const bool wlan = m_s.kind == Kind::Wlan || m_s.kind == Kind::Bluetooth;
    const bool bluetooth = m_s.kind == Kind::Bluetooth;
    if (!m_device.beginRun()) {
        m_end = End::NoDevice;
    } else {
        const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        int counter = 0;
        int errors = 0;
        bool first = true;
        int seq = 0; // the message's number in this run
        int total = m_s.runTotal;
        if (wlan && total <= 0) {
            try {
                total = sms::waitingCount(db, m_s.carrier);
            } catch (const db::DbError&) {
                total = 0;
            }
        }
        for (;;) {
            // 1, 2, 3
            if (m_state.refreshRequest)
                m_host.reload();
            if (stopSeen()) {
                m_end = End::Stopped;
                break;
            }
            m_state.idle = false;
            try {
                // the queue is empty
                if (!sms::anyWaiting(db, m_s.carrier)) {
                    m_end = End::QueueEmpty;
                    break;
                }
            } catch (const db::DbError& e) {
                m_failure = e.text();
                m_end = End::DatabaseFailed;
                break;
            }
            // a complete batch: n messages, then the pause
            if (m_s.batchSize > 0 && counter >= m_s.batchSize) {
                m_end = End::Batch;
                break;
            }
            // repeated errors
            if (errors > 3) {
                m_host.memoLine(wlan ? u"连续发送错误超过3次，暂停一段时间后再发送。"_s : u"连续发送错误超过3次，暂停后再发送。"_s);
                m_host.memoLine(u"您设置的暂停时间为："_s + m_s.waitMinText + u"分钟。"_s);
                m_end = End::Errors;
                break;
            }
            // the wait between two messages
            int w = sms::drawWait(m_s.shortestWait, m_s.longestWait, m_rng);
            if (m_s.kind == Kind::DeskPhone)
                w = first ? 0 : qMax(w, 5);
            else if (wlan && first)
                w = 0;
            m_waits << w;
            if (!waitSeconds(w)) {
                if (bluetooth)
                    m_host.memoLine(u"停止发送。"_s);
                m_end = End::Stopped;
                break;
            }
            // the next row, claimed for this run before it goes to the device
            std::optional<sms::OutboxRow> row;
            try {
                row = sms::claimNext(db, m_s.carrier, m_s.runMark);
            } catch (const db::DbError& e) {
                m_failure = e.text();
                m_end = End::DatabaseFailed;
                break;
            }
            if (!row) {
                m_state.idle = true;
                continue; // another run took it
            }
            first = false;
            ++seq;
            if (wlan) {
                // the phone of this message, in turn
                if (!m_device.nextPhone()) {
                    // the Bluetooth device says itself that its one phone is gone
                    if (!bluetooth)
                        m_host.memoLine(u"所有手机都断开了连接."_s);
                    releaseClaim(db, row->id);
                    m_end = End::PhonesGone;
                    break;
                }
                // a query SMS through that phone, then the same wait once more
                if (m_device.beforeMessage(seq) && !waitSeconds(w)) {
                    releaseClaim(db, row->id);
                    m_end = End::Stopped;
                    break;
                }
                m_host.memoLine(u"正在发送:"_s + row->number + QString::asprintf("(%d/%d)...", seq, total));
            } else {
                m_host.memoLine(u"正在发送:"_s + row->number + u"..."_s);
            }
            const QDateTime began = Clock::now();
            // 9 to 11; a number no device takes is refused before anything is sent,
            // and as the device never saw it, it is no send error
            QString refusal;
            const QString number = sms::sendableNumber(row->number, &refusal);
            const bool refused = number.isEmpty();
            if (refused)
                m_host.memoAdd(refusal);
            QString sender = m_s.sender;
            const bool ok = !refused && (wlan ? sendWhole(db, *row, number, &sender) : sendOne(db, *row, number));
            // whole seconds, halves to even
            const int seconds =
                static_cast<int>(std::nearbyint(static_cast<double>(began.msecsTo(Clock::now())) / 1000.0));
            // 13
            if (!refused)
                ++counter;
            if (refused) {
                // neither the batch nor the error count
            } else if (ok) {
                errors = 0;
            } else {
                if (m_s.beepOnError)
                    for (int i = 0; i < 4; ++i) {
                        if (i > 0)
                            m_sleep(200);
                        m_host.beep();
                    }
                ++errors;
            }
            // the record, in one transaction; when it fails the row keeps its
            // mark, so it is neither lost nor sent again without the user
            try {
                sms::recordHandled(db, *row, ok, seconds, sender, Clock::today());
                ++m_handled;
                m_host.handled(row->id);
            } catch (const db::DbError& e) {
                qCWarning(lcDevice).noquote() << "outbox: message" << row->id << "not recorded:" << e.text();
                m_host.memoLine(u"insert log error"_s);
            }
            // 15
            m_state.idle = true;
        }
    }
    // the phones' exchanges end on this thread, whatever ended the run
    m_device.endRun();
    m_state.idle = true;
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

} // namespace qv
