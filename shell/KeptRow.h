#pragma once
// A list that reloads after change notices keeps the row the user was on.
#include "GridKit.h"

namespace qv {

// Runs the grid's statement again and makes current the record that was current
// (found by the model's key field), or, when that record left the list, the row at
// the same place (the last row when the list got shorter). A list without a current
// row gets none. Throws db::DbError; the grid is then empty.
void reloadKeepingRow(grid::GridView& g);

} // namespace qv
