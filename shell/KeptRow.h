#pragma once
// A list that reloads after change notices keeps the row the user was on.
#include "GridKit.h"

#include <functional>

namespace qv {

// Runs the grid's statement again and makes current the record that was current
// (found by the model's key field), or, when that record left the list, the row at
// the same place (the last row when the list got shorter). A list without a current
// row gets none. A list whose rows come from its own query as the user last ran it
// (a filter, a group, a bill) passes that query as requery; it runs instead of the
// model's reload. Throws db::DbError; the grid is then empty.
void reloadKeepingRow(grid::GridView& g, const std::function<void()>& requery = {});

// As reloadKeepingRow, and the records the user had selected (several rows, for a
// move or a send) stay selected where they are still listed, so a list that reloads
// while the user picks rows keeps the pick. With every row selected, every row of
// the new list is.
void reloadKeepingSelection(grid::GridView& g, const std::function<void()>& requery = {});

} // namespace qv
