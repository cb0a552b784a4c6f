#pragma once
// The profit analysis (TFGainStat) below its window: the period's received money,
// sales, cost of the goods sold, other incomes and payouts, the stock value, and
// from them gross profit, profit, profit rate and balance. Sales and cost come from
// the sale lines and their sales alone (a line whose goods row was deleted still
// counts; a line without a cost price counts its whole amount as profit).
//
// The sums are read in slices of the budget (qv::db::Slices::readKeyed: about 20 ms or
// a few thousand rows each), so the window takes them on a worker connection and a
// clerk's or a second counter's write waits for one short slice at most: the sale lines
// of a period by sale date (a second's sales in one slice), the period's incomes and
// payouts by their dates, every sale's lines by id and the receipts, the stock and all
// dates' records by rowid, from the least to the greatest. Their rows are added up here.
#include "BackgroundRead.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace qv::finance {

struct GainFigures {
    double received = 0; // 已收金额
    double sales = 0;    // 销售金额
    double cost = 0;     // 进货金额: the cost of the goods sold
    double gross = 0;    // 毛利 = sales − cost
    double incomes = 0;  // 其它收入
    double payouts = 0;  // 费用开支
    double balance = 0;  // 结余 = received + incomes − payouts
    double profit = 0;   // 利润 = sales − cost + incomes − payouts
    QString rate;        // 利润率: "0" when sales ≤ 0, else the rate followed by "%"
    double stock = 0;    // 库存金额: stock × last purchase price, whatever the dates
    bool operator==(const GainFigures&) const = default;
};

// The figures of the days first to last (either may be invalid: no condition on that
// side), every figure rounded to cents. onlyFinished leaves out the sales not fully
// received (no SendDate) from sales, cost and what follows from them, not from the
// received money or the balance. Throws db::DbError (an interrupted read once
// cancelled).
GainFigures gainFigures(db::Slices& s, const QDate& first, const QDate& last, bool onlyFinished);
// The tables the figures are read from.
QStringList gainTables();
// The same on one connection.
GainFigures gainFigures(const QSqlDatabase& db, const QDate& first, const QDate& last, bool onlyFinished);

// A figure as its box shows it ("0.00") and the general text of a rate (30, 12.5).
QString gainMoneyText(double v);

} // namespace qv::finance
