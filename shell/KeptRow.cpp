/*
 * Reloads a grid without losing the user's place: the key values are noted before the query runs
 * and looked up in the new rows afterwards. The selection variant wraps the single-row one.
 */
#include "KeptRow.h"

namespace qv {

void reloadKeepingRow(grid::GridView& g, const std::function<void()>& requery)
{
    grid::SqlPageModel* m = g.model();
    const int row = g.currentRow();
    const bool had = row >= 0 && row < m->rowCount();
    const QVariant key = had && !m->keyField().isEmpty() ? m->value(row, m->keyField()) : QVariant();
    if (requery) {
        requery();
    } else {
        const bool loading = g.isLoading();
        // The former state is put back on both ways out, so a caller already loading stays so.
        g.setLoading(true); // a reload is no layout change
        try {
            m->reload();
        } catch (...) {
            g.setLoading(loading);
            throw;
        }
        g.setLoading(loading);
    }
    if (!had)
        return;
    int at = key.isValid() && !key.isNull() ? m->findRow(key) : -1;
    if (at < 0) {
        m->waitForCount(); // the place may lie past the first page
        // Row 7 of a list now 5 long becomes row 4; an empty list gives -1 and no current row.
        at = qMin(row, m->rowCount() - 1);
    }
    if (at >= 0)
        g.setCurrentRow(at);
}

void reloadKeepingSelection(grid::GridView& g, const std::function<void()>& requery)
{
    grid::SqlPageModel* m = g.model();
    const QList<int> rows = g.selectedRows();
    if (rows.size() < 2 || m->keyField().isEmpty()) {
        reloadKeepingRow(g, requery);
        return;
    }
    const bool all = rows.size() == m->rowCount();
    QVariantList keys;
    // With every row selected no keys are needed, and newly listed rows get selected too.
    if (!all) {
        keys.reserve(rows.size());
        for (int r : rows)
            keys << m->value(r, m->keyField());
    }
    reloadKeepingRow(g, requery);
    if (all)
        g.selectAllRows();
    else
        g.selectRows(m->findRows(keys).keys());
}

} // namespace qv
