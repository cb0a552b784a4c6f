#pragma once
// Other incomes (TFManIncomeList, TFEditIncomeList) below their windows: the list's
// statement from a filter (dates as the first and last second of their days, the
// name part an escaped LIKE), one income read, saved and deleted.
#include "PayoutListRules.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>

namespace qv::finance {

struct IncomeFilter {
    QDate from{}, to{};
    QString name{}; // "收入项目": the name contains it
};
// IncomeListId, IncomeDate, IncomeName, IncomeMoney, IncomeListMemo of the filter.
PayoutQuery incomeListQuery(const IncomeFilter& f);
QString incomeListSortText(); // "IncomeDate DESC"

struct Income {
    int id = -1; // -1: a new income
    QDateTime date;
    QString name;
    QVariant money; // empty stays empty
    QString memo;
};
std::optional<Income> loadIncome(const QSqlDatabase& db, int id);
// Inserts (id -1) or updates the income; its id. An empty name is refused (the
// window asks for it first). Throws db::DbError (also when the income to update is gone).
// An update of an income the window loaded (loaded) writes only the columns changed
// since, each while it still holds its loaded value; another save's change of one
// of them refuses it (DbError of kind Stale, kStaleIncomeText).
int saveIncome(const QSqlDatabase& db, const Income& i, const std::optional<Income>& loaded = std::nullopt);
extern const QString kStaleIncomeText;
void deleteIncome(const QSqlDatabase& db, int id);

} // namespace qv::finance
