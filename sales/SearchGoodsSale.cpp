/*
 * Turns what the user enters, or what a caller passes, into a SaleFilter and lists the sale lines
 * it selects. The paths that load the list all end in runFilter, which builds the statement, fills
 * the grid and refreshes the count and the menu. Two filters are kept: m_shown is what the grid
 * lists and what a change notice runs again, m_groupFilter is what the summary sums. The
 * constructor settles columns, saved layout and rights in an order that matters, since later steps
 * override earlier ones. Changes made in the windows opened from here set m_changed, which done
 * turns into the dialog's result.
 */
#include "SearchGoodsSale.h"
#include "SalesOpenings.h"

#include "BuyGridKit.h"
#include "Changes.h"
#include "KeptRow.h"
#include "DateBox.h"
#include "DateRange.h"
#include "Db.h"
#include "GridExport.h"
#include "GridHooks.h"
#include "GridKit.h"
#include "GridPrint.h"
#include "IniFile.h"
#include "ModiCost.h"
#include "MsgBox.h"
#include "Openings.h"
#include "ProgramDb.h"
#include "Report.h"
#include "ShowSaleGroup.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLayoutFile = u"GLSearchGoodsSale1.ini"_s;
const QString kLayoutSection = u"Sec_GoodsSale"_s;

// kLayoutFile is appended to this path with nothing between, so the path has to end with a
// separator. Without DM_ADOConn the result is empty, and both restoring and saving the layout are
// then skipped.
QString appFolder() { return DM_ADOConn ? DM_ADOConn->getApplicationPath() : QString(); }
// True means the named right is withheld, so callers switch something off on true. Without
// DM_ADOConn it returns false and nothing is switched off.
bool denied(const char* right) { return DM_ADOConn && DM_ADOConn->getRightByL(QLatin1StringView(right)); }

} // namespace

// Defined here and only declared in the header, so the widget kits stay out of the header. The
// pointers do not own: Qt parents free the widgets and the menu frees its actions, not this
// struct.
struct TFSearchGoodsSale::Controls {
    qv::ui::DateBox* DTP_begin = nullptr;
    qv::ui::DateBox* DTP_end = nullptr;
    qv::ui::DateRangeButtons* P_dates = nullptr;
    QLineEdit* E_goodsName = nullptr;
    QLineEdit* E_goodsNo = nullptr;
    QLineEdit* E_customName = nullptr;
    QLineEdit* E_company = nullptr;
    QLineEdit* E_saleRemark = nullptr;
    QLineEdit* E_lineRemark = nullptr;
    QLineEdit* E_tel = nullptr;
    QLineEdit* E_mobile = nullptr;
    QLineEdit* E_dir = nullptr;
    QLabel* L_myField = nullptr;
    QLineEdit* E_myField = nullptr;
    QLineEdit* E_saleMan = nullptr;
    QPushButton* BB_query = nullptr;
    QPushButton* BB_clear = nullptr;
    qv::grid::GridView* DBGE_list = nullptr;
    QLabel* L_count = nullptr;
    QLabel* L_green = nullptr;
    QPushButton* BB_group = nullptr;
    QPushButton* BB_export = nullptr;
    QPushButton* BB_print = nullptr;
    QPushButton* BB_exit = nullptr;
    QMenu* PM_list = nullptr;
    QAction* N_custom = nullptr;
    QAction* N_sale = nullptr;
    QAction* N_modiCost = nullptr;
    QAction* N_onlyGreen = nullptr;
    QAction* N_group = nullptr;
};

TFSearchGoodsSale::TFSearchGoodsSale(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    using R = qv::dates::Range;
    setObjectName(u"FSearchGoodsSale"_s);
    setWindowTitle(u"商品销售明细查询"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(1180, 680);

    d->DTP_begin = qv::ui::makeDateBox(this, "DTP_begin", u"销售日期"_s);
    d->DTP_end = qv::ui::makeDateBox(this, "DTP_end", u"销售日期"_s);
    d->P_dates = new qv::ui::DateRangeButtons(this, "P_dates", d->DTP_begin, d->DTP_end,
                                              {{R::Today, u"今天"_s},
                                               {R::ThisWeek, u"本周"_s},
                                               {R::LastWeek, u"上周"_s},
                                               {R::ThisMonth, u"本月"_s},
                                               {R::LastMonth, u"上月"_s},
                                               {R::ThisYear, u"今年"_s}});
    d->E_goodsName = make<QLineEdit>(this, "E_goodsName");
    d->E_goodsNo = make<QLineEdit>(this, "E_goodsNo");
    d->E_customName = make<QLineEdit>(this, "E_customName");
    d->E_company = make<QLineEdit>(this, "E_company");
    d->E_saleRemark = make<QLineEdit>(this, "E_saleRemark");
    d->E_lineRemark = make<QLineEdit>(this, "E_lineRemark");
    d->E_tel = make<QLineEdit>(this, "E_tel");
    d->E_mobile = make<QLineEdit>(this, "E_mobile");
    d->E_dir = make<QLineEdit>(this, "E_dir");
    d->E_dir->setPlaceholderText(u"模糊查找"_s);
    d->L_myField = make<QLabel>(this, "L_myField", u"自定义字段1"_s);
    d->E_myField = make<QLineEdit>(this, "E_myField");
    d->E_saleMan = make<QLineEdit>(this, "E_saleMan");
    d->BB_query = make<QPushButton>(this, "BB_query", u"查询(&F)"_s);
    d->BB_clear = make<QPushButton>(this, "BB_clear", u"清除(&C)"_s);

    auto* filters = new QGridLayout;
    // A filter's place counts label and box as one pair, so pair col takes grid columns col * 2
    // and col * 2 + 1: put(1, 4, ...) fills columns 8 and 9 of row 1. The date row is laid out by
    // hand, its boxes spanning columns 1 to 5 and the two buttons standing in 6 and 7.
    auto put = [&](int row, int col, QWidget* label, QWidget* box) {
        filters->addWidget(label, row, col * 2);
        filters->addWidget(box, row, col * 2 + 1);
    };
    auto label = [this](const QString& t) { return new QLabel(t, this); };
    auto* dates = new QHBoxLayout;
    dates->addWidget(d->DTP_begin);
    dates->addWidget(label(u"至"_s));
    dates->addWidget(d->DTP_end);
    dates->addWidget(d->P_dates);
    dates->addStretch(1);
    filters->addWidget(label(u"销售日期"_s), 0, 0);
    filters->addLayout(dates, 0, 1, 1, 5);
    filters->addWidget(d->BB_query, 0, 6);
    filters->addWidget(d->BB_clear, 0, 7);
    put(1, 0, label(u"产品名称"_s), d->E_goodsName);
    put(1, 1, label(u"货号"_s), d->E_goodsNo);
    put(1, 2, label(u"客户姓名"_s), d->E_customName);
    put(1, 3, label(u"单位名称"_s), d->E_company);
    put(1, 4, label(u"销售单备注"_s), d->E_saleRemark);
    put(2, 0, label(u"明细备注"_s), d->E_lineRemark);
    put(2, 1, label(u"客户电话"_s), d->E_tel);
    put(2, 2, label(u"客户手机"_s), d->E_mobile);
    put(2, 3, label(u"所属目录"_s), d->E_dir);
    put(2, 4, d->L_myField, d->E_myField);
    put(3, 0, label(u"归属业务员"_s), d->E_saleMan);

    d->DBGE_list = new qv::grid::GridView(this, "DBGE_list");
    auto* m = d->DBGE_list->model();
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    m->setColumns({{u"SaleNo"_s, u"销售单号"_s, 110},
                   {u"SaleDate"_s, u"销售日期"_s, 115},
                   {u"GoodsNo"_s, u"货号"_s, 80},
                   {u"GoodsName"_s, u"产品名称"_s, 140},
                   {u"StrDef1"_s, u"规格型号"_s, 80},
                   {u"SaleSlaveAmount"_s, u"销售数量"_s, 70, right, 2},
                   {u"GoodsUnit"_s, u"单位"_s, 45},
                   {u"SaleSlavePrice"_s, u"销售价格"_s, 70, right, 2},
                   {u"SaleSlaveMoney"_s, u"销售金额"_s, 80, right, 2},
                   {u"srefDef1"_s, u"成本单价"_s, 70, right, 2},
                   {u"SaleSlaveRemark"_s, u"明细备注"_s, 100},
                   {u"HowSend"_s, u"送货方式"_s, 70},
                   {u"HowPay"_s, u"付款方式"_s, 70},
                   {u"SaleRemark"_s, u"销售单备注"_s, 100},
                   {u"CustomShow"_s, u"客户名称"_s, 140},
                   {u"companyAddress"_s, u"单位地址"_s, 140},
                   {u"SendDate"_s, u"收款日期"_s, 90},
                   {u"SaleMan"_s, u"归属业务员"_s, 80},
                   {u"MyField1"_s, u"自定义字段1"_s, 90}});
    m->setKeyField(u"SaleSlaveID"_s);
    m->presetSortKeys(qv::grid::parseSortText(qv::sales::saleLineSortText()));
    // Changes only the text shown; the row's values stay as read. The sale number is compared with
    // the row directly above, so lines A, A, B show A, blank, B, while an order A, B, A shows all
    // three numbers. Other columns get nullopt, meaning no replacement text from here.
    m->setDisplayHook([](const qv::grid::Row& r, const qv::grid::Column& c) -> std::optional<QString> {
        if (c.field == u"SaleDate"_s)
            return qv::goods::buyDateText(r.value(c.field));
        if (c.field == u"SendDate"_s)
            return qv::grid::shortDateText(r.value(c.field));
        // a sale's number on its first line only
        if (c.field == u"SaleNo"_s && r.hasPrevious() && r.previous(c.field) == r.value(c.field))
            return QString();
        return std::nullopt;
    });
    // The tests are chained, so a line without cost in a sale still open is green and the second
    // test is not reached. Once its cost is stored, the same line falls through to red; a line
    // with cost in a sale that is not open gets no colour here.
    m->setRowStyler([](const qv::grid::Row& r) {
        qv::grid::RowStyle s;
        if (qv::sales::lineHasNoCost(r.value(u"srefDef1"_s)))
            s.text = QColor(0, 128, 0); // green wins over red
        else if (qv::sales::saleIsOpen(r.value(u"SendDate"_s)))
            s.text = QColor(Qt::red);
        return s;
    });
    d->DBGE_list->applyColumns();
    d->DBGE_list->setFooterLabel(u"GoodsName"_s, u"合计"_s);
    d->DBGE_list->setFooterFields({u"SaleSlaveAmount"_s, u"SaleSlaveMoney"_s});

    d->L_count = make<QLabel>(this, "L_count", qv::goods::recordCountText(0));
    d->L_green = make<QLabel>(this, "L_green",
                              u"绿色标识为销售时没有登记成本价的商品，将导致利润统计不准确。右键可修改。"_s);
    d->L_green->setStyleSheet(u"color: green;"_s);
    d->BB_group = make<QPushButton>(this, "BB_group", u"汇总"_s);
    d->BB_export = make<QPushButton>(this, "BB_export", u"导出(&E)"_s);
    d->BB_print = make<QPushButton>(this, "BB_print", u"打印(&P)"_s);
    d->BB_exit = make<QPushButton>(this, "BB_exit", u"关闭(&X)"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(d->L_count);
    buttons->addWidget(d->L_green);
    buttons->addStretch(1);
    // QDialog makes its push buttons auto-default, so Enter in a text box could press one of them.
    // Switching that off leaves Enter to runOnEnter below, which runs the query.
    for (QPushButton* b : {d->BB_query, d->BB_clear, d->BB_group, d->BB_export, d->BB_print, d->BB_exit})
        b->setAutoDefault(false);
    for (QPushButton* b : {d->BB_group, d->BB_export, d->BB_print, d->BB_exit})
        buttons->addWidget(b);

    d->PM_list = new QMenu(this);
    d->PM_list->setObjectName(u"PM_list"_s);
    auto action = [this](const char* name, const QString& text) {
        QAction* a = d->PM_list->addAction(text);
        a->setObjectName(QLatin1StringView(name));
        return a;
    };
    d->N_custom = action("N_custom", u"查看客户信息"_s);
    d->N_sale = action("N_sale", u"查看销售单"_s);
    d->PM_list->addSeparator();
    d->N_modiCost = action("N_modiCost", u"批量修改成本单价"_s);
    d->PM_list->addSeparator();
    d->N_onlyGreen = action("N_onlyGreen", u"只显示绿色标识行"_s);
    d->PM_list->addSeparator();
    d->N_group = action("N_group", u"查看汇总"_s);
    // Without this policy the view does not emit customContextMenuRequested, and the popup
    // connected below would not appear.
    d->DBGE_list->view()->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* v = new QVBoxLayout(this);
    v->addLayout(filters);
    v->addWidget(d->DBGE_list, 1);
    v->addLayout(buttons);

    connect(d->BB_query, &QPushButton::clicked, this, &TFSearchGoodsSale::BB_queryClick);
    connect(d->BB_clear, &QPushButton::clicked, this, &TFSearchGoodsSale::BB_clearClick);
    connect(d->P_dates, &qv::ui::DateRangeButtons::picked, this, &TFSearchGoodsSale::BB_queryClick);
    connect(d->BB_group, &QPushButton::clicked, this, &TFSearchGoodsSale::BB_groupClick);
    connect(d->N_group, &QAction::triggered, this, &TFSearchGoodsSale::BB_groupClick);
    connect(d->BB_export, &QPushButton::clicked, this, &TFSearchGoodsSale::BB_exportClick);
    connect(d->BB_print, &QPushButton::clicked, this, &TFSearchGoodsSale::BB_printClick);
    connect(d->BB_exit, &QPushButton::clicked, this, &QDialog::close);
    // A double click and the menu entry open the same editor; the flag only decides whether it
    // gets its own caption.
    connect(d->DBGE_list, &qv::grid::GridView::rowDoubleClicked, this, [this] { openCustomer(true); });
    connect(d->N_custom, &QAction::triggered, this, [this] { openCustomer(false); });
    connect(d->N_sale, &QAction::triggered, this, &TFSearchGoodsSale::openSale);
    connect(d->N_modiCost, &QAction::triggered, this, &TFSearchGoodsSale::modiCost);
    connect(d->N_onlyGreen, &QAction::triggered, this, &TFSearchGoodsSale::onlyGreen);
    // The entries are refreshed before the popup so that they match the rows listed now. The point
    // arrives in viewport coordinates, as for any scroll area, hence the mapping through
    // viewport() and not through the view.
    connect(d->DBGE_list->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        updateMenu();
        d->PM_list->popup(d->DBGE_list->view()->viewport()->mapToGlobal(p));
    });
    // Layout signals sent while the constructor arranges the columns arrive before the dialog is
    // visible and are not counted, so closing does not ask about changes the user did not make.
    connect(d->DBGE_list, &qv::grid::GridView::layoutEdited, this, [this] {
        if (isVisible())
            m_layoutChanged = true;
    });
    qv::goods::runOnEnter({d->DTP_begin, d->DTP_end, d->E_goodsName, d->E_goodsNo, d->E_customName, d->E_company,
                           d->E_saleRemark, d->E_lineRemark, d->E_tel, d->E_mobile, d->E_dir, d->E_myField,
                           d->E_saleMan},
                          this, [this] { BB_queryClick(); });

    // ---- the layout, the rights and the free field ----
    d->DBGE_list->setLoading(true);
    const QString layout = appFolder() + kLayoutFile;
    if (!appFolder().isEmpty() && QFile::exists(layout)) {
        d->DBGE_list->restoreLayout(qv::IniFile(layout), kLayoutSection);
        // Every column is made visible after the restore, so a column hidden in the saved file
        // comes back. The hiding for the free field and for L6 must stay below this loop, or the
        // loop would undo it.
        for (int c = 0; c < m->columnCount(); ++c)
            d->DBGE_list->setColumnVisible(c, true);
    }
    // The free field's caption goes to both the column header and the filter label. If none is
    // returned, or reading fails, the built-in caption stays and the dialog still opens; a failure
    // is only logged, with no box.
    try {
        if (const auto field = qv::sales::freeFieldOne(qv::programDb())) {
            const int col = m->columnOf(u"MyField1"_s);
            m->setColumnCaption(col, field->caption);
            d->L_myField->setText(field->caption);
            if (!field->shown)
                d->DBGE_list->setColumnVisible(col, false);
        }
    } catch (const qv::db::DbError& e) {
        qCWarning(lcSales) << "free field caption not read:" << e.text();
    }
    // L6: no cost column, whatever the saved layout shows
    if (denied("L6"))
        d->DBGE_list->setColumnVisible(m->columnOf(u"srefDef1"_s), false);
    // Both ways of taking the list out of the program hang on this one right; viewing and
    // filtering stay available.
    if (denied("L20")) {
        d->BB_print->setEnabled(false);
        d->BB_export->setEnabled(false);
    }
    d->DBGE_list->setLoading(false);
    updateMenu();
    // the lines of a sale saved, corrected or deleted anywhere, and a goods or customer
    // changed, show at once; the current line stays current while it is listed
    new qv::ChangeWatch(this, {qv::Entity::Sale, qv::Entity::Goods, qv::Entity::Customer},
                        [this](const qv::ChangeBatch&) {
                            // An empty statement means no filter has been run yet, so there is
                            // nothing to refresh. The reload uses m_shown and not the boxes, so
                            // text typed but not yet queried has no effect, and m_groupFilter
                            // stays as it was.
                            if (!d->DBGE_list->model()->sql().isEmpty())
                                qv::reloadKeepingRow(*d->DBGE_list, [this] { runFilter(m_shown); });
                        });
}

// Defaulted here because unique_ptr needs the full Controls type to delete it, and the header only
// declares that type.
TFSearchGoodsSale::~TFSearchGoodsSale() = default;

// The filter is built from the arguments alone, so text left in the other boxes does not narrow
// this list. An invalid date leaves its box unchanged but still goes into the filter as passed.
void TFSearchGoodsSale::setGoodsLibId(int goodsLibId, const QDate& begin, const QDate& end)
{
    if (begin.isValid())
        d->DTP_begin->setDate(begin);
    if (end.isValid())
        d->DTP_end->setDate(end);
    qv::sales::SaleFilter f;
    f.goodsLibId = goodsLibId;
    f.from = begin;
    f.to = end;
    m_groupFilter = f;
    runFilter(f);
    d->BB_group->setEnabled(false);
}

// The boxes are neither read nor filled, so they may show something other than what is listed. The
// next press of the query button replaces this filter with the boxes' content.
void TFSearchGoodsSale::DoSaleDetail(const qv::sales::SaleFilter& filter)
{
    m_groupFilter = filter;
    runFilter(filter);
}

// Sets both dates without a validity test, unlike setGoodsLibId. The remaining boxes keep their
// text and, as the query reads them all, still narrow the result.
void TFSearchGoodsSale::presetBoxes(const QString& goodsName, const QString& goodsNo, const QDate& begin,
                                    const QDate& end)
{
    d->E_goodsName->setText(goodsName);
    d->E_goodsNo->setText(goodsNo);
    d->DTP_begin->setDate(begin);
    d->DTP_end->setDate(end);
    BB_queryClick();
}

// No query call is needed here: the constructor connects the picked signal of the date buttons to
// BB_queryClick.
void TFSearchGoodsSale::pressPeriod(qv::dates::Range range) { d->P_dates->pick(range); }

// Builds a fresh filter from all the boxes, so nothing carries over from an earlier caller's
// filter or from onlyGreen. Each early return comes before m_groupFilter and runFilter, leaving
// the list and the summary on their previous filters.
void TFSearchGoodsSale::BB_queryClick()
{
    if (!d->DTP_begin->check() || !d->DTP_end->check())
        return;
    qv::sales::SaleFilter f;
    const QString dir = d->E_dir->text().trimmed();
    if (!dir.isEmpty()) {
        // Keeps two outcomes apart: a database error is reported as such, while an empty optional
        // means the query worked but no directory has that name. Only a found id reaches f.nodeId;
        // a blank box leaves nodeId at its default.
        std::optional<int> id;
        try {
            id = qv::sales::directoryIdByName(qv::programDb(), dir);
        } catch (const qv::db::DbError& e) {
            qv::reportError(lcSales, this, QString(), e);
            return;
        }
        if (!id) {
            qv::hintWarning(u"目录：%1 不存在，请检查。"_s.arg(dir), this);
            d->E_dir->setFocus();
            return;
        }
        f.nodeId = *id;
    }
    f.from = d->DTP_begin->date();
    f.to = d->DTP_end->date();
    f.saleRemark = d->E_saleRemark->text();
    f.goodsName = d->E_goodsName->text();
    f.lineRemark = d->E_lineRemark->text();
    f.goodsNo = d->E_goodsNo->text();
    f.customName = d->E_customName->text();
    f.company = d->E_company->text();
    f.tel = d->E_tel->text();
    f.mobile = d->E_mobile->text();
    f.salesman = d->E_saleMan->text();
    f.myField = d->E_myField->text();
    m_groupFilter = f;
    runFilter(f);
}

// Ends with a real query, so the list is reloaded with null dates and empty texts at once. This
// also leads back from the list that onlyGreen shows.
void TFSearchGoodsSale::BB_clearClick()
{
    d->DTP_begin->setDate({});
    d->DTP_end->setDate({});
    for (QLineEdit* e : {d->E_goodsName, d->E_goodsNo, d->E_customName, d->E_company, d->E_saleRemark,
                         d->E_lineRemark, d->E_tel, d->E_mobile, d->E_dir, d->E_myField, d->E_saleMan})
        e->clear();
    BB_queryClick();
}

// Loads the grid for one filter and leaves m_groupFilter to the callers. Change notices pass
// m_shown itself as the argument, so the assignment below may be a harmless self-assignment.
void TFSearchGoodsSale::runFilter(const qv::sales::SaleFilter& f)
{
    m_shown = f;
    const qv::sales::SqlWithParams q = qv::sales::saleLineQuery(f);
    d->DBGE_list->setLoading(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        d->DBGE_list->model()->setQuery(qv::programDb(), q.sql, q.params);
    } catch (const qv::db::DbError& e) {
        // The wait cursor is taken off while the error box is open, then set again so that the
        // single restore after the try block has its match on both paths. Returning from here
        // instead would also skip setLoading(false).
        QApplication::restoreOverrideCursor();
        qv::reportError(lcSales, this, QString(), e);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    QApplication::restoreOverrideCursor();
    d->DBGE_list->setLoading(false);
    d->L_count->setText(qv::goods::recordCountText(d->DBGE_list->model()->rowCount()));
    updateMenu();
}

void TFSearchGoodsSale::updateMenu()
{
    const bool any = d->DBGE_list->model()->rowCount() > 0;
    d->N_custom->setEnabled(any);
    d->N_sale->setEnabled(any);
    d->N_modiCost->setEnabled(any);
}

// The row is checked against the model because the current row can be missing, for example in an
// empty list. CustomId is not one of the grid's columns, so the statement has to deliver it along
// with them.
void TFSearchGoodsSale::openCustomer(bool titled)
{
    const int row = d->DBGE_list->currentRow();
    if (row < 0 || row >= d->DBGE_list->model()->rowCount())
        return;
    qv::OpenCustomerEditor o;
    o.customId = d->DBGE_list->model()->value(row, u"CustomId"_s).toInt();
    if (titled)
        o.caption = u"查看客户资料"_s;
    qv::openWindow(o, this);
}

void TFSearchGoodsSale::openSale()
{
    const int row = d->DBGE_list->currentRow();
    if (row < 0 || row >= d->DBGE_list->model()->rowCount())
        return;
    const QVariant saleNo = d->DBGE_list->model()->value(row, u"SaleNo"_s);
    // a save there reloads the list through its notice
    if (qv::openWindow(qv::OpenSaleEntry{.saleNo = saleNo.toString(), .caption = u"查看销售登记单"_s}, this).saved)
        m_changed = true;
}

void TFSearchGoodsSale::modiCost()
{
    const int row = d->DBGE_list->currentRow();
    if (row < 0 || row >= d->DBGE_list->model()->rowCount())
        return;
    // The correction is opened for the goods of the current line, not for that one sale line.
    // GoodsLibId is no grid column either and must come with the statement.
    qv::ui::Modal<TFModiCost> w(this);
    w->setGoodsLibId(d->DBGE_list->model()->value(row, u"GoodsLibId"_s).toString());
    // the correction's notice reloads the list
    if (w.exec())
        m_changed = true;
}

void TFSearchGoodsSale::onlyGreen()
{
    // alone, without the boxes; "汇总" keeps summing what it summed
    runFilter(qv::sales::SaleFilter{.onlyNoCost = true});
}

// Uses m_groupFilter, not m_shown: after a query for one month followed by onlyGreen, the grid
// lists lines without cost while the summary still covers that month.
void TFSearchGoodsSale::BB_groupClick()
{
    qv::ui::Modal<TFShowSaleGroup> w(this);
    w->DoGroupSql(m_groupFilter);
    w.exec();
}

void TFSearchGoodsSale::BB_printClick()
{
    // The period in the title is taken from the date boxes' text, not from the filter behind the
    // listed rows.
    const QString title = d->DTP_begin->text() + u"至"_s + d->DTP_end->text() + u"商品销售明细列表"_s;
    try {
        qv::grid::previewGrid(this, *d->DBGE_list, title);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, QString(), e);
    }
}

void TFSearchGoodsSale::BB_exportClick() { qv::goods::exportBuyGrid(this, *d->DBGE_list); }

// Clears the flag after the base class has handled the event, so layout signals sent up to this
// point do not count as the user's edits.
void TFSearchGoodsSale::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    m_layoutChanged = false;
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

// The result code passed in is ignored: whatever way the dialog is closed, exec() returns Accepted
// exactly when m_changed is set.
void TFSearchGoodsSale::done(int)
{
    // The question below runs its own event loop, so another close can arrive while it is open.
    // The flag makes that second call return at once, and the question is asked once.
    if (m_closing)
        return;
    m_closing = true;
    if (m_layoutChanged && !appFolder().isEmpty() && qv::askYesNo(u"列表布局已经改变，保存当前布局吗？"_s, this)) {
        const QString file = appFolder() + kLayoutFile;
        qv::IniFile ini(file);
        // A failed write is reported, but the dialog closes all the same and its result is not
        // affected.
        if (!d->DBGE_list->saveLayout(ini, kLayoutSection))
            qv::reportError(lcSales, this, u"无法保存列表布局。"_s, u"无法写入 "_s + file);
    }
    QDialog::done(m_changed ? QDialog::Accepted : QDialog::Rejected);
}
