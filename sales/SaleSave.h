#pragma once
// The writes of a sale below its windows (TFEditGoodsSale, TFModiSaleDetail): the
// save of a new sale or return bill with its number, and the changes a saved sale
// can still receive line by line (a line added, changed or deleted). Each write owns
// one transaction (BEGIN IMMEDIATE; inside a caller's transaction it joins it), reads
// every value it adds to (stock, points, totals) from the rows as stored inside that
// transaction, and puts the sale's totals right from its stored lines before the
// commit, so the header never disagrees with its lines whatever fails in between.
#include "GoodsBuyRules.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace qv::sales {

// ---- texts ----

// The save could not begin: another counter holds the database file.
QString saleBusyText();      // "请稍候，如果多次出现该提示，请重新登录或者联系软件供应商。"
// The refusal of a sale whose customer another counter deleted meanwhile.
QString saleCustomerGoneText(const QString& customName);
QString saleNumbersUsedUpText(); // "当天的销售单号已用完，无法保存。"
// goods name + " " + size + " 的成本单价没有填写，将使利润统计不准确！"
QString costMissingText(const QString& goodsName, const QString& size);

// ---- the number ----

// The number of the next sale of the day: "yyyymmdd" + the 4-digit serial after both
// the day's highest stored 12-character number and the last number issued
// (S_EMailSetup.SignText, when it is of that day and 12 characters long), so a number
// is never issued twice on a day even when its sale was deleted. Nothing when serial
// 9999 is taken. Final only inside the save's transaction; before it, a forecast.
std::optional<QString> nextSaleNo(const QSqlDatabase& db, const QDate& day);

// ---- a new sale ----

struct SaleLineDraft {
    int goodsLibId = -1;              // -1: no goods on the line
    QString goodsName, size;          // for the cost warning; size is written to the line
    std::optional<double> amount;     // "销售数量"
    std::optional<double> price;      // "销售单价"
    QString discount;                 // as typed; empty stays empty
    double money = 0;                 // the line's amount as the grid shows it
    double point = 0;                 // the line's points
    QString remark;
    std::optional<double> cost;       // srefDef1, the goods' cost at the sale
};

struct SaleDraft {
    QDateTime saleDate;
    int customId = -1;
    QString customName; // as the window shows the customer, for the message when it is gone
    QString howSend, howPay, salesman, cardKind, operatorName, remark, contractNo;
    QDateTime invoiceDate;
    QDateTime sendDate; // "完成收款日期"; invalid: the sale starts unpaid
    int level = 0;      // mintDef2
    QString priceFormat = QStringLiteral("0.00");
    bool returnBill = false;
    std::vector<SaleLineDraft> lines;
};

// The first fault of the line checks, in the order the window asks.
struct SaleCheckFault {
    int line = -1;
    int column = 1; // the grid column the focus goes to
    QString text;
};
// "请添加销售商品！" for no lines (line -1), then per line: no goods, no price, no
// quantity, a quantity not below 0 on a return bill, a quantity, price, amount,
// points or cost that is no finite number within ±kMaxSaleValue; then the sale's
// total and points (line -1) within the same bounds. The text names the field.
inline constexpr double kMaxSaleValue = goods::kMaxShownValue;
std::optional<SaleCheckFault> checkSaleLines(const SaleDraft& d);
// The lines whose cost rounds to 0 (each gets its warning unless ProfitChk is on).
std::vector<int> uncostedLines(const SaleDraft& d);

struct SaleSaveResult {
    enum class Outcome { Saved, Busy, NumbersUsedUp };
    Outcome outcome = Outcome::Busy;
    QString saleNo;
    double total = 0, profit = 0, points = 0;
    bool fullyCosted = false;
    bool saved() const { return outcome == Outcome::Saved; }
};
// Where a test stops a save (the kill and fault tests): called after each step with
// its name ("goods", "lines", "customer", "receipt", "header"); a throw there rolls
// the save back like any failing statement.
using SaveStepHook = void (*)(const char* step);
void setSaveStepHook(SaveStepHook hook);

// Saves a new sale in one transaction: the number of the day (the date of now)
// taken inside it under the unique index on SaleNo and noted in SignText; per line
// the goods' sold quantity and stock by the bound quantity and its last sale date;
// the lines; the customer's points (TotalPoint only for a positive sum or a bill with
// a negative quantity), price level, alarm and last sale dates computed from the
// customer row as stored; for a paid sale one receipt of the whole amount dated now;
// the header with its profit from the one profit rule. Busy when the transaction
// could not begin within the busy time-out, NumbersUsedUp with serial 9999 taken:
// nothing is stored then. Throws db::DbError on any other failure; then nothing is
// stored and no number is used up.
SaleSaveResult saveNewSale(const QSqlDatabase& db, const SaleDraft& d, const QDateTime& now);

// ---- a saved sale's lines (the line editor and the line delete) ----

struct SaleLineEntry {
    int goodsLibId = -1;
    double amount = 0, price = 0, money = 0, point = 0;
    QString discount; // as typed; empty stays empty
    QString remark, size;
    std::optional<double> cost; // srefDef1 of a new line; a changed line keeps its own
    QString priceFormat = QStringLiteral("0.00"); // the editor's price format
};

// Applies one line's change to the stored sale (TFEditGoodsSale.DoMaster), inside
// the caller's transaction: StrDef1 widened to priceFormat when that is longer,
// SaleMoney and mrefDef1 moved by money and profit from the stored values, the
// customer's NowPoint and TotalPoint by points when not 0. Writes only those columns.
void applySaleChange(const QSqlDatabase& db, const QString& saleNo, double points, double money, double profit,
                     const QString& priceFormat);
// The totals of a stored sale from its stored lines (sums in SQL), inside the
// caller's transaction: SaleMoney, RECIEVEMONEY (SSWR of the stored one),
// NOTRECIEVEMONEY, mrefDef1 when it differs by a cent or more, and SendDate (emptied
// while money is open, now when it becomes fully received). Throws when the sale is
// gone.
void recomputeSaleTotals(const QSqlDatabase& db, const QString& saleNo, const QDateTime& now);

// The first value of a line editor's entry that is no finite number within
// ±kMaxSaleValue (quantity, price, amount, points, cost): the refusal naming the
// field. appendSaleLine and changeSaleLine refuse such an entry (db::DbError with
// that text) before they write, and a change that would take the sale's total out
// of those bounds (the whole transaction rolled back).
std::optional<QString> saleLineEntryFault(const SaleLineEntry& e);

// Adds a line to a saved sale in one transaction: the line, the goods' sold
// quantity and stock, the change applied and the totals put right. The new line's
// SaleSlaveID. Throws db::DbError; then nothing is stored.
int appendSaleLine(const QSqlDatabase& db, const QString& saleNo, const SaleLineEntry& e, const QDateTime& now);
// Changes a saved line in one transaction from the entry its editor loaded (loaded)
// to the edited one: of quantity, price, points, amount, remark and discount only
// those that differ are written, each only while the stored line still holds its
// loaded value (its cost stays), so another counter's change of another of them
// stays; one of the same is refused (db::StaleRowError, kStaleSaleLineText) and
// nothing is stored. The stock moves by the stored quantity's change, the differences
// of amount, profit and points between the stored line before and after are applied,
// the totals put right. Throws db::DbError (also when the line is gone).
void changeSaleLine(const QSqlDatabase& db, int saleSlaveId, const SaleLineEntry& loaded, const SaleLineEntry& e,
                    const QDateTime& now);
extern const QString kStaleSaleLineText;
// Deletes a saved line in one transaction: the goods given back, the line's amount,
// profit and points taken off, the line deleted, the totals put right. Throws
// db::DbError (also when the line is gone).
void deleteSaleLine(const QSqlDatabase& db, int saleSlaveId, const QDateTime& now);

// One saved line with its goods, as the line editor shows it.
struct SaleLineView {
    int saleSlaveId = -1;
    QString saleNo;
    int goodsLibId = -1;
    QString goodsNo, goodsName, goodsBar, goodsUnit, size, remark;
    QVariant amount, price, discount, money, point, cost, goodsPoint, intDef1;
};
std::optional<SaleLineView> loadSaleLine(const QSqlDatabase& db, int saleSlaveId);
// The entry of a loaded line as its editor shows it untouched: the loaded values for
// changeSaleLine.
SaleLineEntry saleLineEntryOf(const SaleLineView& v);

// ---- checks on a stored sale ----

struct StoredSaleCheck {
    double lineSum = 0;      // the SSWR of the sum of the lines' SSWR(amount)
    double saleMoney = 0;    // as stored
    double profit = 0;       // from the stored lines by the one profit rule
    double storedProfit = 0; // mrefDef1
    bool moneyDiffers() const;  // to the cent
    bool profitDiffers() const; // to the cent
};
std::optional<StoredSaleCheck> checkStoredSale(const QSqlDatabase& db, const QString& saleNo);
// "利润计算出错，请核对：" + computed + ":" + stored
QString profitMismatchText(const StoredSaleCheck& c);

} // namespace qv::sales
