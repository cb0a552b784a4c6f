/*
 * Edits the labels and visibility of the user-defined customer fields in a three-column table. The
 * constructor loads the rows into m_rows and shows them one to one. Saving reads the table back
 * into a copy, checks the run of shown fields and writes the copy together with the loaded rows.
 * The dialog is accepted only after a successful save; closing it drops the edits.
 */
#include "MyDefSetup.h"

#include "DialogButtons.h"

#include "Db.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace qv::customers;

struct TFMyDefSetup::Controls {
    QTableWidget* DBGE_field = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_close = nullptr;
};

TFMyDefSetup::TFMyDefSetup(QWidget* owner) : QDialog(owner), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FMyDefSetup"_s);
    setWindowTitle(u"自定义字段设置"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    d->DBGE_field = make<QTableWidget>(this, "DBGE_field");
    d->DBGE_field->setColumnCount(3);
    d->DBGE_field->setHorizontalHeaderLabels({u"默认字段名（不可修改）"_s, u"界面显示的标签（可修改）"_s, u"是否显示"_s});
    d->DBGE_field->verticalHeader()->hide();
    d->DBGE_field->setSelectionBehavior(QAbstractItemView::SelectRows);
    d->DBGE_field->setSelectionMode(QAbstractItemView::SingleSelection);
    d->DBGE_field->setColumnWidth(0, 170);
    d->DBGE_field->setColumnWidth(1, 200);
    d->DBGE_field->setColumnWidth(2, 80);
    d->BB_save = make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    auto* buttons = rightButtonRow({d->BB_save, d->BB_close});
    auto* v = new QVBoxLayout(this);
    v->addWidget(d->DBGE_field, 1);
    v->addLayout(buttons);
    resize(500, 340);
    connect(d->BB_save, &QPushButton::clicked, this, &TFMyDefSetup::BB_saveClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);

    // After a failed load m_rows stays empty, so the window opens with an empty table.
    try {
        m_rows = loadUserFieldRows(qv::programDb());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法打开自定义字段。"_s, e);
    }
    // exactly the rows of the table: none can be added or deleted here
    d->DBGE_field->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        auto* def = new QTableWidgetItem(m_rows.at(r).defaultLabel);
        // Leaving out ItemIsEditable locks the default name, while the label item keeps Qt's
        // default flags and can be typed over.
        def->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        def->setBackground(QColor(0xE0, 0xE0, 0xE0));
        auto* label = new QTableWidgetItem(m_rows.at(r).label);
        auto* shown = new QTableWidgetItem;
        shown->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Setting a state is also what makes the check box appear, as an item without one draws no
        // box.
        shown->setCheckState(m_rows.at(r).shown ? Qt::Checked : Qt::Unchecked);
        d->DBGE_field->setItem(r, 0, def);
        d->DBGE_field->setItem(r, 1, label);
        d->DBGE_field->setItem(r, 2, shown);
    }
}

TFMyDefSetup::~TFMyDefSetup() = default;

void TFMyDefSetup::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

void TFMyDefSetup::BB_saveClick()
{
    // The edits go into a copy so that m_rows still holds the loaded values, which
    // saveUserFieldRows receives as its last argument.
    QList<UserFieldRow> rows = m_rows;
    // Table row r is paired with rows[r] by position alone, so the table must not be sorted or
    // reordered.
    for (int r = 0; r < rows.size(); ++r) {
        rows[r].label = d->DBGE_field->item(r, 1)->text();
        rows[r].shown = d->DBGE_field->item(r, 2)->checkState() == Qt::Checked;
    }
    // Fields have to be shown from the top down without a gap: ticking the first and third but not
    // the second breaks the run. A refusal keeps the dialog open with the user's edits in place.
    if (!shownRunIsUnbroken(rows)) {
        qv::hintWarning(u"请自上而下连续选择是否显示。\n\r\n\r保存出错。"_s, this);
        return;
    }
    try {
        saveUserFieldRows(qv::programDb(), rows, m_rows);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法保存。"_s, e);
        return;
    }
    // The new rows become the loaded state only once the write has succeeded; after an error the
    // old ones remain for the next attempt.
    m_rows = rows;
    qv::hintInfo(u"保存完成！"_s, this);
    accept();
}
