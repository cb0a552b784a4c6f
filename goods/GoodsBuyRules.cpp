/*
 * Turns a drafted stock-in bill into stored rows and supplies the settings, numbers and costs
 * needed on the way. A draft passes checkBuyBill for messages the user can act on, then
 * saveNewBuyBill, which repeats the range checks and writes goods, lines, header and payment in
 * one transaction. ruleCost, lineMoney and billTotal hold the arithmetic, so that checking and
 * saving reach the same figures. The SQL stands at the top with positional parameters and columns,
 * so a change of order there must be followed where the values are bound or read.
 */
#include "GoodsBuyRules.h"

#include "AppPaths.h"
#include "Clock.h"
#include "Db.h"
#include "IniFile.h"
#include "LoadedRow.h"
#include "Money.h"
#include "Statement.h"
#include "UserSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <tuple>

using namespace Qt::StringLiterals;

namespace qv::goods {

namespace {

// Characters 9 to 12 are the serial behind the eight-digit date: 202401150012 gives 0012. The
// serials are padded to four digits, so the largest text is also the largest number. The glob
// drops endings that are not all digits.
const db::Statement kBuyMaxSerial{
    "goodsbuy.maxSerial",
    u"select max(substr(BuyNo, 9, 4)) from S_BuyMaster where BuyNo like ? "
    u"and substr(BuyNo, 9, 4) glob '[0-9][0-9][0-9][0-9]'"};
const db::Statement kBuyGoodsNow{"goodsbuy.goodsNow",
                                 u"select GoodsStock, BuyNowPrice from S_GoodsLib where GoodsLibId = ?"};
// A null stock counts as 0 here; without coalesce, null plus the quantity would stay null.
// BuyNowPrice holds the cost, while LastPrice holds the purchase price.
const db::Statement kBuyGoodsWithPrice{
    "goodsbuy.goodsWithPrice",
    u"update S_GoodsLib set LastPrice = ?, GoodsStock = coalesce(GoodsStock, 0) + ?, BuyNowPrice = ?, StrDef2 = ? "
    u"where GoodsLibId = ?"};
// Used for a price of 0, so that a free delivery does not wipe the last purchase price.
const db::Statement kBuyGoodsNoPrice{
    "goodsbuy.goodsNoPrice",
    u"update S_GoodsLib set GoodsStock = coalesce(GoodsStock, 0) + ?, BuyNowPrice = ?, StrDef2 = ? "
    u"where GoodsLibId = ?"};
const db::Statement kBuyInsertLine{
    "goodsbuy.insertLine",
    u"insert into S_BuySlave (BuyNo, GoodsLibId, BuySlaveAmount, BuySlavePrice, BuySlaveRemark, BuySlaveMoney) "
    u"values (?, ?, ?, ?, ?, ?)"};
// The spare columns have fixed uses here: StrDef1 takes the price format, StrDef2 the date of
// payment and StrDef3 the operator.
const db::Statement kBuyInsertHeader{
    "goodsbuy.insertHeader",
    u"insert into S_BuyMaster (BuyNo, BuyDate, BuyMoney, GProviderID, BuySubject, BuyRemark, StrDef1, StrDef2, "
    u"StrDef3, NOTPAY, PAYMONEY) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"};
const db::Statement kBuyInsertPayment{
    "goodsbuy.insertPayment", u"insert into S_BUYPAYLIST (BUYNO, BUYPAYMONEY, BUYPAYDATE, BUYPAYDEF1) values (?, ?, ?, '')"};
// The left join keeps a line whose goods row is gone, with its goods columns null. BuyNowPrice
// comes from the goods, so the cost shown is today's and not the one at the time of the bill.
const db::Statement kBuyLines{
    "goodsbuy.lines",
    u"select S_BuySlave.BuySlaveID, S_BuySlave.GoodsLibId, S_GoodsLib.GoodsNo, S_GoodsLib.GoodsName, "
    u"S_GoodsLib.StrDef1, S_GoodsLib.GoodsUnit, S_BuySlave.BuySlaveAmount, S_BuySlave.BuySlavePrice, "
    u"S_GoodsLib.BuyNowPrice, S_BuySlave.BuySlaveMoney, S_BuySlave.BuySlaveRemark, S_GoodsLib.StrDef2 "
    u"from S_BuySlave left join S_GoodsLib on S_BuySlave.GoodsLibId = S_GoodsLib.GoodsLibId "
    u"where S_BuySlave.BuyNo = ? order by S_BuySlave.BuySlaveID"};
const db::Statement kBuyGoodsRow{"goodsbuy.goodsRow",
                                 u"select GoodsLibId, GoodsNo, GoodsName, GoodsBar, GoodsUnit, StrDef1, StrDef2, "
                                 u"LastPrice, BuyNowPrice, GoodsStock, IntDef1 from S_GoodsLib where GoodsLibId = ?"};
// In SQL, joining a text with null gives null, so a provider without a number would lose its name
// too if coalesce were left out.
const db::Statement kBuyProviderChoices{
    "goodsbuy.providers",
    u"select GProviderID, coalesce(GProviderNo, '') || coalesce(GProviderName, '') from S_GoodsProvider "
    u"order by GProviderID"};

// The name is appended directly, so folder has to end with a separator. The same holds for the
// marker files below.
QString costConfigPath(const QString& folder) { return folder + u"costconfig.ini"_s; }

// Rounds to four decimals: 1.23456 becomes 12345.6, then 12346, then 1.2346.
double roundCost4(double v) { return std::round(v * 10000.0) / 10000.0; }

} // namespace

// Qt binds a null QString as SQL NULL, while an empty one that is not null is stored as an empty
// text.
QString textOrEmpty(const QString& s) { return s.isNull() ? u""_s : s; }

// ---- settings ----

int readCostRule(const QString& folder)
{
    const int r = IniFile(costConfigPath(folder)).readInteger(u"COST"_s, u"DefaultStyle"_s, 1);
    return r >= 1 && r <= 4 ? r : 1;
}

bool writeCostRule(const QString& folder, int rule)
{
    IniFile ini(costConfigPath(folder));
    return ini.writeInteger(u"COST"_s, u"DefaultStyle"_s, rule);
}

QString paidDefaultFile(PaidDefault kind)
{
    return kind == PaidDefault::Buy ? u"DefaultBuy.ini"_s : u"DefaultPay.ini"_s;
}

bool startsUnpaid(const QString& folder, PaidDefault kind)
{
    // The existence of the file is the whole setting; its content is not read.
    return QFileInfo::exists(folder + paidDefaultFile(kind));
}

// Asking for the state that already holds succeeds without touching the disk, so the call can be
// repeated.
bool setStartsUnpaid(const QString& folder, PaidDefault kind, bool unpaid, QString* error)
{
    const QString path = folder + paidDefaultFile(kind);
    if (unpaid) {
        if (QFileInfo::exists(path))
            return true;
        IniFile ini(path);
        // The value written does not matter to startsUnpaid; writing it is what brings the file
        // into being.
        if (ini.writeString(u"A"_s, u"B"_s, u"0"_s))
            return true;
        if (error)
            *error = u"无法写入文件：%1"_s.arg(path);
        return false;
    }
    QFile f(path);
    if (!f.exists() || f.remove())
        return true;
    if (error)
        *error = f.errorString();
    return false;
}

int quantityDecimals(int amountDec) { return amountDec == 0 || amountDec == 3 ? amountDec : 2; }

QString decimalsFormat(int decimals)
{
    return decimals <= 0 ? u"0"_s : u"0."_s + QString(decimals, u'0');
}

int formatDecimals(const QString& format)
{
    static const QRegularExpression re(u"^0(?:\\.(0+))?$"_s);
    const auto m = re.match(format.trimmed());
    if (!m.hasMatch())
        return 2;
    // "0.000" gives 3. A plain "0" matches without the group, whose length is then 0, so it gives
    // 0 decimals and not the fallback of 2.
    return int(m.capturedLength(1));
}

int widenedPriceDecimals(int current, const QVariant& intDef1)
{
    bool ok = false;
    const int want = intDef1.toString().trimmed().toInt(&ok);
    if (!ok || want < 2 || want > 6)
        return current;
    // With 2 decimals now and an IntDef1 of 4 the result is 4; with 4 now and an IntDef1 of 3 it
    // stays 4.
    return qMax(current, want);
}

// ---- the number ----

std::optional<QString> nextBuyNo(const QSqlDatabase& db, const QDate& day)
{
    const QString d = day.toString(u"yyyyMMdd"_s);
    // The four underscores each stand for one character, so the pattern matches numbers of exactly
    // twelve characters.
    const QVariant max = db::scalar(db, kBuyMaxSerial, {d + u"____"_s});
    const int serial = max.isNull() ? 0 : max.toString().toInt();
    // A serial of 10000 would need five digits and break the fixed length that the query relies
    // on.
    if (serial >= 9999)
        return std::nullopt;
    // A highest serial of 0041 gives 0042; a day without numbers starts from 0 and gives 0001.
    return d + u"%1"_s.arg(serial + 1, 4, 10, QLatin1Char('0'));
}

QString buyNumbersUsedUpText() { return u"当天的入库单号已用完，无法保存。"_s; }

// ---- the line rules ----

std::optional<double> ruleCost(int rule, double q, double p, double s, double c)
{
    switch (rule) {
    case int(CostRule::PurchasePrice):
        if (p > 0)
            return roundCost4(p);
        return std::nullopt;
    case int(CostRule::LastCost):
        if (c > 0)
            return roundCost4(c);
        return std::nullopt;
    case int(CostRule::Manual): return std::nullopt;
    default: {
        std::optional<double> cost;
        // The price is the fallback for when stock and quantity add up to 0 and no average can be
        // formed. Without a price above 0 either, the cost is left as it was.
        if (p > 0)
            cost = roundCost4(p);
        // The average weighs the new goods against the old stock: 5 pieces at 3.50 on a stock of
        // 10 at 2.00 give (17.5 + 20) / 15 = 2.5.
        if (s + q != 0)
            cost = roundCost4(money::SSWR((q * p + c * s) / (s + q)));
        return cost;
    }
    }
}

double rememberedValue(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return 0;
    const double r = money::SSWR(v.toDouble());
    // A negative stock counts as 0, so oversold goods do not distort the average: with -3 in
    // stock, 5 new pieces at 4.00 cost 4.00.
    return r > 0 ? r : 0;
}

double lineMoney(double p, double q) { return money::SSWR(p * q); }

// ---- checks ----

namespace {
// The bill's total as the save sums it.
double billTotal(const BuyBillDraft& d)
{
    double total = 0;
    // Each line is rounded before it is added, as in the save; adding raw products could pass the
    // check with a different total. Absent values count as 0.
    for (const BuyLineDraft& l : d.lines)
        total += money::SSWR(lineMoney(l.price.value_or(0), l.amount.value_or(0)));
    return total;
}
} // namespace

std::optional<BuyCheckFault> checkBuyBill(const BuyBillDraft& d)
{
    using F = BuyCheckFault::Field;
    if (d.providerId < 0)
        return BuyCheckFault{F::Provider, -1, u"请选择供应商！"_s};
    if (d.lines.empty())
        return BuyCheckFault{F::Lines, -1, u"请添加入库商品！"_s};
    for (int i = 0; i < int(d.lines.size()); ++i) {
        // One line is checked completely before the next, so the user is led through the bill from
        // top to bottom. Presence comes before range because buyRangeFault skips absent values.
        const auto& l = d.lines[i];
        if (l.goodsLibId < 0)
            return BuyCheckFault{F::Goods, i, u"请选择入库商品！"_s};
        if (!l.price)
            return BuyCheckFault{F::Price, i, u"请填写采购单价！"_s};
        if (!l.cost)
            return BuyCheckFault{F::Cost, i, u"不填写成本单价，销售利润统计将不准确，请填写！"_s};
        if (!l.amount)
            return BuyCheckFault{F::Amount, i, u"请填写入库数量！"_s};
        if (auto f = buyRangeFault(i, l.amount, l.price, l.cost))
            return f;
    }
    // Lines that are each within the bound can still add up to more than it allows.
    if (outOfShownRange(billTotal(d)))
        return BuyCheckFault{F::Money, -1, outOfRangeText(u"入库单总金额"_s)};
    return std::nullopt;
}

std::optional<BuyCheckFault> buyRangeFault(int line, std::optional<double> amount, std::optional<double> price,
                                           std::optional<double> cost)
{
    using F = BuyCheckFault::Field;
    // The order of this table decides which fault is named when several values of a line are out
    // of range.
    const std::tuple<std::optional<double>, F, const char16_t*> values[] = {
        {amount, F::Amount, u"入库数量"}, {price, F::Price, u"进货单价"}, {cost, F::Cost, u"成本单价"}};
    for (const auto& [v, field, name] : values)
        if (v && outOfShownRange(*v))
            return BuyCheckFault{field, line, outOfRangeText(QString::fromUtf16(name))};
    // Quantity and price may both be within the bound while their product is not, so the amount is
    // tested separately.
    if (amount && price && outOfShownRange(lineMoney(*price, *amount)))
        return BuyCheckFault{F::Money, line, outOfRangeText(u"入库金额"_s)};
    return std::nullopt;
}

// ---- the save ----

BuySaveResult saveNewBuyBill(const QSqlDatabase& db, const BuyBillDraft& d, const QDate& day)
{
    // a caller that skipped the check stores nothing either
    for (int i = 0; i < int(d.lines.size()); ++i) {
        const BuyLineDraft& l = d.lines[size_t(i)];
        if (const auto f = buyRangeFault(i, l.amount, l.price, l.cost))
            throw db::DbError(f->text, db::DbError::Kind::Statement);
    }
    // The checks on the draft come before the transaction, so a refused bill does not open one.
    if (outOfShownRange(billTotal(d)))
        throw db::DbError(outOfRangeText(u"入库单总金额"_s), db::DbError::Kind::Statement);
    BuySaveResult r;
    db::Transaction t(db);
    // The number is taken inside the transaction, so another till cannot be given the same one
    // between this read and the insert of the header.
    const auto no = nextBuyNo(db, day);
    if (!no)
        return r; // the transaction ends unused: nothing written
    r.buyNo = *no;
    double total = 0;
    for (const auto& l : d.lines) {
        const double q = l.amount.value_or(0);
        const double p = l.price.value_or(0);
        double cost = l.cost.value_or(0);
        // These two rules depend on the stored goods, so a cost worked out while the bill was
        // being typed may be out of date. The other rules need nothing from the database and keep
        // the cost of the draft.
        if (!l.costTyped && (d.costRule == int(CostRule::WeightedAverage) || d.costRule == int(CostRule::LastCost))) {
            // the goods as stored now: earlier lines of this bill and sales since the
            // line was entered count
            QSqlQuery g = db::run(db, kBuyGoodsNow, {l.goodsLibId});
            if (g.next()) {
                // This read has to come before the update below, which already adds q to the
                // stock; afterwards the quantity would count twice. With the same goods on two
                // lines, no stock, 10 at 2.00 and then 10 at 4.00, the second line finds 10 at
                // 2.00 and gives (40 + 20) / 20 = 3.
                const auto c = ruleCost(d.costRule, q, p, rememberedValue(g.value(0)), rememberedValue(g.value(1)));
                if (c)
                    cost = *c;
            }
        }
        QSqlQuery u = p != 0 ? db::run(db, kBuyGoodsWithPrice, {p, q, cost, textOrEmpty(l.saleRemark), l.goodsLibId})
                             : db::run(db, kBuyGoodsNoPrice, {q, cost, textOrEmpty(l.saleRemark), l.goodsLibId});
        // No row changed means the goods no longer exists. Throwing here leaves the transaction
        // uncommitted, so the updates of earlier lines are dropped as well.
        if (u.numRowsAffected() != 1)
            throw db::DbError(u"该商品不存在！（商品编号 %1）"_s.arg(l.goodsLibId), db::DbError::Kind::Statement, 0,
                              kBuyGoodsWithPrice.sql());
        const double m = lineMoney(p, q);
        db::run(db, kBuyInsertLine, {r.buyNo, l.goodsLibId, q, p, textOrEmpty(l.remark), m});
        total += money::SSWR(m);
    }
    // The same r.total goes into the header, the payment and the result, so the three cannot
    // differ.
    r.total = money::SSWR(total);
    const bool paid = d.paidAt.isValid();
    // The total goes wholly to one side: a paid bill of 37.50 stores NOTPAY 0 and PAYMONEY 37.50,
    // an unpaid one the reverse.
    db::run(db, kBuyInsertHeader,
            {r.buyNo, db::toDbText(d.buyDate), r.total, d.providerId, textOrEmpty(d.subject), textOrEmpty(d.remark),
             d.priceFormat, paid ? db::toDbText(d.paidAt) : u""_s, textOrEmpty(d.operatorName),
             paid ? 0.0 : r.total, paid ? r.total : 0.0});
    // The payment row carries the current time, while the date entered by the user is kept in the
    // header.
    if (paid)
        db::run(db, kBuyInsertPayment, {r.buyNo, r.total, db::toDbText(Clock::now())});
    t.commit();
    // Set after the commit, so a failure while committing cannot be reported as a saved bill.
    r.saved = true;
    return r;
}

// ---- reading ----

std::vector<BuyLineRow> loadBuyLines(const QSqlDatabase& db, const QString& buyNo)
{
    std::vector<BuyLineRow> rows;
    // The indexes follow the column order of kBuyLines. The numbers stay QVariant, so an empty
    // value can still be told from 0.
    db::readRows(db, kBuyLines, {buyNo}, [&rows](const db::RowView& v) {
        BuyLineRow r;
        r.buySlaveId = v.toInt(0);
        r.goodsLibId = v.toInt(1);
        r.goodsNo = v.toString(2);
        r.goodsName = v.toString(3);
        r.goodsSize = v.toString(4);
        r.goodsUnit = v.toString(5);
        r.amount = v.value(6);
        r.price = v.value(7);
        r.cost = v.value(8);
        r.money = v.value(9);
        r.remark = v.toString(10);
        r.saleRemark = v.toString(11);
        rows.push_back(std::move(r));
    });
    return rows;
}

std::optional<BuyGoods> loadBuyGoods(const QSqlDatabase& db, int goodsLibId)
{
    QSqlQuery q = db::run(db, kBuyGoodsRow, {goodsLibId});
    // An id without a goods row gives nothing, which the caller must handle before using the
    // result.
    if (!q.next())
        return std::nullopt;
    BuyGoods g;
    g.goodsLibId = q.value(0).toInt();
    g.goodsNo = q.value(1).toString();
    g.goodsName = q.value(2).toString();
    g.goodsBar = q.value(3).toString();
    g.goodsUnit = q.value(4).toString();
    g.size = q.value(5).toString();
    g.saleRemark = q.value(6).toString();
    g.lastPrice = q.value(7);
    g.cost = q.value(8);
    g.stock = q.value(9);
    g.intDef1 = q.value(10);
    return g;
}

std::vector<ProviderChoice> loadProviderChoices(const QSqlDatabase& db)
{
    std::vector<ProviderChoice> out;
    // A provider with neither number nor name stays in the list with an empty text, so its id can
    // still be matched.
    db::readRows(db, kBuyProviderChoices, {},
                 [&out](const db::RowView& v) { out.push_back({v.toInt(0), v.toString(1)}); });
    return out;
}

} // namespace qv::goods
