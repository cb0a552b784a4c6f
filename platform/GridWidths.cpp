/*
 * Sizes a timestamp column by measuring a sample text in the view's font made bold, adding the
 * style's cell margin on both sides.
 */
#include "GridWidths.h"

#include <QFontMetrics>
#include <QStyle>
#include <QTableView>

using namespace Qt::StringLiterals;

namespace qv::grid {

int boldDateTimeWidth(const QTableView* view, int atLeast)
{
    QFont bold = view->font();
    bold.setBold(true);
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return qMax(atLeast, QFontMetrics(bold).horizontalAdvance(u"2026-12-31 23:59:59"_s) + 2 * margin + 2);
}

} // namespace qv::grid
