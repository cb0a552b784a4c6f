/*
 * Lists the customer types in a grid and lets the user add, change or delete them. The constructor
 * builds the grid, wires the buttons and fills the list through reload(), which the add, delete
 * and change-notice paths use again. Adding and changing go through a modal TFEditType, while
 * deleting hands the collected ids to deleteCustomerTypes. Each of these actions sets m_changed
 * once it succeeds, and done() turns that flag into the dialog's result.
 */
#include "ManType.h"

#include "ChangedRow.h"
#include "Changes.h"
#include "CustomerSettings.h"
#include "DialogButtons.h"
#include "EditType.h"
#include "GridKit.h"
#include "Db.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "Statement.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace qv::customers;

namespace {
// Selecting every column also brings TypeId, which the grid does not show but the edit, delete and
// reselect code reads.
const qv::db::Statement kTypeList{"customerTypes.list", u"select * from s_CustomType"};
}

struct TFManType::Controls {
    qv::grid::GridView* DBGE_type = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_edit = nullptr;
    QPushButton* BB_delete = nullptr;
    QPushButton* BB_close = nullptr;
};

TFManType::TFManType(QWidget* owner) : QDialog(owner), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FManType"_s);
    setWindowTitle(u"维护客户类型"_s);
    // The dialog deletes itself on closing, so it must be created with new and not used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    d->DBGE_type = new qv::grid::GridView(this, "DBGE_type");
    auto* m = d->DBGE_type->model();
    qv::grid::Column type{u"CustomType"_s, u"客户类型"_s};
    type.width = 160;
    qv::grid::Column fee{u"fee"_s, u"费用"_s};
    fee.decimals = 2;
    fee.align = Qt::AlignRight | Qt::AlignVCenter;
    qv::grid::Column remark{u"remark"_s, u"备注"_s};
    remark.width = 260;
    m->setColumns({type, fee, remark});
    // findRow() looks rows up by this key, which is how a type is found again after a reload has
    // moved it to another row.
    m->setKeyField(u"TypeId"_s);
    d->DBGE_type->applyColumns();
    d->BB_add = make<QPushButton>(this, "BB_add", u"新增(&A)"_s);
    d->BB_edit = make<QPushButton>(this, "BB_edit", u"修改(&E)"_s);
    d->BB_delete = make<QPushButton>(this, "BB_delete", u"删除(&D)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    auto* buttons = rightButtonRow({d->BB_add, d->BB_edit, d->BB_delete, d->BB_close});
    auto* v = new QVBoxLayout(this);
    v->addWidget(d->DBGE_type, 1);
    v->addLayout(buttons);
    resize(560, 400);
    connect(d->BB_add, &QPushButton::clicked, this, &TFManType::BB_addClick);
    connect(d->BB_edit, &QPushButton::clicked, this, &TFManType::BB_editClick);
    // A double click shares the edit button's slot, which works from the current row.
    connect(d->DBGE_type, &qv::grid::GridView::rowDoubleClicked, this, &TFManType::BB_editClick);
    connect(d->BB_delete, &QPushButton::clicked, this, &TFManType::BB_deleteClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    reload();
    // a type saved here, in another window or by another counter shows at once; the
    // current type stays current while it exists
    new qv::ChangeWatch(this, {qv::Entity::CustomerType}, [this](const qv::ChangeBatch&) {
        // The key is read before reload(), since the row number may mean another type afterwards.
        // A negative key counts as no current type and skips the search.
        const int shown = qv::currentKey(*d->DBGE_type);
        reload();
        if (const int at = shown < 0 ? -1 : d->DBGE_type->model()->findRow(shown); at >= 0)
            d->DBGE_type->setCurrentRow(at);
    });
}

TFManType::~TFManType() = default;

qv::grid::GridView* TFManType::grid() const { return d->DBGE_type; }

// A database error is reported here and goes no further, so the constructor still finishes and the
// window opens.
void TFManType::reload()
{
    try {
        d->DBGE_type->model()->setQuery(qv::programDb(), kTypeList);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法打开客户类型。"_s, e);
    }
}

void TFManType::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

// Closing by button or Esc arrives here as Rejected. After one successful add, pressing close
// therefore still returns Accepted, telling the caller to refresh its types.
void TFManType::done(int r) { QDialog::done(m_changed ? Accepted : r); }

void TFManType::BB_addClick()
{
    qv::ui::Modal<TFEditType> edit(nullptr);
    edit->setWindowTitle(u"添加会员类型"_s);
    edit->startNew();
    if (edit.exec()) {
        m_changed = true;
        reload();
    }
}

void TFManType::BB_editClick()
{
    const int row = d->DBGE_type->currentRow();
    if (row < 0)
        return;
    // The id is kept across the modal editor because the row may have moved by the time it closes.
    const int id = d->DBGE_type->model()->value(row, u"TypeId"_s).toInt();
    qv::ui::Modal<TFEditType> edit(nullptr);
    edit->setWindowTitle(u"修改客户类型"_s);
    if (!edit->EditState(QString::number(id)))
        return; // the reason was shown; the editor closes unshown
    if (edit.exec()) {
        m_changed = true;
        d->DBGE_type->model()->reload();
        const int at = d->DBGE_type->model()->findRow(id);
        if (at >= 0)
            d->DBGE_type->setCurrentRow(at);
    }
}

void TFManType::BB_deleteClick()
{
    const int current = d->DBGE_type->currentRow();
    if (current < 0)
        return;
    if (!qv::askYesNo(u"确定要删除所选记录吗？"_s, this))
        return;
    QList<int> rows = d->DBGE_type->selectedRows();
    // With nothing selected the current row alone is deleted.
    if (rows.isEmpty())
        rows.append(current);
    // Row numbers are turned into TypeIds before anything is deleted: rows 0 and 2 holding types 4
    // and 9 give the list 4, 9.
    QList<int> ids;
    for (int r : std::as_const(rows))
        ids.append(d->DBGE_type->model()->value(r, u"TypeId"_s).toInt());
    try {
        deleteCustomerTypes(qv::programDb(), ids);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法删除。"_s, e);
        // Leaving here keeps m_changed as it was, so a failed delete does not by itself make the
        // result Accepted.
        return;
    }
    m_changed = true;
    reload();
}
