#include "GainStatRules.h"

#include "DateRange.h"
#include "Db.h"
#include "Money.h"
#include "Statement.h"

using namespace Qt::StringLiterals;

namespace qv::finance {

namespace {

// An unbound (null) day takes no condition on its side.
const db::Statement kGainReceived{"gainStat.received",
                                  u"select sum(RECIEVEMONEY) from S_RECIEVELIST "
                                  u"where (? is null or RECIEVEDATE >= ?) and (? is null or RECIEVEDATE <= ?)"};
const db::Statement kGainSales{
    "gainStat.sales",
    u"select sum(S_SaleSlave.srefDef1 * S_SaleSlave.SaleSlaveAmount), sum(S_SaleSlave.SaleSlaveMoney) "
    u"from S_SaleSlave join S_SaleMaster on S_SaleSlave.SaleNo = S_SaleMaster.SaleNo "
    u"where (? is null or S_SaleMaster.SaleDate >= ?) and (? is null or S_SaleMaster.SaleDate <= ?) "
    u"and (? = 0 or coalesce(S_SaleMaster.SendDate, '') <> '')"};
const db::Statement kGainIncomes{"gainStat.incomes",
                                 u"select sum(IncomeMoney) from S_IncomeList "
                                 u"where (? is null or IncomeDate >= ?) and (? is null or IncomeDate <= ?)"};
const db::Statement kGainPayouts{"gainStat.payouts",
                                 u"select sum(PayoutMoney) from S_PayoutList "
                                 u"where (? is null or PayoutDate >= ?) and (? is null or PayoutDate <= ?)"};
const db::Statement kGainStock{"gainStat.stock", u"select sum(GoodsStock * LastPrice) from S_GoodsLib"};

QVariantList period(const QDate& first, const QDate& last)
{
    const QVariant none{QMetaType(QMetaType::QString)};
    const QVariant a = first.isValid() ? QVariant(dates::firstSecondText(first)) : none;
    const QVariant b = last.isValid() ? QVariant(dates::lastSecondText(last)) : none;
    return {a, a, b, b};
}

double sumOf(const QSqlDatabase& db, const QString& sql, const QVariantList& params)
{
    double v = 0;
    db::readRows(db, sql, params, [&v](const db::RowView& r) { v = r.isNull(0) ? 0 : r.toDouble(0); });
    return v;
}

QString general(double v) { return QString::number(v, 'g', 15); }

} // namespace

GainFigures gainFigures(const QSqlDatabase& db, const QDate& first, const QDate& last, bool onlyFinished)
{
    using money::SSWR;
    const QVariantList p = period(first, last);
    const double R = sumOf(db, kGainReceived, p);
    double S = 0, C = 0;
    QVariantList sp = p;
    sp << (onlyFinished ? 1 : 0);
    db::readRows(db, kGainSales, sp, [&](const db::RowView& r) {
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
