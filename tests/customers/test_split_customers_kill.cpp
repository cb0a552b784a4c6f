// A process splitting 1,000 multi-number customers is killed at random steps of its work:
// after each run either no customer was split or every one was, and the count, the
// names and the memos agree.
#include "Db.h"
#include "TestKit.h"
#include "../fixtures/CustomerGenerator.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class SplitCustomersKill : public qvtest::ProgramFolderTest {};

constexpr int kCustomers = 1000;

// Opens the file for one query and takes the connection down again, so that this process holds no
// connection while the child works on the file or reset() deletes it. A file that cannot be opened
// fails the test and gives a null value, which state() counts as 0.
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
    // The connection can be removed here because the inner braces have ended the life of db: Qt
    // warns of a connection still in use while a QSqlDatabase copy of it exists.
    QSqlDatabase::removeDatabase(u"check"_s);
    return v;
}

struct State {
    int customers = 0, named = 0, memos = 0;
};
// After a kill this is the first reading of the file, and SQLite then rolls back a journal the
// dead process left behind. The counts therefore show what a user would find at the next start.
State state(const QString& dbFile)
{
    return {onFile(dbFile, u"select count(*) from S_CustomInfo"_s).toInt(),
            onFile(dbFile, u"select count(*) from S_CustomInfo where CustomName like '%(*)'"_s).toInt(),
            onFile(dbFile, u"select count(*) from S_CustomInfo where CustomMemo like '% 多号码：%'"_s).toInt()};
}

TEST_F(SplitCustomersKill, KilledSplitsSplitNoneOrAll)
{
    putTemplate(u"MassNote.mdb"_s);
    const QString dbFile = path(u"MassNote.mdb"_s);
    const QString copy = path(u"fresh.mdb"_s);
    {
        QString error;
        ASSERT_TRUE(qv::db::openExisting(u"gen"_s, dbFile, &error)) << error.toStdString();
        const QSqlDatabase db = QSqlDatabase::database(u"gen"_s);
        qvfixture::generateCustomers(db, kCustomers, {1});
        // three numbers each: the customer keeps one, two new ones join it
        qv::db::run(db, u"update S_CustomInfo set mobileNo = mobileNo || ',13900000000,13700000000'"_s);
        QSqlDatabase::database(u"gen"_s).close();
    }
    QSqlDatabase::removeDatabase(u"gen"_s);
    ASSERT_TRUE(QFile::copy(dbFile, copy));
    const QString child = qvtest::binDir() + u"/split_customers_child"_s;
    // Puts the unsplit file back before a run. QFile::copy() does not overwrite, so the old file
    // goes first; a journal left by a killed run has to go too, or SQLite could roll it back into
    // the fresh copy.
    const auto reset = [&] {
        QFile::remove(dbFile);
        QFile::remove(dbFile + u"-journal"_s);
        ASSERT_TRUE(QFile::copy(copy, dbFile));
    };

    // This run is not killed: it gives the number of steps to choose from and leaves the file
    // fully split. The state has to be read before the first reset() for that reason.
    const long steps = qvtest::stepsOfWholeRun(child, {dbFile});
    ASSERT_GT(steps, 0);
    const State all = state(dbFile);
    // 1,000 customers with three numbers each: 1,000 stay and 2,000 join them, which makes 3,000,
    // all with the name mark and the memo.
    EXPECT_EQ(all.customers, 3 * kCustomers);
    EXPECT_EQ(all.named, 3 * kCustomers);
    EXPECT_EQ(all.memos, 3 * kCustomers);

    // A fixed seed gives the same sequence of random numbers in each test run.
    QRandomGenerator rng(20261215);
    qvtest::StepKills kills;
    for (int run = 0; run < 6; ++run) {
        reset();
        qvtest::runKilledAtStep(child, {dbFile}, steps, rng, kills);
        const State s = state(dbFile);
        // Before the split no name or memo carries the mark, so 1,000 customers with 400 named
        // would be neither none nor every.
        const bool none = s.customers == kCustomers && s.named == 0 && s.memos == 0;
        const bool every = s.customers == all.customers && s.named == all.named && s.memos == all.memos;
        ASSERT_TRUE(none || every) << "run " << run << ": " << s.customers << " customers, " << s.named
                                   << " named, " << s.memos << " memos";
    }
    qvtest::printStepKills("SplitCustomersKill", kills, steps, steps);
}

} // namespace
