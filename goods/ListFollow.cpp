/*
 * Notes the current row's key and number, runs the query, then finds the key among the new rows or
 * falls back to the number.
 */
#include "ListFollow.h"

#include "GridKit.h"

#include <QVariant>

namespace qv::goods {

void reloadKeepingRow(qv::grid::GridView& grid, const std::function<void()>& requery)
{
    auto* m = grid.model();
    const int row = grid.currentRow();
    const bool hadRow = row >= 0 && row < m->rowCount();
    const QVariant key = hadRow && !m->keyField().isEmpty() ? m->value(row, m->keyField()) : QVariant();
    requery();
    if (!hadRow || m->rowCount() == 0)
        return;
    int again = key.isValid() && !key.isNull() ? m->findRow(key) : -1;
    // Row 7 of a list that now has 5 rows becomes row 4.
    if (again < 0)
        again = qMin(row, m->rowCount() - 1);
    grid.setCurrentRow(again);
}

} // namespace qv::goods
