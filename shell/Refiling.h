#pragma once
// Automatic re-filing: a customer whose receipts on all sales reach the amount of a
// re-filing rule (S_AUTOCLASSSETUP) moves to that rule's directory.
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace qv::refiling {

// True when at least one rule names an existing directory. Throws db::DbError.
bool hasRules(const QSqlDatabase& db);

struct Move {
    QString customName;
    double total = 0;     // the receipts, rounded to cents
    QString oldNodeName;
    QString newNodeName;
    // "客户 … 所有交易的付款金额达到 …，自动由原目录 … 转到新目录 …。"
    QString message() const;
};

// Moves the customer to the directory of the highest rule his receipts reach.
// nullopt when nothing moved (no such customer, no rule reached, already there).
// Throws db::DbError.
std::optional<Move> refile(const QSqlDatabase& db, int customId);

} // namespace qv::refiling
