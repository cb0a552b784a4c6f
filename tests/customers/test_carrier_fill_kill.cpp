// A process filling the carriers of 100,000 customers (20,000 under the sanitizers) is killed at random steps of its work:
// after each run either no customer's MobileType changed or every one that should.
#include "Db.h"
#include "TestKit.h"
#include "../fixtures/CustomerGenerator.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class CarrierFillKill : public qvtest::ProgramFolderTest {};

// a fifth under the sanitizers, whose child runs several times slower: what that build
// looks for is a memory fault on a killed fill's paths, not the number of customers
constexpr int kCustomers = qvtest::kSanitized ? 20000 : 100000;

// Runs a statement on a connection of its own; the first column of its row.
QVariant onFile(const QString& dbFile, const QString& sql)
{
    QVariant v;
    {
        QString error;
        if (!qv::db::openExisting(u"check"_s, dbFile, &error)) {
            ADD_FAILURE() << error.toStdString();
            return v;
        }
        const QSqlDatabase db = QSqlDatabase::database(u"check"_s);
        v = qv::db::scalar(db, sql);
        QSqlDatabase::database(u"check"_s).close();
    }
    QSqlDatabase::removeDatabase(u"check"_s);
    return v;
}

int filled(const QString& dbFile)
{
    return onFile(dbFile, u"select count(*) from S_CustomInfo where MobileType is not null"_s).toInt();
}

TEST_F(CarrierFillKill, KilledFillsChangeNoCarrierOrAllOfThem)
{
    putTemplate(u"MassNote.mdb"_s);
    const QString dbFile = path(u"MassNote.mdb"_s);
    {
        QString error;
        ASSERT_TRUE(qv::db::openExisting(u"gen"_s, dbFile, &error)) << error.toStdString();
        const QSqlDatabase db = QSqlDatabase::database(u"gen"_s);
        qvfixture::generateCustomers(db, kCustomers, {1});
        // three carriers, some with the country code, some too short to look at
        qv::db::run(db, u"update S_CustomInfo set mobileNo = '139' || substr(mobileNo, 4) where CustomId % 3 = 0"_s);
        qv::db::run(db, u"update S_CustomInfo set mobileNo = '+86133' || substr(mobileNo, 4) where CustomId % 3 = 1"_s);
        qv::db::run(db, u"update S_CustomInfo set mobileNo = '13900' where CustomId % 50 = 0"_s);
        QSqlDatabase::database(u"gen"_s).close();
    }
    QSqlDatabase::removeDatabase(u"gen"_s);
    const int all = onFile(dbFile, u"select count(*) from S_CustomInfo where length(mobileNo) > 6"_s).toInt();
    ASSERT_GT(all, kCustomers / 2);
    const QString child = qvtest::binDir() + u"/carrier_fill_child"_s;

    // one whole run: its steps, from which each round draws the one it is killed at
    const long steps = qvtest::stepsOfWholeRun(child, {dbFile});
    ASSERT_GT(steps, 0);
    ASSERT_EQ(filled(dbFile), all);

    QRandomGenerator rng(20261214);
    qvtest::StepKills kills;
    for (int run = 0; run < qvtest::killRounds(6); ++run) {
        onFile(dbFile, u"update S_CustomInfo set MobileType = null"_s);
        qvtest::runKilledAtStep(child, {dbFile}, steps, rng, kills);
        const int n = filled(dbFile);
        ASSERT_TRUE(n == 0 || n == all) << "run " << run << ": " << n << " of " << all;
    }
    qvtest::printStepKills("CarrierFillKill", kills, steps, steps);
}

} // namespace
