#pragma once
// The rules of a new stock-in bill below its window (TFEditGoodsBuy): the bill
// number, the cost rule and its setting, the paid defaults, the save checks and the
// save, which writes the bill, its lines, the goods' stock and prices and the
// payment in one transaction.
#include "Money.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace qv::goods {

// ---- settings beside the program ----

// costconfig.ini [COST] DefaultStyle: 1 "加权平均", 2 "进货单价", 3 "上次成本单价",
// 4 "手工输入"; a missing file or any other value gives 1.
int readCostRule(const QString& folder);
bool writeCostRule(const QString& folder, int rule);

// Whether new bills of a kind start unpaid: a marker file in the program folder,
// DefaultBuy.ini for stock-in bills, DefaultPay.ini for sales.
enum class PaidDefault { Buy, Sale };
QString paidDefaultFile(PaidDefault kind);
bool startsUnpaid(const QString& folder, PaidDefault kind);
// Creates the file (an INI with [A] B=0) or deletes it. False with the reason.
bool setStartsUnpaid(const QString& folder, PaidDefault kind, bool unpaid, QString* error = nullptr);

// Decimals of the quantity column from retailconfig.ini's AmountDec: 0 and 3 as
// they are, anything else 2.
int quantityDecimals(int amountDec);
// "0.00", "0.000" ... for a number of decimals.
QString decimalsFormat(int decimals);
// The decimals a display format such as "0.000" shows (2 for anything unreadable).
int formatDecimals(const QString& format);
// The price decimals after a goods with IntDef1 decimals is put on a line: widened to
// IntDef1 (2 to 6), never narrowed; an empty or unreadable IntDef1 changes nothing.
int widenedPriceDecimals(int current, const QVariant& intDef1);

// ---- the bill number ----

// "yyyymmdd" of the day followed by the largest 4-digit serial of that day's numbers
// plus one ("0001" for the first); numbers of that day of another length are not
// counted. Nothing when serial 9999 is taken. Inside the save's transaction the
// answer is final; before it, a forecast.
std::optional<QString> nextBuyNo(const QSqlDatabase& db, const QDate& day);
// "当天的入库单号已用完，无法保存。"
QString buyNumbersUsedUpText();

// ---- the line rules ----

enum class CostRule { WeightedAverage = 1, PurchasePrice = 2, LastCost = 3, Manual = 4 };
// The line's cost after its quantity q or price p changed, by the rule; s and c are the
// goods' stock and cost remembered for the line (0 when not above 0). Nothing when the
// rule leaves the cost as it was. Held to 4 decimals.
std::optional<double> ruleCost(int rule, double q, double p, double s, double c);
// The remembered stock or cost of a goods: SSWR of the value, 0 when not above 0.
double rememberedValue(const QVariant& v);
// SSWR(p * q)
double lineMoney(double p, double q);
// The text as written to a text column: "" for an absent (null) one.
QString textOrEmpty(const QString& s);

// The one bound of every saved number (shell/Money), as the saves of goods, sales and
// finance have long named it.
using money::kMaxShownValue;
using money::outOfRangeText;
using money::outOfShownRange;
using money::refuseOutOfShownRange;

// ---- the save ----

struct BuyLineDraft {
    int goodsLibId = -1;              // -1: no goods on the line
    std::optional<double> amount;     // "入库数量"
    std::optional<double> price;      // "进货单价"
    std::optional<double> cost;       // "成本单价"
    bool costTyped = false;           // the user typed the cost after the rule last set it
    QString remark;                   // "备注"
    QString saleRemark;               // the goods' "销售单明细备注", written back to it
};

struct BuyBillDraft {
    QDateTime buyDate;
    int providerId = -1;
    QString subject, remark, operatorName;
    QDateTime paidAt;                 // "完成付款日期"; invalid: the bill starts unpaid
    QString priceFormat = QStringLiteral("0.00");
    int costRule = 1;
    std::vector<BuyLineDraft> lines;
};

// The first fault of the checks, in the order the window asks.
struct BuyCheckFault {
    enum class Field { Provider, Lines, Goods, Price, Cost, Amount, Money };
    Field field = Field::Provider;
    int line = -1; // the line, for the line checks
    QString text;
};
// After the presence checks of each line, its values, and after the lines the bill's
// total: each must be a finite number within ±kMaxShownValue (buyRangeFault).
std::optional<BuyCheckFault> checkBuyBill(const BuyBillDraft& d);
// The first of a stock-in line's values that is no finite number within
// ±kMaxShownValue: quantity ("入库数量"), price ("进货单价"), cost ("成本单价") or
// the line's amount ("入库金额"), with the refusal naming it. Absent values are not
// checked.
std::optional<BuyCheckFault> buyRangeFault(int line, std::optional<double> amount, std::optional<double> price,
                                           std::optional<double> cost);

struct BuySaveResult {
    bool saved = false;        // false: the day's numbers are used up, nothing stored
    QString buyNo;
    double total = 0;
};
// Saves a new bill in one transaction (BEGIN IMMEDIATE): the number of the day taken
// inside it, the goods' stock, last purchase price (when the price is not 0), cost and
// sale-line remark line by line, the costs of rules 1 and 3 worked out from the goods
// as stored at that moment (a cost the user typed is kept), the lines, the header and,
// for a paid bill, one payment of the whole total dated now. Throws db::DbError;
// then nothing is stored (also for a value or total buyRangeFault refuses).
BuySaveResult saveNewBuyBill(const QSqlDatabase& db, const BuyBillDraft& d, const QDate& day);

// ---- reading ----

struct BuyLineRow {
    int buySlaveId = -1;
    int goodsLibId = -1;
    QString goodsNo, goodsName, goodsSize, goodsUnit, remark, saleRemark;
    QVariant amount, price, cost, money;
};
// The lines of a bill with their goods, in the order they were stored.
std::vector<BuyLineRow> loadBuyLines(const QSqlDatabase& db, const QString& buyNo);

// A goods as a line takes it.
struct BuyGoods {
    int goodsLibId = -1;
    QString goodsNo, goodsName, goodsBar, goodsUnit, size, saleRemark;
    QVariant lastPrice, cost, stock, intDef1;
};
std::optional<BuyGoods> loadBuyGoods(const QSqlDatabase& db, int goodsLibId);

// The provider drop-down: GProviderNo followed by GProviderName, by id.
struct ProviderChoice {
    int id = -1;
    QString text;
};
std::vector<ProviderChoice> loadProviderChoices(const QSqlDatabase& db);

} // namespace qv::goods
