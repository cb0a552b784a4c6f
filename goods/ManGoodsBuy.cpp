/*
 * Lists purchase bills by a filter and starts the work on them: entry, viewing, deletion, payment,
 * printing and export. The input boxes take effect only through BB_queryClick, which packs them
 * into m_filter; every reload and the detail and group windows then use that filter. Changes come
 * in through m_watch, whose callback runs the query again and keeps the current bill, and the
 * window flushes it after its own saves so that the list is up to date before the next step.
 * m_changed notes that the data may have changed and decides the result done() reports.
 */
#include "ManGoodsBuy.h"

#include "BuyBillPrint.h"
#include "BuyGridKit.h"
#include "BuyListRules.h"
#include "Changes.h"
#include "Clock.h"
#include "DateBox.h"
#include "DateRange.h"
#include "Db.h"
#include "GridExport.h"
#include "GridKit.h"
#include "KeptRow.h"
#include "GridPrint.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "Statement.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const qv::db::Statement kProviderNames{"buylist.providerNames",
                                       u"select GProviderName from S_GoodsProvider order by GProviderName"};

} // namespace

// Plain pointers to children of the dialog, which deletes them; the struct itself belongs to the
// unique_ptr.
struct TFManGoodsBuy::Controls {
    qv::ui::DateBox* DTP_begin = nullptr;
    qv::ui::DateBox* DTP_end = nullptr;
    qv::ui::DateRangeButtons* P_dates = nullptr;
    QComboBox* CB_provider = nullptr;
    QLineEdit* E_remark = nullptr;
    QPushButton* BB_query = nullptr;
    qv::grid::GridView* DBGE_list = nullptr;
    QCheckBox* CB_unpaid = nullptr;
    QLabel* L_red = nullptr;
    QLabel* L_count = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_view = nullptr;
    QPushButton* BB_delete = nullptr;
    QPushButton* BB_detail = nullptr;
    QPushButton* BB_print = nullptr;
    QPushButton* BB_export = nullptr;
    QPushButton* BB_exit = nullptr;
    QMenu* PM_print = nullptr;
    QMenu* PM_list = nullptr;
    // Its enabled state is also a condition: N_setPaidClick refreshes it and goes no further when
    // it is off.
    QAction* N_setPaid = nullptr;
    QAction* N_lineDetail = nullptr;
    QAction* N_group = nullptr;
};

// The order matters: runFilter needs the grid, the count label and N_setPaid, so the first query
// comes after all of them are made, and the watch starts last, when there is a list to reload.
TFManGoodsBuy::TFManGoodsBuy(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    using R = qv::dates::Range;
    setObjectName(u"FManGoodsBuy"_s);
    setWindowTitle(u"商品入库管理(所有供应商)"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(1100, 620);

    d->DTP_begin = qv::ui::makeDateBox(this, "DTP_begin", u"入库日期"_s);
    d->DTP_end = qv::ui::makeDateBox(this, "DTP_end", u"入库日期"_s);
    d->P_dates = new qv::ui::DateRangeButtons(
        this, "P_dates", d->DTP_begin, d->DTP_end,
        {{R::ThisWeek, u"本周"_s}, {R::LastWeek, u"上周"_s}, {R::ThisMonth, u"本月"_s}, {R::LastMonth, u"上月"_s},
         {R::MonthBefore, u"前月"_s}});
    d->CB_provider = make<QComboBox>(this, "CB_provider");
    d->CB_provider->setEditable(true);
    d->CB_provider->setMinimumWidth(160);
    d->E_remark = make<QLineEdit>(this, "E_remark");
    d->BB_query = make<QPushButton>(this, "BB_query", u"查询(&F)"_s);
    // Buttons in a QDialog are auto-default, so Enter in a field would press one of them. It is
    // switched off here and for the lower buttons, and runOnEnter ties Enter to the query instead.
    d->BB_query->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"入库日期"_s, this));
    top->addWidget(d->DTP_begin);
    top->addWidget(new QLabel(u"至"_s, this));
    top->addWidget(d->DTP_end);
    top->addWidget(new QLabel(u"供应商"_s, this));
    top->addWidget(d->CB_provider);
    top->addWidget(new QLabel(u"备注"_s, this));
    top->addWidget(d->E_remark);
    top->addWidget(d->BB_query);
    top->addStretch(1);

    d->DBGE_list = new qv::grid::GridView(this, "DBGE_list");
    auto* m = d->DBGE_list->model();
    m->setColumns({{u"BuyNo"_s, u"入库单号"_s, 100},
                   {u"BuyDate"_s, u"入库日期"_s, 120},
                   {u"BuySubject"_s, u"摘要描述"_s, 150},
                   {u"GProviderName"_s, u"供应商"_s, 150},
                   {u"BuyMoney"_s, u"入库金额"_s, 90, Qt::AlignRight | Qt::AlignVCenter, 2},
                   {u"StrDef2"_s, u"付款日期"_s, 90},
                   {u"BuyRemark"_s, u"备注"_s, 150},
                   {u"PAYMONEY"_s, u"已付金额"_s, 90, Qt::AlignRight | Qt::AlignVCenter, 2},
                   {u"NOTPAY"_s, u"未付金额"_s, 90, Qt::AlignRight | Qt::AlignVCenter, 2},
                   {u"StrDef3"_s, u"录入员"_s, 80}});
    m->setKeyField(u"BuyNo"_s);
    m->presetSortKeys(qv::grid::parseSortText(qv::goods::buyListSortText()));
    m->setRowStyler([](const qv::grid::Row& r) {
        // An empty StrDef2, the payment date, marks a bill as unpaid. updateRowActions uses the
        // same test, so red rows are the ones that can be set paid.
        qv::grid::RowStyle s;
        if (r.value(u"StrDef2"_s).toString().isEmpty())
            s.text = Qt::red;
        return s;
    });
    // Only the date gets a text of its own; nullopt leaves the other columns to the grid.
    m->setDisplayHook([](const qv::grid::Row& r, const qv::grid::Column& c) -> std::optional<QString> {
        if (c.field == u"BuyDate"_s)
            return qv::goods::buyDateText(r.value(c.field));
        return std::nullopt;
    });
    d->DBGE_list->applyColumns();
    d->DBGE_list->setFooterLabel(u"GProviderName"_s, u"合计"_s);
    d->DBGE_list->setFooterFields({u"BuyMoney"_s, u"PAYMONEY"_s, u"NOTPAY"_s});

    d->CB_unpaid = make<QCheckBox>(this, "CB_unpaid", u"只显示未付款记录"_s);
    d->L_red = make<QLabel>(this, "L_red", u"红色标识为未付款记录"_s);
    d->L_red->setStyleSheet(u"color: red;"_s);
    d->L_count = make<QLabel>(this, "L_count", qv::goods::recordCountText(0));
    auto* under = new QHBoxLayout;
    under->addWidget(d->CB_unpaid);
    under->addSpacing(20);
    under->addWidget(d->L_red);
    under->addStretch(1);
    under->addWidget(d->L_count);

    d->BB_add = make<QPushButton>(this, "BB_add", u"入库登记(&A)"_s);
    d->BB_view = make<QPushButton>(this, "BB_view", u"查看(&V)"_s);
    d->BB_delete = make<QPushButton>(this, "BB_delete", u"删除(&D)"_s);
    d->BB_detail = make<QPushButton>(this, "BB_detail", u"明细(&L)"_s);
    d->BB_print = make<QPushButton>(this, "BB_print", u"打印(&P)"_s);
    d->BB_export = make<QPushButton>(this, "BB_export", u"导出(&E)"_s);
    d->BB_exit = make<QPushButton>(this, "BB_exit", u"关闭(&X)"_s);
    d->PM_print = qv::ui::named(new QMenu(this), "PM_print");
    qv::ui::action(d->PM_print, "N_printList", u"打印上图列表"_s, this, &TFManGoodsBuy::N_printListClick);
    qv::ui::action(d->PM_print, "N_printBills", u"打印上图入库单"_s, this, &TFManGoodsBuy::N_printBillsClick);
    d->BB_print->setMenu(d->PM_print);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {d->BB_add, d->BB_view, d->BB_delete, d->BB_detail, d->BB_print, d->BB_export, d->BB_exit}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }

    d->PM_list = qv::ui::named(new QMenu(this), "PM_list");
    d->N_setPaid = qv::ui::action(d->PM_list, "N_setPaid", u"设为已付款(&G)"_s, this, &TFManGoodsBuy::N_setPaidClick);
    d->PM_list->addSeparator();
    d->N_lineDetail =
        qv::ui::action(d->PM_list, "N_lineDetail", u"查看入库商品明细"_s, this, &TFManGoodsBuy::BB_detailClick);
    d->N_group = qv::ui::action(d->PM_list, "N_group", u"查看入库商品汇总"_s, this, &TFManGoodsBuy::N_groupClick);
    d->DBGE_list->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The item's state is brought up to date just before the menu shows. The position comes in
    // viewport coordinates, so it is the viewport that maps it to the screen, not the view.
    connect(d->DBGE_list->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        updateRowActions();
        d->PM_list->popup(d->DBGE_list->view()->viewport()->mapToGlobal(at));
    });

    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(d->P_dates);
    v->addWidget(d->DBGE_list, 1);
    v->addLayout(under);
    v->addLayout(buttons);

    connect(d->BB_query, &QPushButton::clicked, this, &TFManGoodsBuy::BB_queryClick);
    connect(d->P_dates, &qv::ui::DateRangeButtons::picked, this, &TFManGoodsBuy::BB_queryClick);
    // clicked fires for the user's action only, so setting the box from code would not start a
    // query.
    connect(d->CB_unpaid, &QCheckBox::clicked, this, &TFManGoodsBuy::BB_queryClick);
    connect(d->BB_add, &QPushButton::clicked, this, &TFManGoodsBuy::BB_addClick);
    connect(d->BB_view, &QPushButton::clicked, this, &TFManGoodsBuy::BB_viewClick);
    connect(d->BB_delete, &QPushButton::clicked, this, &TFManGoodsBuy::BB_deleteClick);
    connect(d->BB_detail, &QPushButton::clicked, this, &TFManGoodsBuy::BB_detailClick);
    connect(d->BB_export, &QPushButton::clicked, this, &TFManGoodsBuy::BB_exportClick);
    connect(d->BB_exit, &QPushButton::clicked, this, &QDialog::reject);
    // A double click does not go through BB_view, so the right that disables the button has to be
    // tested here again.
    connect(d->DBGE_list, &qv::grid::GridView::rowDoubleClicked, this, [this] {
        if (m_viewAllowed)
            BB_viewClick();
    });
    // Qt gives a view a new selection model when its model is set, so this connection holds only
    // while the grid keeps the model it has now.
    connect(d->DBGE_list->view()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { updateRowActions(); });
    qv::goods::runOnEnter({d->DTP_begin, d->DTP_end, d->CB_provider, d->E_remark}, this, [this] { BB_queryClick(); });

    // the rights
    const bool noEntry = qv::rightRefused(u"L7"_s), noView = qv::rightRefused(u"L8"_s);
    d->BB_add->setEnabled(!noEntry);
    m_viewAllowed = !noView;
    d->BB_view->setEnabled(!noView);
    // The detail button needs both rights: with only L8 refused, entry stays possible while
    // viewing and detail are off.
    d->BB_detail->setEnabled(!noEntry && !noView);
    d->BB_delete->setEnabled(!qv::rightRefused(u"L9"_s));

    loadProviderNames();
    // The first list comes from m_filter as constructed, not from the input boxes, which count
    // only from the first query on.
    runFilter();
    // a bill saved, paid or deleted on another window or counter shows at once; the
    // current bill stays current while it is still listed; the provider box offers the
    // providers as they are now
    m_watch = new qv::ChangeWatch(this, {qv::Entity::BuyBill, qv::Entity::Provider}, [this](const qv::ChangeBatch& b) {
        // The names are read again only when a provider changed, but the list in either case,
        // because its rows show provider names too.
        if (b.has(qv::Entity::Provider))
            loadProviderNames();
        qv::reloadKeepingRow(*d->DBGE_list, [this] { runFilter(); });
    });
}

void TFManGoodsBuy::loadProviderNames()
{
    const QString typed = d->CB_provider->currentText(); // what the user typed or chose stays
    // Clearing and refilling changes the box's index and text; blocked, these steps reach no
    // listener as if the user had made them.
    const QSignalBlocker quiet(d->CB_provider);
    d->CB_provider->clear();
    try {
        QSqlQuery q = qv::db::run(qv::programDb(), kProviderNames);
        while (q.next())
            d->CB_provider->addItem(q.value(0).toString());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, QString(), e);
    }
    // The index comes before the text, because setting it overwrites the edit field. A name no
    // longer listed gives -1, which empties the field, and the next line puts the typed text back.
    // This also runs after a failed read, so the user's text survives that.
    d->CB_provider->setCurrentIndex(d->CB_provider->findText(typed));
    d->CB_provider->setEditText(typed);
}

// Defined here because deleting Controls needs its full definition.
TFManGoodsBuy::~TFManGoodsBuy() = default;

// Ties the window to one provider. The id is kept twice: m_filter serves the query run now,
// m_providerId goes into each filter BB_queryClick builds later and into new bills. The rest of
// the filter stays as it is.
void TFManGoodsBuy::setProviderID(int providerId)
{
    m_providerId = providerId;
    d->CB_provider->setEnabled(false);
    m_filter.providerId = providerId;
    runFilter();
}

void TFManGoodsBuy::BB_queryClick()
{
    // An entry that fails its check ends the query before m_filter is touched, so the list and its
    // filter still belong together.
    if (!d->DTP_begin->check() || !d->DTP_end->check())
        return;
    // Built from scratch and assigned as a whole, so nothing of the previous query lingers in it.
    qv::BuyFilter f;
    f.from = d->DTP_begin->date();
    f.to = d->DTP_end->date();
    f.providerId = m_providerId;
    f.providerText = d->CB_provider->currentText();
    f.remarkText = d->E_remark->text();
    f.onlyUnpaid = d->CB_unpaid->isChecked();
    m_filter = f;
    runFilterInListOrder();
    // A new query starts at the top; keeping the current bill is for reloads with the same filter.
    d->DBGE_list->setCurrentRow(0);
}

// Puts the list's own order back before the query. Plain runFilter leaves the sort keys alone, so
// a reload from a notice does not disturb them.
void TFManGoodsBuy::runFilterInListOrder()
{
    d->DBGE_list->model()->presetSortKeys(qv::grid::parseSortText(qv::goods::buyListSortText()));
    runFilter();
}

void TFManGoodsBuy::runFilter()
{
    qv::goods::showBuyQuery(this, *d->DBGE_list, d->L_count, qv::goods::buyListQuery(m_filter));
    // Called directly, so that the menu item matches the new rows even when no change of the
    // current row is signalled.
    updateRowActions();
}

void TFManGoodsBuy::updateRowActions()
{
    const int row = d->DBGE_list->currentRow();
    const auto* m = d->DBGE_list->model();
    // The row is tested before its value is read, so an empty list or one without a current row
    // simply turns the item off.
    d->N_setPaid->setEnabled(m->rowCount() > 0 && row >= 0 && m->value(row, u"StrDef2"_s).toString().isEmpty());
}

// Without a current row the number is empty, which viewing and deleting take as the sign to do
// nothing.
QString TFManGoodsBuy::currentBuyNo() const
{
    const int row = d->DBGE_list->currentRow();
    return row < 0 ? QString() : d->DBGE_list->model()->value(row, u"BuyNo"_s).toString();
}

void TFManGoodsBuy::MyLocateRec(const QString& buyNo)
{
    // BuyNo is the grid's key field, so the bill number can be looked up directly. A bill that is
    // not listed leaves the current row where it was.
    const int row = d->DBGE_list->model()->findRow(buyNo);
    if (row >= 0)
        d->DBGE_list->setCurrentRow(row);
}

void TFManGoodsBuy::BB_addClick()
{
    const bool stored = qv::openWindow(
        qv::OpenBuyBillEntry{.append = true, .providerId = m_providerId, .caption = u"商品入库登记"_s}, this);
    if (!stored)
        return;
    m_changed = true;
    // the save's notice reloads the list; the newest bill heads it
    m_watch->flush();
    // This works only after the flush: set earlier, row 0 would be an old bill, and the reload
    // would then follow that bill's key down the list.
    d->DBGE_list->setCurrentRow(0);
}

void TFManGoodsBuy::BB_viewClick()
{
    const QString no = currentBuyNo();
    if (no.isEmpty())
        return;
    const bool stored =
        qv::openWindow(qv::OpenBuyBillEntry{.append = false, .caption = u"查看入库登记单"_s, .buyNo = no}, this);
    if (!stored)
        return;
    m_changed = true;
    m_watch->flush(); // the save's notice reloads the list now, the bill kept current
}

void TFManGoodsBuy::BB_deleteClick()
{
    const QString no = currentBuyNo();
    if (no.isEmpty())
        return;
    if (!qv::askYesNo(u"确定要删除所选记录吗？"_s, this))
        return;
    // Read before the delete, as the place to return to if the bill turns out to be gone already.
    const int row = d->DBGE_list->currentRow();
    bool deleted = false;
    try {
        deleted = qv::goods::deleteBuyBill(qv::programDb(), no);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法删除。"_s, e);
        return;
    }
    // Set for both outcomes, since a bill that has vanished also means the data differs from what
    // the caller last saw; only an error skips it.
    m_changed = true;
    if (deleted) {
        m_watch->flush(); // the delete's notice reloads the list
        qv::hintInfo(u"删除完成，库存改变。"_s, this);
    } else {
        // gone meanwhile on another counter, whose notice this program does not hear
        runFilter();
        // Row 9 of a list that now has 9 rows becomes row 8, and an empty list gives -1, no row.
        d->DBGE_list->setCurrentRow(qMin(row, d->DBGE_list->model()->rowCount() - 1));
    }
}

void TFManGoodsBuy::N_setPaidClick()
{
    // The current row may have new data since the state was last set, so it is worked out again
    // before it is relied on.
    updateRowActions();
    if (!d->N_setPaid->isEnabled())
        return;
    const int row = d->DBGE_list->currentRow();
    const QString no = currentBuyNo();
    // Read once before the question, so the amount the user confirms is the one handed to
    // setBuyBillPaid.
    const double amount = qv::goods::openAmount(d->DBGE_list->model()->value(row, u"NOTPAY"_s));
    if (!qv::askYesNo(qv::goods::setPaidQuestion(amount), this))
        return;
    try {
        // Without DM_ADOConn the user name is left empty. Any outcome other than Paid leaves
        // m_changed alone, yet the list is still read again below.
        if (qv::goods::setBuyBillPaid(qv::programDb(), no, amount, DM_ADOConn ? DM_ADOConn->GetLogUserName() : QString(),
                                      qv::Clock::today()) == qv::goods::PaidOutcome::Paid)
            m_changed = true;
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法保存。"_s, e);
        return;
    }
    // paid, or changed meanwhile on another counter: the list shows the stored state
    runFilterInListOrder();
    // Goes back to the same position, not the same bill, cut to the last row when the list has
    // become shorter, as it does when only unpaid bills are shown.
    d->DBGE_list->setCurrentRow(qMin(row, d->DBGE_list->model()->rowCount() - 1));
    // Once more after the row is set, because runFilter worked the state out for whatever row was
    // current then.
    updateRowActions();
}

void TFManGoodsBuy::BB_detailClick()
{
    // Passes the filter of the last query, so the detail matches the list on screen and not boxes
    // edited since.
    if (qv::openWindow(qv::OpenGoodsBuyDetail{.filter = m_filter}, this))
        m_changed = true; // what was saved there reaches the list through its notices
}

// The result is not used: unlike the detail window, this one never sets m_changed.
void TFManGoodsBuy::N_groupClick() { qv::openWindow(qv::OpenBuyGroup{.filter = m_filter}, this); }

void TFManGoodsBuy::N_printListClick()
{
    const QString title = d->DTP_begin->text() + u"至"_s + d->DTP_end->text() + u"入库单列表"_s;
    try {
        qv::grid::previewGrid(this, *d->DBGE_list, title);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, QString(), e);
    }
}

void TFManGoodsBuy::N_printBillsClick()
{
    QStringList numbers;
    try {
        // Collects the numbers in list order; returning true asks for the next row. An error on
        // the way returns before printBuyBills, so a partial list of bills is not printed.
        d->DBGE_list->model()->forEachRow([&numbers](const qv::grid::Row& r) {
            numbers << r.value(u"BuyNo"_s).toString();
            return true;
        });
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, QString(), e);
        return;
    }
    qv::goods::printBuyBills(this, numbers);
}

void TFManGoodsBuy::BB_exportClick() { qv::goods::exportBuyGrid(this, *d->DBGE_list); }

// Closing by the button, Esc or the window frame arrives here as Rejected. After a stored change
// it still becomes Accepted, so the caller knows to refresh; without one, any code other than
// Accepted becomes Rejected.
void TFManGoodsBuy::done(int r)
{
    QDialog::done(m_changed ? QDialog::Accepted : (r == QDialog::Accepted ? QDialog::Accepted : QDialog::Rejected));
}
