/*
 * Runs the dialog that lists a filter's customers in an editable grid and saves the cells the user
 * changed. The constructor puts an edit model over the grid's own model: queries go to the lower
 * one, while pending edits and the row count come from the upper one. SetAdoSql fills the grid,
 * and BB_saveClick hands the pending edits to saveBatchEdit. The edit model is cleared and the
 * dialog accepted after that call returns; if it throws a DbError, the window stays open with the
 * edits. Right L2 is tested both at building and at saving.
 */
#include "BatchEdit.h"
#include "BoxColumns.h"
#include "CustomerRecord.h"

#include "BatchEditRules.h"
#include "Changes.h"
#include "CustomerGrid.h"
#include "Db.h"
#include "GridEdit.h"
#include "GridKit.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Plain pointers, so destroying this struct deletes none of the objects they point to.
struct TFBatchEdit::Controls {
    qv::grid::GridView* DBGE_list = nullptr;
    qv::grid::EditModel* edit = nullptr;
    QLabel* lblCount = nullptr;
    QLabel* lblHint = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_close = nullptr;
};

TFBatchEdit::TFBatchEdit(QWidget* owner) : QDialog(owner), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FBatchEdit"_s);
    setWindowTitle(u"批量修改客户资料"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // A dialog with this attribute must be created with new, and a pointer to it is stale once it
    // has closed. exec() deletes it before returning, so the opener can use the result but not the
    // dialog.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1100, 600);

    d->DBGE_list = new qv::grid::GridView(this, "DBGE_list");
    auto* m = d->DBGE_list->model();
    m->setColumns(qv::customers::batchEditColumns());
    // saveBatchEdit binds the row's key as the CustomId of its where clause, so the grid has to be
    // keyed by this column.
    m->setKeyField(u"CustomId"_s);
    d->edit = new qv::grid::EditModel(m, this);
    // saveBatchEdit leaves out the same list, so the grid and the save agree on what may change.
    d->edit->setReadOnly(qv::customers::batchEditReadOnlyFields());
    d->edit->setPickList(u"MyInt1"_s, qv::customers::priceKindEntries());
    d->edit->setDateField(u"beginDate"_s);
    // a text cell takes no more than its column holds
    for (const auto& c : qv::customers::batchEditColumns())
        d->edit->setTextLimit(c.field, c.field.compare(u"CustomMemo"_s, Qt::CaseInsensitive) == 0
                                           ? qv::customers::kMemoMaxLength
                                           : qv::ui::declaredLength(u"S_CustomInfo"_s, c.field));
    qv::grid::attachEditing(d->DBGE_list, d->edit);
    qv::grid::setAlwaysShowEditor(d->DBGE_list, true);
    d->lblCount = make<QLabel>(this, "lblCount", u"记录数："_s);
    d->lblHint = make<QLabel>(this, "lblHint", u"提示：拖动标题可以重新排列位置"_s);
    d->BB_save = make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    // Push buttons in a QDialog are auto-default, so an Enter that reaches the dialog from the
    // grid would press one of them.
    for (QPushButton* b : {d->BB_save, d->BB_close})
        b->setAutoDefault(false);

    auto* under = new QHBoxLayout;
    under->addWidget(d->lblCount);
    under->addStretch(1);
    under->addWidget(d->lblHint);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(d->BB_save);
    buttons->addWidget(d->BB_close);
    auto* v = new QVBoxLayout(this);
    v->addWidget(d->DBGE_list, 1);
    v->addLayout(under);
    v->addLayout(buttons);

    connect(d->BB_save, &QPushButton::clicked, this, &TFBatchEdit::BB_saveClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->edit, &QAbstractItemModel::modelReset, this, &TFBatchEdit::showCount);

    // the user-field captions (not their visibility), the lists' layout with every
    // column shown, then the phone columns a user denied L14 may not see
    d->DBGE_list->setLoading(true);
    d->DBGE_list->applyColumns();
    QList<qv::customers::UserFieldCaption> captions;
    // A failed read is logged and the captions stay as batchEditColumns gave them; the window
    // still opens.
    try {
        captions = qv::customers::userFieldCaptions(qv::programDb());
    } catch (const qv::db::DbError& e) {
        qCWarning(lcCustomers).noquote() << "user fields:" << e.text();
    }
    for (const auto& u : captions) {
        const int col = m->columnOf(u.field);
        if (col >= 0)
            m->setColumnCaption(col, u.caption);
    }
    qv::customers::restoreCustomerLayout(*d->DBGE_list);
    // The restored layout may hide columns, so they are turned on after it.
    // hideRefusedPhoneColumns has to follow, or this loop would bring the refused columns back.
    for (int c = 0; c < m->columnCount(); ++c)
        d->DBGE_list->setColumnVisible(c, true);
    qv::customers::hideRefusedPhoneColumns(*d->DBGE_list);
    d->DBGE_list->setLoading(false);

    // a user who may not change customers (L2) only looks
    if (qv::rightRefused(u"L2"_s)) {
        d->edit->setAllReadOnly(true);
        d->BB_save->setEnabled(false);
    }
    // customers saved elsewhere show here; what is typed and pending stays
    new qv::ChangeWatch(this, {qv::Entity::Customer}, [this](const qv::ChangeBatch& b) {
        qv::customers::followSavedCustomers(*d->DBGE_list, b.idsOf(qv::Entity::Customer));
    });
}

// Defined here because unique_ptr needs the complete Controls to delete it, and the header only
// declares that type.
TFBatchEdit::~TFBatchEdit() = default;

qv::grid::EditModel* TFBatchEdit::editModel() const { return d->edit; }

qv::grid::GridView* TFBatchEdit::grid() const { return d->DBGE_list; }

void TFBatchEdit::SetAdoSql(const qv::customers::CustomerFilter& filter, const qv::customers::DirectoryTree& tree)
{
    // Override cursors stack, so both ways out pop this one once; on failure that happens before
    // the message, which then appears under the normal cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const qv::customers::SqlText s =
            qv::customers::batchEditStatement(filter, tree);
        d->DBGE_list->model()->setQuery(qv::programDb(), s.sql, s.params);
    } catch (const qv::db::DbError& e) {
        QApplication::restoreOverrideCursor();
        qv::reportError(lcCustomers, this, u"无法打开客户资料。"_s, e);
        showCount();
        return;
    }
    QApplication::restoreOverrideCursor();
    showCount();
}

void TFBatchEdit::showCount() { d->lblCount->setText(u"记录数："_s + QString::number(d->edit->rowCount())); }

void TFBatchEdit::BB_saveClick()
{
    // This is a public slot and can be called without the button, so disabling the button alone
    // would not hold back a refused user.
    if (qv::rightRefused(u"L2"_s))
        return;
    if (!qv::grid::commitOpenEditor(d->DBGE_list)) // a cell still being typed is taken first
        return;                                     // a refused one was told and stays to correct
    try {
        // With nothing edited this returns 0 without a write, and the dialog still reports the
        // save and closes as Accepted.
        qv::customers::saveBatchEdit(qv::programDb(), d->edit->edits());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法保存。"_s, e); // the edits stay pending
        return;
    }
    d->edit->clear();
    qv::hintInfo(u"保存完成！"_s, this);
    accept();
}

void TFBatchEdit::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}
