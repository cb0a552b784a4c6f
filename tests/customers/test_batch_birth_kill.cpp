// Processes writing the batch birthdays of 10,000 customers are killed at random
// steps of their work: the opening's fills and the save with the birthday events each change
// no row (and no event) or all of them, and every customer with a solar or lunar
// reminder has exactly one birthday event.
#include "Db.h"
#include "TestKit.h"
#include "../fixtures/CustomerGenerator.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class BatchBirthKill : public qvtest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        putTemplate(u"MassNote.mdb"_s);
        dbFile = path(u"MassNote.mdb"_s);
        QString error;
        ASSERT_TRUE(qv::db::openExisting(u"gen"_s, dbFile, &error)) << error.toStdString();
        {
            const QSqlDatabase db = QSqlDatabase::database(u"gen"_s);
            qvfixture::generateCustomers(db, kCustomers, {1});
            // 18-character numbers of birthdays from 1950 to 1999, no birthday or reminder yet
            qv::db::run(db, u"update S_CustomInfo set CustomBirth = null, CnBirthYear = null, CnBirthMonth = null, "
                            "CnBirthDay = null, userDefField5 = null, userDefField4 = null, "
                            "PersonId = '110105' || (1950 + CustomId % 50) || printf('%02d', 1 + CustomId % 12) "
                            "|| printf('%02d', 1 + CustomId % 28) || '001X'"_s);
            qv::db::run(db, u"delete from Events"_s);
        }
        QSqlDatabase::database(u"gen"_s).close();
        QSqlDatabase::removeDatabase(u"gen"_s);
    }
    // Runs a statement on a connection of its own; the first column of its row.
    QVariant onFile(const QString& sql) const
    {
        QVariant v;
        {
            QString error;
            if (!qv::db::openExisting(u"check"_s, dbFile, &error)) {
                ADD_FAILURE() << error.toStdString();
                return v;
            }
            v = qv::db::scalar(QSqlDatabase::database(u"check"_s), sql);
            QSqlDatabase::database(u"check"_s).close();
        }
        QSqlDatabase::removeDatabase(u"check"_s);
        return v;
    }
    int count(const QString& sql) const { return onFile(sql).toInt(); }
    // one whole run of the child: its steps, from which each round draws the one it
    // is killed at
    long wholeRun(const QString& mode) { return qvtest::stepsOfWholeRun(child(), {dbFile, mode}); }
    static QString child() { return qvtest::binDir() + u"/batch_birth_child"_s; }

    static constexpr int kCustomers = 10000;
    QString dbFile;
};

TEST_F(BatchBirthKill, KilledOpeningFillsAllBirthdaysOrNone)
{
    const QString filled = u"select count(*) from S_CustomInfo where CustomBirth is not null and CnBirthYear is not null"_s;
    const long steps = wholeRun(u"open"_s);
    ASSERT_EQ(count(filled), kCustomers);
    QRandomGenerator rng(20261214);
    qvtest::StepKills kills;
    for (int run = 0; run < 6; ++run) {
        onFile(u"update S_CustomInfo set CustomBirth = null, CnBirthYear = null, CnBirthMonth = null, "
               "CnBirthDay = null"_s);
        qvtest::runKilledAtStep(child(), {dbFile, u"open"_s}, steps, rng, kills);
        const int n = count(filled);
        ASSERT_TRUE(n == 0 || n == kCustomers) << "run " << run << ": " << n;
        ASSERT_EQ(count(u"select count(*) from S_CustomInfo where CustomBirth is not null"_s), n);
    }
    qvtest::printStepKills("BatchBirthKill.Opening", kills, steps, steps);
}

TEST_F(BatchBirthKill, KilledSavesWriteAllRowsWithTheirEventsOrNone)
{
    wholeRun(u"open"_s); // the birthdays from the numbers
    const QString reminded = u"select count(*) from S_CustomInfo where userDefField5 in ('公历提醒', '农历提醒')"_s;
    const QString events = u"select count(*) from Events where UserField0 = '2'"_s;
    const QString notOne = u"select count(*) from S_CustomInfo c where c.userDefField5 in ('公历提醒', '农历提醒') and "
                           "(select count(*) from Events e where e.UserField0 = '2' and "
                           "e.UserField1 = cast(c.CustomId as text)) <> 1"_s;
    const long steps = wholeRun(u"save"_s);
    ASSERT_EQ(count(reminded), kCustomers);
    ASSERT_EQ(count(events), kCustomers);
    ASSERT_EQ(count(notOne), 0);
    QRandomGenerator rng(20261215);
    qvtest::StepKills kills;
    for (int run = 0; run < 6; ++run) {
        onFile(u"update S_CustomInfo set userDefField5 = null, userDefField4 = null"_s);
        onFile(u"delete from Events"_s);
        qvtest::runKilledAtStep(child(), {dbFile, u"save"_s}, steps, rng, kills);
        const int rows = count(reminded);
        ASSERT_TRUE(rows == 0 || rows == kCustomers) << "run " << run << ": " << rows;
        ASSERT_EQ(count(events), rows) << "run " << run;
        ASSERT_EQ(count(notOne), 0) << "run " << run;
    }
    qvtest::printStepKills("BatchBirthKill.Save", kills, steps, steps);
}

} // namespace
