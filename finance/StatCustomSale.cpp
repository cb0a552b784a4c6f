/*
 * Lists each customer's sales totals for a period and, over the company cell under the mouse,
 * shows that customer's goods in a floating panel. The sums run on a worker: run() passes it the
 * period, and its callback keeps the rows, points the grid at them and restores the current row.
 * The first show, the statistic buttons, change notices and moves of customers share that path.
 * Menu actions take customer ids from the grid's current or selected rows. The period and both
 * date texts are stored together, so prompts, prints and the panel follow the last statistic asked
 * for, not later edits in the boxes.
 */
#include "StatCustomSale.h"
#include "SalesOpenings.h"
#include "SmsOpenings.h"

#include "AppPaths.h"
#include "Changes.h"
#include "DateBox.h"
#include "DateRange.h"
#include "Db.h"
#include "DirectoryRules.h"
#include "FileChooser.h"
#include "GoodsFiles.h"
#include "GridExport.h"
#include "GridKit.h"
#include "GridPrint.h"
#include "MsgBox.h"
#include "Openings.h"
#include "PrintPreview.h"
#include "PrintRender.h"
#include "PrintTemplate.h"
#include "ProgramDb.h"
#include "Report.h"
#include "SaleStatSums.h"
#include "StatRun.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;

// ---- the hover panel ----

struct TfrmCustomSaleStat::Controls {
    QLabel* L_who = nullptr;
    QLabel* L_period = nullptr;
    qv::grid::GridView* DBG_goods = nullptr;
};

// The panel is a child of the statistic window and not a window of its own, so it is placed in
// that window's coordinates. Its width is fixed here; its height is set at each hover from the
// number of goods.
TfrmCustomSaleStat::TfrmCustomSaleStat(QWidget* parent) : QFrame(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"frmCustomSaleStat"_s);
    setFrameShape(QFrame::Box);
    // Without a filled background the grid beneath would show through the frame.
    setAutoFillBackground(true);
    d->L_who = qv::ui::make<QLabel>(this, "L_who", QString());
    d->L_period = qv::ui::make<QLabel>(this, "L_period", QString());
    QFont bold = d->L_who->font();
    bold.setBold(true);
    d->L_who->setFont(bold);
    d->DBG_goods = new qv::grid::GridView(this, "DBG_goods");
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    auto* m = d->DBG_goods->model();
    m->setColumns({{{}, u"序号"_s, 40, right, -1, false, true, true},
                   {u"goodsNo"_s, u"货号"_s, 70, Qt::AlignLeft | Qt::AlignVCenter, -1, false},
                   {u"GoodsName"_s, u"产品名称"_s, 120, Qt::AlignLeft | Qt::AlignVCenter, -1, false},
                   {u"StrDef1"_s, u"规格型号"_s, 70, Qt::AlignLeft | Qt::AlignVCenter, -1, false},
                   {u"GoodsUnit"_s, u"单位"_s, 40, Qt::AlignLeft | Qt::AlignVCenter, -1, false},
                   {u"mySumAmount"_s, u"销售数量"_s, 70, right, 2, false},
                   {u"saleSlavePrice"_s, u"销售单价"_s, 70, right, 2, false},
                   {u"mySumMoney"_s, u"销售金额"_s, 80, right, 2, false}});
    m->presetSortKeys({{u"goodsNo"_s, false}, {u"saleSlavePrice"_s, false}});
    d->DBG_goods->applyColumns();
    d->DBG_goods->view()->horizontalHeader()->setSortIndicatorShown(false);
    d->DBG_goods->setFooterLabel(u"StrDef1"_s, u"合计"_s);
    d->DBG_goods->setFooterFields({u"mySumAmount"_s, u"mySumMoney"_s});
    // rows 15 px high, as the panel's height (n × 15 + 88) counts them
    QFont small = d->DBG_goods->font();
    small.setPixelSize(11);
    d->DBG_goods->setFont(small);
    // The minimum is lowered along with the default, since a header's own minimum can be above 15
    // px and keep the rows taller.
    d->DBG_goods->view()->verticalHeader()->setMinimumSectionSize(15);
    d->DBG_goods->view()->verticalHeader()->setDefaultSectionSize(15);
    d->DBG_goods->view()->horizontalHeader()->setFixedHeight(18);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(3, 2, 3, 2);
    lay->setSpacing(1);
    lay->addWidget(d->L_who);
    lay->addWidget(d->L_period);
    lay->addWidget(d->DBG_goods, 1);
    setFixedWidth(600);
    hide();
}

TfrmCustomSaleStat::~TfrmCustomSaleStat() = default;

void TfrmCustomSaleStat::setTexts(const QString& who, const QString& period)
{
    d->L_who->setText(who);
    d->L_period->setText(period);
}

// Lists what one customer bought in the period and returns the number of rows, from which hoverRow
// gets the panel's height. The query runs on the calling thread, and a DbError is left to the
// caller.
int TfrmCustomSaleStat::EditState(int customId, const qv::finance::StatPeriod& p)
{
    const qv::finance::StatQuery q = qv::finance::customerGoodsQuery(customId, p);
    d->DBG_goods->model()->setQuery(qv::programDb(), q.sql, q.params);
    return d->DBG_goods->model()->rowCount();
}

// ---- the statistic ----

struct TFStatCustomSale::Controls {
    qv::ui::DateBox* DTP_begin = nullptr;
    qv::ui::DateBox* DTP_end = nullptr;
    qv::ui::DateRangeButtons* P_dates = nullptr;
    QPushButton* BB_stat = nullptr;
    qv::grid::GridView* DBG_list = nullptr;
    TfrmCustomSaleStat* frmCustomSaleStat = nullptr;
    QLabel* L_note = nullptr;
    QLabel* L_dataChanged = nullptr;
    QPushButton* BB_print = nullptr;
    QPushButton* BB_export = nullptr;
    QPushButton* BB_exit = nullptr;
    QMenu* PM_list = nullptr;
    QAction* N_detail = nullptr;
    QAction* N_custom = nullptr;
    QAction* N_sales = nullptr;
    QAction* N_printSum = nullptr;
    QAction* N_move = nullptr;
    QAction* N_sms = nullptr;
    QAction* N_sale = nullptr;
};

namespace {
QString customSummaryPath() { return qv::programFolder() + u"CustomSaleSum.rmf"_s; }
// A missing date becomes an empty text, so that side of the panel's period line stays blank.
QString dayText(const QDate& d) { return d.isValid() ? d.toString(u"yyyy-MM-dd"_s) : QString(); }
} // namespace

TFStatCustomSale::TFStatCustomSale(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    using R = qv::dates::Range;
    setObjectName(u"FStatCustomSale"_s);
    setWindowTitle(u"客户销售统计"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    d->DTP_begin = qv::ui::makeDateBox(this, "DTP_begin", u"统计日期"_s);
    d->DTP_end = qv::ui::makeDateBox(this, "DTP_end", u"统计日期"_s);
    d->P_dates = new qv::ui::DateRangeButtons(
        this, "P_dates", d->DTP_begin, d->DTP_end,
        {{R::ThisWeek, u"本周"_s}, {R::ThisMonth, u"本月"_s}, {R::LastMonth, u"上月"_s}, {R::ThisYear, u"本年"_s}});
    d->BB_stat = make<QPushButton>(this, "BB_stat", u"统计(&S)"_s);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"统计日期"_s, this));
    top->addWidget(d->DTP_begin);
    top->addWidget(new QLabel(u"至"_s, this));
    top->addWidget(d->DTP_end);
    top->addWidget(d->P_dates);
    top->addWidget(d->BB_stat);
    top->addStretch(1);

    d->DBG_list = new qv::grid::GridView(this, "DBG_list");
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    auto* m = d->DBG_list->model();
    m->setColumns({{{}, u"序号"_s, 45, right, -1, false, true, true},
                   {u"nodeName"_s, u"所属目录"_s, 80},
                   {u"CustomCompany"_s, u"公司名称"_s, 140},
                   {u"CustomName"_s, u"客户姓名"_s, 80},
                   {u"MobileNo"_s, u"手机号码"_s, 100},
                   {u"ContactTel"_s, u"联系电话"_s, 100},
                   {u"totalCount"_s, u"交易次数"_s, 65, right, 0},
                   {u"SaleSumMoney"_s, u"销售金额"_s, 85, right, 2},
                   {u"sumRecieve"_s, u"已收金额"_s, 85, right, 2},
                   {u"sumNotRecieve"_s, u"未收金额"_s, 85, right, 2},
                   {u"SaleProfit"_s, u"毛利润"_s, 85, right, 2},
                   {u"NowPoint"_s, u"目前积分"_s, 70, right}});
    m->setKeyField(u"CustomId"_s);
    m->presetSortKeys(qv::grid::parseSortText(qv::finance::customSaleSortText()));
    // openAmountShowsRed decides which open amounts count; the styler just turns the text of such
    // a row red.
    m->setRowStyler([](const qv::grid::Row& r) {
        qv::grid::RowStyle s;
        if (qv::finance::openAmountShowsRed(r.value(u"sumNotRecieve"_s)))
            s.text = QColor(Qt::red);
        return s;
    });
    d->DBG_list->applyColumns();
    d->DBG_list->setFooterLabel(u"CustomName"_s, u"合计"_s);
    // Money columns get a total; the number of trades and the points do not.
    d->DBG_list->setFooterFields({u"SaleSumMoney"_s, u"sumRecieve"_s, u"sumNotRecieve"_s, u"SaleProfit"_s});
    d->frmCustomSaleStat = new TfrmCustomSaleStat(this);

    d->L_note = make<QLabel>(
        this, "L_note", u"重要提示：销售时的商品如果没有登记成本单价，将使利润统计不准确！可以在销售明细查询中进行修改。"_s);
    d->L_note->setStyleSheet(u"color: maroon;"_s);
    d->BB_print = make<QPushButton>(this, "BB_print", u"打印(&P)"_s);
    d->BB_export = make<QPushButton>(this, "BB_export", u"导出(&E)"_s);
    d->BB_exit = make<QPushButton>(this, "BB_exit", u"关闭(&X)"_s);
    auto* under = new QHBoxLayout;
    under->addWidget(d->L_note, 1);
    for (QPushButton* b : {d->BB_print, d->BB_export, d->BB_exit}) {
        b->setAutoDefault(false);
        under->addWidget(b);
    }
    d->BB_stat->setAutoDefault(false);
    // The right is asked for once, while the window is built, so a right changed later shows in
    // the next window opened.
    if (qv::rightRefused(u"L20"_s)) {
        d->BB_print->setEnabled(false);
        d->BB_export->setEnabled(false);
    }

    d->PM_list = new QMenu(this);
    d->PM_list->setObjectName(u"PM_list"_s);
    // Adds one menu entry whose slot is a method of this window. The returned action is kept in d
    // so that updateMenu can switch it on or off.
    auto add = [this](const char* name, const QString& caption, void (TFStatCustomSale::*slot)()) {
        QAction* a = d->PM_list->addAction(caption);
        a->setObjectName(QLatin1StringView(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    d->N_detail = add("N_detail", u"查看销售明细"_s, &TFStatCustomSale::showDetail);
    d->N_custom = add("N_custom", u"查看客户信息"_s, &TFStatCustomSale::showCustomer);
    d->N_sales = add("N_sales", u"查看客户销售单"_s, &TFStatCustomSale::showSales);
    d->N_printSum = add("N_printSum", u"打印客户销售汇总"_s, &TFStatCustomSale::printSummary);
    d->PM_list->addSeparator();
    d->N_move = add("N_move", u"移入其它目录(&M)"_s, &TFStatCustomSale::moveToDirectory);
    d->N_sms = add("N_sms", u"发短信(&S)"_s, &TFStatCustomSale::sendSms);
    d->PM_list->addSeparator();
    d->N_sale = add("N_sale", u"销售登记"_s, &TFStatCustomSale::enterSale);
    d->DBG_list->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The entries are set afresh before each opening, since the list may have changed. The point
    // is in viewport coordinates, so it is mapped from the viewport and not from the view. popup
    // returns at once; the chosen slot runs later from the event loop.
    connect(d->DBG_list->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        updateMenu();
        d->PM_list->popup(d->DBG_list->view()->viewport()->mapToGlobal(p));
    });
    // Without tracking, move events arrive only while a button is held down. They go to the
    // viewport and not to the table view, so the filter sits there.
    d->DBG_list->view()->viewport()->setMouseTracking(true);
    d->DBG_list->view()->viewport()->installEventFilter(this);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(d->DBG_list, 1);
    d->L_dataChanged = qv::finance::makeUnsteadyNote(this);
    lay->addWidget(d->L_dataChanged);
    lay->addLayout(under);

    connect(d->BB_stat, &QPushButton::clicked, this, &TFStatCustomSale::BB_statClick);
    connect(d->P_dates, &qv::ui::DateRangeButtons::picked, this, &TFStatCustomSale::BB_statClick);
    connect(d->BB_print, &QPushButton::clicked, this, &TFStatCustomSale::BB_printClick);
    connect(d->BB_export, &QPushButton::clicked, this, &TFStatCustomSale::BB_exportClick);
    connect(d->BB_exit, &QPushButton::clicked, this, &QDialog::close);
    connect(d->DBG_list, &qv::grid::GridView::rowDoubleClicked, this, &TFStatCustomSale::showDetail);
    resize(1150, 600);
    // Must exist before the first run() below, which uses it at once.
    m_run = new qv::finance::StatRun(this, u"正在统计客户销售，请稍候..."_s);
    run({}, 0); // every sale, both boxes empty
    updateMenu();
    // a sale saved or deleted, a customer changed or a directory renamed, on any window
    // shows at once; the current customer stays current while listed, else the row at
    // its place
    new qv::ChangeWatch(this, {qv::Entity::Sale, qv::Entity::Customer, qv::Entity::Directory},
                        [this](const qv::ChangeBatch&) {
                            // The current row is checked against the row count before its key is
                            // read. With no valid row, an invalid key and -1 tell run() to choose
                            // no row.
                            const int row = d->DBG_list->currentRow();
                            if (row >= 0 && row < d->DBG_list->model()->rowCount())
                                run(d->DBG_list->model()->value(row, u"CustomId"_s), row);
                            else
                                run({}, -1);
                        });
}

// The run goes first because its callback works on d and m_rows, which are destroyed once this
// body has ended.
TFStatCustomSale::~TFStatCustomSale()
{
    delete m_run; // the worker is interrupted and joined; the hourglass goes
}

void TFStatCustomSale::BB_statClick()
{
    // A refused date leaves the period, its texts and the list unchanged.
    if (!d->DTP_begin->check() || !d->DTP_end->check())
        return;
    // The texts are stored beside the dates because an empty box must still read as empty in the
    // prompt, the print and the panel.
    m_period = {d->DTP_begin->date(), d->DTP_end->date()};
    m_beginText = d->DTP_begin->text();
    m_endText = d->DTP_end->text();
    run({}, 0);
}

bool TFStatCustomSale::isRunning() const { return m_run->isRunning(); }

// Starts the statistic of m_period and returns before its rows are there. keepKey is the customer
// to stay on and keepRow the row to fall back to: an invalid key with 0 picks the first row, an
// invalid key with -1 picks none. statDone is emitted at the end of the callback, after a failure
// as well.
void TFStatCustomSale::run(const QVariant& keepKey, int keepRow)
{
    // The panel belongs to a row number of the old list. Resetting m_hoverRow makes the next mouse
    // move query again, even at the same number.
    d->frmCustomSaleStat->hide();
    m_hoverRow = -1;
    // The worker gets its own copy, as m_period can change on the UI thread while it runs.
    const qv::finance::StatPeriod period = m_period;
    // Both texts empty means every sale. With a begin date alone the prompt is that date followed
    // by 至 and nothing after it.
    const QString prompt =
        m_beginText.isEmpty() && m_endText.isEmpty() ? u"所有销售"_s : m_beginText + u"至"_s + m_endText;
    m_run->start(
        [period](qv::db::Slices& s) {
            // Naming a table makes sumCustomSale write its rows into a database image, which
            // m_rows.keep then takes over without a copy of each row as Qt values.
            return qv::finance::sumCustomSale(s, period, qv::finance::KeptImage::table());
        },
        prompt,
                 [this, keepKey, keepRow](qv::finance::StatRun::Outcome outcome, qv::db::ReadRows&& rows,
                                          const std::optional<qv::db::DbError>& error) {
                     auto* m = d->DBG_list->model();
                     // The note shows for a finished run whose rows are marked unsteady; any other
                     // outcome hides it.
                     qv::finance::showUnsteadyNote(
                         d->L_dataChanged, outcome == qv::finance::StatRun::Outcome::Done && rows.unsteady);
                     QApplication::setOverrideCursor(Qt::WaitCursor); // the rows go into the window's table
                     try {
                         if (outcome == qv::finance::StatRun::Outcome::Done) {
                             const qv::finance::StatQuery q = m_rows.keep(qv::programDb(), rows);
                             m->setQuery(qv::programDb(), q.sql, q.params);
                         } else {
                             m->clear(); // no statistic: nothing of an older one either
                         }
                     } catch (const qv::db::DbError& e) {
                         // The hourglass is taken off before the message. This path ends early, so
                         // it updates the menu and emits statDone itself; whoever waits for the
                         // signal gets it here too.
                         QApplication::restoreOverrideCursor();
                         updateMenu();
                         qv::reportError(lcFinance, this, u"无法统计客户销售。"_s, e);
                         emit statDone();
                         return;
                     }
                     QApplication::restoreOverrideCursor();
                     // the customer kept, else the row at its place
                     int row = keepKey.isValid() ? m->findRow(keepKey) : -1;
                     // The full row count is needed before the old place can be limited to it. If
                     // row 7 was current and 5 rows are left, min(7, 4) gives 4; an empty list
                     // gives -1, which the check below skips.
                     if (row < 0 && keepRow >= 0) {
                         m->waitForCount();
                         row = qMin(keepRow, m->rowCount() - 1);
                     }
                     if (row >= 0 && row < m->rowCount())
                         d->DBG_list->setCurrentRow(row);
                     // Reads and resets the flag in one step, so a single run after a move
                     // unselects. It has to follow setCurrentRow, which selects the row it sets.
                     if (std::exchange(m_unselect, false))
                         d->DBG_list->view()->clearSelection(); // the customers moved are picked no more
                     updateMenu();
                     // Reported once the list and the menu are settled, so that the user sees
                     // their final state behind the message.
                     if (outcome == qv::finance::StatRun::Outcome::Failed && error)
                         qv::reportError(lcFinance, this, u"无法统计客户销售。"_s, *error);
                     emit statDone();
                 },
                 qv::finance::customSaleTables());
}

// Switches off the actions that need a customer. N_sms and N_sale stay on for an empty list:
// sendSms returns when it has no ids, and enterSale opens the entry without a customer.
void TFStatCustomSale::updateMenu()
{
    const bool any = d->DBG_list->model()->rowCount() > 0;
    for (QAction* a : {d->N_detail, d->N_custom, d->N_sales, d->N_printSum, d->N_move})
        a->setEnabled(any);
}

// Gives -1 for no current row, a row past the end of the list or a null id; callers take any
// negative value as no customer.
int TFStatCustomSale::currentCustomId() const
{
    const int row = d->DBG_list->currentRow();
    if (row < 0 || row >= d->DBG_list->model()->rowCount())
        return -1;
    const QVariant v = d->DBG_list->model()->value(row, u"CustomId"_s);
    return v.isNull() ? -1 : v.toInt();
}

// Returns the ids of the selected rows or, with none selected, of the current row, which it then
// selects so that the user sees what the action applies to. Empty when there is no valid row
// either.
QList<int> TFStatCustomSale::selectedOrCurrentIds()
{
    QList<int> rows = d->DBG_list->selectedRows();
    if (rows.isEmpty()) {
        const int row = d->DBG_list->currentRow();
        if (row < 0 || row >= d->DBG_list->model()->rowCount())
            return {};
        d->DBG_list->setCurrentRow(row); // the current row becomes selected
        rows = {row};
    }
    QList<int> ids;
    for (int r : rows)
        ids << d->DBG_list->model()->value(r, u"CustomId"_s).toInt();
    return ids;
}

void TFStatCustomSale::showDetail()
{
    const int id = currentCustomId();
    if (id < 0) {
        qv::showMessage(u"not select!"_s, this);
        return;
    }
    // Passes the period of the last statistic and not the boxes, so a date edited but not yet run
    // does not change the detail.
    qv::openWindow(qv::OpenCustomerSales{.customId = id, .begin = m_period.from, .end = m_period.to}, this);
}

void TFStatCustomSale::showCustomer()
{
    const int id = currentCustomId();
    if (id >= 0)
        qv::openWindow(qv::OpenCustomerEditor{.customId = id}, this);
}

// Passes the id as text, with company and name joined without a separator. No period goes along,
// unlike in showDetail.
void TFStatCustomSale::showSales()
{
    const int row = d->DBG_list->currentRow();
    const int id = currentCustomId();
    if (id < 0)
        return;
    auto* m = d->DBG_list->model();
    qv::openWindow(qv::OpenSaleList{.customId = QString::number(id),
                                    .customName = m->value(row, u"CustomCompany"_s).toString() +
                                                  m->value(row, u"CustomName"_s).toString()},
                   this);
}

void TFStatCustomSale::printSummary()
{
    const QString path = customSummaryPath();
    // The template is checked before the customer, so a missing one is reported even with no row
    // chosen.
    if (!qv::print::templateExists(path)) {
        qv::showMessage(qv::print::missingTemplateText(), this);
        return;
    }
    const int row = d->DBG_list->currentRow();
    const int id = currentCustomId();
    if (id < 0)
        return;
    const QString company = d->DBG_list->model()->value(row, u"CustomCompany"_s).toString();
    const QString when = m_beginText + u"至"_s + m_endText;
    const qv::finance::StatPeriod period = m_period;
    // Captures values and not the window, so a later call still prints the customer and period
    // chosen now, whatever has become current since. Template and data are read anew at each call.
    auto lay = [path, id, period, company, when] {
        const qv::print::PrintTemplate t = qv::print::loadTemplate(path);
        qv::print::ReportData rd = qv::finance::customSummaryData(qv::programDb(), id, period, company, when);
        return qv::print::render(t, rd);
    };
    try {
        // The first call of lay runs inside the try, so a template that cannot be loaded ends in
        // the warning and no preview opens.
        qv::print::previewReport(this, lay(), lay);
    } catch (const std::exception& e) {
        qv::hintWarning(qv::print::printerFailureText() + QString::fromUtf8(e.what()), this);
    }
}

void TFStatCustomSale::moveToDirectory()
{
    if (currentCustomId() < 0) {
        qv::hintWarning(u"请选择要移动的客户。"_s, this);
        return;
    }
    // No directory chosen means an empty result, and nothing is moved.
    const std::optional<int> node = qv::openWindow(qv::OpenMoveToDirectory{}, this);
    if (node)
        setGMoveNodeID(*node);
}

// Moves the selected customers, or the current one, into the directory and starts the statistic
// again, since the list shows each customer's directory. The number reported comes from
// moveCustomers, not from the size of the selection.
void TFStatCustomSale::setGMoveNodeID(int aNodeId)
{
    const QList<int> ids = selectedOrCurrentIds();
    if (ids.isEmpty())
        return;
    // One transaction: the count is what was moved, and a failure moves none.
    int moved = 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        moved = qv::customers::moveCustomers(qv::programDb(), ids, aNodeId);
    } catch (const qv::db::DbError& e) {
        QApplication::restoreOverrideCursor();
        qv::reportError(lcFinance, this, u"无法移动客户。"_s, e);
        return;
    }
    const int row = d->DBG_list->currentRow();
    // Set before the run starts, because its callback unselects once the new rows are in.
    m_unselect = true;
    // The customer stays current by its key. Without a valid current row the key is invalid and
    // the row number alone decides.
    run(row >= 0 && row < d->DBG_list->model()->rowCount() ? d->DBG_list->model()->value(row, u"CustomId"_s)
                                                            : QVariant(),
        row);
    QApplication::restoreOverrideCursor();
    // The old rows stay on screen until the run ends, so their selection is cleared now; the flag
    // does the same for the new rows.
    d->DBG_list->view()->clearSelection();
    qv::hintInfo(u"操作完成。\n\r\n\r共移动了"_s + QString::number(moved) + u"条记录。"_s, this);
}

// The customers are staged in the database first and the send window is opened without arguments,
// so a failed staging must return before it opens.
void TFStatCustomSale::sendSms()
{
    const QList<int> ids = selectedOrCurrentIds();
    if (ids.isEmpty())
        return;
    try {
        qv::finance::stageCustomersForSms(qv::programDb(), ids);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcFinance, this, u"无法准备短信。"_s, e);
        return;
    }
    qv::openWindow(qv::OpenGroupSend{}, this);
}

// Opens even without a current customer, then with an empty id. A saved sale sets m_changed, which
// done() turns into the dialog's result.
void TFStatCustomSale::enterSale()
{
    const int id = currentCustomId();
    const QString customId = id < 0 ? QString() : QString::number(id);
    if (qv::openWindow(qv::OpenSaleEntry{.customId = customId, .caption = u"商品销售登记"_s}, this).saved)
        m_changed = true; // the sale's notice reloads the list
}

// Shows the goods panel under the company cell of the row; a row outside the list hides it.
void TFStatCustomSale::hoverRow(int row)
{
    auto* m = d->DBG_list->model();
    if (row < 0 || row >= m->rowCount()) {
        d->frmCustomSaleStat->hide();
        m_hoverRow = -1;
        return;
    }
    // The mouse sends many moves within one cell; this keeps them from repeating the two queries.
    if (row == m_hoverRow && d->frmCustomSaleStat->isVisible())
        return;
    m_hoverRow = row;
    const int id = m->value(row, u"CustomId"_s).toInt();
    int n = 0;
    qv::finance::StatPeriod shown;
    try {
        shown = qv::finance::customerSalePeriod(qv::programDb(), id, m_period);
        n = d->frmCustomSaleStat->EditState(id, m_period);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcFinance, this, QString(), e);
        return;
    }
    // A date the user gave is shown as typed; for an empty box the date found by
    // customerSalePeriod stands in, so the line names a real span.
    const QString from = m_beginText.isEmpty() ? dayText(shown.from) : m_beginText;
    const QString to = m_endText.isEmpty() ? dayText(shown.to) : m_endText;
    d->frmCustomSaleStat->setTexts(
        m->value(row, u"CustomCompany"_s).toString() + m->value(row, u"CustomName"_s).toString(),
        u"销售日期："_s + from + u"至"_s + to);
    QTableView* v = d->DBG_list->view();
    const int col = m->columnOf(u"CustomCompany"_s);
    // visualRect is in viewport coordinates, while the panel is placed in the dialog's, hence the
    // two mappings. QRect::bottom is the last pixel inside: a cell with top 60 and height 20 has
    // bottom 79, so +1 gives 80, the first pixel below it.
    const QRect cell = v->visualRect(m->index(row, col));
    const QPoint cellLeft = v->viewport()->mapTo(this, cell.topLeft());
    const QPoint below = v->viewport()->mapTo(this, QPoint(0, cell.bottom() + 1));
    const qv::finance::PanelPlace pl = qv::finance::hoverPanelPlace(cellLeft.x(), below.y(), n);
    d->frmCustomSaleStat->setGeometry(pl.x, pl.y, d->frmCustomSaleStat->width(), pl.height);
    // Brings the panel above its sibling widgets, the grid among them, before it appears.
    d->frmCustomSaleStat->raise();
    d->frmCustomSaleStat->show();
}

// Follows the mouse over the list and opens or hides the panel. The event is passed on to the base
// class, so the table still gets its own moves.
bool TFStatCustomSale::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == d->DBG_list->view()->viewport() && e->type() == QEvent::MouseMove) {
        QTableView* v = d->DBG_list->view();
        const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
        const int col = v->columnAt(p.x());
        const int companyCol = d->DBG_list->model()->columnOf(u"CustomCompany"_s);
        // Right of the last column columnAt gives -1, which differs from the company column and so
        // hides the panel too.
        if (col != companyCol) {
            d->frmCustomSaleStat->hide();
            m_hoverRow = -1;
        } else {
            const int row = v->rowAt(p.y());
            // Below the last row rowAt gives -1; it is turned into the row count, which hoverRow
            // also treats as outside the list.
            hoverRow(row < 0 ? d->DBG_list->model()->rowCount() : row);
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TFStatCustomSale::BB_printClick()
{
    // The preview may read the grid's rows from the database, so a DbError is caught here and
    // reported.
    try {
        qv::grid::previewGrid(this, *d->DBG_list, QString());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcFinance, this, QString(), e);
    }
}

void TFStatCustomSale::BB_exportClick()
{
    qv::goods::exportListAsXlsOrText(this, *d->DBG_list);
}

void TFStatCustomSale::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    m_run->showProgress(); // a run started before the window showed
    // The data module may not exist, so the pointer is tested first.
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

// The result passed in is ignored. Closing by the button, the title bar or Esc ends here, and the
// caller gets Accepted if a sale was saved from this window, else Rejected.
void TFStatCustomSale::done(int)
{
    QDialog::done(m_changed ? QDialog::Accepted : QDialog::Rejected);
}
