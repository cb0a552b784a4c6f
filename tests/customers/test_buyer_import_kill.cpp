// A process importing 5,000 web-shop buyers is killed at random points: after each
// run the customers are the old ones, or the old ones and all new buyers.
#include "Db.h"
#include "TaobaoBuyers.h"
#include "TestKit.h"

#include <QElapsedTimer>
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
    int killed = 0;
    qint64 span = 0;
    for (int run = 0; run < 6; ++run) {
        // new buyers every run, so a finished run adds them all
        const QString csv = path(u"buyers%1.csv"_s.arg(run));
        writeExport(csv, kRows, 13000000000LL + qint64(run) * kRows);
        if (run == 0) {
            QElapsedTimer clock;
            clock.start();
            QProcess whole;
            whole.start(child, {dbFile, csv});
            ASSERT_TRUE(whole.waitForFinished(120000));
            ASSERT_EQ(whole.exitCode(), 0) << whole.readAllStandardError().toStdString();
            EXPECT_EQ(whole.readAllStandardOutput().trimmed(), QByteArray("done 5000"));
            span = std::max<qint64>(clock.elapsed(), 20);
            expected = kRows;
            ASSERT_EQ(qvtest::countRowsIn(dbFile, u"S_CustomInfo"_s), expected);
            continue;
        }
        if (qvtest::runKilledAtRandom(child, {dbFile, csv}, span, rng))
            ++killed;
        const int n = qvtest::countRowsIn(dbFile, u"S_CustomInfo"_s);
        ASSERT_TRUE(n == expected || n == expected + kRows) << "run " << run << ": " << n << " customers";
        expected = n;
    }
    EXPECT_GT(killed, 0);
}

} // namespace
