#include "GainStatRules.h"

#include "DateRange.h"
#include "Db.h"
#include "Money.h"
#include "SaleStatSums.h"
#include "Statement.h"

using namespace Qt::StringLiterals;

namespace qv::finance {

namespace {

// Each end of the period is a condition only when it is set, so the date indexes
// serve the period.
const db::ConditionalStatement kGainReceived{"gainStat.received", u"select sum(RECIEVEMONEY) from S_RECIEVELIST{where}",
                                             {u"RECIEVEDATE >= ?", u"RECIEVEDATE <= ?"}};
// The sale lines with their sales, a row per line (and one per sale without lines when
// read by date, so that no slice steps long without a row): the key, whether the line
// counts (its sale is there, fully received when only those count), its cost and its
// amount.
QString saleLines(const QString& key, const QString& from, bool onlyFinished)
{
    return u"select "_s + key + u", "_s +
           (onlyFinished ? u"coalesce(m.SendDate, '') <> ''"_s : u"m.SaleNo is not null"_s) +
           u", l.srefDef1 * l.SaleSlaveAmount, l.SaleSlaveMoney from "_s + from;
}
const db::ConditionalStatement kGainIncomes{"gainStat.incomes", u"select sum(IncomeMoney) from S_IncomeList{where}",
                                            {u"IncomeDate >= ?", u"IncomeDate <= ?"}};
const db::ConditionalStatement kGainPayouts{"gainStat.payouts", u"select sum(PayoutMoney) from S_PayoutList{where}",
                                            {u"PayoutDate >= ?", u"PayoutDate <= ?"}};
const db::Statement kGainStock{"gainStat.stock", u"select sum(GoodsStock * LastPrice) from S_GoodsLib"};

using Values = db::ConditionalStatement::Values;

struct GainPeriod {
    Values first, last;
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

double realOrZero(const db::SliceRow& r, int column) { return r.isNull(column) ? 0 : r.toDouble(column); }

double sumOf(db::Slices& s, const QString& sql, const QVariantList& params)
{
    double v = 0;
    s.read(sql, params, [&v](const db::SliceRow& r) { v = realOrZero(r, 0); });
    return v;
}

double sumOf(db::Slices& s, const db::ConditionalStatement& st, const GainPeriod& p)
{
    const auto c = st.with({p.first, p.last});
    return sumOf(s, c.statement, c.params);
}

// The cost and the amount of the period's sales, added up over the slices.
struct SaleSums {
    double cost = 0, sales = 0;
    void add(const db::SliceRow& r)
    {
        cost += realOrZero(r, 2);
        sales += realOrZero(r, 3);
    }
};

SaleSums saleSums(db::Slices& s, const GainPeriod& p, const QDate& first, const QDate& last, bool onlyFinished)
{
    SaleSums out;
    const auto add = [&out](const db::SliceRow& r) {
        if (r.toInt64(1) != 0)
            out.add(r);
    };
    if (!p.first && !p.last) {
        // every sale: the lines by id, from the least to the greatest (ids below 1 too);
        // a line of two sales of its number is in one slice
        if (const auto ids = idRange(s, u"S_SaleSlave"_s, u"SaleSlaveID"_s))
            readIds(s,
                    saleLines(u"l.SaleSlaveID"_s,
                              u"S_SaleSlave l left join S_SaleMaster m on l.SaleNo = m.SaleNo"_s, onlyFinished),
                    u"l.SaleSlaveID"_s, ids->first, ids->second, add, false);
        return out;
    }
    // a period: by sale date, a second's sales in one slice
    readByDate(s,
               saleLines(u"m.SaleDate"_s, u"S_SaleMaster m left join S_SaleSlave l on l.SaleNo = m.SaleNo"_s,
                         onlyFinished),
               {}, StatPeriod{first, last}, add);
    return out;
}

QString general(double v) { return QString::number(v, 'g', 15); }

} // namespace

GainFigures gainFigures(db::Slices& s, const QDate& first, const QDate& last, bool onlyFinished)
{
    using money::SSWR;
    const GainPeriod p = gainPeriod(first, last);
    const double R = sumOf(s, kGainReceived, p);
    const SaleSums sales = saleSums(s, p, first, last, onlyFinished);
    const double S = sales.sales, C = sales.cost;
    const double I = sumOf(s, kGainIncomes, p);
    const double P = sumOf(s, kGainPayouts, p);
    GainFigures g;
    g.received = SSWR(R);
    g.sales = SSWR(S);
    g.cost = SSWR(C);
    g.incomes = SSWR(I);
    g.payouts = SSWR(P);
    g.stock = SSWR(sumOf(s, kGainStock, {}));
    g.gross = SSWR(S - C);
    g.profit = SSWR(S - C + I - P);
    g.rate = S <= 0 ? u"0"_s : general(SSWR((S - C + I - P) * 100 / S)) + u'%';
    g.balance = SSWR(R + I - P);
    return g;
}

GainFigures gainFigures(const QSqlDatabase& db, const QDate& first, const QDate& last, bool onlyFinished)
{
    db::Slices s(db);
    return gainFigures(s, first, last, onlyFinished);
}

QString gainMoneyText(double v) { return QString::number(v, 'f', 2); }

} // namespace qv::finance
