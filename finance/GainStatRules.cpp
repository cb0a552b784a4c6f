#include "GainStatRules.h"

#include "DateRange.h"
#include "Db.h"
#include "Money.h"
#include "SaleStatSums.h"

using namespace Qt::StringLiterals;

namespace qv::finance {

namespace {

// A sum of money over a table's rows of the period (every row when no end is set).
struct MoneyOf {
    QString table, money, date;
    bool dateIndexed; // the period is found on the date's index
};
const MoneyOf kReceived{u"S_RECIEVELIST"_s, u"RECIEVEMONEY"_s, u"RECIEVEDATE"_s, false};
const MoneyOf kIncomes{u"S_IncomeList"_s, u"IncomeMoney"_s, u"IncomeDate"_s, true};
const MoneyOf kPayouts{u"S_PayoutList"_s, u"PayoutMoney"_s, u"PayoutDate"_s, true};
const MoneyOf kStock{u"S_GoodsLib"_s, u"GoodsStock * LastPrice"_s, {}, false}; // whatever the dates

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

double realOrZero(const db::SliceRow& r, int column) { return r.isNull(column) ? 0 : r.toDouble(column); }

// The sum read in slices of the budget: the period's rows by date on its index (each
// end a condition of its own only when it is set, so the index serves the period),
// else every row by rowid, those outside the period giving a row without money, so
// that no slice steps long without a row.
double sumOf(db::Slices& s, const MoneyOf& t, const QDate& first, const QDate& last)
{
    double sum = 0;
    const auto add = [&sum](const db::SliceRow& r) { sum += realOrZero(r, 1); };
    const bool period = !t.date.isEmpty() && (first.isValid() || last.isValid());
    QString inPeriod;
    QVariantList params;
    if (period && first.isValid()) {
        inPeriod += u" and "_s + t.date + u" >= ?"_s;
        params << dates::firstSecondText(first);
    }
    if (period && last.isValid()) {
        inPeriod += u" and "_s + t.date + u" <= ?"_s;
        params << dates::lastSecondText(last);
    }
    const QString select = u"select "_s + (period && t.dateIndexed ? t.date : u"rowid"_s) + u", "_s;
    if (period && t.dateIndexed) {
        db::KeyedRead q;
        q.unique = false;
        q.first = select + t.money + u" from "_s + t.table + u" where "_s + t.date + u" is not null"_s + inPeriod +
                  u" order by "_s + t.date;
        q.firstParams = params;
        q.next = select + t.money + u" from "_s + t.table + u" where "_s + t.date + u" > :after"_s +
                 (last.isValid() ? u" and "_s + t.date + u" <= ?"_s : QString()) + u" order by "_s + t.date;
        if (last.isValid())
            q.nextParams = {params.last()};
        s.readKeyed(q, add);
    } else if (const auto ids = idRange(s, t.table, u"rowid"_s)) {
        const QString money =
            period ? u"case when "_s + t.date + u" is not null"_s + inPeriod + u" then "_s + t.money + u" end"_s
                   : t.money;
        readIds(s, select + money + u" from "_s + t.table, u"rowid"_s, ids->first, ids->second, add, true, params);
    }
    return sum;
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

SaleSums saleSums(db::Slices& s, const QDate& first, const QDate& last, bool onlyFinished)
{
    SaleSums out;
    const auto add = [&out](const db::SliceRow& r) {
        if (r.toInt64(1) != 0)
            out.add(r);
    };
    if (!first.isValid() && !last.isValid()) {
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
    const double R = sumOf(s, kReceived, first, last);
    const SaleSums sales = saleSums(s, first, last, onlyFinished);
    const double S = sales.sales, C = sales.cost;
    const double I = sumOf(s, kIncomes, first, last);
    const double P = sumOf(s, kPayouts, first, last);
    GainFigures g;
    g.received = SSWR(R);
    g.sales = SSWR(S);
    g.cost = SSWR(C);
    g.incomes = SSWR(I);
    g.payouts = SSWR(P);
    g.stock = SSWR(sumOf(s, kStock, {}, {}));
    g.gross = SSWR(S - C);
    g.profit = SSWR(S - C + I - P);
    g.rate = S <= 0 ? u"0"_s : general(SSWR((S - C + I - P) * 100 / S)) + u'%';
    g.balance = SSWR(R + I - P);
    return g;
}

QStringList gainTables()
{
    return {kReceived.table, u"S_SaleMaster"_s, u"S_SaleSlave"_s, kIncomes.table, kPayouts.table, kStock.table};
}

GainFigures gainFigures(const QSqlDatabase& db, const QDate& first, const QDate& last, bool onlyFinished)
{
    db::Slices s(db);
    return gainFigures(s, first, last, onlyFinished);
}

QString gainMoneyText(double v) { return QString::number(v, 'f', 2); }

} // namespace qv::finance
