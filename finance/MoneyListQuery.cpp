/*
 * Fills a grid from a prepared PayoutQuery, then sets the count label and the current row from
 * what the model holds, after a failed query too.
 */
#include "MoneyListQuery.h"

#include "BuyGridKit.h"
#include "Db.h"
#include "GridKit.h"
#include "ProgramDb.h"
#include "Report.h"

#include <QApplication>
#include <QLabel>

namespace qv::finance {

void showMoneyList(QWidget* window, qv::grid::GridView& grid, QLabel* count, const PayoutQuery& q,
                   const QString& failure, int currentId)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        grid.model()->setQuery(qv::programDb(), q.sql, q.params, {q.tallySql, q.tallyParams});
    } catch (const qv::db::DbError& e) {
        // The wait cursor is lifted for the message box and set again afterwards, so the one
        // restore below balances the success path and the failure path alike.
        QApplication::restoreOverrideCursor();
        qv::reportError(lcFinance, window, failure, e);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    QApplication::restoreOverrideCursor();
    auto* m = grid.model();
    count->setText(qv::goods::recordCountText(m->rowCount()));
    const int row = currentId >= 0 ? m->findRow(currentId) : 0;
    if (row >= 0 && row < m->rowCount())
        grid.setCurrentRow(row);
}

} // namespace qv::finance
