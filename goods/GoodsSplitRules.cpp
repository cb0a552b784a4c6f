/*
 * Keeps the split rules of S_GOODSSPLITSETUP and carries out a split on the stocks in S_GoodsLib.
 * A rule joins two goods rows, so loadSplitRule reads the rule first and then both goods through
 * loadSplitGoods. The checks and the question work on plain values and return texts to show, while
 * database failures come out of db::run as exceptions. splitGoods ties it together: inside one
 * transaction it loads the rule, rounds the quantities, works out the new cost and writes both
 * stocks. splitQuestion repeats the same rounding, so both must change together.
 */
#include "GoodsSplitRules.h"

#include "Db.h"
#include "Money.h"
#include "Statement.h"

#include <QSqlQuery>
#include <QStringList>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv::goods {

namespace {

// S_GoodsLib is joined twice, as b for the big and c for the small goods, so their equal column
// names need the BIG and SMALL aliases. The grid finds its columns by these names.
const db::Statement kSplitRuleList{
    "goods.split.list",
    u"SELECT a.*,b.goodsname as BIGGOODSNAME,b.StrDef1 as BIGSIZE,b.GoodsNo as BIGNO,b.GoodsStock as BIGSTOCK,"
    u"b.GoodsUnit as BIGUNIT,"
    u"c.goodsname as SMALLGOODSNAME,c.StrDef1 as SMALLSIZE,c.GoodsNo as SMALLNO,c.GoodsStock as SMALLSTOCK,"
    u"c.GoodsUnit as SMALLUNIT,"
    u"b.BuyNowPrice as BIGCOSTPRICE,c.BuyNowPrice as SMALLCOSTPRICE"
    u" from S_GOODSSPLITSETUP as a, S_GoodsLib as b , S_GoodsLib as c where a.BIGGOODSID = b.GoodsLibId and "
    u"a.SMALLGOODSID = c.GoodsLibId"};
const db::Statement kSplitRuleOne{"goods.split.one", u"select * from S_GOODSSPLITSETUP where GOODSSPLITSETUPID = ?"};
// loadSplitGoods reads these columns by position, so a change of their order here must be made
// there too.
const db::Statement kSplitGoodsOne{"goods.split.goods", u"select GoodsLibId, GoodsNo, GoodsName, StrDef1, "
                                                        u"GoodsUnit, GoodsStock, BuyNowPrice from S_GoodsLib "
                                                        u"where GoodsLibId = ?"};
const db::Statement kSplitRuleInsert{"goods.split.insert",
                                     u"insert into S_GOODSSPLITSETUP(BIGGOODSID,SMALLGOODSID,SPLITNUM) values(?,?,?)"};
const db::Statement kSplitRuleDelete{"goods.split.delete",
                                     u"delete from S_GOODSSPLITSETUP where GOODSSPLITSETUPID = ?"};
// Without coalesce a NULL stock would stay NULL after the subtraction. The change is relative to
// the stored value and has no lower bound.
const db::Statement kSplitBigOut{"goods.split.bigOut",
                                 u"update S_GoodsLib set GoodsStock = coalesce(GoodsStock, 0) - ? where GoodsLibId = ?"};
// The values bind in the order quantity, new cost, goods id.
const db::Statement kSplitSmallIn{"goods.split.smallIn", u"update S_GoodsLib set GoodsStock = coalesce(GoodsStock, 0) + "
                                                         u"?, BuyNowPrice = ? where GoodsLibId = ?"};

// Halves round away from zero: 2.5 with 0 decimals gives 3, and -2.5 gives -3.
double roundTo(double v, int decimals)
{
    const double f = std::pow(10.0, decimals);
    return std::round(v * f) / f;
}

} // namespace

QString splitRuleListSql() { return kSplitRuleList.sql(); }

// A NULL stock or cost reads as 0, which agrees with the coalesce in the split's updates.
std::optional<SplitGoods> loadSplitGoods(const QSqlDatabase& db, int goodsLibId)
{
    QSqlQuery q = db::run(db, kSplitGoodsOne, {goodsLibId});
    if (!q.next())
        return std::nullopt;
    SplitGoods g;
    g.id = q.value(0).toInt();
    g.no = q.value(1).toString();
    g.name = q.value(2).toString();
    g.size = q.value(3).toString();
    g.unit = q.value(4).toString();
    g.stock = q.value(5).toDouble();
    g.cost = q.value(6).toDouble();
    return g;
}

std::optional<SplitRule> loadSplitRule(const QSqlDatabase& db, int ruleId)
{
    QSqlQuery q = db::run(db, kSplitRuleOne, {ruleId});
    if (!q.next())
        return std::nullopt;
    SplitRule r;
    r.id = ruleId;
    r.splitNum = q.value(u"SPLITNUM"_s).toDouble();
    const int bigId = q.value(u"BIGGOODSID"_s).toInt();
    const int smallId = q.value(u"SMALLGOODSID"_s).toInt();
    // Both ids are already copied out, so the query can be released before loadSplitGoods runs its
    // own.
    q.finish();
    auto big = loadSplitGoods(db, bigId);
    auto small = loadSplitGoods(db, smallId);
    if (!big || !small)
        return std::nullopt;
    r.big = *big;
    r.small = *small;
    return r;
}

// The first failing check decides the answer, and an id below 0 means no goods is chosen. Two
// unchosen sides therefore report NoBig, not SameGoods, though both ids are -1.
RuleRefusal checkSplitRule(int bigId, int smallId, double splitNum)
{
    if (bigId < 0)
        return RuleRefusal::NoBig;
    if (smallId < 0)
        return RuleRefusal::NoSmall;
    if (bigId == smallId)
        return RuleRefusal::SameGoods;
    // Written as a negation so that NaN, for which every comparison is false, is refused as well.
    if (!(splitNum > 0))
        return RuleRefusal::BadNumber;
    return RuleRefusal::None;
}

QString ruleRefusalText(RuleRefusal r)
{
    switch (r) {
    case RuleRefusal::None: return {};
    case RuleRefusal::NoBig: return u"请选择大件商品！"_s;
    case RuleRefusal::NoSmall: return u"请选择小件商品！"_s;
    case RuleRefusal::SameGoods: return u"大件商品和小件商品不能是同一件商品！"_s;
    case RuleRefusal::BadNumber: return u"每一大件商品可拆分成的小件商品的数量必须是大于0的数值！"_s;
    }
    return {};
}

int saveSplitRule(const QSqlDatabase& db, int bigId, int smallId, double splitNum)
{
    // The number is rounded on its way in: 3.456 is stored as 3.46, and later splits calculate
    // with 3.46.
    QSqlQuery q = db::run(db, kSplitRuleInsert, {bigId, smallId, roundTo(splitNum, 2)});
    return q.lastInsertId().toInt();
}

void deleteSplitRule(const QSqlDatabase& db, int ruleId) { db::run(db, kSplitRuleDelete, {ruleId}); }

SplitQuantity readSplitQuantity(const QString& text)
{
    SplitQuantity out;
    bool ok = false;
    const double n = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(n))
        out.refusal = u"数量必须是数值："_s + text;
    else if (!(n > 0))
        out.refusal = u"数量必须大于0"_s;
    else
        out.value = n;
    return out;
}

QString splitQuestion(const SplitRule& r, const QString& typed, double n, int quantityDecimals)
{
    // At least two decimals are shown even when the shop rounds to fewer. With 1 quantity decimal,
    // 10 units per big one and n = 1.25, n rounds to 1.3 and the text shows 13.00.
    const int dec = qMax(2, quantityDecimals);
    const QStringList lines{
        u"大件商品："_s,
        u"货号："_s + r.big.no,
        u"产品名称："_s + r.big.name,
        u"规格型号："_s + r.big.size,
        u"单位："_s + r.big.unit,
        QString(),
        u"小件商品："_s,
        u"货号："_s + r.small.no,
        u"产品名称："_s + r.small.name,
        u"规格型号："_s + r.small.size,
        u"单位："_s + r.small.unit,
        QString(),
        u"大件商品"_s + typed + r.big.unit + u"拆分成小件商品"_s
            + QString::number(roundTo(r.splitNum * roundTo(n, quantityDecimals), quantityDecimals), 'f', dec)
            + r.small.unit,
        QString(),
        u"确定拆分吗？"_s,
    };
    return lines.join(u"\r\n"_s);
}

// Weighted average of the units on hand and those gained. With 10 small units at 1, a big cost of
// 20 and one big unit split into 10, the value is 10 + 20 = 30 over 20 units, so the cost becomes
// 1.5. With a stock of -3 the old units drop out and the cost is 20 / 10 = 2.
double smallCostAfterSplit(double smallStock, double smallCost, double bigCost, double splitNum, double n)
{
    using money::SSWR;
    const double q = SSWR(smallStock) < 0 ? 0.0 : SSWR(smallStock);
    const double value = SSWR(SSWR(q * smallCost) + SSWR(bigCost * n));
    const double units = SSWR(SSWR(splitNum * n) + q);
    // With no units there is nothing to divide by, so the small goods keeps its cost.
    return units > 0 ? SSWR(value / units) : SSWR(smallCost);
}

SplitDone splitGoods(const QSqlDatabase& db, int ruleId, double n, int quantityDecimals)
{
    db::Transaction t(db);
    // Read before the updates, because the average needs the small stock as it was before the new
    // units arrive.
    const std::optional<SplitRule> r = loadSplitRule(db, ruleId);
    if (!r)
        throw db::DbError(u"该拆分设置或其中的商品已经不存在。"_s, db::DbError::Kind::Statement, 0,
                          kSplitRuleOne.sql());
    // The big quantity is rounded first and the small one derived from the rounded value, so the
    // units added match the units taken out.
    const double out = roundTo(n, quantityDecimals);
    const double in = roundTo(r->splitNum * out, quantityDecimals);
    const double cost = smallCostAfterSplit(r->small.stock, r->small.cost, r->big.cost, r->splitNum, out);
    db::run(db, kSplitBigOut, {out, r->big.id});
    db::run(db, kSplitSmallIn, {in, cost, r->small.id});
    SplitDone done;
    // Worked out from the rows read above, without a second query.
    done.bigStock = r->big.stock - out;
    done.smallStock = r->small.stock + in;
    done.smallCost = cost;
    t.commit();
    return done;
}

} // namespace qv::goods
