#pragma once
// The row a list shows current after it reloaded from a batch of change notices.
#include "Changes.h"
#include "GridKit.h"

namespace qv {

// The one record of e added or changed in the batch; none (the first row) after a
// removal; else the one the list showed.
inline qint64 rowAfter(const ChangeBatch& b, Entity e, qint64 shown)
{
    if (b.last.value(e) == ChangeKind::Removed)
        return -1;
    const QSet<qint64> changed = b.idsOf(e);
    return changed.size() == 1 ? *changed.begin() : shown;
}

// The key (the model's key field) of the grid's current row; -1 when there is none.
inline int currentKey(const grid::GridView& g)
{
    const int row = g.currentRow();
    if (row < 0 || row >= g.model()->rowCount())
        return -1;
    return g.model()->value(row, g.model()->keyField()).toInt();
}

} // namespace qv
