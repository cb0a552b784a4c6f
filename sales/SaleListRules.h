#pragma once
// The rules of the sale list "商品销售管理" (TFManGoodsSale) and the batch receipt
// (TFBatchRecieve) below their windows: the list statement built from one
// SaleListFilter (every value bound, LIKE patterns escaped, dates as the first and
// last second of their days), the delete of a whole sale with everything it moved,
// "设为已收款(&G)" and the batch receipt. Each write owns one transaction and reads
// what it gives back or pays from the rows as stored inside it, never from the list.
#include "CustomSaleLines.h"
#include "FinanceOpenings.h"
#include "SalesOpenings.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

namespace qv::sales {


// The conditions of the filter on S_SaleMaster and S_CustomInfo, appended to where
// (each one condition) and their values to params, for a statement that joins both
// tables under those names.
void saleListConditions(const SaleListFilter& f, QStringList& where, QVariantList& params);

// The sales with their customer: the header's columns, CustomNo, nowPoint, MobileNo,
// ContactTel, totalPoint, CustomShow (company followed by name) and grossProfit
// (mrefDef1 less the fees). Sales of a deleted customer are not listed.
SqlWithParams saleListQuery(const SaleListFilter& f);
QString saleListSortText(); // "SaleDate DESC,SaleNo DESC"

// ---- the delete ----

struct SaleDeleteResult {
    bool deleted = false;   // false: the sale was gone already, nothing was written
    int customId = -1;      // the sale's customer as stored (-1: none)
    double points = 0;      // P: the points of its lines
    double givenBack = 0;   // the stored-balance deduction given back
};
// Deletes a sale in one transaction, from the rows as stored inside it: the stored
// balance deducted for it given back (a log row "扣款" with +DecMoney and the remark
// "删除销售单"), its fees and receipts, each goods' stock raised and sold quantity
// lowered by its lines' quantities, the customer's current points lowered by P and
// the total points with them when P > 0 or a line has a negative quantity (the
// save's own rule reversed), and its lines. Throws db::DbError; then nothing is
// written.
SaleDeleteResult deleteSale(const QSqlDatabase& db, const QString& saleNo, const QString& userName,
                            const QDateTime& now);
// "删除完成，库存改变，积分改变。" when P is not 0, else "删除完成，库存改变。"
QString deleteDoneText(const SaleDeleteResult& r);

// ---- receipts from the list ----

// The open amount a question shows: SSWR of NOTRECIEVEMONEY (0 for none).
double saleOpenAmount(const QVariant& notRecieveMoney);
// "确定要将该销售单设置为已收款吗？\r\n\r\n收款：" + the amount in its shortest form
QString setPaidQuestion(double amount);
// "无法保存。\n\r\n\r" + "销售单" + number + "已被修改，请重新查询。"
QString saleChangedText(const QString& saleNo);

enum class PaidOutcome {
    Paid,  // SendDate now, the amount received, the payment way marked, one receipt row
    Stale, // the sale is gone, was received meanwhile or its open amount is no longer the one asked about
};
// "设为已收款(&G)" in one transaction: written only while the stored sale has no
// completion date and its open amount is still shownAmount (a conditional UPDATE),
// so one sale is paid once from any number of counters. HowPay gets "(" + user + ")"
// appended (an empty one becomes that text); the receipt carries the user as memo.
// Throws db::DbError; then nothing is written.
PaidOutcome setSalePaid(const QSqlDatabase& db, const QString& saleNo, double shownAmount, const QString& userName,
                        const QDateTime& now);

// One ticked row of the batch receipt: the sale and the open amount it showed.
struct BatchPay {
    QString saleNo;
    double amount = 0;
};
// "批量收款只适用于同一客户，而列表中存在多个客户！" when the customers differ,
// "没有记录。" for none; nothing when the batch receipt may open.
std::optional<QString> batchRefusal(const QList<int>& customIds);
// The sum of the ticked amounts, each through SSWR, rounded to the cent.
double batchSum(const QList<BatchPay>& rows);
// "确定要将选中的%d笔销售单设置为已收款吗？\r\n\r\n收款金额：" + sum
QString batchQuestion(int count, double sum);

struct BatchOutcome {
    bool paid = false;
    QString staleSaleNo; // not paid: the sale that was changed meanwhile
};
// The batch receipt in one transaction: every row as "设为已收款(&G)" with the payment
// suffix "(" + user + payWay trimmed + ")" and a receipt whose memo is
// "批量收款(" + user + "):" + the sum ("0.00"). When any sale changed meanwhile
// nothing at all is written and its number is named. Throws db::DbError; then
// nothing is written.
BatchOutcome batchReceive(const QSqlDatabase& db, const QList<BatchPay>& rows, const QString& payWay,
                          const QString& userName, const QDateTime& now);

// The receiver the waybill window takes for a customer (the destination is the
// city); none when the customer is gone. Throws db::DbError.
std::optional<WaybillReceiver> waybillReceiver(const QSqlDatabase& db, int customId);

} // namespace qv::sales
