#pragma once
// The rules of the stock-in bill list (TFManGoodsBuy), the stock-in line search
// (TFSearchGoodsBuy) and the per-goods totals (TFShowBuyGroup) below their windows:
// the statements each builds from one BuyFilter (every value bound, LIKE patterns
// escaped), the delete of a bill with its effects and "设为已付款(&G)".
#include "GoodsOpenings.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

namespace qv::goods {

struct BuyQuery {
    QString sql;          // a SELECT without ORDER BY, for the grid kit
    QVariantList params;  // its bound values, in order
};

// The bills with their provider's name (bills of a deleted provider are not listed).
// Goods parts of the filter keep the bills that hold such a line.
BuyQuery buyListQuery(const BuyFilter& f);
// The stock-in lines with their bill, provider and goods (lines of deleted goods
// or of bills of a deleted provider are not listed).
BuyQuery buyLineQuery(const BuyFilter& f);
// Quantity and amount per goods number, name and size over the lines the
// filter selects; GoodsLibId is the smallest goods id of the group.
BuyQuery buyGroupQuery(const BuyFilter& f);

// The lists' sort orders and key fields, as the grid kit takes them.
QString buyListSortText();  // "BuyDate DESC,BuyNo DESC"
QString buyLineSortText();  // "BuyDate DESC,BuyNo DESC"
QString buyGroupSortText(); // "GoodsNo,GoodsName,StrDef1"

// Deletes a bill in one transaction: the goods' stock lowered by each line's
// quantity (below zero too), its payments, its lines and the bill. The goods'
// purchase and cost prices stay. False (nothing written) when the bill is gone.
// Throws db::DbError; then nothing is written.
bool deleteBuyBill(const QSqlDatabase& db, const QString& buyNo);

// "设为已付款(&G)": the open amount the question shows (SSWR of NOTPAY; 0 for none).
double openAmount(const QVariant& notPay);
// "确定要将该入库单设置为已付款吗？\r\n\r\n付款：" + the amount in its shortest form.
QString setPaidQuestion(double amount);

enum class PaidOutcome {
    Paid,  // paid date today, PAYMONEY raised and NOTPAY lowered by the amount, one payment row
    Stale, // the bill is gone, was paid meanwhile or its open amount is no longer the one asked about
};
// Marks a bill paid with the amount the user was asked about, in one transaction:
// the stored row is read and updated only while it has no paid date and its open
// amount is still that amount (a conditional UPDATE), so a bill is paid once even
// from two counters. The payment row is dated today at midnight with the user's
// name. Throws db::DbError; then nothing is written.
PaidOutcome setBuyBillPaid(const QSqlDatabase& db, const QString& buyNo, double shownAmount, const QString& userName,
                           const QDate& today);

} // namespace qv::goods
