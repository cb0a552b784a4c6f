// The month statistic of sales: 今年 gives twelve rows with zero months, the whole
// last day counts, a range touching three months gives three rows equal to the sale
// lines, three lines of one sale are one sale, the exact goods filter, a deleted
// goods row's lines for all goods, and the chart title.
#include "DatabaseTest.h"
#include "Db.h"
#include "SaleMonthRules.h"

using namespace Qt::StringLiterals;
using namespace qv::finance;

namespace {

// Checks the monthly sales totals, the goods filter and the chart title against small sets of
// rows. The helpers share the fixture's connection: goods returns the new row's id, which line
// stores, while sale holds the date that puts the line's money into a month. Each test seeds its
// rows first and then compares whole MonthTotal values, so month text, money and sale count are
// checked together.
class SaleMonthRulesTest : public qvtest::DatabaseTest {
public:
    QSqlDatabase db() const { return dm->ADOConn(); }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(db(), sql, p); }
    int goods(const QString& no, const QString& name, const QString& size)
    {
        return run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, StrDef1) values (1, ?, ?, ?)"_s,
                   {no, name, size})
            .lastInsertId()
            .toInt();
    }
    void sale(const QString& no, const QString& date)
    {
        run(u"insert into S_SaleMaster (SaleNo, SaleDate) values (?, ?)"_s, {no, date});
    }
    void line(const QString& no, int g, double money)
    {
        run(u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlaveMoney) values (?, ?, 1, ?)"_s,
            {no, g, money});
    }
};

TEST_F(SaleMonthRulesTest, TwelveMonthsTheLastEveningAndOneSaleOfThreeLines)
{
    const int tea = goods(u"T1"_s, u"绿茶"_s, u"500g"_s);
    const int cup = goods(u"C1"_s, u"茶杯"_s, QString());
    const int gone = goods(u"G1"_s, u"旧货"_s, QString());
    sale(u"S1"_s, u"2026-02-10 10:00:00"_s);
    line(u"S1"_s, tea, 10);
    line(u"S1"_s, tea, 5);
    line(u"S1"_s, cup, 1);
    sale(u"S2"_s, u"2026-12-31 18:00:00"_s);
    line(u"S2"_s, cup, 7);
    sale(u"S3"_s, u"2026-02-11 10:00:00"_s);
    line(u"S3"_s, gone, 100);
    // The first moment after the range. If the end bound let it in, its 1000 would show in a
    // total.
    sale(u"S4"_s, u"2027-01-01 00:00:00"_s);
    line(u"S4"_s, cup, 1000);
    // Deleted only after S3's line was written, so that line points to a missing goods row. The
    // unfiltered February must still hold its 100: 10 + 5 + 1 + 100 = 116, from S1 and S3.
    run(u"delete from S_GoodsLib where GoodsLibId = ?"_s, {gone});

    const QList<MonthTotal> year = saleMonthTotals(db(), QDate(2026, 1, 1), QDate(2026, 12, 31), {});
    ASSERT_EQ(year.size(), 12);
    EXPECT_EQ(year[0], (MonthTotal{u"2026-01"_s, 0, 0}));
    EXPECT_EQ(year[1], (MonthTotal{u"2026-02"_s, 116, 2})); // three lines of S1 are one sale
    EXPECT_EQ(year[11], (MonthTotal{u"2026-12"_s, 7, 1}));  // 18:00 on the last day

    // The filter takes name, number and size in that order. The two tea lines of S1 give 10 + 5 =
    // 15 and count as one sale.
    const QList<MonthTotal> teaOnly =
        saleMonthTotals(db(), QDate(2026, 1, 1), QDate(2026, 12, 31), {u"绿茶"_s, u"T1"_s, u"500g"_s});
    EXPECT_EQ(teaOnly[1], (MonthTotal{u"2026-02"_s, 15, 1}));
    // exact, not a part
    const QList<MonthTotal> part = saleMonthTotals(db(), QDate(2026, 1, 1), QDate(2026, 12, 31), {u"绿"_s, {}, {}});
    // February keeps its row with zeros although no goods match.
    EXPECT_EQ(part[1], (MonthTotal{u"2026-02"_s, 0, 0}));
    // An empty field of the filter restricts nothing: T1 is found without its size, and the wholly
    // empty filter further down is true.
    EXPECT_FALSE(saleMonthGoodsExists(db(), {{}, u"X9"_s, {}}));
    EXPECT_TRUE(saleMonthGoodsExists(db(), {u"绿茶"_s, u"T1"_s, {}}));
    EXPECT_FALSE(saleMonthGoodsExists(db(), {u"绿茶"_s, u"T1"_s, u"1kg"_s}));
    // The quote must be compared as plain text. Joined into the statement it would make the
    // condition true for every goods row.
    EXPECT_FALSE(saleMonthGoodsExists(db(), {u"x' or '1'='1"_s, {}, {}}));
    EXPECT_TRUE(saleMonthGoodsExists(db(), {}));
}

TEST_F(SaleMonthRulesTest, APartialRangeGivesEveryMonthItTouchesEqualToTheLines)
{
    const int tea = goods(u"T1"_s, u"绿茶"_s, QString());
    // The first and last dates lie one second or more outside the range, the second and fourth
    // exactly on its edges.
    const char* dates[] = {"2026-01-14 23:00:00", "2026-01-15 00:00:00", "2026-02-20 09:00:00",
                           "2026-03-10 23:59:59", "2026-03-11 00:00:00"};
    int i = 0;
    for (const char* d : dates) {
        const QString no = u"S"_s + QString::number(++i);
        sale(no, QString::fromLatin1(d));
        // The money is the sale's running number, so each total tells which sale was counted: 2, 3
        // and 4 are inside, 1 and 5 outside.
        line(no, tea, i);
    }
    const QList<MonthTotal> m = saleMonthTotals(db(), QDate(2026, 1, 15), QDate(2026, 3, 10), {});
    EXPECT_EQ(m, (QList<MonthTotal>{{u"2026-01"_s, 2, 1}, {u"2026-02"_s, 3, 1}, {u"2026-03"_s, 4, 1}}));
    const double lines = qv::db::scalar(db(),
                                        u"select sum(SaleSlaveMoney) from S_SaleSlave join S_SaleMaster using (SaleNo) "
                                        u"where SaleDate between '2026-01-15 00:00:00' and '2026-03-10 23:59:59'"_s)
                             .toDouble();
    EXPECT_EQ(m[0].money + m[1].money + m[2].money, lines);
    // The title uses the dates as typed, skips the empty goods number and prints the total with
    // two decimals.
    EXPECT_EQ(saleMonthChartTitle(u"2026-1-15"_s, u"2026-3-10"_s, {u"绿茶"_s, {}, u"500g"_s}, 9),
              u"2026-1-15至2026-3-10 绿茶500g销售统计图 (总计：9.00元)"_s);
}

} // namespace
