/*
 * Shows grabbed phone numbers in a read-only table and lets one be picked. setNumbers keeps a copy
 * of the list and writes one row per entry in the same order, so current can turn the table's row
 * back into the full entry by index. A double click or Enter just accepts the dialog; the choice
 * is not stored separately but read through current.
 */
#include "SelectCallNo.h"

#include "WindowKit.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QPointer<TFSelectCallNo> FSelectCallNo;

TFSelectCallNo::TFSelectCallNo(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"FSelectCallNo"_s);
    setWindowTitle(u"请选择要拨打的电话号码"_s);
    // The QPointer turns null by itself when the dialog is destroyed, so the destructor has
    // nothing to reset.
    FSelectCallNo = this;
    DBG_numbers = qv::ui::make<QTableWidget>(this, "DBG_numbers");
    DBG_numbers->setColumnCount(3);
    DBG_numbers->setHorizontalHeaderLabels({u"区号"_s, u"号码"_s, u"类型"_s});
    DBG_numbers->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBG_numbers->setSelectionMode(QAbstractItemView::SingleSelection);
    DBG_numbers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBG_numbers->verticalHeader()->setVisible(false);
    DBG_numbers->horizontalHeader()->setStretchLastSection(true);
    DBG_numbers->setColumnWidth(0, 70);
    DBG_numbers->setColumnWidth(1, 140);
    DBG_numbers->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(DBG_numbers, &QTableWidget::cellDoubleClicked, this, [this] { accept(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBG_numbers);
    resize(340, 300);
}

TFSelectCallNo::~TFSelectCallNo() = default;

void TFSelectCallNo::setNumbers(const QList<qv::tel::GrabbedNumber>& numbers)
{
    m_numbers = numbers;
    // Shrinking deletes surplus rows with their items, and setItem deletes the item it replaces,
    // so nothing of an earlier list remains.
    DBG_numbers->setRowCount(static_cast<int>(numbers.size()));
    for (int r = 0; r < numbers.size(); ++r) {
        const auto& n = numbers.at(r);
        DBG_numbers->setItem(r, 0, new QTableWidgetItem(n.areaCode));
        DBG_numbers->setItem(r, 1, new QTableWidgetItem(n.number));
        DBG_numbers->setItem(r, 2, new QTableWidgetItem(n.kind));
    }
    if (!numbers.isEmpty())
        DBG_numbers->setCurrentCell(0, 1);
    DBG_numbers->setFocus();
}

std::optional<qv::tel::GrabbedNumber> TFSelectCallNo::current() const
{
    const int row = DBG_numbers->currentRow();
    // An empty table reports row -1, which ends here as no choice.
    if (row < 0 || row >= m_numbers.size())
        return std::nullopt;
    return m_numbers.at(row);
}

void TFSelectCallNo::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Without a current row Enter is swallowed, so the dialog stays open.
        if (current())
            accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
