// The outbox survives a sending process that is killed at steps of its work: 300
// queued messages, one in five long enough for two parts, go to the simulated
// modem from a child process that is killed again and again and started anew.
// Each new child brings the port up as the program does (a modem the killed one
// left at the prompt is recovered) and settles the rows the killed one left as the
// program's start does. Afterwards the modem received no part twice, every message
// is either logged once as sent, with every part received, or still in the queue
// marked as handed over without an answer (the user's question), and no message
// the modem never got is left out of the queue.
#include "BlueFrame.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "ModemSim.h"
#include "PhoneCipher.h"
#include "PhoneTcpSim.h"
#include "SMSFun.h"
#include "SmsOutbox.h"
#include "TestKit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

constexpr int kMessages = 300;
constexpr int kKillRounds = qvtest::killRounds(40);

class SmsCrashTest : public qvtest::DatabaseTest {};

QString numberOf(int i) { return u"139%1"_s.arg(i, 8, 10, QLatin1Char('0')); }
// one in five takes two parts
QString textOf(int i)
{
    const QString t = u"crash %1 "_s.arg(i);
    return i % 5 == 0 ? t + QString(170, u'x') : t;
}
int partsOf(int i) { return i % 5 == 0 ? 2 : 1; }

// What the queue and the log say after the kills: the numbers logged (each must
// be "是") and the rows left for the user's question; no other row may be queued.
struct Outcome {
    QHash<QString, int> logged;
    QHash<QString, qv::sms::OutboxRow> inDoubt;
};
Outcome outcomeOf(const QSqlDatabase& db)
{
    Outcome o;
    QSqlQuery q = qv::db::run(db, u"select MobileNo, isOk from s_smslog"_s);
    while (q.next()) {
        EXPECT_EQ(q.value(1).toString(), u"是"_s);
        ++o.logged[q.value(0).toString()];
    }
    for (const qv::sms::OutboxRow& r : qv::sms::interruptedRows(db))
        o.inDoubt.insert(r.number, r);
    EXPECT_EQ(qv::db::scalar(db, u"select count(*) from Ready_sms"_s).toInt(), o.inDoubt.size())
        << "a row is left in the queue that nobody will send or ask about";
    return o;
}

// Kills the sending child at steps of its work (TestKit.h: killAtSteps) for kKillRounds
// rounds, each at a step drawn from a round's share of a whole run's steps (each killed
// run sends some messages, so work is left for every round), afterRound() after each;
// then lets one run to the end. The whole run's steps are counted first on a scratch copy of
// the queue, whose sending the simulators then forget (forget()).
qvtest::StepKills sendKilledAtSteps(const char* name, const QString& dbFile, const QStringList& more,
                                    QRandomGenerator& rng, const std::function<void()>& forget,
                                    const std::function<void()>& afterRound)
{
    const QString child = qvtest::binDir() + u"/sms_send_child"_s;
    const QString whole = dbFile + u".whole"_s;
    QFile::remove(whole);
    if (!QFile::copy(dbFile, whole)) {
        ADD_FAILURE() << "cannot copy the queue";
        return {};
    }
    const long steps = qvtest::stepsOfWholeRun(child, QStringList{whole} + more);
    QFile::remove(whole);
    forget();
    if (steps < 0)
        return {};
    const long maxStep = std::max(1L, steps / kKillRounds);
    const auto k = qvtest::killAtSteps(name, child, QStringList{dbFile} + more, rng, kKillRounds, maxStep,
                                       [&](int) { afterRound(); });
    qvtest::printStepKills(name, k, steps, maxStep);
    return k;
}

// The phone app at the other end of the sending child's Bluetooth stand-in, on a
// thread of its own (the test blocks on the child): each child connects twice, "L"
// for the listener's connection and "C" for its client socket. A handshake (900) is
// answered 906, every SMS (910) is recorded by number and answered 912, on the
// latest listener connection.
class BlueTcpPhone {
public:
    BlueTcpPhone()
    {
        m_thread.start();
        m_server.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_server,
            [this] {
                m_server.listen(QHostAddress::LocalHost, 0);
                QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
            },
            Qt::BlockingQueuedConnection);
    }
    ~BlueTcpPhone()
    {
        QMetaObject::invokeMethod(&m_server, [this] { m_server.close(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    quint16 port() const { return m_server.serverPort(); }
    QHash<QString, int> taken() const
    {
        std::lock_guard l(m_lock);
        return m_taken;
    }
    void clear()
    {
        std::lock_guard l(m_lock);
        m_taken.clear();
    }

private:
    void accept()
    {
        while (QTcpSocket* s = m_server.nextPendingConnection()) {
            s->setParent(&m_server);
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { read(s); });
        }
    }
    void read(QTcpSocket* s)
    {
        QByteArray& b = m_buffers[s];
        b += s->readAll();
        if (b.startsWith("L\n")) {
            m_listener = s;
            b.clear();
            return;
        }
        if (b.startsWith("C\n"))
            b.remove(0, 2);
        for (qsizetype end = b.indexOf("!!!!"); end >= 0; end = b.indexOf("!!!!")) {
            const QByteArray frame = b.left(end);
            b.remove(0, end + 4);
            const qsizetype at = frame.lastIndexOf("####");
            const auto text = qv::blue::decipherMessage(frame.mid(at + 4), kKey);
            if (at < 0 || !text)
                continue;
            const QString code = between(*text, u"<RAND="_s, u"/>"_s);
            if (text->startsWith(u"<SCMD=900/>"_s)) {
                answer(906, code);
            } else if (text->startsWith(u"<SCMD=910/>"_s)) {
                const QString number = qv::blue::fromBase64Lines(between(*text, u"ID:\""_s, u"\""_s));
                {
                    std::lock_guard l(m_lock);
                    ++m_taken[number];
                }
                answer(912, code);
            }
        }
    }
    static QString between(const QString& text, const QString& open, const QString& close)
    {
        const qsizetype from = text.indexOf(open) + open.size();
        return text.mid(from, text.indexOf(close, from) - from);
    }
    void answer(int ccmd, const QString& code)
    {
        if (!m_listener)
            return;
        const QString m = u"<CCMD=%1/><RAND=%2/><MSG=/><EQUIP=%3/>"_s.arg(ccmd).arg(code, qv::blue::toBase64Lines(u"phone"_s));
        m_listener->write("####A4:50:46:AB:CD:EF&&&&" + qv::blue::encipherMessage(m, kKey) + "\r\n");
    }

    static inline const QByteArray kKey = QByteArrayLiteral("k7Qm2xWp9");
    QThread m_thread;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_listener;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    mutable std::mutex m_lock;
    QHash<QString, int> m_taken;
};

} // namespace

TEST_F(SmsCrashTest, KilledSenderNeverSendsTwiceNorLosesAMessage)
{
    qvsim::ModemSimulator sim;
    ASSERT_TRUE(sim.start());
    writeFile(u"ComPorts.ini"_s, "[Ports]\r\nCOM7=" + sim.devicePath().toLocal8Bit() + "\r\n");

    // the database on a memory file system: the kills test the order of the writes,
    // not the disk
    QTemporaryDir shm(u"/dev/shm/qv-crash-XXXXXX"_s);
    const QString dbFile = shm.isValid() ? shm.filePath(u"MassNote.emp"_s) : path(u"crash.emp"_s);
    {
        const QSqlDatabase db = dm->ADOConn();
        qv::db::Transaction t(db);
        for (int i = 0; i < kMessages; ++i)
            qv::db::run(db, u"insert into Ready_sms(SmsInfo, MobileNo, MobileType) values (?, ?, '移动')"_s,
                        {textOf(i), numberOf(i)});
        t.commit();
    }
    const QString source = dm->databaseFile();
    dm.reset();
    ASSERT_TRUE(QFile::copy(source, dbFile));

    QRandomGenerator rng(20260302);
    int leftAtPrompt = 0;
    const auto k = sendKilledAtSteps("SmsCrashTest.Modem", dbFile, {}, rng, [&] { sim.clearRecords(); }, [&] {
        // nothing tells the modem: the next start must get it out of the prompt
        QThread::msleep(5);
        if (sim.atPrompt())
            ++leftAtPrompt;
    });
    ASSERT_TRUE(k.finished);
    const int kills = k.kills;

    ASSERT_TRUE(qv::db::openExisting(u"crash-check"_s, dbFile, nullptr));
    {
        const QSqlDatabase db = QSqlDatabase::database(u"crash-check"_s);
        // the parts the modem received, by number and part
        QHash<QString, QHash<int, int>> received;
        for (const QByteArray& m : sim.messages()) {
            const auto pdu = SMSFun::DecodeSubmitPdu(QString::fromLatin1(m));
            ASSERT_TRUE(pdu.has_value()) << m.toStdString();
            ++received[pdu->number][pdu->concatenated ? pdu->concatSequence : 1];
        }
        const auto [logged, inDoubt] = outcomeOf(db);

        int resumedOrWhole = 0;
        for (int i = 0; i < kMessages; ++i) {
            const QString number = numberOf(i);
            SCOPED_TRACE(number.toStdString());
            for (auto it = received[number].cbegin(); it != received[number].cend(); ++it)
                EXPECT_EQ(it.value(), 1) << "part " << it.key() << " sent twice";
            EXPECT_LE(logged.value(number), 1);
            if (logged.value(number) == 1) {
                EXPECT_FALSE(inDoubt.contains(number));
                EXPECT_EQ(received[number].size(), partsOf(i)) << "logged as sent without every part";
                ++resumedOrWhole;
                continue;
            }
            // not logged: in the queue for the user, with a part handed over and unanswered
            ASSERT_TRUE(inDoubt.contains(number)) << "lost without a log row";
            const qv::sms::OutboxRow row = inDoubt.value(number);
            EXPECT_TRUE(row.parts.uncertain());
            for (int part : row.parts.sent)
                EXPECT_EQ(received[number].value(part), 1) << "part " << part << " marked sent but never received";
        }
        EXPECT_LE(inDoubt.size(), kills);
        RecordProperty("kills", kills);
        RecordProperty("left_at_prompt", leftAtPrompt);
        RecordProperty("in_doubt", static_cast<int>(inDoubt.size()));
        RecordProperty("logged", resumedOrWhole);
    }
    QSqlDatabase::removeDatabase(u"crash-check"_s);
    sim.stop();
}

// The same through three simulated phone apps: 1,000 messages, the sending child
// killed at steps of its work. Afterwards every message is logged once, or still in the
// queue marked for the user's question; no phone took a message twice, and every
// message a phone answered "OK" to is either logged as sent or in that question.
TEST_F(SmsCrashTest, KilledWlanSenderNeverHandsAMessageTwice)
{
    constexpr int kWlanMessages = 1000;
    std::vector<std::unique_ptr<PhoneTcpSim>> phones;
    quint16 port = 0;
    for (int i = 0; i < 3; ++i) {
        auto p = std::make_unique<PhoneTcpSim>(u"phone%1"_s.arg(i + 1), qv::phonelink::tcpCommandKey());
        ASSERT_TRUE(p->listen(QHostAddress(u"127.0.0.%1"_s.arg(i + 2)), port));
        port = p->port();
        phones.push_back(std::move(p));
    }
    QTemporaryDir shm(u"/dev/shm/qv-crash-XXXXXX"_s);
    const QString dbFile = shm.isValid() ? shm.filePath(u"MassNote.emp"_s) : path(u"crash.emp"_s);
    {
        const QSqlDatabase db = dm->ADOConn();
        qv::db::Transaction t(db);
        for (int i = 0; i < kWlanMessages; ++i)
            qv::db::run(db, u"insert into Ready_sms(SmsInfo, MobileNo, MobileType) values (?, ?, '移动')"_s,
                        {u"wlan %1"_s.arg(i), numberOf(i)});
        t.commit();
    }
    const QString source = dm->databaseFile();
    dm.reset();
    ASSERT_TRUE(QFile::copy(source, dbFile));

    QRandomGenerator rng(20261214);
    const auto k = sendKilledAtSteps(
        "SmsCrashTest.Wlan", dbFile, {u"wlan"_s, QString::number(port)}, rng,
        [&] {
            for (const auto& p : phones)
                p->clear();
        },
        [] {});
    ASSERT_TRUE(k.finished);
    const int kills = k.kills;

    ASSERT_TRUE(qv::db::openExisting(u"crash-check"_s, dbFile, nullptr));
    {
        const QSqlDatabase db = QSqlDatabase::database(u"crash-check"_s);
        QHash<QString, int> taken;
        for (const auto& p : phones)
            for (const auto& t : p->taken())
                ++taken[t.number];
        const auto [logged, inDoubt] = outcomeOf(db);
        for (int i = 0; i < kWlanMessages; ++i) {
            const QString number = numberOf(i);
            SCOPED_TRACE(number.toStdString());
            EXPECT_LE(taken.value(number), 1) << "a phone took it twice";
            EXPECT_LE(logged.value(number), 1);
            if (logged.value(number) == 1) {
                EXPECT_EQ(taken.value(number), 1) << "logged as sent without a phone taking it";
                continue;
            }
            ASSERT_TRUE(inDoubt.contains(number)) << "lost without a log row";
            EXPECT_TRUE(inDoubt.value(number).parts.uncertain());
        }
        EXPECT_LE(inDoubt.size(), kills);
        RecordProperty("kills", kills);
        RecordProperty("in_doubt", static_cast<int>(inDoubt.size()));
    }
    QSqlDatabase::removeDatabase(u"crash-check"_s);
}

// The same through the phone app over Bluetooth (a TCP stand-in for the stack): 300
// messages, the child killed at steps of its work. Every message is logged once, only
// when the phone took it, or still in the queue marked for the user's question; the
// phone never took one twice.
TEST_F(SmsCrashTest, KilledBluetoothSenderNeverHandsAMessageTwice)
{
    BlueTcpPhone phone;
    ASSERT_NE(phone.port(), 0);
    QTemporaryDir shm(u"/dev/shm/qv-crash-XXXXXX"_s);
    const QString dbFile = shm.isValid() ? shm.filePath(u"MassNote.emp"_s) : path(u"crash.emp"_s);
    {
        const QSqlDatabase db = dm->ADOConn();
        qv::db::Transaction t(db);
        for (int i = 0; i < kMessages; ++i)
            qv::db::run(db, u"insert into Ready_sms(SmsInfo, MobileNo, MobileType) values (?, ?, '移动')"_s,
                        {u"蓝牙 %1"_s.arg(i), numberOf(i)});
        t.commit();
    }
    const QString source = dm->databaseFile();
    dm.reset();
    ASSERT_TRUE(QFile::copy(source, dbFile));

    QRandomGenerator rng(20261215);
    const auto k = sendKilledAtSteps("SmsCrashTest.Bluetooth", dbFile, {u"bluetooth"_s, QString::number(phone.port())},
                                     rng, [&] { phone.clear(); }, [] {});
    ASSERT_TRUE(k.finished);
    const int kills = k.kills;

    ASSERT_TRUE(qv::db::openExisting(u"crash-check"_s, dbFile, nullptr));
    {
        const QSqlDatabase db = QSqlDatabase::database(u"crash-check"_s);
        const QHash<QString, int> taken = phone.taken();
        const auto [logged, inDoubt] = outcomeOf(db);
        for (int i = 0; i < kMessages; ++i) {
            const QString number = numberOf(i);
            SCOPED_TRACE(number.toStdString());
            EXPECT_LE(taken.value(number), 1) << "the phone took it twice";
            EXPECT_LE(logged.value(number), 1);
            if (logged.value(number) == 1) {
                EXPECT_EQ(taken.value(number), 1) << "logged as sent without the phone taking it";
                continue;
            }
            ASSERT_TRUE(inDoubt.contains(number)) << "lost without a log row";
            EXPECT_TRUE(inDoubt.value(number).parts.uncertain());
        }
        EXPECT_LE(inDoubt.size(), kills);
        RecordProperty("kills", kills);
        RecordProperty("in_doubt", static_cast<int>(inDoubt.size()));
    }
    QSqlDatabase::removeDatabase(u"crash-check"_s);
}
