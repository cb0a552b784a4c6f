// The statistics of a period read the dated table through its date index (or the
// member's index of the card log) whichever ends of the period are set: each end is a
// condition of its own only when it is given, never "(? is null or X >= ?)", which
// leaves SQLite no index and reads every row of years of sales. The statements run
// are caught on the program's connection and their plans read from SQLite.
#include "CardMoneyRules.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "GainStatRules.h"
#include "PayoutStatRules.h"
#include "PrintRender.h"
#include "SaleStatRules.h"
#include "Statement.h"

#include <sqlite3.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace qv::finance;

namespace {

class PeriodPlans : public qvtest::DatabaseTest {
protected:
    QSqlDatabase db() const { return dm->ADOConn(); }

    // The plan lines ("SEARCH S_PayoutList USING INDEX ...") of one statement.
    QStringList planOf(const QString& sql)
    {
        QStringList lines;
        sqlite3* h = qv::db::rawHandle(db());
        sqlite3_stmt* st = nullptr;
        const QByteArray text = (u"explain query plan "_s + sql).toUtf8();
        EXPECT_EQ(sqlite3_prepare_v2(h, text.constData(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
        while (st && sqlite3_step(st) == SQLITE_ROW)
            lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
        sqlite3_finalize(st);
        return lines;
    }
    // The plan lines of every statement the call runs on the program's connection.
    QStringList plansOfRun(const std::function<void()>& call)
    {
        QStringList statements;
        qv::db::watchStatements(db(), [&statements](sqlite3_stmt* s) {
            statements << QString::fromUtf8(sqlite3_sql(s));
        });
        call();
        qv::db::watchStatements(db(), {});
        QStringList lines;
        for (const QString& s : std::as_const(statements))
            lines << planOf(s);
        return lines;
    }
};

struct Reads {
    const char* table;
    const char* index;
    const char* alias = nullptr; // the name the statement gives the table, which its plan shows
};

void expectIndexed(const QStringList& plan, const std::vector<Reads>& reads)
{
    for (const Reads& r : reads) {
        SCOPED_TRACE(r.table);
        const QString table = QString::fromLatin1(r.alias ? r.alias : r.table), index = QString::fromLatin1(r.index);
        bool searched = false;
        for (const QString& line : plan) {
            EXPECT_FALSE(line.startsWith(u"SCAN "_s + table + u' ') || line == u"SCAN "_s + table)
                << line.toStdString();
            if (line.startsWith(u"SEARCH "_s + table + u' ') && line.contains(u"INDEX "_s + index + u' '))
                searched = true;
        }
        EXPECT_TRUE(searched) << plan.join(u'\n').toStdString();
    }
}

TEST_F(PeriodPlans, EveryEndOfAPeriodIsSearchedByTheDateIndex)
{
    const QDate first(2026, 1, 1), last(2026, 3, 31);
    struct Ends {
        const char* name;
        QDate first, last;
    };
    const std::vector<Ends> ends{
        {"both ends", first, last}, {"only the first day", first, {}}, {"only the last day", {}, last}};
    const std::vector<Reads> gain{{"S_SaleMaster", "INDEX_THEMASTERSALEDATE", "m"},
                                  {"S_IncomeList", "IX_IncomeList_IncomeDate"},
                                  {"S_PayoutList", "IX_PayoutList_PayoutDate"}};
    for (const Ends& e : ends) {
        SCOPED_TRACE(e.name);
        {
            SCOPED_TRACE("利润分析");
            expectIndexed(plansOfRun([&] { gainFigures(db(), e.first, e.last, false); }), gain);
        }
        {
            SCOPED_TRACE("利润分析, only finished sales");
            expectIndexed(plansOfRun([&] { gainFigures(db(), e.first, e.last, true); }), gain);
        }
        {
            SCOPED_TRACE("支出项目统计");
            expectIndexed(plansOfRun([&] { payoutItemTotals(db(), e.first, e.last); }),
                          {{"S_PayoutList", "IX_PayoutList_PayoutDate"}});
        }
        {
            SCOPED_TRACE("商品销售汇总");
            expectIndexed(plansOfRun([&] {
                              qv::print::ReportData r = goodsSummaryData(db(), {e.first, e.last}, u"t"_s);
                              r.datasets[u"rmdbds_master"_s].open();
                              r.datasets[u"rmdbds_slave"_s].open({u"茶"_s});
                          }),
                          {{"S_SaleMaster", "INDEX_THEMASTERSALEDATE"}});
        }
        {
            SCOPED_TRACE("会员卡统计 of one member");
            const PayoutQuery q = cardLogQuery(e.first, e.last, 7);
            expectIndexed(planOf(q.sql), {{"S_MONEYLOG2", "IX_MoneyLog2_CustomId"}});
        }
    }
}

TEST_F(PeriodPlans, AnOpenPeriodAndNoMemberTakeNoConditionAndBindNothing)
{
    // every row counts: a payout of any date, a log row of any member
    qv::db::run(db(), u"insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) values "
                      u"('1999-01-01 00:00:00', 'A', 1), ('2099-12-31 23:59:59', 'A', 2)"_s);
    EXPECT_EQ(payoutItemTotals(db(), {}, {}), (QList<ItemTotal>{{u"A"_s, 3, 2}}));
    const PayoutQuery log = cardLogQuery({}, {}, std::nullopt);
    EXPECT_TRUE(log.params.isEmpty());
    EXPECT_FALSE(log.sql.contains(u"where"_s, Qt::CaseInsensitive)) << log.sql.toStdString();
    const PayoutQuery items = payoutItemStatQuery({}, QDate(2026, 1, 1));
    EXPECT_EQ(items.params, (QVariantList{u"2026-01-01 23:59:59"_s}));
}

// Every combination of the conditions is a statement of its own under the family's
// name, with the conditions in order and the values of the present ones only.
TEST(ConditionalStatementTest, EachCombinationIsANamedStatement)
{
    static const qv::db::ConditionalStatement s{"test.conditional", u"select 1 from T where K = ?{and} order by 1",
                                                {u"A >= ?", u"B = 'x'", u"(C like ? or D like ?)"}};
    struct Case {
        const char* name;
        qv::db::ConditionalStatement::Values a, b, c;
        const char* statementName;
        QString sql;
        QVariantList params;
    };
    const std::vector<Case> cases{
        {"none", std::nullopt, std::nullopt, std::nullopt, "test.conditional/000",
         u"select 1 from T where K = ? order by 1"_s, {}},
        {"first", QVariantList{1}, std::nullopt, std::nullopt, "test.conditional/100",
         u"select 1 from T where K = ? and A >= ? order by 1"_s, {1}},
        {"a condition without a value", std::nullopt, QVariantList{}, std::nullopt, "test.conditional/010",
         u"select 1 from T where K = ? and B = 'x' order by 1"_s, {}},
        {"all", QVariantList{1}, QVariantList{}, QVariantList{u"%a%"_s, u"%b%"_s}, "test.conditional/111",
         u"select 1 from T where K = ? and A >= ? and B = 'x' and (C like ? or D like ?) order by 1"_s,
         {1, u"%a%"_s, u"%b%"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chosen = s.with({c.a, c.b, c.c});
        EXPECT_STREQ(chosen.statement.name(), c.statementName);
        EXPECT_EQ(chosen.statement.sql(), c.sql);
        EXPECT_EQ(chosen.params, c.params);
    }
    int registered = 0;
    for (const qv::db::Statement* r : qv::db::Statement::all())
        if (QByteArray(r->name()).startsWith("test.conditional/"))
            ++registered;
    EXPECT_EQ(registered, 8);
    EXPECT_THROW(s.with({QVariantList{1, 2}, std::nullopt, std::nullopt}), std::logic_error);
    EXPECT_THROW(s.with({std::nullopt}), std::logic_error);
}

} // namespace
