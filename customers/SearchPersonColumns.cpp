// The customer list's column and sort dialogs and its query by user fields.
#include "SearchPerson_p.h"

#include "ColumnSetup.h"
#include "CustomerGrid.h"
#include "DefaultCol.h"
#include "ListFile.h"
#include "SearchField.h"
#include "ShowHideCol.h"
#include "WindowKit.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

using namespace Qt::Literals::StringLiterals;
using namespace qv::customers;

QStringList TFSearchPerson::shownOrderTitles() const
{
    QStringList out;
    const QHeaderView* h = d->m_grid->view()->horizontalHeader();
    for (int visual = 0; visual < h->count(); ++visual) {
        const int col = h->logicalIndex(visual);
        if (col < 0 || col >= model()->columns().size())
            continue;
        const QString title = model()->columns().at(col).caption;
        if (title != u"序号"_s)
            out.append(title);
    }
    return out;
}

void TFSearchPerson::applyHiddenTitles(const QStringList& titles)
{
    applyHiddenColumnTitles(*d->m_grid, titles);
    m_layoutChanged = true; // the user changed the layout: offered for saving at close
}

void TFSearchPerson::showHideColumns()
{
    if (chooseShownColumns(this, *d->m_grid))
        m_layoutChanged = true;
}

void TFSearchPerson::defaultSortColumns()
{
    qv::ui::Modal<TFDefaultCol> dlg(this);
    dlg->setTitles(shownOrderTitles());
    dlg->DOGetIni();
    if (dlg.exec())
        applyDefaultSort();
}

void TFSearchPerson::userFieldQuery()
{
    CustomerFilter base;
    base.criteria = criteria();
    setFieldFilter(CustomerFilter{});
    qv::ui::Modal<TFSearchField> dlg(this);
    dlg->setBaseFilter(base);
    if (!dlg.exec())
        return;
    // shown as it comes: no default sort, the current filter stays
    loadList(fieldFilter(), false, true, false);
}
