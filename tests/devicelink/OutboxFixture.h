#pragma once
// The outbox on a copy of the template database (on a memory file system where
// there is one), the settable clock, and a host that records what a send loop shows.
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "DeviceBringUp.h"
#include "NoCallerIdLibrary.h"
#include "SmsOutbox.h"
#include "SmsSendLoop.h"
#include "SmsState.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <mutex>

namespace qvtest {

using namespace Qt::StringLiterals;
using qv::TSMSTrd;

// Serves the queue until the window's send run has ended.
inline void finishRun(TFSmsState* window)
{
    QElapsedTimer t;
    t.start();
    while ((window->sendLoop() && window->sendLoop()->isRunning()) || window->sendRunActive()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_LT(t.elapsed(), 60000) << "the run does not end";
    }
    QCoreApplication::processEvents();
}

// The device window without a caller-ID library.
using NoLibrary = NoCallerIdLibrary;

class RecordingHost : public qv::SendLoopHost {
public:
    void memoLine(const QString& text) override
    {
        std::lock_guard l(lock);
        memo << text;
    }
    void memoAdd(const QString& text) override
    {
        std::lock_guard l(lock);
        if (memo.isEmpty())
            memo << QString();
        memo.last() += text;
    }
    void reload() override
    {
        ++reloads;
        if (state)
            state->refreshRequest = false;
    }
    void handled(int id) override
    {
        std::lock_guard l(lock);
        ids << id;
        if (onHandled)
            onHandled(id);
    }
    void beep() override { ++beeps; }

    std::mutex lock;
    QStringList memo;
    QList<int> ids;
    int reloads = 0;
    int beeps = 0;
    qv::DeviceLinkState* state = nullptr;
    std::function<void(int)> onHandled;
};

class OutboxTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        // a copy on a memory file system where there is one: the loops commit
        // twice a message, and the disk's flushes are not what is tested here
        shm = std::make_unique<QTemporaryDir>(u"/dev/shm/qv-outbox-XXXXXX"_s);
        dbFile = shm->isValid() ? shm->filePath(u"MassNote.emp"_s) : path(u"outbox.emp"_s);
        ASSERT_TRUE(QFile::copy(dm->databaseFile(), dbFile));
        QString error;
        ASSERT_TRUE(qv::db::openExisting(kConnection, dbFile, &error)) << error.toStdString();
        db = QSqlDatabase::database(kConnection);
    }
    void TearDown() override
    {
        db = QSqlDatabase();
        QSqlDatabase::database(kConnection, false).close();
        QSqlDatabase::removeDatabase(kConnection);
        shm.reset();
        qv::Clock::reset();
        DatabaseTest::TearDown();
    }
    static inline const QString kConnection = u"outbox-test"_s;
    int queue(const QString& number, const QString& text, const QString& carrier = u"移动"_s,
              const QString& name = u"张三"_s)
    {
        qv::db::run(db,
                    u"insert into Ready_sms(SmsInfo, MobileNo, NodeName, CustomName, MobileType) values (?, ?, ?, ?, ?)"_s,
                    {text, number, u"客户"_s, name, carrier});
        return qv::db::scalar(db, u"select max(readySmsId) from Ready_sms"_s).toInt();
    }
    int count(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(db, sql, p).toInt(); }
    int queued() { return count(u"select count(*) from Ready_sms"_s); }
    int logged(const QString& ok) { return count(u"select count(*) from s_smslog where isOk = ?"_s, {ok}); }

    // Settings of a loop whose waits advance the program clock instead of sleeping.
    TSMSTrd::Settings settings(int batch = 0)
    {
        TSMSTrd::Settings s;
        s.databaseFile = dbFile;
        s.batchSize = batch;
        s.waitMinText = u"51"_s;
        return s;
    }
    std::unique_ptr<TSMSTrd> loop(TSMSTrd::Settings s, qv::SmsDevice& device)
    {
        host.state = &state;
        auto t = std::make_unique<TSMSTrd>(std::move(s), device, host, state);
        t->setSleeper([this](int ms) {
            slept += ms;
            qv::Clock::advance(ms);
        });
        t->setRandomSeed(11);
        return t;
    }

    std::unique_ptr<QTemporaryDir> shm;
    QString dbFile;
    QSqlDatabase db;
    qv::DeviceLinkState state;
    RecordingHost host;
    qint64 slept = 0;
};

} // namespace qvtest
