#pragma once
// Deleting the current row of a list window: the question, the delete, the report of
// a failure, and the reload with the row that took the deleted one's place made
// current. The delete itself is the caller's rule, which owns its transaction.
#include "Report.h"

#include <QString>
#include <QVariant>
#include <functional>

class QWidget;

namespace qv::grid {

class GridView;

// Asks "确定要删除所选记录吗？" about the current row of grid; on Yes calls del with the
// row's keyField value. A DbError is reported with "无法删除。" and the list is left as
// it was. After a delete reload() runs and the same row number (or the last row) is
// made current. True when a row was deleted; false with no current row, on No, or
// after a failure.
bool deleteCurrentRow(GridView& grid, QWidget* parent, const QString& keyField, LogArea log,
                      const std::function<void(const QVariant& key)>& del, const std::function<void()>& reload);

} // namespace qv::grid
