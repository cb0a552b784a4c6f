#pragma once
// Splitting a big unit into small units below the windows: the rules (a big goods, a
// small goods and how many small units one big unit holds), their checks, and the
// split, which moves stock from the big goods to the small goods and recomputes the
// small goods' cost as a weighted average, in one transaction.
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace qv::goods {

// The rule list over the join (rules of deleted goods do not appear); its columns are
// those of S_GOODSSPLITSETUP and BIGGOODSNAME, BIGSIZE, BIGNO, BIGSTOCK, BIGUNIT,
// SMALLGOODSNAME, SMALLSIZE, SMALLNO, SMALLSTOCK, SMALLUNIT, BIGCOSTPRICE, SMALLCOSTPRICE.
QString splitRuleListSql();

struct SplitGoods {
    int id = -1;
    QString no, name, size, unit;
    double stock = 0, cost = 0;
};
struct SplitRule {
    int id = -1;
    SplitGoods big, small;
    double splitNum = 0;
};
// A rule with its two goods as stored now; nothing when the rule or a goods is gone.
std::optional<SplitRule> loadSplitRule(const QSqlDatabase& db, int ruleId);
// One goods as the rule editor shows it; nothing when it is gone.
std::optional<SplitGoods> loadSplitGoods(const QSqlDatabase& db, int goodsLibId);

enum class RuleRefusal { None, NoBig, NoSmall, SameGoods, BadNumber };
RuleRefusal checkSplitRule(int bigId, int smallId, double splitNum);
QString ruleRefusalText(RuleRefusal r);
// Stores a rule (the number with two decimals); a second rule for the same pair is
// allowed. Returns its id; throws db::DbError.
int saveSplitRule(const QSqlDatabase& db, int bigId, int smallId, double splitNum);
void deleteSplitRule(const QSqlDatabase& db, int ruleId);

// The typed quantity of a split: a number above 0, else the text refusing it
// ("数量必须是数值：" + text, "数量必须大于0").
struct SplitQuantity {
    std::optional<double> value;
    QString refusal;
};
SplitQuantity readSplitQuantity(const QString& text);
// The question before a split, its lines joined by "\r\n"; quantities with the
// shop's quantity decimals.
QString splitQuestion(const SplitRule& r, const QString& typed, double n, int quantityDecimals);

// The small goods' cost after a split, every step through SSWR: a negative small
// stock counts as 0.
double smallCostAfterSplit(double smallStock, double smallCost, double bigCost, double splitNum, double n);

struct SplitDone {
    double bigStock = 0, smallStock = 0, smallCost = 0; // as stored after the split
};
// Splits n big units by the rule: the rule and both goods are read inside the
// transaction, the stock moves rounded to the quantity decimals, the cost from the
// stored rows. The big stock may go below 0. Throws db::DbError (also when the rule
// or a goods is gone).
SplitDone splitGoods(const QSqlDatabase& db, int ruleId, double n, int quantityDecimals);

} // namespace qv::goods
