#include "GainStatRules.h"

#include "DateRange.h"
#include "Db.h"
#include "Money.h"
#include "Statement.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qv::finance {

namespace {

// Each end of the period is a condition only when it is set, so the date indexes
// serve the period.
const db::ConditionalStatement kGainReceived{"gainStat.received", u"select sum(RECIEVEMONEY) from S_RECIEVELIST{where}",
                                             {u"RECIEVEDATE >= ?", u"RECIEVEDATE <= ?"}};
// The sales of a slice of a period: its first second (or after the last slice's end),
// the period's last second, the slice's last sale date, only sales fully received.
const db::ConditionalStatement kGainSalesOfDates{
    "gainStat.sales",
    u"select sum(S_SaleSlave.srefDef1 * S_SaleSlave.SaleSlaveAmount), sum(S_SaleSlave.SaleSlaveMoney) "
    u"from S_SaleSlave join S_SaleMaster on S_SaleSlave.SaleNo = S_SaleMaster.SaleNo{where}",
    {u"S_SaleMaster.SaleDate >= ?", u"S_SaleMaster.SaleDate > ?", u"S_SaleMaster.SaleDate <= ?",
     u"S_SaleMaster.SaleDate <= ?", u"coalesce(S_SaleMaster.SendDate, '') <> ''"}};
// The date of the last sale of the next slice (the offset bound after the conditions).
const db::ConditionalStatement kGainSliceEnd{
    "gainStat.sliceEnd",
    u"select S_SaleMaster.SaleDate from S_SaleMaster{where} order by S_SaleMaster.SaleDate limit 1 offset ?",
    {u"S_SaleMaster.SaleDate >= ?", u"S_SaleMaster.SaleDate > ?", u"S_SaleMaster.SaleDate <= ?"}};
// Every sale: the lines of an id range with their sales.
const db::ConditionalStatement kGainSalesOfLines{
    "gainStat.salesOfLines",
    u"select sum(S_SaleSlave.srefDef1 * S_SaleSlave.SaleSlaveAmount), sum(S_SaleSlave.SaleSlaveMoney) "
    u"from S_SaleSlave join S_SaleMaster on S_SaleSlave.SaleNo = S_SaleMaster.SaleNo "
    u"where S_SaleSlave.SaleSlaveID > ? and S_SaleSlave.SaleSlaveID <= ?{and}",
    {u"coalesce(S_SaleMaster.SendDate, '') <> ''"}};
const db::Statement kGainLineIds{"gainStat.lineIds", u"select min(SaleSlaveID), max(SaleSlaveID) from S_SaleSlave"};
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
        cost += realOrZero(r, 0);
        sales += realOrZero(r, 1);
    }
};

SaleSums saleSums(db::Slices& s, const GainPeriod& p, bool onlyFinished, const GainSliceSizes& sizes)
{
    SaleSums out;
    const Values finished = onlyFinished ? Values(QVariantList{}) : std::nullopt;
    const auto add = [&out](const db::SliceRow& r) { out.add(r); };
    if (!p.first && !p.last) {
        // every sale: the lines by id, a range at a time (ids below 1 too)
        qint64 low = 0, high = -1;
        bool any = false;
        s.read(kGainLineIds, {}, [&](const db::SliceRow& r) {
            any = !r.isNull(0);
            low = r.toInt64(0);
            high = r.toInt64(1);
        });
        const qint64 size = std::max(1, sizes.lines);
        for (qint64 from = low - 1; any && from < high; from += size) {
            const auto c = kGainSalesOfLines.with({finished});
            s.read(c.statement, QVariantList{from, std::min(high, from + size)} + c.params, add);
        }
        return out;
    }
    // a period: slices of consecutive sale dates found on the date index, each ending
    // after the second of its last sale, so a second's sales lie in one slice
    Values lower = p.first, after;
    for (;;) {
        QVariant end;
        const auto e = kGainSliceEnd.with({lower, after, p.last});
        s.read(e.statement, e.params + QVariantList{qlonglong(std::max(0, sizes.sales - 1))},
               [&end](const db::SliceRow& r) { end = r.value(0); });
        const Values sliceEnd = end.isNull() ? std::nullopt : Values(QVariantList{end});
        const auto c = kGainSalesOfDates.with({lower, after, p.last, sliceEnd, finished});
        s.read(c.statement, c.params, add);
        if (!sliceEnd)
            return out;
        lower = std::nullopt;
        after = sliceEnd;
    }
}

QString general(double v) { return QString::number(v, 'g', 15); }

} // namespace

GainFigures gainFigures(db::Slices& s, const QDate& first, const QDate& last, bool onlyFinished,
                        const GainSliceSizes& sizes)
{
    using money::SSWR;
    const GainPeriod p = gainPeriod(first, last);
    const double R = sumOf(s, kGainReceived, p);
    const SaleSums sales = saleSums(s, p, onlyFinished, sizes);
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
