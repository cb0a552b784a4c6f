#pragma once
// The payout list (TFManPayoutList) and the payout items (TFManPayoutName,
// TFEditPayoutName) below their windows: the list's statement from one filter (every
// value bound, texts as escaped LIKE patterns, dates as the first and last second of
// their days), the items read, saved and deleted. The delete of a payout is the fee
// list's (sales/SaleMoney deletePayout): a payout of a sale puts that sale's fee sum
// right in the same transaction.
#include "FinanceOpenings.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>

namespace qv::finance {

struct PayoutQuery {
    QString sql;         // a SELECT without ORDER BY, for the grid kit
    QVariantList params; // its bound values, in order
    // The same rows with fewer columns for the list's count and footer sums (empty:
    // the statement itself); see grid::SqlPageModel::Tally.
    QString tallySql{};
    QVariantList tallyParams{};
};
// The payouts with payIsDone ("未支付", else "已支付", an empty state included) and
// the sale's customer (CustomID, customName, CustomCompany) and number (SaleSaleNo,
// empty when the payout names no sale or its sale is gone); keyed by PayoutListID.
// Its tally is the payouts alone: a payout has at most one sale (SaleNo is unique
// there) and a sale one customer, so neither left join adds or drops a payout.
PayoutQuery payoutListQuery(const PayoutFilter& f);
QString payoutListSortText(); // "PayoutDate DESC"

// ---- payout items ----

struct PayoutType {
    int id = -1; // -1: a new item
    QString no, name;
    QVariant money; // default amount as typed; empty stays empty
    QString memo;
};
// The item list's statement (every item; the list sorts by PayoutNo).
QString payoutTypeListSql();
std::optional<PayoutType> loadPayoutType(const QSqlDatabase& db, int id);
// Inserts (id -1) or updates the item; its id. Throws db::DbError (also when the item
// to update is gone).
// An update of an item the window loaded (loaded) writes only the columns changed
// since, each while it still holds its loaded value; another save's change of one
// of them refuses it (DbError of kind Stale, kStalePayoutTypeText).
int savePayoutType(const QSqlDatabase& db, const PayoutType& t, const std::optional<PayoutType>& loaded = std::nullopt);
extern const QString kStalePayoutTypeText;
// Deletes the item; the payouts naming it keep their text. Throws db::DbError.
void deletePayoutType(const QSqlDatabase& db, int id);

} // namespace qv::finance
