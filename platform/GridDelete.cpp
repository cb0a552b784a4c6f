/*
 * Runs a confirmed delete on a list's current row, with the delete itself and the reload passed in
 * as functions so that different lists can share it.
 */
#include "GridDelete.h"

#include "Db.h"
#include "GridKit.h"
#include "MsgBox.h"

#include <QtGlobal>

using namespace Qt::StringLiterals;

namespace qv::grid {

bool deleteCurrentRow(GridView& grid, QWidget* parent, const QString& keyField, LogArea log,
                      const std::function<void(const QVariant& key)>& del, const std::function<void()>& reload)
{
    const int row = grid.currentRow();
    if (row < 0 || row >= grid.model()->rowCount())
        return false;
    if (!qv::askYesNo(u"确定要删除所选记录吗？"_s, parent))
        return false;
    try {
        del(grid.model()->value(row, keyField));
    } catch (const qv::db::DbError& e) {
        qv::reportError(log, parent, u"无法删除。"_s, e);
        return false;
    }
    reload();
    const int rows = grid.model()->rowCount();
    // Deleting row 4 of rows 0 to 4 leaves 0 to 3, and qMin(4, 3) takes the last.
    if (rows > 0)
        grid.setCurrentRow(qMin(row, rows - 1));
    return true;
}

} // namespace qv::grid
