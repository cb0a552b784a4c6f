// A process importing 50,000 customers from a CSV file is killed at random steps of its work:
// after each run the customers are the old ones, or the old ones and all 50,000.
#include "Db.h"
#include "TestKit.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class CustomerImportKill : public qvtest::ProgramFolderTest {};

TEST_F(CustomerImportKill, KilledImportsLeaveTheOldCustomersOrAllNewOnes)
{
    constexpr int kRows = 50000;
    putTemplate(u"MassNote.mdb"_s);
    const QString dbFile = path(u"MassNote.mdb"_s);
    const QString csv = path(u"big.csv"_s);
    {
        QByteArray text = "姓名,手机号码,公司地址,备注\r\n";
        for (int i = 0; i < kRows; ++i)
            text += u"客户%1,1%2,\"地址 %1, 某区\",第%1行\r\n"_s.arg(i).arg(3800000000LL + i).toUtf8();
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    const QString child = qvtest::binDir() + u"/customer_import_child"_s;

    // one whole run: its steps, from which each round draws the one it is killed at
    const long steps = qvtest::stepsOfWholeRun(child, {dbFile, csv});
    ASSERT_GT(steps, 0);
    int expected = kRows;
    ASSERT_EQ(qvtest::countRowsIn(dbFile, u"S_CustomInfo"_s), expected);
    // the numbers are stored now: a further whole run adds nobody
    {
        QProcess again;
        again.start(child, {dbFile, csv});
        ASSERT_TRUE(again.waitForFinished(120000));
        EXPECT_EQ(again.readAllStandardOutput().split('\n').first(), QByteArray("done 0"));
        ASSERT_EQ(qvtest::countRowsIn(dbFile, u"S_CustomInfo"_s), expected);
    }
    // from here on every run imports anew, without the test against stored numbers
    QRandomGenerator rng(20261214);
    qvtest::StepKills kills;
    for (int run = 0; run < 5; ++run) {
        qvtest::runKilledAtStep(child, {dbFile, csv, u"none"_s}, steps, rng, kills);
        const int n = qvtest::countRowsIn(dbFile, u"S_CustomInfo"_s);
        ASSERT_TRUE(n == expected || n == expected + kRows) << "run " << run << ": " << n << " customers";
        expected = n;
    }
    qvtest::printStepKills("CustomerImportKill", kills, steps, steps);
}

} // namespace
