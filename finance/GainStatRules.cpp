#include "GainStatRules.h"

#include "DateRange.h"
#include "Db.h"
#include "Money.h"
#include "Statement.h"

using namespace Qt::StringLiterals;

namespace qv::finance {

namespace {

// Each end of the period is a condition only when it is set, so the date index
// serves the period.
const db::ConditionalStatement kGainReceived{"gainStat.received", u"select sum(RECIEVEMONEY) from S_RECIEVELIST{where}",
                                             {u"RECIEVEDATE >= ?", u"RECIEVEDATE <= ?"}};
const db::ConditionalStatement kGainSales{
    "gainStat.sales",
    u"select sum(S_SaleSlave.srefDef1 * S_SaleSlave.SaleSlaveAmount), sum(S_SaleSlave.SaleSlaveMoney) "
    u"from S_SaleSlave join S_SaleMaster on S_SaleSlave.SaleNo = S_SaleMaster.SaleNo{where}",
    {u"S_SaleMaster.SaleDate >= ?", u"S_SaleMaster.SaleDate <= ?", u"coalesce(S_SaleMaster.SendDate, '') <> ''"}};
const db::ConditionalStatement kGainIncomes{"gainStat.incomes", u"select sum(IncomeMoney) from S_IncomeList{where}",
                                            {u"IncomeDate >= ?", u"IncomeDate <= ?"}};
const db::ConditionalStatement kGainPayouts{"gainStat.payouts", u"select sum(PayoutMoney) from S_PayoutList{where}",
                                            {u"PayoutDate >= ?", u"PayoutDate <= ?"}};
const db::Statement kGainStock{"gainStat.stock", u"select sum(GoodsStock * LastPrice) from S_GoodsLib"};

struct GainPeriod {
    db::ConditionalStatement::Values first, last;
};

GainPeriod gainPeriod(const QDate& first, const QDate& last)
{
    GainPeriod p;
    if (first.isValid())
        p.first = QVariantList{dates::firstSecondText(first)};
    if (last.isValid())
        p.last = QVariantList{dates::lastSecondText(last)};
    return p;
}

double sumOf(const QSqlDatabase& db, const QString& sql, const QVariantList& params)
{
    double v = 0;
    db::readRows(db, sql, params, [&v](const db::RowView& r) { v = r.isNull(0) ? 0 : r.toDouble(0); });
    return v;
}

double sumOf(const QSqlDatabase& db, const db::ConditionalStatement& s, const GainPeriod& p)
{
    const auto c = s.with({p.first, p.last});
    return sumOf(db, c.statement, c.params);
}

QString general(double v) { return QString::number(v, 'g', 15); }

} // namespace

GainFigures gainFigures(const QSqlDatabase& db, const QDate& first, const QDate& last, bool onlyFinished)
{
    using money::SSWR;
    const GainPeriod p = gainPeriod(first, last);
    const double R = sumOf(db, kGainReceived, p);
    double S = 0, C = 0;
    const auto sales =
        kGainSales.with({p.first, p.last, onlyFinished ? db::ConditionalStatement::Values(QVariantList{}) : std::nullopt});
    db::readRows(db, sales.statement, sales.params, [&](const db::RowView& r) {
        C = r.isNull(0) ? 0 : r.toDouble(0);
        S = r.isNull(1) ? 0 : r.toDouble(1);
    });
    const double I = sumOf(db, kGainIncomes, p);
    const double P = sumOf(db, kGainPayouts, p);
    GainFigures g;
    g.received = SSWR(R);
    g.sales = SSWR(S);
    g.cost = SSWR(C);
    g.incomes = SSWR(I);
    g.payouts = SSWR(P);
    g.stock = SSWR(sumOf(db, kGainStock, {}));
    g.gross = SSWR(S - C);
    g.profit = SSWR(S - C + I - P);
    g.rate = S <= 0 ? u"0"_s : general(SSWR((S - C + I - P) * 100 / S)) + u'%';
    g.balance = SSWR(R + I - P);
    return g;
}

QString gainMoneyText(double v) { return QString::number(v, 'f', 2); }

} // namespace qv::finance
