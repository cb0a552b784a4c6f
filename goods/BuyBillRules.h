#pragma once
// The rules of a saved stock-in bill below its windows (TFEditGoodsBuy, TFModiBuyDetail,
// TFBuyPayList, TFEditBuyPayList): the header change, a line added, changed or deleted
// and a payment added, changed or deleted. Each write owns its transaction and puts the
// bill's totals right inside it from the stored rows, so that the header never
// disagrees with its lines or payments, whatever fails or stops in between.
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace qv::goods {

// ---- the header ----

struct BuyBillHeader {
    QString buyNo;
    QDateTime buyDate;
    int providerId = -1;
    QString subject, remark, operatorName;
    QString priceFormat;   // StrDef1: the display format of the unit prices
    QString paidDate;      // StrDef2: when the bill became fully paid; empty: not yet
    double buyMoney = 0, notPay = 0, payMoney = 0;
};
std::optional<BuyBillHeader> loadBuyBill(const QSqlDatabase& db, const QString& buyNo);

// "保存修改": of the four columns the user unlocks (date, provider, subject, remark)
// writes those that differ from loaded (the header as the window loaded it), each
// only while it still holds its loaded value, and nothing else: totals, the paid
// date and the columns another counter changed meanwhile stay. When another save
// changed one of the same columns nothing is written and the DbError says
// kStaleBuyBillText. False when the bill is gone. Throws db::DbError.
bool saveBuyBillHeader(const QSqlDatabase& db, const QString& buyNo, const BuyBillHeader& loaded,
                       const BuyBillHeader& edited);
extern const QString kStaleBuyBillText;

// ---- the totals ----

// After a line was added, changed or deleted (inside that write's transaction):
// StrDef1 widened to priceFormat when that is longer, BuyMoney = SSWR(sum of the stored
// lines), PAYMONEY kept, NOTPAY = SSWR(BuyMoney - PAYMONEY); the paid date cleared when
// NOTPAY is not 0, set to now when it is 0 and was empty. Throws db::DbError, also when
// the bill is gone.
void putBuyTotalsAfterLines(const QSqlDatabase& db, const QString& buyNo, const QString& priceFormat);
// After a payment was added, changed or deleted (inside that write's transaction): when
// SSWR(sum of payments - PAYMONEY) is not 0, PAYMONEY = SSWR(sum), NOTPAY =
// SSWR(BuyMoney - sum) and the paid date cleared when that is not 0, else set to the
// latest payment date (now when none). Throws db::DbError, also when the bill is gone.
void putBuyTotalsAfterPayments(const QSqlDatabase& db, const QString& buyNo);

// ---- a saved bill's lines (the line editor and the line delete) ----

struct BuyLineEntry {
    int goodsLibId = -1;
    double amount = 0;            // "入库数量"
    double price = 0;             // "进货单价"
    std::optional<double> cost;   // "成本单价"; empty gives 0
    QString remark;               // "备注"
    QString size;                 // the goods' size, copied to the line (StrDef1)
    QString priceFormat = QStringLiteral("0.00"); // the editor's price format
};
// The first value of the line editor's entry that buyRangeFault refuses: the text
// naming the field. appendBuyLine and changeBuyLine refuse such an entry, and a change
// that takes the bill's total beyond those bounds, with db::DbError of that text.
std::optional<QString> buyLineEntryFault(const BuyLineEntry& e);
// Adds a line to a saved bill: the line, the goods' stock raised and its purchase and
// cost prices set, the totals put right. The new line's BuySlaveID. Throws
// db::DbError; then nothing is stored.
int appendBuyLine(const QSqlDatabase& db, const QString& buyNo, const BuyLineEntry& e);
// Changes a saved line from the entry its editor loaded (loaded) to the edited one: of
// the goods, quantity, price and remark only those that differ are written, each only
// while the stored line still holds its loaded value, so another counter's change of
// another of them stays; one of the same is refused (db::StaleRowError,
// kStaleBuyLineText) and nothing is stored. The line's amount follows its stored
// quantity and price, the goods' stock moves by the stored quantity's change, its
// purchase price becomes the line's (also when unchanged), its cost the entry's when
// that was changed (checked as the line is), and the totals are put right. Throws
// db::DbError (also when the line is gone); then nothing is stored.
void changeBuyLine(const QSqlDatabase& db, int buySlaveId, const BuyLineEntry& loaded, const BuyLineEntry& e);
extern const QString kStaleBuyLineText;
// Deletes a saved line: the goods' stock lowered by its quantity (its prices stay), the
// totals put right. Throws db::DbError (also when the line is gone).
void deleteBuyLine(const QSqlDatabase& db, int buySlaveId);

// The line editor's price decimals after a goods with IntDef1 decimals is put on the
// line: IntDef1 when that is more than the current ones, else 2; an empty or
// unreadable IntDef1 keeps the current ones.
int lineEditorPriceDecimals(int current, const QVariant& intDef1);

// One saved line with its goods, as the line editor shows it.
struct BuyLineView {
    int buySlaveId = -1;
    QString buyNo;
    int goodsLibId = -1;
    QString goodsNo, goodsName, goodsBar, goodsUnit, size;
    QVariant amount, price, cost, money, intDef1;
    QString remark;
};
std::optional<BuyLineView> loadBuyLine(const QSqlDatabase& db, int buySlaveId);
// The entry of a loaded line as its editor shows it untouched: the loaded values for
// changeBuyLine.
BuyLineEntry buyLineEntryOf(const BuyLineView& v);

// ---- payments ----

struct BuyPayment {
    int id = -1;
    QString buyNo;
    QDateTime date;
    QVariant money;      // may be empty, 0 or negative
    QString memo;
    QString operatorName;
};
// The payment list's statement: the payments of the bill bound to its one parameter,
// unsorted (the list sorts by BUYPAYDATE DESC).
QString buyPaymentListSql();
// The payments of a bill, latest first.
std::vector<BuyPayment> loadBuyPayments(const QSqlDatabase& db, const QString& buyNo);
std::optional<BuyPayment> loadBuyPayment(const QSqlDatabase& db, int id);
// Each puts the bill's totals right in the same transaction. Throws db::DbError.
int addBuyPayment(const QSqlDatabase& db, const BuyPayment& p);
// A change writes the date, amount and memo that differ from loaded (the payment as
// its editor loaded it), each only while it still holds its loaded value; another
// counter's change of the same one refuses it (db::StaleRowError, kStaleBuyPaymentText).
void changeBuyPayment(const QSqlDatabase& db, const BuyPayment& p, const BuyPayment& loaded);
extern const QString kStaleBuyPaymentText;
void deleteBuyPayment(const QSqlDatabase& db, int id);

} // namespace qv::goods
