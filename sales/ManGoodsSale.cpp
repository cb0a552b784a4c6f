/*
 * Lists the stored sales and starts the work done on them: entry, viewing, deletion, payment,
 * printing and export. A query copies the filter fields into m_filter, and runFilter turns that
 * into SQL for the grid; reloads and the detail and summary windows use m_filter too, not the
 * fields as they stand. Actions take their sale from the grid's current row. After a stored change
 * the list is reloaded through m_watch or runFilter, and m_changed is set, which makes done()
 * report Accepted to the opener.
 */
#include "ManGoodsSale.h"

#include "AppPaths.h"
#include "BatchRecieve.h"
#include "BuyGridKit.h"
#include "Changes.h"
#include "Clock.h"
#include "DateBox.h"
#include "DateRange.h"
#include "FinanceOpenings.h"
#include "Db.h"
#include "GridExport.h"
#include "GridKit.h"
#include "GridPrint.h"
#include "HowSendList.h"
#include "IniFile.h"
#include "KeptRow.h"
#include "MsgBox.h"
#include "Openings.h"
#include "ProgramDb.h"
#include "Report.h"
#include "RetailConfig.h"
#include "SaleBillPrint.h"
#include "SaleDetailFrame.h"
#include "SaleList.h"
#include "SalesOpenings.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kSaleLayoutFile = u"GLManGoodsSale1.ini"_s;
const QString kSaleLayoutSection = u"Sec_sale"_s;
constexpr int kPreviewColumn = 3; // the fourth shown column (by default 客户名称)

// Cuts the stored text to its first 19 characters, which drops fractions of a second: "2024-03-05
// 09:07:30.123" becomes "2024-3-5 09:07", or "2024-3-5" without the time. Text that does not
// parse, an empty one included, is returned unchanged.
QString saleListDateText(const QVariant& stored, bool withTime)
{
    const QString s = stored.toString();
    const QDateTime t = QDateTime::fromString(s.left(19), u"yyyy-MM-dd HH:mm:ss"_s);
    if (!t.isValid())
        return s;
    return t.toString(withTime ? u"yyyy-M-d HH:mm"_s : u"yyyy-M-d"_s);
}

// Empty when the data module does not exist.
QString userName() { return DM_ADOConn ? DM_ADOConn->GetLogUserName() : QString(); }

} // namespace

// The pointers are set in buildControls and are not owned here: the widgets and menus are children
// of the window, and destroying this struct does not delete them.
struct TFManGoodsSale::Controls {
    qv::ui::DateBox* DE_Begin = nullptr;
    qv::ui::DateBox* DE_End = nullptr;
    qv::ui::DateRangeButtons* P_dates = nullptr;
    QLineEdit* edtRemark = nullptr;
    QComboBox* cbbSend = nullptr;
    QLineEdit* edtMobileNo = nullptr;
    QComboBox* cbbPay = nullptr;
    QComboBox* cbbWhoSale = nullptr;
    QLineEdit* edtCustomName = nullptr;
    QLabel* lblSend = nullptr;
    QLabel* lblPay = nullptr;
    QLabel* lblWhoSale = nullptr;
    QPushButton* BB_query = nullptr;
    qv::grid::GridView* DBGE_list = nullptr;
    QCheckBox* chkNotPay = nullptr;
    QLabel* lblCount = nullptr;
    QLabel* lblRecv = nullptr;
    QLabel* lblNotRecv = nullptr;
    QLabel* lblRed = nullptr;
    QLabel* lblGreen = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_view = nullptr;
    QPushButton* BB_delete = nullptr;
    QPushButton* BB_batch = nullptr;
    QPushButton* BB_print = nullptr;
    QPushButton* BB_export = nullptr;
    QPushButton* BB_exit = nullptr;
    QMenu* PM_print = nullptr;
    QAction* N_printList = nullptr;
    QAction* N_printBills = nullptr;
    QMenu* PM_list = nullptr;
    QAction* N_view = nullptr;
    QAction* N_add = nullptr;
    QAction* N_return = nullptr;
    QAction* N_custom = nullptr;
    QAction* N_setPaid = nullptr;
    QAction* N_express = nullptr;
    QAction* N_sortNo = nullptr;
    QAction* N_green = nullptr;
    QAction* N_detail = nullptr;
    QAction* N_group = nullptr;
    TfrmSaleDetail* frmSaleDetail = nullptr;
    bool profitHidden = false;
};

// The order matters: the controls must exist before applyCaptions sets the columns, and the
// columns must exist before the saved layout is laid over them. The first fill comes after the
// rights, and the change watch after that.
TFManGoodsSale::TFManGoodsSale(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FManGoodsSale"_s);
    setWindowTitle(u"商品销售管理"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(1180, 660);
    buildControls();
    applyCaptions();

    // the pick lists of the sale entry, each when it exists
    const QString folder = qv::programFolder();
    qv::picklist::reloadCombo(d->cbbSend, folder + u"saleSend.ini"_s);
    qv::picklist::reloadCombo(d->cbbPay, folder + u"salePay.ini"_s);
    qv::picklist::reloadCombo(d->cbbWhoSale, TFSaleList::listPath());
    // The query reads the text of these boxes, so an entry left selected after loading would
    // silently narrow the list.
    for (QComboBox* c : {d->cbbSend, d->cbbPay, d->cbbWhoSale}) {
        c->setCurrentIndex(-1);
        c->setEditText(QString());
    }

    // the layout, every column visible, then the rights
    auto* grid = d->DBGE_list;
    // The layout changes up to setLoading(false) are made by code. The loading state tells them
    // apart from the user's own, which are the only ones that should lead to the question on
    // closing.
    grid->setLoading(true);
    const QString layout = folder + kSaleLayoutFile;
    // Without a saved layout the grid keeps the columns and widths from applyCaptions.
    if (QFileInfo::exists(layout))
        grid->restoreLayout(qv::IniFile(layout), kSaleLayoutSection);
    // A saved layout may hide columns. They are all shown again first, and the profit column is
    // hidden after that; in the reverse order this loop would bring the profit back for a user who
    // may not see it.
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        grid->setColumnVisible(c, true);
    // Either right being refused is enough to hide the profit.
    d->profitHidden = qv::rightRefused(u"L6"_s) || qv::rightRefused(u"L10"_s);
    if (d->profitHidden)
        grid->setColumnVisible(grid->model()->columnOf(u"grossProfit"_s), false);
    // One right governs both printing and export.
    const bool noPrint = qv::rightRefused(u"L20"_s);
    d->BB_print->setEnabled(!noPrint);
    d->BB_export->setEnabled(!noPrint);
    d->BB_delete->setEnabled(!qv::rightRefused(u"L22"_s));
    grid->setLoading(false);
    // The grid is also in the loading state while runFilter sets a query, so a reload does not
    // count as a layout change.
    connect(grid, &qv::grid::GridView::layoutEdited, this, [this] {
        if (!d->DBGE_list->isLoading())
            m_layoutChanged = true;
    });

    // Batch payment works on the unpaid list, so the button waits for a query with that box
    // ticked.
    d->BB_batch->setEnabled(false);
    runFilter();
    // a sale saved, paid or deleted here or on another window, and a customer's name
    // or points changed, show at once; the current sale stays current while it is
    // still listed
    m_watch = new qv::ChangeWatch(this, {qv::Entity::Sale, qv::Entity::Customer}, [this](const qv::ChangeBatch&) {
        // runFilter and not runFilterInListOrder, so a reload caused by a change does not set the
        // sort keys back to the list's own order.
        qv::reloadKeepingRow(*d->DBGE_list, [this] { runFilter(); });
    });
}

TFManGoodsSale::~TFManGoodsSale() = default;

// Creates the widgets, lays them out and connects them. The grid has no columns until
// applyCaptions, which the constructor calls next.
void TFManGoodsSale::buildControls()
{
    using qv::ui::make;
    using R = qv::dates::Range;
    d->DE_Begin = qv::ui::makeDateBox(this, "DE_Begin", u"销售日期"_s);
    d->DE_End = qv::ui::makeDateBox(this, "DE_End", u"销售日期"_s);
    d->P_dates = new qv::ui::DateRangeButtons(this, "P_dates", d->DE_Begin, d->DE_End,
                                              {{R::Today, u"今天"_s},
                                               {R::ThisWeek, u"本周"_s},
                                               {R::LastWeek, u"上周"_s},
                                               {R::ThisMonth, u"本月"_s},
                                               {R::LastMonth, u"上月"_s},
                                               {R::ThisYear, u"本年"_s},
                                               {R::LastYear, u"上年"_s}});
    d->edtRemark = make<QLineEdit>(this, "edtRemark");
    d->cbbSend = make<QComboBox>(this, "cbbSend");
    d->edtMobileNo = make<QLineEdit>(this, "edtMobileNo");
    d->cbbPay = make<QComboBox>(this, "cbbPay");
    d->cbbWhoSale = make<QComboBox>(this, "cbbWhoSale");
    d->edtCustomName = make<QLineEdit>(this, "edtCustomName");
    for (QComboBox* c : {d->cbbSend, d->cbbPay, d->cbbWhoSale}) {
        c->setEditable(true);
        c->setMinimumWidth(110);
    }
    d->BB_query = make<QPushButton>(this, "BB_query", u"查询(&F)"_s);
    d->lblSend = make<QLabel>(this, "lblSend", u"送货方式"_s);
    d->lblPay = make<QLabel>(this, "lblPay", u"付款方式"_s);
    d->lblWhoSale = make<QLabel>(this, "lblWhoSale", u"归属业务员"_s);

    auto* row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(u"销售日期"_s, this));
    row1->addWidget(d->DE_Begin);
    row1->addWidget(new QLabel(u"至"_s, this));
    row1->addWidget(d->DE_End);
    row1->addWidget(d->P_dates);
    row1->addStretch(1);
    row1->addWidget(d->BB_query);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(u"客户名称"_s, this));
    row2->addWidget(d->edtCustomName);
    row2->addWidget(new QLabel(u"手机或电话"_s, this));
    row2->addWidget(d->edtMobileNo);
    row2->addWidget(new QLabel(u"销售单备注"_s, this));
    row2->addWidget(d->edtRemark);
    row2->addWidget(d->lblSend);
    row2->addWidget(d->cbbSend);
    row2->addWidget(d->lblPay);
    row2->addWidget(d->cbbPay);
    row2->addWidget(d->lblWhoSale);
    row2->addWidget(d->cbbWhoSale);

    d->DBGE_list = new qv::grid::GridView(this, "DBGE_list");
    // Without tracking, Qt sends mouse moves only while a button is held, and the preview could
    // not follow the pointer.
    d->DBGE_list->view()->setMouseTracking(true);
    // The mouse events of a table view arrive at its viewport, so the filter has to be installed
    // there; eventFilter tests for the same object.
    d->DBGE_list->view()->viewport()->installEventFilter(this);

    d->chkNotPay = make<QCheckBox>(this, "chkNotPay", u"只显示未收款记录"_s);
    d->lblCount = make<QLabel>(this, "lblCount", qv::goods::recordCountText(0));
    d->lblRecv = make<QLabel>(this, "lblRecv", u"已收款金额："_s);
    d->lblNotRecv = make<QLabel>(this, "lblNotRecv", u"未收款金额："_s);
    d->lblRed = make<QLabel>(this, "lblRed", u"红色标识为未完成收款记录"_s);
    d->lblRed->setStyleSheet(u"color: red;"_s);
    d->lblGreen = make<QLabel>(this, "lblGreen", u"绿色标识为所销售的明细中包含没有登记成本价的商品，利润统计不准。"_s);
    d->lblGreen->setStyleSheet(u"color: green;"_s);
    auto* under = new QHBoxLayout;
    under->addWidget(d->chkNotPay);
    under->addSpacing(12);
    under->addWidget(d->lblCount);
    under->addSpacing(12);
    under->addWidget(d->lblRecv);
    under->addSpacing(12);
    under->addWidget(d->lblNotRecv);
    under->addStretch(1);
    auto* legends = new QHBoxLayout;
    legends->addWidget(d->lblRed);
    legends->addSpacing(20);
    legends->addWidget(d->lblGreen);
    legends->addStretch(1);

    d->BB_add = make<QPushButton>(this, "BB_add", u"销售登记(&A)"_s);
    d->BB_view = make<QPushButton>(this, "BB_view", u"查看(&V)"_s);
    d->BB_delete = make<QPushButton>(this, "BB_delete", u"删除(&D)"_s);
    d->BB_batch = make<QPushButton>(this, "BB_batch", u"批量收款(&B)"_s);
    d->BB_print = make<QPushButton>(this, "BB_print", u"打印(&P)"_s);
    d->BB_export = make<QPushButton>(this, "BB_export", u"导出(&E)"_s);
    d->BB_exit = make<QPushButton>(this, "BB_exit", u"关闭(&X)"_s);
    d->PM_print = qv::ui::named(new QMenu(this), "PM_print");
    d->N_printList = qv::ui::action(d->PM_print, "N_printList", u"打印上图列表"_s, this,
                                    &TFManGoodsSale::N_printListClick);
    d->N_printBills = qv::ui::action(d->PM_print, "N_printBills", u"打印上图送货单"_s, this,
                                     &TFManGoodsSale::N_printBillsClick);
    d->PM_print->setToolTipsVisible(true);
    // With a menu set, pressing the button opens the menu, so BB_print needs no click handler of
    // its own.
    d->BB_print->setMenu(d->PM_print);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b :
         {d->BB_add, d->BB_view, d->BB_delete, d->BB_batch, d->BB_print, d->BB_export, d->BB_exit}) {
        // Buttons in a QDialog are auto-default, and Enter in a filter field could press one of
        // them. Enter there is meant to run the query.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }

    d->PM_list = qv::ui::named(new QMenu(this), "PM_list");
    d->PM_list->setToolTipsVisible(true);
    d->N_view = qv::ui::action(d->PM_list, "N_view", u"查看销售单(&E)"_s, this, &TFManGoodsSale::BB_viewClick);
    d->N_add = qv::ui::action(d->PM_list, "N_add", u"销售登记(&A)"_s, this, &TFManGoodsSale::N_addClick);
    d->N_return = qv::ui::action(d->PM_list, "N_return", u"退货登记(&R)"_s, this, &TFManGoodsSale::N_returnClick);
    d->N_custom = qv::ui::action(d->PM_list, "N_custom", u"查看客户信息(&C)"_s, this, &TFManGoodsSale::N_customClick);
    d->PM_list->addSeparator();
    d->N_setPaid = qv::ui::action(d->PM_list, "N_setPaid", u"设为已收款(&G)"_s, this, &TFManGoodsSale::N_setPaidClick);
    d->N_express =
        qv::ui::action(d->PM_list, "N_express", u"打印快递单(&P)"_s, this, &TFManGoodsSale::N_expressClick);
    d->PM_list->addSeparator();
    d->N_sortNo = qv::ui::action(d->PM_list, "N_sortNo", u"按客户编号排序(&O)"_s, this, &TFManGoodsSale::N_sortNoClick);
    d->N_green = qv::ui::action(d->PM_list, "N_green", u"只显示绿色标识的记录"_s, this, &TFManGoodsSale::N_greenClick);
    d->PM_list->addSeparator();
    d->N_detail = qv::ui::action(d->PM_list, "N_detail", u"查看销售商品明细"_s, this, &TFManGoodsSale::N_detailClick);
    d->N_group = qv::ui::action(d->PM_list, "N_group", u"查看销售商品汇总"_s, this, &TFManGoodsSale::N_groupClick);
    d->DBGE_list->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(d->DBGE_list->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The entries depend on the current row, so they are brought up to date just before the
        // menu appears.
        updateRowActions();
        // For a scroll area the signal gives the position in viewport coordinates, so it is mapped
        // from the viewport and not from the view.
        d->PM_list->popup(d->DBGE_list->view()->viewport()->mapToGlobal(at));
    });

    // The preview is a child of the window but is in no layout: hoverRow places it over the grid.
    // The styled background attribute lets the style sheet paint it, and the name selector keeps
    // the border off its child widgets.
    d->frmSaleDetail = new TfrmSaleDetail(this);
    d->frmSaleDetail->setObjectName(u"frmSaleDetail"_s);
    d->frmSaleDetail->setAttribute(Qt::WA_StyledBackground);
    d->frmSaleDetail->setStyleSheet(u"#frmSaleDetail { background: palette(window); border: 1px solid gray; }"_s);
    d->frmSaleDetail->hide();

    auto* v = new QVBoxLayout(this);
    v->addLayout(row1);
    v->addLayout(row2);
    v->addWidget(d->DBGE_list, 1);
    v->addLayout(under);
    v->addLayout(legends);
    v->addLayout(buttons);

    connect(d->BB_query, &QPushButton::clicked, this, &TFManGoodsSale::BB_queryClick);
    connect(d->P_dates, &qv::ui::DateRangeButtons::picked, this, &TFManGoodsSale::BB_queryClick);
    // clicked and not toggled, so only the user's click runs the query, not a setChecked from
    // code.
    connect(d->chkNotPay, &QCheckBox::clicked, this, &TFManGoodsSale::BB_queryClick);
    connect(d->BB_add, &QPushButton::clicked, this, &TFManGoodsSale::BB_addClick);
    connect(d->BB_view, &QPushButton::clicked, this, &TFManGoodsSale::BB_viewClick);
    connect(d->BB_delete, &QPushButton::clicked, this, &TFManGoodsSale::BB_deleteClick);
    connect(d->BB_batch, &QPushButton::clicked, this, &TFManGoodsSale::BB_batchClick);
    connect(d->BB_export, &QPushButton::clicked, this, &TFManGoodsSale::BB_exportClick);
    connect(d->BB_exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->DBGE_list, &qv::grid::GridView::rowDoubleClicked, this, [this] {
        BB_viewClick();
    });
    // The connection belongs to the present selection model. Giving the view another model creates
    // a new one, and this would have to be connected again.
    connect(d->DBGE_list->view()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { updateRowActions(); });
    qv::goods::runOnEnter({d->DE_Begin, d->DE_End, d->edtRemark, d->cbbSend, d->edtMobileNo, d->cbbPay,
                           d->cbbWhoSale, d->edtCustomName},
                          this, [this] { BB_queryClick(); });
}

// The grid's columns, with the captions retailconfig.ini [ADV] gives five of them
// (and the filter labels of the first three).
void TFManGoodsSale::applyCaptions()
{
    const qv::goods::RetailConfig cfg = qv::goods::readRetailConfig(qv::programFolder());
    // The configured text is used only when captions are switched on as a whole, this one is
    // switched on, and the text is more than blanks. In any other case the fallback stands.
    const auto caption = [&cfg](const qv::goods::CaptionSwitch& s, const QString& fallback) {
        return cfg.useTitle && s.on && !s.text.trimmed().isEmpty() ? s.text.trimmed() : fallback;
    };
    const QString send = caption(cfg.howSend, u"送货方式"_s);
    const QString pay = caption(cfg.howPay, u"付款方式"_s);
    const QString who = caption(cfg.whoSale, u"归属业务员"_s);
    d->lblSend->setText(send);
    d->lblPay->setText(pay);
    d->lblWhoSale->setText(who);
    const auto money = Qt::AlignRight | Qt::AlignVCenter;
    auto* m = d->DBGE_list->model();
    // The field names must match the columns of the list's query. CustomID has no column here, yet
    // currentCustomId and the batch payment read it from the row, so the query has to return it.
    m->setColumns({{u"SaleNo"_s, u"销售单号"_s, 100},
                   {u"SaleDate"_s, u"销售日期"_s, 115},
                   {u"CustomNo"_s, u"客户编号"_s, 70},
                   {u"CustomShow"_s, u"客户名称"_s, 150},
                   {u"MobileNo"_s, u"手机号码"_s, 95},
                   {u"ContactTel"_s, u"联系电话"_s, 95},
                   {u"SaleMoney"_s, u"销售金额"_s, 80, money, 2},
                   {u"RECIEVEMONEY"_s, u"已收款金额"_s, 80, money, 2},
                   {u"NOTRECIEVEMONEY"_s, u"未收款金额"_s, 80, money, 2},
                   {u"invoiceDate"_s, caption(cfg.voiceDate, u"开票日期"_s), 80},
                   {u"mrefDef2"_s, u"费用"_s, 70, money, 2},
                   {u"grossProfit"_s, u"利润"_s, 70, money, 2},
                   {u"StrDef2"_s, who, 80},
                   {u"mintDef2"_s, u"批发零售"_s, 60},
                   {u"HowSend"_s, send, 80},
                   {u"HowPay"_s, pay, 90},
                   {u"SaleRemark"_s, u"备注"_s, 120},
                   {u"SendDate"_s, u"完成收款日期"_s, 115},
                   {u"mintDef1"_s, u"成本价非空"_s, 70, Qt::AlignCenter},
                   {u"CONTRACTNO"_s, caption(cfg.contractNo, u"合同编号"_s), 80},
                   {u"StrDef4"_s, u"录入员"_s, 70}});
    // MyLocateRec and showNewSale hand a sale number to findRow, so the key must be this field.
    m->setKeyField(u"SaleNo"_s);
    m->presetSortKeys(qv::grid::parseSortText(qv::sales::saleListSortText()));
    // later rules win: green (a line without cost), maroon (a return), red (money open);
    // the selected row's fill follows the colour applied
    m->setRowStyler([](const qv::grid::Row& r) {
        qv::grid::RowStyle s;
        const QVariant costed = r.value(u"mintDef1"_s);
        // Only -1 says that every line has a cost; a null counts as a line without one.
        if (costed.isNull() || costed.toInt() != -1) {
            s.text = Qt::darkGreen;
            s.highlight = Qt::cyan;
        }
        if (r.value(u"HowSend"_s).toString().contains(u'退')) {
            s.text = QColor(0x80, 0, 0);
            s.highlight = Qt::cyan;
        }
        // An empty SendDate means that payment is not complete. This test comes last, so an unpaid
        // return without a cost is first green, then maroon, and ends up red.
        if (r.value(u"SendDate"_s).toString().isEmpty()) {
            s.text = Qt::red;
            s.highlight = QColor(0xA6, 0xCA, 0xF0); // sky blue
        }
        return s;
    });
    // Returning nothing leaves a field to the column's own format.
    m->setDisplayHook([](const qv::grid::Row& r, const qv::grid::Column& c) -> std::optional<QString> {
        if (c.field == u"SaleDate"_s || c.field == u"SendDate"_s)
            return saleListDateText(r.value(c.field), true);
        if (c.field == u"invoiceDate"_s)
            return saleListDateText(r.value(c.field), false);
        if (c.field == u"mintDef2"_s) {
            const QVariant v = r.value(c.field);
            // Null is tested first because toInt() gives 0 for it, which would show as 零售. A
            // number other than 0 and 1 is left blank.
            return v.isNull() ? QString() : v.toInt() == 1 ? u"批发"_s : v.toInt() == 0 ? u"零售"_s : QString();
        }
        if (c.field == u"mintDef1"_s)
            return r.value(c.field).toInt() == -1 ? u"√"_s : QString();
        return std::nullopt;
    });
    d->DBGE_list->applyColumns();
    d->DBGE_list->setFooterLabel(u"CustomShow"_s, u"合计"_s);
    // refreshLabels takes the paid and unpaid amounts from these totals, so those two fields must
    // stay in the list.
    d->DBGE_list->setFooterFields(
        {u"SaleMoney"_s, u"RECIEVEMONEY"_s, u"NOTRECIEVEMONEY"_s, u"mrefDef2"_s, u"grossProfit"_s});
}

// Binds the window to one customer. The id stays in m_customId for each later query and for new
// entries; text that is not a number gives -1, with which BB_addClick opens an entry without a
// customer.
void TFManGoodsSale::setCustomId(const QString& sCustomId, const QString& sCustomName)
{
    bool ok = false;
    const int id = sCustomId.toInt(&ok);
    m_customId = ok ? id : -1;
    setWindowTitle(u"商品销售记录(客户姓名："_s + sCustomName + u')');
    BB_queryClick();
}

// Only the dates are replaced; the other filter fields still apply to the query.
void TFManGoodsSale::queryPeriod(const QDate& first, const QDate& last)
{
    d->DE_Begin->setDate(first);
    d->DE_End->setDate(last);
    BB_queryClick();
}

void TFManGoodsSale::BB_queryClick()
{
    // A date that fails its check stops here, with the list and m_filter as they were.
    if (!d->DE_Begin->check() || !d->DE_End->check())
        return;
    qv::sales::SaleListFilter f;
    f.from = d->DE_Begin->date();
    f.to = d->DE_End->date();
    f.remark = d->edtRemark->text();
    f.howSend = d->cbbSend->currentText();
    f.mobileOrTel = d->edtMobileNo->text();
    f.howPay = d->cbbPay->currentText();
    f.salesman = d->cbbWhoSale->currentText();
    f.customName = d->edtCustomName->text();
    f.customId = m_customId;
    f.onlyUnpaid = d->chkNotPay->isChecked();
    // Kept for reloads and for the detail and summary windows, so text typed since the last query
    // does not affect them.
    m_filter = f;
    d->BB_batch->setEnabled(f.onlyUnpaid);
    runFilterInListOrder();
    d->DBGE_list->setCurrentRow(0);
    updateRowActions();
}

// The list's own order is set before the query runs, which also ends a sort by customer number.
void TFManGoodsSale::runFilterInListOrder()
{
    d->DBGE_list->model()->presetSortKeys(qv::grid::parseSortText(qv::sales::saleListSortText()));
    runFilter();
}

void TFManGoodsSale::runFilter()
{
    const qv::sales::SqlWithParams q = qv::sales::saleListQuery(m_filter);
    // The earlier state is put back at the end, so a call made while the grid is already loading
    // does not end that state too soon.
    const bool wasLoading = d->DBGE_list->isLoading();
    d->DBGE_list->setLoading(true);
    try {
        d->DBGE_list->model()->setQuery(qv::programDb(), q.sql, q.params);
    } catch (const qv::db::DbError& e) {
        // After a failed query the steps below still run, so that labels and actions agree with
        // what the grid now holds.
        qv::reportError(lcSales, this, QString(), e);
    }
    d->DBGE_list->setLoading(wasLoading);
    d->frmSaleDetail->hide();
    // Row numbers may stand for other sales after the reload. Forgetting the hovered row lets the
    // next mouse move load the preview afresh.
    m_hoverRow = -1;
    refreshLabels();
    updateRowActions();
}

// The amounts are copied from the grid's footer, so this has to follow the query.
void TFManGoodsSale::refreshLabels()
{
    d->lblCount->setText(qv::goods::recordCountText(d->DBGE_list->model()->rowCount()));
    d->lblRecv->setText(u"已收款金额："_s + d->DBGE_list->footerText(u"RECIEVEMONEY"_s));
    d->lblNotRecv->setText(u"未收款金额："_s + d->DBGE_list->footerText(u"NOTRECIEVEMONEY"_s));
}

void TFManGoodsSale::updateRowActions()
{
    const auto* m = d->DBGE_list->model();
    const int row = d->DBGE_list->currentRow();
    const bool rows = m->rowCount() > 0 && row >= 0;
    d->N_view->setEnabled(rows);
    // The menu's new sale needs a row because it takes the customer from it; the button BB_add
    // does not and stays usable on an empty list.
    d->N_add->setEnabled(rows);
    d->N_return->setEnabled(rows);
    d->N_custom->setEnabled(rows);
    d->N_express->setEnabled(rows);
    // Offered only for a sale whose payment is still open, and only when the right is not refused.
    d->N_setPaid->setEnabled(rows && !qv::rightRefused(u"L21"_s) &&
                             m->value(row, u"SendDate"_s).toString().isEmpty());
}

QString TFManGoodsSale::currentSaleNo() const
{
    const int row = d->DBGE_list->currentRow();
    // The empty text stands for no current sale, and callers test for it.
    return row < 0 ? QString() : d->DBGE_list->model()->value(row, u"SaleNo"_s).toString();
}

int TFManGoodsSale::currentCustomId() const
{
    const int row = d->DBGE_list->currentRow();
    const QVariant v = row < 0 ? QVariant() : d->DBGE_list->model()->value(row, u"CustomID"_s);
    // A null must not reach toInt(), which would turn it into customer 0. Callers test for a
    // negative id.
    return v.isNull() || !v.isValid() ? -1 : v.toInt();
}

void TFManGoodsSale::MyLocateRec(const QString& saleNo)
{
    const int row = d->DBGE_list->model()->findRow(saleNo);
    // A sale outside the present filter is not listed; the current row then stays where it is.
    if (row >= 0)
        d->DBGE_list->setCurrentRow(row);
}

// All entries, returns and views go through here, so m_changed is set and the list reloaded the
// same way for each. False means that nothing was saved.
bool TFManGoodsSale::openSale(const qv::OpenSaleEntry& open)
{
    const qv::OpenSaleEntry::Result r = qv::openWindow(open, this);
    if (!r.saved)
        return false;
    m_changed = true;
    m_watch->flush(); // the save's notice reloads the list now, the current sale kept
    // An empty number in the request means a new sale. Its row can be found only after the flush
    // above has reloaded the list.
    if (open.saleNo.isEmpty())
        showNewSale(r.saleNo);
    return true;
}

void TFManGoodsSale::showNewSale(const QString& saleNo)
{
    const int row = saleNo.isEmpty() ? -1 : d->DBGE_list->model()->findRow(saleNo);
    // The new sale may fall outside the filter, for example by its date; the first row is then
    // made current.
    d->DBGE_list->setCurrentRow(row >= 0 ? row : 0);
}

void TFManGoodsSale::BB_addClick()
{
    const QString customer = m_customId >= 0 ? QString::number(m_customId) : QString();
    openSale({.customId = customer, .caption = u"商品销售登记"_s});
}

void TFManGoodsSale::N_addClick()
{
    updateRowActions();
    // The state was worked out again just above, so the test holds for the row that is current
    // now.
    if (!d->N_add->isEnabled())
        return;
    openSale({.customId = QString::number(currentCustomId()), .caption = u"商品销售登记"_s});
}

void TFManGoodsSale::N_returnClick()
{
    updateRowActions();
    if (!d->N_return->isEnabled())
        return;
    // Like N_addClick, with returnGoods making the new sale a goods-return bill for the row's
    // customer.
    openSale({.customId = QString::number(currentCustomId()), .returnGoods = true, .caption = u"商品销售登记"_s});
}

void TFManGoodsSale::BB_viewClick()
{
    const QString no = currentSaleNo();
    if (no.isEmpty())
        return;
    // With the number set, openSale leaves the current row alone after a save.
    openSale({.saleNo = no, .caption = u"查看销售登记单"_s});
}

void TFManGoodsSale::N_customClick()
{
    const int id = currentCustomId();
    if (id >= 0)
        qv::openWindow(qv::OpenCustomerEditor{.customId = id}, this);
}

// Lets the data module file the customer again after a payment or a delete, when automatic filing
// is on. Both are already stored by then, so an error here is reported and undoes nothing.
void TFManGoodsSale::refile(int customId)
{
    if (!DM_ADOConn || customId < 0 || !DM_ADOConn->GetDirAutoOrNot())
        return;
    QString message;
    try {
        // false: the customer stays where he is, nothing to say
        if (DM_ADOConn->DoAutoDir(customId, message) && !message.isEmpty())
            qv::hintInfo(message, this);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, QString(), e);
    }
}

void TFManGoodsSale::BB_deleteClick()
{
    const QString no = currentSaleNo();
    // The right is asked again here and does not rest on the disabled button alone.
    if (no.isEmpty() || qv::rightRefused(u"L22"_s))
        return;
    if (!qv::askYesNo(u"确定要删除所选记录吗？"_s, this))
        return;
    // Noted now because the reload below replaces the rows.
    const int row = d->DBGE_list->currentRow();
    qv::sales::SaleDeleteResult r;
    try {
        r = qv::sales::deleteSale(qv::programDb(), no, userName(), qv::Clock::now());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"无法删除。"_s, e);
        return;
    }
    if (r.deleted) {
        m_watch->flush(); // the delete's notice reloads the list
        qv::hintInfo(qv::sales::deleteDoneText(r), this);
        m_changed = true;
    } else {
        // gone meanwhile on another counter, whose notice this program does not hear
        runFilter();
        // Keeps the position within the shorter list: with row 9 current and 9 rows left, min(9,
        // 8) gives row 8. An empty list gives -1, no row.
        d->DBGE_list->setCurrentRow(qMin(row, d->DBGE_list->model()->rowCount() - 1));
    }
    if (r.deleted)
        refile(r.customId);
}

void TFManGoodsSale::N_setPaidClick()
{
    updateRowActions();
    if (!d->N_setPaid->isEnabled())
        return;
    // Row, number, customer and amount are all taken before the question and the reload, either of
    // which may leave another row current.
    const int row = d->DBGE_list->currentRow();
    const QString no = currentSaleNo();
    const int customId = currentCustomId();
    const double amount = qv::sales::saleOpenAmount(d->DBGE_list->model()->value(row, u"NOTRECIEVEMONEY"_s));
    if (!qv::askYesNo(qv::sales::setPaidQuestion(amount), this))
        return;
    qv::sales::PaidOutcome out;
    try {
        // The amount the user confirmed is handed over with the sale number. Any outcome but Paid
        // is treated as a sale changed elsewhere.
        out = qv::sales::setSalePaid(qv::programDb(), no, amount, userName(), qv::Clock::now());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"无法保存。"_s, e);
        return;
    }
    const bool layoutChanged = m_layoutChanged;
    if (out == qv::sales::PaidOutcome::Paid) {
        m_changed = true;
        m_watch->flush(); // the notice reloads the list
    } else {
        qv::hintError(qv::sales::saleChangedText(no), this);
        // changed meanwhile on another counter: the list shows the stored state
        runFilter();
        d->DBGE_list->setCurrentRow(qMin(row, d->DBGE_list->model()->rowCount() - 1));
    }
    // Put back so that the reload and the messages in between cannot bring up the layout question
    // on closing.
    m_layoutChanged = layoutChanged;
    if (out == qv::sales::PaidOutcome::Paid)
        refile(customId);
}

// Takes every listed sale, not just the current one, and keeps the customers beside the rows for
// batchRefusal, which can turn the whole list down.
void TFManGoodsSale::BB_batchClick()
{
    QList<qv::sales::BatchRow> rows;
    QList<int> customers;
    try {
        d->DBGE_list->model()->forEachRow([&](const qv::grid::Row& r) {
            qv::sales::BatchRow b;
            b.saleNo = r.value(u"SaleNo"_s).toString();
            b.saleDate = saleListDateText(r.value(u"SaleDate"_s), true);
            b.customShow = r.value(u"CustomShow"_s).toString();
            b.saleMoney = r.value(u"SaleMoney"_s);
            b.recieveMoney = r.value(u"RECIEVEMONEY"_s);
            b.notRecieveMoney = r.value(u"NOTRECIEVEMONEY"_s);
            b.howPay = r.value(u"HowPay"_s).toString();
            b.sendDate = r.value(u"SendDate"_s).toString();
            rows << b;
            customers << r.value(u"CustomID"_s).toInt();
            // True goes on to the next row. The loop may read from the database, hence the catch
            // around it.
            return true;
        });
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, QString(), e);
        return;
    }
    if (const auto refusal = qv::sales::batchRefusal(customers)) {
        qv::hintWarning(*refusal, this);
        return;
    }
    qv::ui::Modal<TFBatchRecieve> batch(this);
    batch->setRows(rows);
    if (batch.exec()) {
        m_changed = true;
        // The paid sales should leave the unpaid list, so the query runs again and the list starts
        // from its first row.
        runFilterInListOrder();
        d->DBGE_list->setCurrentRow(0);
    }
}

void TFManGoodsSale::N_expressClick()
{
    const int id = currentCustomId();
    if (id < 0)
        return;
    std::optional<qv::WaybillReceiver> receiver;
    try {
        receiver = qv::sales::waybillReceiver(qv::programDb(), id);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, QString(), e);
        return;
    }
    // When no receiver comes back for the customer, nothing is opened.
    if (receiver)
        qv::openWindow(qv::OpenPrintExpress{.receiver = receiver}, this);
}

void TFManGoodsSale::N_sortNoClick()
{
    // Lasts until the next query, which sets the list's own order again.
    d->DBGE_list->model()->presetSortKeys({{u"CustomNo"_s, false}});
    runFilter();
}

void TFManGoodsSale::N_greenClick()
{
    // Starts from an empty filter, so dates, customer and the other fields do not limit this list.
    // The fields keep their contents and count again with the next query.
    m_filter = qv::sales::SaleListFilter{};
    m_filter.onlyNoCost = true;
    runFilterInListOrder();
    d->DBGE_list->setCurrentRow(0);
}

void TFManGoodsSale::N_detailClick()
{
    // Gets the filter of the last query, so the details cover the sales listed and not what the
    // fields say now.
    qv::openWindow(qv::OpenSaleDetail{.listFilter = m_filter}, this);
}

void TFManGoodsSale::N_groupClick()
{
    qv::openWindow(qv::OpenSaleGroup{.filter = m_filter}, this);
}

void TFManGoodsSale::N_printListClick()
{
    const QString title = d->DE_Begin->text() + u"至"_s + d->DE_End->text() + u"销售单列表"_s;
    try {
        qv::grid::previewGrid(this, *d->DBGE_list, title);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, QString(), e);
    }
}

void TFManGoodsSale::N_printBillsClick()
{
    // every listed sale, in list order
    QStringList saleNos;
    // The numbers are collected completely before printing starts, so a read error prints nothing.
    try {
        d->DBGE_list->model()->forEachRow([&](const qv::grid::Row& r) {
            saleNos << r.value(u"SaleNo"_s).toString();
            return true;
        });
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, QString(), e);
        return;
    }
    qv::sales::printSaleBills(this, saleNos);
}

void TFManGoodsSale::BB_exportClick() { qv::goods::exportBuyGrid(this, *d->DBGE_list); }

void TFManGoodsSale::hoverRow(int row, int column, const QRect& cell)
{
    auto* view = d->DBGE_list->view();
    // The visual index is the column's place after the user has moved columns, so the preview
    // belongs to whichever column now stands at position 3, not to a fixed field.
    if (row < 0 || view->horizontalHeader()->visualIndex(column) != kPreviewColumn) {
        d->frmSaleDetail->hide();
        return;
    }
    const auto* m = d->DBGE_list->model();
    int lines = 0;
    try {
        // Loads the sale's lines into the preview and sets lines, from which the height below is
        // worked out.
        d->frmSaleDetail->EditState(m->value(row, u"SaleNo"_s).toString(), lines);
    } catch (const qv::db::DbError& e) {
        d->frmSaleDetail->hide();
        qv::reportError(lcSales, this, QString(), e);
        return;
    }
    d->frmSaleDetail->setHeading(m->value(row, u"CustomShow"_s).toString(),
                                 u"销售日期："_s + saleListDateText(m->value(row, u"SaleDate"_s), true));
    // just below the row, 30 pixels right of the cell; 15 pixels a line plus 88; the
    // bottom within 497 pixels of the list's top
    const int height = 15 * lines + 88;
    const QPoint listTop = d->DBGE_list->mapTo(this, QPoint(0, 0));
    QPoint at = view->viewport()->mapTo(this, QPoint(cell.left() + 30, cell.bottom() + 1));
    // For 10 lines the height is 238. With the list's top at 100 the limit is 597; a preview
    // starting at 400 would end at 638, so it moves up to 359. With 40 lines the height is 688,
    // and qMax holds it at the list's top.
    if (at.y() + height > listTop.y() + 497)
        at.setY(qMax(listTop.y(), listTop.y() + 497 - height));
    d->frmSaleDetail->setGeometry(at.x(), at.y(), 830, height);
    d->frmSaleDetail->raise();
    d->frmSaleDetail->show();
}

bool TFManGoodsSale::eventFilter(QObject* o, QEvent* e)
{
    auto* view = d->DBGE_list->view();
    if (o == view->viewport()) {
        if (e->type() == QEvent::MouseMove) {
            const QModelIndex at = view->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
            const int row = at.isValid() ? at.row() : -1;
            // hoverRow reads the sale through EditState, so it is not called for every pixel moved
            // within a row.
            if (row != m_hoverRow) {
                m_hoverRow = row;
                hoverRow(row, at.column(), view->visualRect(at));
            }
        } else if (e->type() == QEvent::Leave) {
            // Cleared so that coming back to the same row counts as a change and shows the preview
            // again.
            m_hoverRow = -1;
            d->frmSaleDetail->hide();
        }
    }
    // The event is only watched. Passing it on leaves selection and scrolling in the grid as
    // usual.
    return QDialog::eventFilter(o, e);
}

void TFManGoodsSale::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Laying out the window for showing can resize columns. What was noted up to here is not the
    // user's work.
    m_layoutChanged = false;
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

void TFManGoodsSale::done(int r)
{
    // The layout question runs its own event loop, in which the window can be told to close again.
    // The flag is set before the question, so a second call returns at once.
    if (m_closing)
        return;
    m_closing = true;
    if (m_layoutChanged && qv::askYesNo(u"列表布局已经改变，保存当前布局吗？"_s, this)) {
        const QString file = qv::programFolder() + kSaleLayoutFile;
        qv::IniFile ini(file);
        // A layout that cannot be written is reported, and the window closes all the same.
        if (!d->DBGE_list->saveLayout(ini, kSaleLayoutSection))
            qv::reportError(lcSales, this, u"无法保存列表布局。"_s, u"无法写入 "_s + file);
    }
    // The close button goes through reject(), yet the opener gets Accepted when a sale was stored,
    // paid or deleted here, so that it knows to refresh.
    QDialog::done(m_changed || r == QDialog::Accepted ? QDialog::Accepted : QDialog::Rejected);
}
