// A process importing 5,000 web-shop buyers is killed at random steps of its work:
// after each run the customers are the old ones, or the old ones and all new buyers.
#include "Db.h"
#include "TaobaoBuyers.h"
#include "TestKit.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class BuyerImportKill : public qvtest::ProgramFolderTest {};

// An export of n buyers whose mobile numbers start at first.
void writeExport(const QString& path, int n, qint64 first)
{
    QString text = qv::customers::buyerListTitles().join(u',') + u"\r\n"_s;
    for (int i = 0; i < n; ++i)
        text += u"%1,buyer%1,b%1@example.com,买家%1,,'%2,\"浙江省 杭州市 西湖区 文三路%1号(310000)\",宝贝\r\n"_s.arg(i).arg(
            first + i);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringEncoder("GB18030").encode(text));
}

TEST_F(BuyerImportKill, KilledImportsLeaveNoneOrAllNewBuyers)
{
    constexpr int kRows = 5000;
    putTemplate(u"MassNote.mdb"_s);
    const QString dbFile = path(u"MassNote.mdb"_s);
    const QString child = qvtest::binDir() + u"/buyer_import_child"_s;
    QRandomGenerator rng(20261214);
    int expected = 0;
    qvtest::StepKills kills;
    long steps = 0;
    for (int run = 0; run < 6; ++run) {
        // new buyers every run, so a finished run adds them all
        const QString csv = path(u"buyers%1.csv"_s.arg(run));
        writeExport(csv, kRows, 13000000000LL + qint64(run) * kRows);
        if (run == 0) {
            // a whole run: its steps, from which each round draws the one it is killed at
            const qvtest::StepRun whole = qvtest::runToStep(child, {dbFile, csv}, 0);
            ASSERT_TRUE(whole.ended);
            EXPECT_TRUE(whole.output.startsWith("done 5000\n")) << whole.output.toStdString();
            steps = whole.steps;
            expected = kRows;
            ASSERT_EQ(qvtest::countRowsIn(dbFile, u"S_CustomInfo"_s), expected);
            continue;
        }
        qvtest::runKilledAtStep(child, {dbFile, csv}, steps, rng, kills);
        const int n = qvtest::countRowsIn(dbFile, u"S_CustomInfo"_s);
        ASSERT_TRUE(n == expected || n == expected + kRows) << "run " << run << ": " << n << " customers";
        expected = n;
    }
    qvtest::printStepKills("BuyerImportKill", kills, steps, steps);
}

} // namespace
