#pragma once
// The payout records below their windows (TFEditPayoutList): the item names of the
// drop-down, one payout read and saved, and a new item name. A payout that belongs
// to a sale puts that sale's fee sum right in the transaction of its save
// (sales/SaleMoney putSaleFees), so mrefDef2 never disagrees with the payouts.
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace qv::finance {

struct Payout {
    int id = -1; // -1: a new payout
    QDateTime date;
    QString name;
    QVariant money; // as typed; empty stays empty
    QString memo;
    QString saleNo; // empty for an ordinary expense
    QString state;  // userDefField1: "未支付" while not paid
};

// The item names in the order of their numbers (the combo box's entries).
QStringList payoutNames(const QSqlDatabase& db);
std::optional<Payout> loadPayout(const QSqlDatabase& db, int id);
// Inserts (id -1) or updates the payout and, when it belongs to a sale (the stored
// row's SaleNo for an update), sets that sale's mrefDef2 to the sum of its payouts,
// in one transaction. An update keeps the stored SaleNo. The payout's id. Throws
// db::DbError (also when the payout to update is gone); then nothing is stored.
// An update of a payout the window loaded (loaded) writes only the columns changed
// since, each while it still holds its loaded value: when another save changed one
// of them, nothing is written and the DbError (kind Stale) says kStalePayoutText.
int savePayout(const QSqlDatabase& db, const Payout& p, const std::optional<Payout>& loaded = std::nullopt);
extern const QString kStalePayoutText;
// A new item with only that name (no number, no default amount). Throws db::DbError.
void addPayoutName(const QSqlDatabase& db, const QString& name);

} // namespace qv::finance
