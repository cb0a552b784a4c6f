#pragma once
// How a list follows the change notices of what it shows: its query runs again and
// the row the user had current stays current.
#include <functional>

namespace qv::grid {
class GridView;
}

namespace qv::goods {

// Runs requery (the list's own query, as the user last ran it) and makes the row
// with the same key current again while it is still listed; when it left the list,
// the row that took its place (the last one when fewer rows remain). A list without
// a current row keeps none.
void reloadKeepingRow(qv::grid::GridView& grid, const std::function<void()>& requery);

} // namespace qv::goods
