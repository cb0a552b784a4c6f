#pragma once
// What the payout list and the income list share: their query run in the grid with
// its count line and the current row put back.
#include "Changes.h"
#include "PayoutListRules.h"

#include <QString>
#include <functional>

class QLabel;
class QWidget;
namespace qv::grid {
class GridView;
}

namespace qv::finance {

// Runs q in the grid under the wait cursor (a failure is reported over the window
// with the sentence failure), writes "记录数：" and the count into the label, and makes
// the row whose key is currentId current: -1 the first row, an id no longer listed
// none.
void showMoneyList(QWidget* window, qv::grid::GridView& grid, QLabel* count, const PayoutQuery& q,
                   const QString& failure, int currentId);

// The list's reload from a batch of notices (reload runs its query with the row to
// make current): the one record of e added or changed in the batch becomes current;
// else the row the user had stays current while it is listed (the row that took its
// place when it left).
void reloadMoneyList(qv::grid::GridView& grid, const qv::ChangeBatch& b, qv::Entity e,
                     const std::function<void(int)>& reload);

} // namespace qv::finance
