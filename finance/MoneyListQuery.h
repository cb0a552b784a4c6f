#pragma once
// What the payout list and the income list share: their query run in the grid with
// its count line and the current row put back.
#include "PayoutListRules.h"

#include <QString>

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

} // namespace qv::finance
