/*
 * Lists payouts by date, item, memo and payment state, and opens the payout, its sale or its
 * customer from the current row. The boxes are the one source of the filter: filter() reads them,
 * payoutListQuery makes the statement and showMoneyList fills the grid. An opener can preset the
 * boxes through setFilter, also with an exact item name, kept in m_exactName beside the box.
 * Changes return through the ChangeWatch from followChanges, which the add, edit and delete slots
 * flush to see them at once.
 */
#include "ManPayoutList.h"
#include "FinanceOpenings.h"
#include "SalesOpenings.h"

#include "DateBox.h"
#include "DateRange.h"
#include "BuyGridKit.h"
#include "ChangedRow.h"
#include "Db.h"
#include "MoneyListQuery.h"
#include "FileChooser.h"
#include "GoodsFiles.h"
#include "GoodsOpenings.h"
#include "GridDelete.h"
#include "GridHooks.h"
#include "GridKit.h"
#include "KeptRow.h"
#include "GridExport.h"
#include "GridPrint.h"
#include "MsgBox.h"
#include "Openings.h"
#include "ProgramDb.h"
#include "Report.h"
#include "SaleMoney.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The window's widgets and menu actions, held as raw pointers because their Qt parents delete
// them.
struct TFManPayoutList::Controls {
    qv::ui::DateBox* DTP_begin = nullptr;
    qv::ui::DateBox* DTP_end = nullptr;
    qv::ui::DateRangeButtons* P_dates = nullptr;
    QLineEdit* E_name = nullptr;
    QLineEdit* E_memo = nullptr;
    QPushButton* BB_query = nullptr;
    qv::grid::GridView* DBGE_list = nullptr;
    QCheckBox* CB_unpaid = nullptr;
    QLabel* L_count = nullptr;
    QLabel* L_red = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_edit = nullptr;
    QPushButton* BB_delete = nullptr;
    QPushButton* BB_print = nullptr;
    QPushButton* BB_export = nullptr;
    QPushButton* BB_exit = nullptr;
    QMenu* PM_list = nullptr;
    QAction* N_custom = nullptr;
    QAction* N_sale = nullptr;
    QAction* N_payout = nullptr;
    QAction* N_export = nullptr;
};

// Builds the window, lists once with an unset filter and then starts the watch. An opener that
// wants other rows calls setFilter afterwards, which queries again.
TFManPayoutList::TFManPayoutList(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    using R = qv::dates::Range;
    setObjectName(u"FManPayoutList"_s);
    setWindowTitle(u"支出管理"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    d->DTP_begin = qv::ui::makeDateBox(this, "DTP_begin", u"支出日期"_s);
    d->DTP_end = qv::ui::makeDateBox(this, "DTP_end", u"支出日期"_s);
    d->P_dates = new qv::ui::DateRangeButtons(
        this, "P_dates", d->DTP_begin, d->DTP_end,
        {{R::ThisWeek, u"本周"_s}, {R::ThisMonth, u"本月"_s}, {R::LastWeek, u"上周"_s}, {R::LastMonth, u"上月"_s}});
    d->E_name = make<QLineEdit>(this, "E_name");
    d->E_memo = make<QLineEdit>(this, "E_memo");
    d->BB_query = make<QPushButton>(this, "BB_query", u"查询(&F)"_s);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"支出日期自"_s, this));
    top->addWidget(d->DTP_begin);
    top->addWidget(new QLabel(u"至"_s, this));
    top->addWidget(d->DTP_end);
    top->addWidget(d->P_dates);
    top->addWidget(new QLabel(u"支出项目"_s, this));
    top->addWidget(d->E_name);
    top->addWidget(new QLabel(u"备注"_s, this));
    top->addWidget(d->E_memo);
    top->addWidget(d->BB_query);
    top->addStretch(1);

    d->DBGE_list = new qv::grid::GridView(this, "DBGE_list");
    auto* m = d->DBGE_list->model();
    m->setColumns({{u"PayoutDate"_s, u"支出日期"_s, 90},
                   {u"PayoutName"_s, u"支出项目"_s, 130},
                   {u"PayoutMoney"_s, u"支出金额"_s, 90, Qt::AlignRight | Qt::AlignVCenter, 2},
                   {u"payIsDone"_s, u"支付情况"_s, 70},
                   {u"PayoutListMemo"_s, u"备注"_s, 200},
                   {u"SaleNo"_s, u"销售单号"_s, 110},
                   {u"customName"_s, u"客户姓名"_s, 90},
                   {u"CustomCompany"_s, u"客户单位"_s, 150}});
    // The query must return more than the shown columns: PayoutListID as the key for edit, delete
    // and findRow, SaleSaleNo to open the sale and CustomID to open the customer. SaleNo is only
    // the number for display.
    m->setKeyField(u"PayoutListID"_s);
    m->presetSortKeys(qv::grid::parseSortText(qv::finance::payoutListSortText()));
    m->setDisplayHook(qv::grid::shortDateHook(u"PayoutDate"_s));
    // Compares with the displayed word, so payIsDone has to arrive as this text and not as a flag;
    // if the query's wording changes, the red rows go unless this line changes too. A row with
    // another text keeps the default style.
    m->setRowStyler([](const qv::grid::Row& r) {
        qv::grid::RowStyle s;
        if (r.value(u"payIsDone"_s).toString() == u"未支付"_s)
            s.text = QColor(Qt::red);
        return s;
    });
    d->DBGE_list->applyColumns();
    d->DBGE_list->setFooterLabel(u"PayoutName"_s, u"合计"_s);
    d->DBGE_list->setFooterFields({u"PayoutMoney"_s});

    d->CB_unpaid = make<QCheckBox>(this, "CB_unpaid", u"只显示未支付记录"_s);
    d->L_count = make<QLabel>(this, "L_count", qv::goods::recordCountText(0));
    d->L_red = make<QLabel>(this, "L_red", u"红色标识为未支付的记录"_s);
    d->L_red->setStyleSheet(u"color: red;"_s);
    d->BB_add = make<QPushButton>(this, "BB_add", u"支出登记(&A)"_s);
    d->BB_edit = make<QPushButton>(this, "BB_edit", u"修改(&V)"_s);
    d->BB_delete = make<QPushButton>(this, "BB_delete", u"删除(&D)"_s);
    d->BB_print = make<QPushButton>(this, "BB_print", u"打印(&P)"_s);
    d->BB_export = make<QPushButton>(this, "BB_export", u"导出(&E)"_s);
    d->BB_exit = make<QPushButton>(this, "BB_exit", u"关闭(&X)"_s);
    auto* under = new QHBoxLayout;
    under->addWidget(d->CB_unpaid);
    under->addWidget(d->L_count);
    under->addWidget(d->L_red);
    under->addStretch(1);
    for (QPushButton* b : {d->BB_add, d->BB_edit, d->BB_delete, d->BB_print, d->BB_export, d->BB_exit}) {
        b->setAutoDefault(false);
        under->addWidget(b);
    }
    // Enter in E_name or E_memo runs the query by itself; an auto-default button would be pressed
    // by the same key as well.
    d->BB_query->setAutoDefault(false);

    d->PM_list = new QMenu(this);
    d->PM_list->setObjectName(u"PM_list"_s);
    d->N_custom = d->PM_list->addAction(u"查看客户信息"_s);
    d->N_sale = d->PM_list->addAction(u"查看销售单"_s);
    d->N_payout = d->PM_list->addAction(u"查看支出单"_s);
    d->PM_list->addSeparator();
    d->N_export = d->PM_list->addAction(u"导出文件"_s);
    d->N_custom->setObjectName(u"N_custom"_s);
    d->N_sale->setObjectName(u"N_sale"_s);
    d->N_payout->setObjectName(u"N_payout"_s);
    d->N_export->setObjectName(u"N_export"_s);
    d->DBGE_list->view()->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(d->DBGE_list, 1);
    lay->addLayout(under);

    connect(d->BB_query, &QPushButton::clicked, this, &TFManPayoutList::BB_queryClick);
    connect(d->P_dates, &qv::ui::DateRangeButtons::picked, this, &TFManPayoutList::BB_queryClick);
    // clicked and not toggled: clicked comes from the user only, so the setChecked in setFilter
    // does not start a query of its own before the filter is complete.
    connect(d->CB_unpaid, &QCheckBox::clicked, this, &TFManPayoutList::BB_queryClick);
    connect(d->BB_add, &QPushButton::clicked, this, &TFManPayoutList::BB_addClick);
    connect(d->BB_edit, &QPushButton::clicked, this, &TFManPayoutList::BB_editClick);
    connect(d->DBGE_list, &qv::grid::GridView::rowDoubleClicked, this, &TFManPayoutList::BB_editClick);
    connect(d->BB_delete, &QPushButton::clicked, this, &TFManPayoutList::BB_deleteClick);
    connect(d->BB_print, &QPushButton::clicked, this, &TFManPayoutList::BB_printClick);
    connect(d->BB_export, &QPushButton::clicked, this, &TFManPayoutList::BB_exportClick);
    connect(d->BB_exit, &QPushButton::clicked, this, &QDialog::close);
    connect(d->N_payout, &QAction::triggered, this, &TFManPayoutList::BB_editClick);
    connect(d->N_export, &QAction::triggered, this, &TFManPayoutList::BB_exportClick);
    connect(d->N_sale, &QAction::triggered, this, [this] {
        const int row = d->DBGE_list->currentRow();
        if (row < 0 || row >= d->DBGE_list->model()->rowCount())
            return;
        // updateMenu enables the action only for a row whose SaleSaleNo is not empty, so a payout
        // without a sale does not offer this.
        const QString saleNo = d->DBGE_list->model()->value(row, u"SaleSaleNo"_s).toString();
        // a save there reaches the list through its notices
        qv::openWindow(qv::OpenSaleEntry{.saleNo = saleNo, .caption = u"查看销售登记单"_s}, this);
    });
    // Works on the row current when the action fires, and checks it again, since the list may have
    // been reloaded while the menu was open.
    connect(d->N_custom, &QAction::triggered, this, [this] {
        const int row = d->DBGE_list->currentRow();
        if (row < 0 || row >= d->DBGE_list->model()->rowCount())
            return;
        qv::openWindow(qv::OpenCustomerEditor{.customId = d->DBGE_list->model()->value(row, u"CustomID"_s).toInt()},
                       this);
    });
    connect(d->DBGE_list->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // The actions are set just before the menu opens and at no other time, so nothing has to
        // follow each change of the current row.
        updateMenu();
        d->PM_list->popup(d->DBGE_list->view()->viewport()->mapToGlobal(p));
    });
    for (QLineEdit* e : {d->E_name, d->E_memo})
        connect(e, &QLineEdit::returnPressed, this, &TFManPayoutList::BB_queryClick);
    resize(1000, 560);
    query(); // every payout, both date boxes empty
    // Must stay after the grid is built, as the callback reloads it, and must not be dropped: the
    // slots use m_changes without a null test.
    followChanges();
}

TFManPayoutList::~TFManPayoutList() = default;

// Turns the boxes into the filter for payoutListQuery. It changes nothing, so reload can call it
// each time.
qv::finance::PayoutFilter TFManPayoutList::filter() const
{
    qv::finance::PayoutFilter f;
    f.from = d->DTP_begin->date();
    f.to = d->DTP_end->date();
    f.name = d->E_name->text().trimmed();
    // The exact name counts only while the box still shows it letter for letter, blanks included,
    // hence the untrimmed compare. Handed "rent", the list asks for exactly that item; once the
    // box reads "rent office", the text becomes an ordinary name search. Typing "rent" back makes
    // it exact again, since m_exactName is kept.
    if (m_exactName && d->E_name->text() == *m_exactName) {
        f.exactName = m_exactName;
        // The two name conditions exclude each other: the text goes out either as name or as
        // exactName.
        f.name.clear();
    }
    f.memo = d->E_memo->text().trimmed();
    f.onlyUnpaid = d->CB_unpaid->isChecked();
    return f;
}

// Replaces the whole filter: fields left unset in f empty their boxes, and an f without exactName
// drops the one kept from before.
void TFManPayoutList::setFilter(const qv::finance::PayoutFilter& f)
{
    d->DTP_begin->setDate(f.from);
    d->DTP_end->setDate(f.to);
    m_exactName = f.exactName;
    // The box must show precisely the exact name, because filter() compares the two to decide
    // whether it still applies.
    d->E_name->setText(f.exactName ? *f.exactName : f.name);
    d->E_memo->setText(f.memo);
    d->CB_unpaid->setChecked(f.onlyUnpaid);
    // Not BB_queryClick, which would throw away an empty exact name and so list every item where
    // the blank one was asked for.
    query();
}

// Needed because an empty exact name equals an empty box, so filter() cannot tell the two wishes
// apart. After setFilter with an empty exactName the blank item's payouts are listed; the next
// press of the button lists all items. An exact name with text needs no reset here, as filter()
// drops it once the box differs.
void TFManPayoutList::BB_queryClick()
{
    // the user's query lists what the boxes say: an empty item box means every item,
    // not the blank item a statistic row handed over
    if (m_exactName && m_exactName->isEmpty())
        m_exactName.reset();
    query();
}

// The common way in for the constructor, setFilter and the user's query. A date box that fails its
// check keeps the former rows.
void TFManPayoutList::query()
{
    if (!d->DTP_begin->check() || !d->DTP_end->check())
        return;
    reload(-1);
}

// The watch calls this directly and so passes by the date checks in query(); the boxes are read as
// they stand then.
void TFManPayoutList::reload(int currentId)
{
    qv::finance::showMoneyList(this, *d->DBGE_list, d->L_count, qv::finance::payoutListQuery(filter()),
                               u"无法读取支出记录。"_s, currentId);
}

void TFManPayoutList::updateMenu()
{
    const int row = d->DBGE_list->currentRow();
    const bool any = row >= 0 && row < d->DBGE_list->model()->rowCount();
    // Short-circuits on any, so no value is read from a row that does not exist.
    const bool sale = any && !d->DBGE_list->model()->value(row, u"SaleSaleNo"_s).toString().isEmpty();
    d->N_payout->setEnabled(any);
    d->N_sale->setEnabled(sale);
    // The customer hangs on the sale too: a payout that belongs to no sale has no customer to
    // show.
    d->N_custom->setEnabled(sale);
}

void TFManPayoutList::BB_addClick()
{
    // No value means nothing was saved, and then neither the list nor the focus is touched.
    const std::optional<int> saved = qv::openWindow(qv::OpenPayoutEditor{.caption = u"支出登记"_s}, this);
    if (!saved)
        return;
    // The reload has to happen before findRow can see the new payout. If the filter leaves it out,
    // for example a paid one while only unpaid are shown, the row is negative and the selection
    // stays as it was.
    m_changes->flush(); // current before the focus goes back to it
    // the new payout becomes the current row
    if (const int row = d->DBGE_list->model()->findRow(*saved); row >= 0)
        d->DBGE_list->setCurrentRow(row);
    d->DBGE_list->setFocus();
}

void TFManPayoutList::BB_editClick()
{
    const int row = d->DBGE_list->currentRow();
    if (row < 0 || row >= d->DBGE_list->model()->rowCount())
        return;
    const int id = d->DBGE_list->model()->value(row, u"PayoutListID"_s).toInt();
    // Tests whether an id came back, not its value. The current row needs no care here, since the
    // watch's reload keeps it.
    if (qv::openWindow(qv::OpenPayoutEditor{.payoutListId = id, .caption = u"查看支出登记"_s}, this))
        m_changes->flush();
}

void TFManPayoutList::BB_deleteClick()
{
    // A payout of a sale carries that sale's fees: its delete once left the sale's
    // mrefDef2 with the old sum, so the sale list showed a wrong profit. The fee list's
    // delete puts the fee sum right in the same transaction.
    if (qv::grid::deleteCurrentRow(
            *d->DBGE_list, this, u"PayoutListID"_s, lcFinance,
            [](const QVariant& id) { qv::sales::deletePayout(qv::programDb(), id.toInt()); },
            [this] { m_changes->flush(); }))
        m_changed = true;
}

void TFManPayoutList::BB_printClick()
{
    // Built from the boxes as they read now, so the heading follows the dates entered and not the
    // rows.
    const QString title = d->DTP_begin->text() + u"至"_s + d->DTP_end->text() + u"支出费用列表"_s;
    try {
        // Caught below because an exception must not leave a slot through Qt's event loop.
        qv::grid::previewGrid(this, *d->DBGE_list, title);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcFinance, this, QString(), e);
    }
}

void TFManPayoutList::BB_exportClick()
{
    qv::goods::exportListAsXlsOrText(this, *d->DBGE_list);
}

void TFManPayoutList::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

void TFManPayoutList::done(int)
{
    // Replaces the result passed in, so closing the window in any way still tells the opener about
    // earlier changes.
    QDialog::done(m_changed ? QDialog::Accepted : QDialog::Rejected);
}

void TFManPayoutList::followChanges()
{
    // the payouts shown carry their sale's number and customer: a sale deleted (its
    // payouts go with it) or a customer renamed shows as well
    m_changes = new qv::ChangeWatch(this, {qv::Entity::Payout, qv::Entity::Sale, qv::Entity::Customer},
                                    [this](const qv::ChangeBatch& b) {
                                        // Only a payout change counts for the dialog result. A
                                        // renamed customer reloads the rows, but by itself lets
                                        // the window close with Rejected.
                                        if (b.has(qv::Entity::Payout))
                                            m_changed = true;
                                        // -1 leaves the choice of row to reloadKeepingRow, which
                                        // restores the one current before the reload.
                                        qv::reloadKeepingRow(*d->DBGE_list, [this] { reload(-1); });
                                    });
}

int TFManPayoutList::currentId() const { return qv::currentKey(*d->DBGE_list); }
