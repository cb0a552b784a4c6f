/*
 * Two dialogs for other incomes: an editor that reads and writes one record, and a list that
 * queries, deletes, prints and exports them. The list runs the editor through runIncomeEditor,
 * which hands back the saved id or -1. The statements and the load, save and delete come from
 * finance/IncomeRules. Changes come back to the grid through the ChangeWatch made in
 * followChanges; after its own editor saved, the list flushes that watch so that the grid is
 * current at once. Each window collects m_changed and turns it into its dialog result in done().
 */
#include "ManIncomeList.h"

#include "BoxColumns.h"
#include "LoadedNumber.h"
#include "Clock.h"
#include "DateBox.h"
#include "DateRange.h"
#include "BuyGridKit.h"
#include "ChangedRow.h"
#include "Db.h"
#include "MoneyListQuery.h"
#include "FileChooser.h"
#include "GoodsFiles.h"
#include "GridExport.h"
#include "GridDelete.h"
#include "GridHooks.h"
#include "GridKit.h"
#include "KeptRow.h"
#include "GridPrint.h"
#include "MoneyBox.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "LoadedRow.h"
#include "Report.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "TextBox.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// ---- the editor ----

struct TFEditIncomeList::Controls {
    // Raw pointers, since the layouts put each widget under the dialog, which deletes it as its Qt
    // child.
    qv::ui::DateBox* DTP_IncomeDate = nullptr;
    QLineEdit* DBE_IncomeName = nullptr;
    QLineEdit* DBE_IncomeMoney = nullptr;
    QPlainTextEdit* DBM_IncomeListMemo = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_close = nullptr;
};

// Builds the fields but fills none of them: the opener has to call BB_addClick or EditState before
// it shows the window, as runIncomeEditor does.
TFEditIncomeList::TFEditIncomeList(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FEditIncomeList"_s);
    setWindowTitle(u"其它收入登记"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    d->DTP_IncomeDate = qv::ui::makeDateBox(this, "DTP_IncomeDate", u"收入日期"_s);
    d->DBE_IncomeName = make<QLineEdit>(this, "DBE_IncomeName");
    d->DBE_IncomeMoney = qv::ui::makeMoneyBox(this, "DBE_IncomeMoney");
    d->DBM_IncomeListMemo = make<qv::ui::TextBox>(this, "DBM_IncomeListMemo");
    // Enter makes a new line in the memo, so Tab has to be the key that leaves it.
    d->DBM_IncomeListMemo->setTabChangesFocus(true);
    d->BB_add = make<QPushButton>(this, "BB_add", u"新增(&A)"_s);
    d->BB_save = make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    // A focused auto-default button takes Enter as a click, while keyPressEvent uses Enter to move
    // the focus on.
    for (QPushButton* b : {d->BB_add, d->BB_save, d->BB_close})
        b->setAutoDefault(false);
    auto* form = new QGridLayout;
    form->addWidget(new QLabel(u"收入日期"_s, this), 0, 0);
    form->addWidget(d->DTP_IncomeDate, 0, 1);
    form->addWidget(new QLabel(u"收入项目"_s, this), 1, 0);
    form->addWidget(d->DBE_IncomeName, 1, 1);
    form->addWidget(new QLabel(u"收入金额"_s, this), 2, 0);
    form->addWidget(d->DBE_IncomeMoney, 2, 1);
    form->addWidget(new QLabel(u"备注"_s, this), 3, 0, Qt::AlignTop);
    form->addWidget(d->DBM_IncomeListMemo, 3, 1);
    qv::ui::bindColumn(d->DBE_IncomeName, u"S_IncomeList"_s, u"IncomeName"_s, u"收入项目"_s);
    qv::ui::bindColumn(d->DBM_IncomeListMemo, u"S_IncomeList"_s, u"IncomeListMemo"_s, u"备注"_s);
    form->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(d->BB_add);
    buttons->addStretch();
    buttons->addWidget(d->BB_save);
    buttons->addWidget(d->BB_close);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    connect(d->BB_add, &QPushButton::clicked, this, &TFEditIncomeList::BB_addClick);
    connect(d->BB_save, &QPushButton::clicked, this, &TFEditIncomeList::BB_saveClick);
    // close() ends in reject() and so in done(), where the result is chosen by m_changed.
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::close);
    resize(380, 260);
}

TFEditIncomeList::~TFEditIncomeList() = default;

// Turns the window to a new income. It is the slot of the button and also the set-up step
// runIncomeEditor calls for an empty editor.
void TFEditIncomeList::BB_addClick()
{
    // With -1 the next save inserts. m_loaded may still hold the last saved income, but
    // BB_saveClick leaves it aside while the id is negative.
    m_id = -1;
    d->DTP_IncomeDate->setDate(qv::Clock::today());
    d->DBE_IncomeName->clear();
    d->DBE_IncomeMoney->clear();
    // Emptying the text is not enough: the amount marked for the former income has to go too, as
    // numberToSave works from that mark.
    qv::ui::clearLoadedNumber(d->DBE_IncomeMoney);
    d->DBM_IncomeListMemo->clear();
    d->DTP_IncomeDate->setFocus();
}

// Reads the record first and fills the boxes only once it is there, so after a false the fields,
// m_id and m_loaded are as before.
bool TFEditIncomeList::EditState(const QString& userTableId)
{
    std::optional<qv::finance::Income> i;
    try {
        // toInt() gives 0 for a text that is no number, so such an id is looked up as 0.
        i = qv::finance::loadIncome(qv::programDb(), userTableId.toInt());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcFinance, this, u"无法读取收入记录。"_s, e);
        return false;
    }
    d->BB_add->hide();
    if (!i) {
        qv::hintWarning(u"该收入记录已不存在。"_s, this);
        return false;
    }
    m_id = i->id;
    // Kept for two uses in BB_saveClick: the stored time of day of an unchanged date, and the
    // values saveIncome compares with.
    m_loaded = i;
    d->DTP_IncomeDate->setDateTime(i->date);
    d->DBE_IncomeName->setText(i->name);
    // A missing amount shows as an empty box and a real zero as "0.00", so the two stay apart.
    d->DBE_IncomeMoney->setText(i->money.isNull() ? QString() : QString::number(i->money.toDouble(), 'f', 2));
    // The box shows two decimals only. The mark keeps the stored value beside it: 12.3456 shows as
    // "12.35", yet a save that leaves the box alone writes 12.3456 back.
    qv::ui::markLoadedNumber(d->DBE_IncomeMoney, i->money);
    d->DBM_IncomeListMemo->setPlainText(i->memo);
    return true;
}

// Checks the dates, the name and the amount in that order and stops at the first that fails,
// before anything is written. After a good save the window stays open on the same record, so a
// further save updates it.
void TFEditIncomeList::BB_saveClick()
{
    if (!qv::ui::DateBox::checkAll(this))
        return;
    if (d->DBE_IncomeName->text().trimmed().isEmpty()) {
        qv::hintWarning(u"请填写收入项目。"_s, this);
        d->DBE_IncomeName->setFocus();
        return;
    }
    // a text that is no number yet ("-", ".") is refused, never stored as 0
    const std::optional<QVariant> typed = qv::ui::moneyBoxValue(d->DBE_IncomeMoney);
    if (!typed) {
        qv::hintWarning(u"收入金额不是有效的数字！"_s, this);
        d->DBE_IncomeMoney->setFocus();
        return;
    }
    qv::finance::Income i;
    i.id = m_id;
    // a day left as loaded keeps the stored time of day
    i.date = m_id >= 0 && m_loaded ? d->DTP_IncomeDate->dateTimeOr(m_loaded->date) : d->DTP_IncomeDate->dateTime();
    // Stored as typed, outer blanks included; the trimming above serves only the test for an empty
    // name.
    i.name = d->DBE_IncomeName->text();
    i.money = qv::ui::numberToSave(d->DBE_IncomeMoney, *typed); // as stored while untouched
    i.memo = d->DBM_IncomeListMemo->toPlainText();
    try {
        // When this throws, m_id, m_loaded and the boxes are untouched, so the user can correct
        // the entry and save again. A new income gets its id here, which turns the next save from
        // an insert into an update.
        m_id = qv::finance::saveIncome(qv::programDb(), i, i.id < 0 ? std::nullopt : m_loaded);
    } catch (const qv::db::DbError& e) {
        qCWarning(lcFinance).noquote() << "income save failed:" << e.text() << e.statement();
        qv::reportError(lcFinance, this, u"无法保存。"_s, qv::db::saveFailureText(e, u"保存出错。"_s));
        return;
    }
    m_changed = true;
    i.id = m_id;
    // The saved values become the new base of comparison. Suppose the name was loaded as A and
    // saved as B: with A still as the base, changing it to C would be refused as stale, because
    // the row now holds B.
    m_loaded = i;
    // The mark has to follow the save as well, or an untouched box would later give back the
    // amount from before it.
    qv::ui::markLoadedNumber(d->DBE_IncomeMoney, i.money);
    qv::hintInfo(u"保存完成！"_s, this);
}

void TFEditIncomeList::keyPressEvent(QKeyEvent* e)
{
    // Enter goes on to the next field, except in the memo
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && focusWidget() != d->DBM_IncomeListMemo) {
        // Returning here also keeps Enter from QDialog, which would press a default button with
        // it.
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFEditIncomeList::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

// The result passed in is ignored. Closing by button, Escape or title bar arrives as Rejected, yet
// the opener must learn of a save made before, so m_changed alone decides.
void TFEditIncomeList::done(int)
{
    QDialog::done(m_changed ? QDialog::Accepted : QDialog::Rejected);
}

// ---- the list ----

struct TFManIncomeList::Controls {
    qv::ui::DateBox* DTP_begin = nullptr;
    qv::ui::DateBox* DTP_end = nullptr;
    qv::ui::DateRangeButtons* P_dates = nullptr;
    QLineEdit* E_name = nullptr;
    QPushButton* BB_query = nullptr;
    qv::grid::GridView* DBGE_list = nullptr;
    QLabel* L_count = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_edit = nullptr;
    QPushButton* BB_delete = nullptr;
    QPushButton* BB_print = nullptr;
    QPushButton* BB_export = nullptr;
    QPushButton* BB_exit = nullptr;
    // The menu's actions share the slots of BB_edit, BB_delete and BB_export, so a change in one
    // of those slots holds for both ways in.
    QMenu* PM_list = nullptr;
    QAction* N_edit = nullptr;
    QAction* N_delete = nullptr;
    QAction* N_export = nullptr;
};

namespace {

// The editor run modally; its income's id when it saved, else -1.
int runIncomeEditor(QWidget* parent, int id)
{
    // exec() runs its own event loop, in which the editor can be destroyed, for instance along
    // with its parent. The QPointer then turns null, and the test after exec() keeps the code from
    // touching a dead window.
    QPointer<TFEditIncomeList> w = new TFEditIncomeList(parent);
    if (id >= 0) {
        if (!w->EditState(QString::number(id))) {
            delete w.data(); // the reason was shown; no empty editor stays open
            return -1;
        }
        w->setWindowTitle(u"查看收入登记"_s);
    } else {
        w->BB_addClick();
        w->setWindowTitle(u"其它收入登记"_s);
    }
    const bool saved = w->exec() == QDialog::Accepted;
    if (!w)
        return -1;
    // Read before the delete, since the id lives in the editor.
    const int out = saved ? w->incomeId() : -1;
    delete w.data();
    return out;
}
} // namespace

// Builds the filter row, the grid, the buttons and the menu, then fills the list and starts to
// follow changes.
TFManIncomeList::TFManIncomeList(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    using R = qv::dates::Range;
    setObjectName(u"FManIncomeList"_s);
    setWindowTitle(u"其它收入管理"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    d->DTP_begin = qv::ui::makeDateBox(this, "DTP_begin", u"收入日期"_s);
    d->DTP_end = qv::ui::makeDateBox(this, "DTP_end", u"收入日期"_s);
    d->P_dates = new qv::ui::DateRangeButtons(
        this, "P_dates", d->DTP_begin, d->DTP_end,
        {{R::ThisWeek, u"本周"_s}, {R::ThisMonth, u"本月"_s}, {R::LastWeek, u"上周"_s}, {R::LastMonth, u"上月"_s}});
    d->E_name = make<QLineEdit>(this, "E_name");
    d->BB_query = make<QPushButton>(this, "BB_query", u"查询(&F)"_s);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"收入日期自"_s, this));
    top->addWidget(d->DTP_begin);
    top->addWidget(new QLabel(u"至"_s, this));
    top->addWidget(d->DTP_end);
    top->addWidget(d->P_dates);
    top->addWidget(new QLabel(u"收入项目"_s, this));
    top->addWidget(d->E_name);
    top->addWidget(d->BB_query);
    top->addStretch(1);

    d->DBGE_list = new qv::grid::GridView(this, "DBGE_list");
    auto* m = d->DBGE_list->model();
    m->setColumns({{u"IncomeDate"_s, u"收入日期"_s, 90},
                   {u"IncomeName"_s, u"收入项目"_s, 150},
                   {u"IncomeMoney"_s, u"收入金额"_s, 90, Qt::AlignRight | Qt::AlignVCenter, 2},
                   {u"IncomeListMemo"_s, u"备注"_s, 260}});
    // The id is no shown column, yet the query must return it: BB_editClick and BB_deleteClick
    // read it by name, and findRow in BB_addClick looks a saved income up by this key.
    m->setKeyField(u"IncomeListId"_s);
    // The order text comes from the income rules instead of being spelled out a second time here.
    m->presetSortKeys(qv::grid::parseSortText(qv::finance::incomeListSortText()));
    m->setDisplayHook(qv::grid::shortDateHook(u"IncomeDate"_s));
    d->DBGE_list->applyColumns();
    d->DBGE_list->setFooterLabel(u"IncomeName"_s, u"合计"_s);
    d->DBGE_list->setFooterFields({u"IncomeMoney"_s});

    d->L_count = make<QLabel>(this, "L_count", qv::goods::recordCountText(0));
    d->BB_add = make<QPushButton>(this, "BB_add", u"收入登记(&A)"_s);
    d->BB_edit = make<QPushButton>(this, "BB_edit", u"修改(&V)"_s);
    d->BB_delete = make<QPushButton>(this, "BB_delete", u"删除(&D)"_s);
    d->BB_print = make<QPushButton>(this, "BB_print", u"打印(&P)"_s);
    d->BB_export = make<QPushButton>(this, "BB_export", u"导出(&E)"_s);
    d->BB_exit = make<QPushButton>(this, "BB_exit", u"关闭(&X)"_s);
    auto* under = new QHBoxLayout;
    under->addWidget(d->L_count);
    under->addStretch(1);
    for (QPushButton* b : {d->BB_add, d->BB_edit, d->BB_delete, d->BB_print, d->BB_export, d->BB_exit}) {
        b->setAutoDefault(false);
        under->addWidget(b);
    }
    // Enter in E_name already runs the query through returnPressed. QDialog would press an
    // auto-default button with the same key, so the query could run twice or another button's
    // action start.
    d->BB_query->setAutoDefault(false);
    d->PM_list = new QMenu(this);
    d->PM_list->setObjectName(u"PM_list"_s);
    d->N_edit = d->PM_list->addAction(u"修改"_s);
    d->N_delete = d->PM_list->addAction(u"删除"_s);
    d->PM_list->addSeparator();
    d->N_export = d->PM_list->addAction(u"导出文件"_s);
    d->N_edit->setObjectName(u"N_edit"_s);
    d->N_delete->setObjectName(u"N_delete"_s);
    d->N_export->setObjectName(u"N_export"_s);
    // Without this policy the view does not emit customContextMenuRequested, and the menu below
    // would not open.
    d->DBGE_list->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(d->DBGE_list, 1);
    lay->addLayout(under);

    connect(d->BB_query, &QPushButton::clicked, this, &TFManIncomeList::BB_queryClick);
    connect(d->P_dates, &qv::ui::DateRangeButtons::picked, this, &TFManIncomeList::BB_queryClick);
    connect(d->E_name, &QLineEdit::returnPressed, this, &TFManIncomeList::BB_queryClick);
    connect(d->BB_add, &QPushButton::clicked, this, &TFManIncomeList::BB_addClick);
    connect(d->BB_edit, &QPushButton::clicked, this, &TFManIncomeList::BB_editClick);
    connect(d->DBGE_list, &qv::grid::GridView::rowDoubleClicked, this, &TFManIncomeList::BB_editClick);
    connect(d->BB_delete, &QPushButton::clicked, this, &TFManIncomeList::BB_deleteClick);
    connect(d->BB_print, &QPushButton::clicked, this, &TFManIncomeList::BB_printClick);
    connect(d->BB_export, &QPushButton::clicked, this, &TFManIncomeList::BB_exportClick);
    connect(d->BB_exit, &QPushButton::clicked, this, &QDialog::close);
    connect(d->N_edit, &QAction::triggered, this, &TFManIncomeList::BB_editClick);
    connect(d->N_delete, &QAction::triggered, this, &TFManIncomeList::BB_deleteClick);
    connect(d->N_export, &QAction::triggered, this, &TFManIncomeList::BB_exportClick);
    // Edit and delete are greyed in an empty list. This tests the row count only; BB_editClick
    // still checks for a current row itself.
    connect(d->DBGE_list->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        const bool any = d->DBGE_list->model()->rowCount() > 0;
        d->N_edit->setEnabled(any);
        d->N_delete->setEnabled(any);
        // For a scroll area Qt gives the point in viewport coordinates, so mapping it from the
        // view itself would shift the menu by the header's size.
        d->PM_list->popup(d->DBGE_list->view()->viewport()->mapToGlobal(p));
    });
    resize(860, 520);
    BB_queryClick(); // every income, both date boxes empty
    // Comes last so that the watch's callback finds a finished grid. During the first query
    // m_changes is still null, which is why reload must not use it.
    followChanges();
}

TFManIncomeList::~TFManIncomeList() = default;

// A date box that fails its check leaves the old rows standing. The second box is not checked when
// the first one fails, so the user meets one complaint at a time.
void TFManIncomeList::BB_queryClick()
{
    if (!d->DTP_begin->check() || !d->DTP_end->check())
        return;
    reload(-1);
}

// Reads the filter from the boxes on each call, so a reload started by the watch lists what they
// hold at that moment, including a name typed but not yet queried.
void TFManIncomeList::reload(int currentId)
{
    qv::finance::showMoneyList(this, *d->DBGE_list, d->L_count,
                               qv::finance::incomeListQuery({d->DTP_begin->date(), d->DTP_end->date(), d->E_name->text()}),
                               u"无法读取收入记录。"_s, currentId);
}

// Opens an empty editor and then selects what was saved. The flush must come before findRow, or
// the new row might not be listed yet. An income outside the filter, say dated today while last
// month is shown, gives a negative row and the selection is left alone.
void TFManIncomeList::BB_addClick()
{
    const int saved = runIncomeEditor(this, -1);
    if (saved < 0)
        return;
    m_changes->flush(); // current before the focus goes back to it
    // the new income becomes the current row
    if (const int row = d->DBGE_list->model()->findRow(saved); row >= 0)
        d->DBGE_list->setCurrentRow(row);
    d->DBGE_list->setFocus();
}

void TFManIncomeList::BB_editClick()
{
    const int row = d->DBGE_list->currentRow();
    // Covers the empty list, where no row is current; the button stays enabled there.
    if (row < 0 || row >= d->DBGE_list->model()->rowCount())
        return;
    const int id = d->DBGE_list->model()->value(row, u"IncomeListId"_s).toInt();
    // The id is needed only as a sign that something was saved: the watch's reload keeps the
    // current row by itself.
    if (runIncomeEditor(this, id) >= 0)
        m_changes->flush();
}

void TFManIncomeList::BB_deleteClick()
{
    // The shared helper runs the delete; this window supplies the key column, the delete of one id
    // and the refresh. True comes back only for a row really deleted, and only then does the
    // window count as changed.
    if (qv::grid::deleteCurrentRow(
            *d->DBGE_list, this, u"IncomeListId"_s, lcFinance,
            [](const QVariant& id) { qv::finance::deleteIncome(qv::programDb(), id.toInt()); }, [this] { m_changes->flush(); }))
        m_changed = true;
}

void TFManIncomeList::BB_printClick()
{
    // The dates are taken from the boxes as they read when printing, not from the listed rows.
    const QString title = d->DTP_begin->text() + u"至"_s + d->DTP_end->text() + u"其它收入列表"_s;
    // Qt does not support exceptions leaving a slot through its event loop, so a database error
    // has to be caught here.
    try {
        qv::grid::previewGrid(this, *d->DBGE_list, title);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcFinance, this, u"无法打印。"_s, e);
    }
}

void TFManIncomeList::BB_exportClick()
{
    qv::goods::exportListAsXlsOrText(this, *d->DBGE_list);
}

void TFManIncomeList::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

void TFManIncomeList::done(int)
{
    QDialog::done(m_changed ? QDialog::Accepted : QDialog::Rejected);
}

// Called once, at the end of the constructor. BB_addClick, BB_editClick and BB_deleteClick use
// m_changes without a null test and rely on that.
void TFManIncomeList::followChanges()
{
    // an income saved or deleted on any window shows at once; the current one stays
    // current while it is listed
    m_changes = new qv::ChangeWatch(this, {qv::Entity::Income}, [this](const qv::ChangeBatch&) {
        // Set for any income change the watch reports, so the list can close with Accepted
        // although its own user changed nothing.
        m_changed = true;
        // reload gets -1 because reloadKeepingRow itself puts the current row back; naming a row
        // here as well would be a second, competing choice.
        qv::reloadKeepingRow(*d->DBGE_list, [this] { reload(-1); });
    });
}

int TFManIncomeList::currentId() const { return qv::currentKey(*d->DBGE_list); }
