// The outbox survives a sending process that is killed at random points: 1,000
// queued messages go to the simulated modem from a child process that is killed
// again and again and started anew. Afterwards every message is either logged once
// as sent and gone from the queue, or still in the queue marked for the user, and
// the modem received none of them twice.
#include "DatabaseTest.h"
#include "Db.h"
#include "ModemSim.h"
#include "SMSFun.h"
#include "SmsOutbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kMessages = 1000;

class SmsCrashTest : public qvtest::DatabaseTest {};

// Tells the simulator that the sender went away: a message cut off by the kill
// is dropped (ESC), as a modem drops it when its line is lost.
void hangUp(const QString& device)
{
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return;
    const char esc = 0x1B;
    [[maybe_unused]] const ssize_t n = ::write(fd, &esc, 1);
    ::close(fd);
}

} // namespace

TEST_F(SmsCrashTest, KilledSenderNeverSendsTwiceWithoutTelling)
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
                        {u"crash %1"_s.arg(i), u"139%1"_s.arg(i, 8, 10, QLatin1Char('0'))});
        t.commit();
    }
    const QString source = dm->databaseFile();
    dm.reset();
    ASSERT_TRUE(QFile::copy(source, dbFile));

    QRandomGenerator rng(20260302);
    const QString child = qvtest::binDir() + u"/sms_send_child"_s;
    int kills = 0;
    for (int round = 0; round < 400; ++round) {
        QProcess p;
        p.start(child, {dbFile});
        ASSERT_TRUE(p.waitForStarted());
        // a random point of the sending; the last rounds run to the end
        const bool kill = round < 60;
        if (kill) {
            while (!p.canReadLine() && p.state() == QProcess::Running)
                p.waitForReadyRead(5000);
        }
        if (!p.waitForFinished(kill ? static_cast<int>(rng.bounded(60)) : 30000)) {
            p.kill();
            p.waitForFinished();
            ++kills;
            hangUp(sim.devicePath());
            continue;
        }
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            break;
        hangUp(sim.devicePath());
    }
    EXPECT_GT(kills, 10);

    ASSERT_TRUE(qv::db::openExisting(u"crash-check"_s, dbFile, nullptr));
    {
        const QSqlDatabase db = QSqlDatabase::database(u"crash-check"_s);
        QHash<QString, int> sent;
        for (const QByteArray& m : sim.messages())
            if (const auto pdu = SMSFun::DecodeSubmitPdu(QString::fromLatin1(m)))
                ++sent[pdu->text];
        QHash<QString, int> logged;
        QSqlQuery q = qv::db::run(db, u"select SmsInfo, isOk from s_smslog"_s);
        while (q.next()) {
            EXPECT_EQ(q.value(1).toString(), u"是"_s);
            ++logged[q.value(0).toString()];
        }
        QHash<QString, bool> queued; // text -> marked
        q = qv::db::run(db, u"select SmsInfo, sendMark from Ready_sms"_s);
        while (q.next())
            queued[q.value(0).toString()] = !q.value(1).toString().isEmpty();
        int marked = 0;
        for (int i = 0; i < kMessages; ++i) {
            const QString text = u"crash %1"_s.arg(i);
            SCOPED_TRACE(text.toStdString());
            EXPECT_LE(sent.value(text), 1);
            EXPECT_LE(logged.value(text), 1);
            if (logged.value(text) == 1) {
                EXPECT_FALSE(queued.contains(text));
                EXPECT_EQ(sent.value(text), 1);
            } else {
                // not logged: still in the queue, and marked when it may have gone out
                ASSERT_TRUE(queued.contains(text));
                EXPECT_TRUE(queued.value(text)) << "an unmarked row is left after the run ended";
                marked += 1;
            }
        }
        // what the next start shows the user
        EXPECT_EQ(qv::sms::interruptedRows(db).size(), marked);
        EXPECT_LE(marked, kills);
        EXPECT_GT(marked, 0) << "no kill came between a claim and its record";
        RecordProperty("kills", kills);
        RecordProperty("marked", marked);
        RecordProperty("sent_but_unrecorded", static_cast<int>(std::count_if(
            sent.begin(), sent.end(), [&](int n) { return n > 0; })) - static_cast<int>(logged.size()));
    }
    QSqlDatabase::removeDatabase(u"crash-check"_s);
    sim.stop();
}
