/*
 * Two dialogs over S_PayoutType: a list of the items and an editor for one of them. The list opens
 * the editor either emptied for a new item or filled by the row's key, and the editor writes
 * through savePayoutType, keeping the record it last read or wrote as the base for the next save.
 * The list's slots do not patch rows by hand: a ChangeWatch reloads the grid, and the slots flush
 * that watch after a change. Both dialogs turn m_changed into the dialog result when they close.
 */
#include "ManPayoutName.h"

#include "BoxColumns.h"
#include "LoadedNumber.h"
#include "ChangedRow.h"
#include "Db.h"
#include "GridDelete.h"
#include "GridKit.h"
#include "MsgBox.h"
#include "PayoutListRules.h"
#include "ProgramDb.h"
#include "LoadedRow.h"
#include "MoneyBox.h"
#include "Report.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "TextBox.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// ---- the item editor ----

struct TFEditPayoutName::Controls {
    QLineEdit* DBE_PayoutNo = nullptr;
    QLineEdit* DBE_PayoutName = nullptr;
    QLineEdit* DBE_PayoutMoney = nullptr;
    QPlainTextEdit* DBM_PayoutTypeMemo = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_close = nullptr;
};

TFEditPayoutName::TFEditPayoutName(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FEditPayoutName"_s);
    setWindowTitle(u"支出项目名称编辑"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    d->DBE_PayoutNo = make<QLineEdit>(this, "DBE_PayoutNo");
    d->DBE_PayoutName = make<QLineEdit>(this, "DBE_PayoutName");
    d->DBE_PayoutMoney = qv::ui::makeMoneyBox(this, "DBE_PayoutMoney");
    d->DBM_PayoutTypeMemo = make<qv::ui::TextBox>(this, "DBM_PayoutTypeMemo");
    d->DBM_PayoutTypeMemo->setFixedHeight(70);
    d->BB_add = make<QPushButton>(this, "BB_add", u"新增(&A)"_s);
    d->BB_save = make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    auto* form = new QFormLayout;
    form->addRow(u"编号"_s, d->DBE_PayoutNo);
    form->addRow(u"项目名称"_s, d->DBE_PayoutName);
    form->addRow(u"默认金额"_s, d->DBE_PayoutMoney);
    form->addRow(u"备注"_s, d->DBM_PayoutTypeMemo);
    qv::ui::bindColumn(d->DBE_PayoutNo, u"S_PayoutType"_s, u"PayoutNo"_s, u"编号"_s);
    qv::ui::bindColumn(d->DBE_PayoutName, u"S_PayoutType"_s, u"PayoutName"_s, u"项目名称"_s);
    qv::ui::bindColumn(d->DBM_PayoutTypeMemo, u"S_PayoutType"_s, u"PayoutTypeMemo"_s, u"备注"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {d->BB_add, d->BB_save, d->BB_close}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    connect(d->BB_add, &QPushButton::clicked, this, &TFEditPayoutName::BB_addClick);
    connect(d->BB_save, &QPushButton::clicked, this, &TFEditPayoutName::BB_saveClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::close);
    resize(380, 240);
}

// Defined here because Controls is complete only in this file; the unique_ptr in the header could
// not delete it there.
TFEditPayoutName::~TFEditPayoutName() = default;

// Reads the row afresh by its id instead of taking over the list's values, since later saves
// compare against this copy. A read error and a missing row both return before a box is filled.
bool TFEditPayoutName::EditState(const QString& userTableId)
{
    d->BB_add->setVisible(false);
    std::optional<qv::finance::PayoutType> t;
    try {
        t = qv::finance::loadPayoutType(qv::programDb(), userTableId.toInt());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcFinance, this, u"无法读取支出项目。"_s, e);
        return false;
    }
    if (!t) {
        qv::hintWarning(u"该支出项目已不存在！"_s, this);
        return false;
    }
    m_id = t->id;
    m_loaded = t;
    d->DBE_PayoutNo->setText(t->no);
    d->DBE_PayoutName->setText(t->name);
    d->DBE_PayoutMoney->setText(t->money.isNull() ? QString() : QString::number(t->money.toDouble(), 'f', 2));
    // The box shows two decimals while the mark keeps the stored value: 12.346 appears as 12.35,
    // and as long as nobody types there numberToSave gives back 12.346, so a save that changes the
    // memo leaves the amount alone.
    qv::ui::markLoadedNumber(d->DBE_PayoutMoney, t->money);
    d->DBM_PayoutTypeMemo->setPlainText(t->memo);
    return true;
}

void TFEditPayoutName::BB_addClick()
{
    // An id below 0 makes the next save an insert. m_loaded may still hold the previous item;
    // BB_saveClick passes it on only for an id of 0 or more.
    m_id = -1;
    d->DBE_PayoutNo->clear();
    d->DBE_PayoutName->clear();
    d->DBE_PayoutMoney->clear();
    qv::ui::clearLoadedNumber(d->DBE_PayoutMoney);
    d->DBM_PayoutTypeMemo->clear();
    d->DBE_PayoutNo->setFocus();
}

void TFEditPayoutName::BB_saveClick()
{
    if (d->DBE_PayoutName->text().trimmed().isEmpty()) {
        qv::hintWarning(u"请填写项目名称。"_s, this);
        d->DBE_PayoutName->setFocus();
        return;
    }
    // a text that is no number yet ("-", ".") is refused, never stored as 0
    const std::optional<QVariant> typed = qv::ui::moneyBoxValue(d->DBE_PayoutMoney);
    if (!typed) {
        qv::hintWarning(u"默认金额不是有效的数字！"_s, this);
        d->DBE_PayoutMoney->setFocus();
        return;
    }
    qv::finance::PayoutType t;
    t.id = m_id;
    t.no = d->DBE_PayoutNo->text();
    t.name = d->DBE_PayoutName->text();
    t.money = qv::ui::numberToSave(d->DBE_PayoutMoney, *typed); // as stored while untouched
    t.memo = d->DBM_PayoutTypeMemo->toPlainText();
    try {
        // m_id is assigned only if the save returns. After an exception the id, the loaded copy
        // and the typed texts are as before, so the user can correct them and save again.
        m_id = qv::finance::savePayoutType(qv::programDb(), t, t.id < 0 ? std::nullopt : m_loaded);
    } catch (const qv::db::DbError& e) {
        qCWarning(lcFinance).noquote() << "payout item save failed:" << e.text() << e.statement();
        qv::reportError(lcFinance, this, u"无法保存。"_s, qv::db::saveFailureText(e, u"保存出错。"_s));
        return;
    }
    m_changed = true;
    // The window stays open after a save, so what was saved becomes the new base: a new item now
    // has its id, and the next save updates it instead of inserting a second one.
    t.id = m_id;
    m_loaded = t;
    qv::ui::markLoadedNumber(d->DBE_PayoutMoney, t.money);
    qv::hintInfo(u"保存完成！"_s, this);
}

void TFEditPayoutName::keyPressEvent(QKeyEvent* e)
{
    // Enter goes on to the next field, except in the memo
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && focusWidget() != d->DBM_PayoutTypeMemo) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFEditPayoutName::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

// The result passed in is ignored: after one successful save even closing with Esc gives Accepted,
// which tells the opener that the items have changed.
void TFEditPayoutName::done(int)
{
    QDialog::done(m_changed ? QDialog::Accepted : QDialog::Rejected);
}

// ---- the item list ----

struct TFManPayoutName::Controls {
    qv::grid::GridView* DBGE_list = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_edit = nullptr;
    QPushButton* BB_delete = nullptr;
    QPushButton* BB_exit = nullptr;
};

TFManPayoutName::TFManPayoutName(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FManPayoutName"_s);
    setWindowTitle(u"支出项目维护"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    d->DBGE_list = new qv::grid::GridView(this, "DBGE_list");
    auto* m = d->DBGE_list->model();
    m->setColumns({{u"PayoutNo"_s, u"编号"_s, 70},
                   {u"PayoutName"_s, u"支出项目"_s, 160},
                   {u"PayoutMoney"_s, u"默认金额"_s, 90, Qt::AlignRight | Qt::AlignVCenter, 2},
                   {u"PayoutTypeMemo"_s, u"备注"_s, 220}});
    // The key is no visible column but comes with the statement; the edit and delete slots and the
    // search for the current row identify an item by it.
    m->setKeyField(u"PayoutTypeId"_s);
    // The list's statement has no order by, so the order by number comes from here.
    m->presetSortKeys({{u"PayoutNo"_s, false}});
    d->DBGE_list->applyColumns();
    d->BB_add = make<QPushButton>(this, "BB_add", u"新增(&A)"_s);
    d->BB_edit = make<QPushButton>(this, "BB_edit", u"修改(&E)"_s);
    d->BB_delete = make<QPushButton>(this, "BB_delete", u"删除(&D)"_s);
    d->BB_exit = make<QPushButton>(this, "BB_exit", u"关闭(&X)"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {d->BB_add, d->BB_edit, d->BB_delete, d->BB_exit}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter pressed in
        // the grid could then set one off.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(d->DBGE_list, 1);
    lay->addLayout(buttons);
    connect(d->BB_add, &QPushButton::clicked, this, &TFManPayoutName::BB_addClick);
    connect(d->BB_edit, &QPushButton::clicked, this, &TFManPayoutName::BB_editClick);
    connect(d->DBGE_list, &qv::grid::GridView::rowDoubleClicked, this, &TFManPayoutName::BB_editClick);
    connect(d->BB_delete, &QPushButton::clicked, this, &TFManPayoutName::BB_deleteClick);
    connect(d->BB_exit, &QPushButton::clicked, this, &QDialog::close);
    resize(600, 380);
    // The first fill runs before the watch exists. A direct reload leaves m_changed false, so
    // merely opening and closing the list gives Rejected.
    reload(-1);
    followChanges();
}

TFManPayoutName::~TFManPayoutName() = default;

// Runs the query and puts the current row back: -1 takes the first row, another id the row with
// that key. The range test covers an empty list and a key no longer listed. After a read error the
// same steps go on with what the model holds.
void TFManPayoutName::reload(qint64 currentId)
{
    try {
        d->DBGE_list->model()->setQuery(qv::programDb(), qv::finance::payoutTypeListSql(), {});
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcFinance, this, u"无法读取支出项目。"_s, e);
    }
    const int row = currentId >= 0 ? d->DBGE_list->model()->findRow(currentId) : 0;
    if (row >= 0 && row < d->DBGE_list->model()->rowCount())
        d->DBGE_list->setCurrentRow(row);
}

void TFManPayoutName::BB_addClick()
{
    qv::ui::Modal<TFEditPayoutName> w(this);
    w->BB_addClick();
    if (!w.exec())
        return;
    m_changes->flush(); // current before the focus goes back to it
    d->DBGE_list->setFocus();
}

void TFManPayoutName::BB_editClick()
{
    const int row = d->DBGE_list->currentRow();
    if (row < 0 || row >= d->DBGE_list->model()->rowCount())
        return;
    const int id = d->DBGE_list->model()->value(row, u"PayoutTypeId"_s).toInt();
    qv::ui::Modal<TFEditPayoutName> w(this);
    if (!w->EditState(QString::number(id)))
        return; // the reason was shown; the editor closes unshown
    if (w.exec())
        m_changes->flush();
}

void TFManPayoutName::BB_deleteClick()
{
    // m_changed is set here only when the helper returns true, so a delete that did not happen
    // does not make the dialog close with Accepted.
    if (qv::grid::deleteCurrentRow(
            *d->DBGE_list, this, u"PayoutTypeId"_s, lcFinance,
            [](const QVariant& id) { qv::finance::deletePayoutType(qv::programDb(), id.toInt()); },
            [this] { m_changes->flush(); }))
        m_changed = true;
}

void TFManPayoutName::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

void TFManPayoutName::done(int)
{
    QDialog::done(m_changed ? QDialog::Accepted : QDialog::Rejected);
}

// A reported change sets m_changed, even one made outside this dialog, and reloads the list on the
// row that rowAfter picks from the batch and the current key. The slots use m_changes without a
// null test, which holds because the constructor calls this before a click can arrive.
void TFManPayoutName::followChanges()
{
    m_changes = new qv::ChangeWatch(this, {qv::Entity::Payout}, [this](const qv::ChangeBatch& b) {
        m_changed = true;
        reload(qv::rowAfter(b, qv::Entity::Payout, currentId()));
    });
}

int TFManPayoutName::currentId() const { return qv::currentKey(*d->DBGE_list); }
