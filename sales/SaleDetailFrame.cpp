/*
 * Shows the lines of one stored sale in a read-only grid under a heading. The constructor derives
 * the grid's columns from saleColumns, so the preview follows the sale entry's layout. After that,
 * EditState loads a sale by its id and setHeading sets the two labels; the two calls do not depend
 * on each other.
 */
#include "SaleDetailFrame.h"

#include "CustomSaleLines.h"
#include "Db.h"
#include "GridKit.h"
#include "ProgramDb.h"
#include "Report.h"
#include "SaleLines.h"
#include "WindowKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TfrmSaleDetail::TfrmSaleDetail(QWidget* parent) : QWidget(parent)
{
    using qv::ui::make;
    lblCustomShow = make<QLabel>(this, "lblCustomShow", u"客户名称"_s);
    lblSaleDate = make<QLabel>(this, "lblSaleDate");
    DBGE_Slave = new qv::grid::GridView(this, "DBGE_Slave");
    // the sale entry's columns up to the remark, read-only
    QList<qv::grid::Column> cols;
    QString footerCaptionField;
    QStringList sums;
    for (const qv::grid::LineColumn& c : qv::sales::saleColumns(2, 2)) {
        if (c.field == qv::sales::field::lastPrice)
            continue;
        // The copy is a plain Column, so settings that belong to LineColumn have to be carried
        // over by hand: the row number here, the footer caption and sums through the grid's own
        // setters.
        qv::grid::Column plain = c;
        plain.rowNumber = c.rowNumberText;
        // Sorting by a click is off, which keeps the lines in the order EditState presets.
        plain.sortable = false;
        cols << plain;
        if (!c.footerCaption.isEmpty())
            DBGE_Slave->setFooterLabel(c.field, c.footerCaption);
        if (c.sum)
            sums << c.field;
    }
    DBGE_Slave->model()->setColumns(cols);
    DBGE_Slave->model()->setKeyField(u"SaleSlaveID"_s);
    DBGE_Slave->applyColumns();
    DBGE_Slave->setFooterFields(sums);

    auto* top = new QHBoxLayout;
    top->addWidget(lblCustomShow);
    top->addSpacing(24);
    top->addWidget(lblSaleDate);
    top->addStretch(1);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    v->addLayout(top);
    v->addWidget(DBGE_Slave, 1);
}

void TfrmSaleDetail::EditState(const QString& sId, int& recCount)
{
    const auto q = qv::sales::saleDetailQuery(sId);
    qv::grid::SqlPageModel* m = DBGE_Slave->model();
    // Set before setQuery so that the load already uses it; the lines come in the order of their
    // ids, the order of entry.
    m->presetSortKeys({{u"SaleSlaveID"_s, false}});
    try {
        m->setQuery(qv::programDb(), q.sql, q.params);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, QString(), e);
    }
    // Also reached after a failed load has been reported; the count is then whatever the model
    // holds.
    recCount = m->rowCount();
}

void TfrmSaleDetail::setHeading(const QString& customer, const QString& dateLine)
{
    lblCustomShow->setText(customer);
    lblSaleDate->setText(dateLine);
}
