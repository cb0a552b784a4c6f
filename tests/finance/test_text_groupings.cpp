// A statistic's row grouped by a text and the drill-down of that row agree on what
// one item is: the text columns compare without regard to case, so "Rent" and "rent"
// are one payout item, one province, one city and one goods name of the summary, and
// the drill-down of the row lists exactly what the row summed.
#include "DatabaseTest.h"
#include "Db.h"
#include "PayoutListRules.h"
#include "PayoutStatRules.h"
#include "PrintRender.h"
#include "SaleStatRules.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;
using namespace qv::finance;

namespace {

// Runs statistic queries over rows whose text differs only in case, then feeds the key of the
// grouped row back into the matching detail query and compares counts and sums. The tests share
// the spellings in kSpellings: each inserts one record or set of records per spelling, finds the
// single grouped row with find(), and totals the drill-down with tally(). The key has to come from
// the found row, because the drill-down is asked with whatever spelling the grouping returned. The
// goods test also opens the print report's master and detail datasets and holds them to the same
// figures.
class TextGroupings : public qvtest::DatabaseTest {
protected:
    QSqlDatabase db() const { return dm->ADOConn(); }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(db(), sql, p); }
    // count and total of one column over a statement's rows
    std::pair<int, double> tally(const QString& sql, const QVariantList& params, const QString& column)
    {
        // SQLite's total() gives 0.0 where sum() would give null, so a statement without rows
        // tallies as {0, 0.0}.
        QSqlQuery q = run(u"select count(*), total("_s + column + u") from ("_s + sql + u')', params);
        // An aggregate without group by yields exactly one row, even over an empty statement, so a
        // single step is enough.
        q.next();
        return {q.value(0).toInt(), q.value(1).toDouble()};
    }
    // the statement's rows whose column equals name without regard to case: column values and sums
    struct Found {
        // Stays 0, with a null key, when no row matches.
        int rows = 0;
        QVariant key;
        int count = 0;
        double money = 0;
    };
    Found find(const QString& sql, const QVariantList& params, const QString& column, const QString& name,
               const QString& countColumn, const QString& moneyColumn)
    {
        Found f;
        // The column names are pasted in as SQL text, so a caller may also pass a literal such as
        // 1 in place of a column.
        QSqlQuery q = run(u"select "_s + column + u", "_s + countColumn + u", "_s + moneyColumn + u" from ("_s + sql +
                              u')',
                          params);
        while (q.next())
            if (q.value(0).toString().compare(name, Qt::CaseInsensitive) == 0) {
                // With several matches the key and sums are those of the last one, so they mean
                // something only once rows is known to be 1.
                ++f.rows;
                f.key = q.value(0);
                f.count = q.value(1).toInt();
                f.money = q.value(2).toDouble();
            }
        return f;
    }
};

// The spellings of one name in each case: every grouping takes them as one item.
const std::vector<QStringList> kSpellings{
    {u"Rent"_s, u"rent"_s, u"RENT"_s},
    {u"Zhejiang"_s, u"zhejiang"_s},
    {u"Ab 1"_s, u"aB 1"_s, u"ab 1"_s},
};

TEST_F(TextGroupings, APayoutItemInAnyCaseIsOneRowAndItsDrillDownAddsUpToIt)
{
    const QDate first(2026, 1, 1), last(2026, 12, 31);
    // k runs on across the names, so each payout has its own amount and a lost or misplaced one
    // changes the sum: Rent gets 10.25 + 20.5 + 30.75 = 61.5, Zhejiang 41 + 51.25 = 92.25.
    int k = 0;
    for (const QStringList& names : kSpellings)
        for (const QString& n : names)
            run(u"insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) values (?, ?, ?)"_s,
                {u"2026-03-%1 10:00:00"_s.arg(++k % 28 + 1, 2, 10, QLatin1Char('0')), n, 10.25 * k});
    // A name that merely begins with Rent: matching by prefix would give the Rent drill-down four
    // rows instead of three.
    run(u"insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) values ('2026-04-01', 'Rents', 1)"_s);
    const PayoutQuery stat = payoutItemStatQuery(first, last);
    for (const QStringList& names : kSpellings) {
        SCOPED_TRACE(names.join(u',').toStdString());
        const Found f = find(stat.sql, stat.params, u"PayoutName"_s, names.first(), u"countPay"_s, u"totalMoney"_s);
        // Stops the test here, since the key used below is meaningless unless exactly one row was
        // found.
        ASSERT_EQ(f.rows, 1);
        EXPECT_EQ(f.count, names.size());
        const PayoutQuery list = payoutListQuery(itemDrillDown(first, last, f.key.toString()));
        const auto [rows, money] = tally(list.sql, list.params, u"PayoutMoney"_s);
        EXPECT_EQ(rows, f.count);
        EXPECT_DOUBLE_EQ(money, f.money);
    }
}

TEST_F(TextGroupings, AProvinceAndACityInAnyCaseAreOneRowAndTheCitiesAddUpToTheProvince)
{
    // Numbers the sales across all names, two per customer: Rent holds sales 1 to 6, so its money
    // is 1.5 * 21 = 31.5.
    int sale = 0;
    for (const QStringList& names : kSpellings) {
        for (const QString& n : names) {
            // the province and the city both spelt this way, one customer and two sales each
            const int id = run(u"insert into S_CustomInfo (CustomName, nodeId, CustomProvince, CustomCity) "
                               u"values ('x', 1, ?, ?)"_s,
                               {n, n})
                               .lastInsertId()
                               .toInt();
            for (int i = 0; i < 2; ++i) {
                ++sale;
                run(u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID, saleMoney) values (?, ?, ?, ?)"_s,
                    {u"S%1"_s.arg(sale), u"2026-03-01 10:00:00"_s, id, 1.5 * sale});
            }
        }
    }
    const StatQuery provinces = areaProvinceQuery({});
    for (const QStringList& names : kSpellings) {
        SCOPED_TRACE(names.join(u',').toStdString());
        const Found p = find(provinces.sql, provinces.params, u"province"_s, names.first(), u"CustomCount"_s,
                             u"thesaleMoney"_s);
        ASSERT_EQ(p.rows, 1);
        // Customers are counted, not sales: Rent has three customers with six sales, so a count
        // over the joined sales would give 6.
        EXPECT_EQ(p.count, names.size());
        const StatQuery cities = areaCityQuery({}, p.key.toString());
        const Found c =
            find(cities.sql, cities.params, u"city"_s, names.first(), u"CustomCount"_s, u"thesaleMoney"_s);
        EXPECT_EQ(c.rows, 1);
        EXPECT_EQ(c.count, names.size());
        EXPECT_DOUBLE_EQ(c.money, p.money);
        // Unlike find(), this takes in every row of the statement, so a city of another province
        // would show as a second row.
        const auto [rows, money] = tally(cities.sql, cities.params, u"thesaleMoney"_s);
        EXPECT_EQ(rows, 1);
        EXPECT_DOUBLE_EQ(money, p.money);
    }
}

TEST_F(TextGroupings, AGoodsNameInAnyCaseIsOneGroupOfTheSummaryHoldingEveryGoodsOfIt)
{
    run(u"insert into S_SaleMaster (SaleNo, SaleDate) values ('S1', '2026-03-01 10:00:00')"_s);
    int k = 0;
    for (const QStringList& names : kSpellings)
        for (const QString& n : names) {
            // Each spelling is a goods record of its own with its own number, so one group has to
            // hold several goods.
            const int goods = run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName) values (1, ?, ?)"_s,
                                  {u"G%1"_s.arg(++k), n})
                                  .lastInsertId()
                                  .toInt();
            // k still has the value used for the goods number, so Rent's three goods sum to 2.5 +
            // 5 + 7.5 = 15.
            run(u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlaveMoney, srefDef1) "
                u"values ('S1', ?, 1, ?, 0)"_s,
                {goods, 2.5 * k});
        }
    // The sale falls on the first day of the second period, so that bound has to be inclusive.
    for (const StatPeriod& period : {StatPeriod{}, StatPeriod{QDate(2026, 3, 1), QDate(2026, 3, 31)}}) {
        const StatQuery q = goodsSaleQuery(period);
        qv::print::ReportData report = goodsSummaryData(db(), period, u"t"_s);
        // Both datasets are references into report, which must outlive their use.
        qv::print::DataSet& master = report.datasets[u"rmdbds_master"_s];
        qv::print::DataSet& detail = report.datasets[u"rmdbds_slave"_s];
        master.open();
        for (const QStringList& names : kSpellings) {
            SCOPED_TRACE(names.join(u',').toStdString());
            // what the statistic's rows hold for the name, in any case
            double expected = 0;
            // Added up in C++ with Qt's case-insensitive comparison, so the expected sum does not
            // depend on how the database groups text.
            QSqlQuery r = run(u"select SaleSumMoney, GoodsName from ("_s + q.sql + u')', q.params);
            while (r.next())
                if (r.value(1).toString().compare(names.first(), Qt::CaseInsensitive) == 0)
                    expected += r.value(0).toDouble();
            // the summary over the window's rows
            const Found m = find(goodsSummaryMasterSql(q), q.params, u"GoodsName"_s, names.first(), u"1"_s, u"0"_s);
            ASSERT_EQ(m.rows, 1);
            // The detail statement takes the window's parameters first and the group's key last.
            QVariantList p = q.params;
            p << m.key;
            const auto [rows, money] = tally(goodsSummaryDetailSql(q), p, u"SaleSumMoney"_s);
            EXPECT_EQ(rows, names.size());
            EXPECT_DOUBLE_EQ(money, expected);
            // the report's own master and detail
            int groups = 0;
            QVariant key;
            for (const QVariantList& row : master.rows())
                if (row.value(master.column(u"GoodsName"_s)).toString().compare(names.first(), Qt::CaseInsensitive) ==
                    0) {
                    ++groups;
                    key = row.value(master.column(u"GoodsName"_s));
                }
            ASSERT_EQ(groups, 1);
            // The master is opened once per period, the detail again for each group with that
            // group's key.
            detail.open({key});
            EXPECT_EQ(int(detail.rows().size()), names.size());
            double reported = 0;
            for (const QVariantList& row : detail.rows())
                reported += row.value(detail.column(u"SaleSumMoney"_s)).toDouble();
            EXPECT_DOUBLE_EQ(reported, expected);
        }
    }
}

} // namespace
