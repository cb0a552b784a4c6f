/*
 * Shows quantity, amount and gross profit per goods item for a period, and holds the menu window
 * that opens the sales statistics. A run starts in BB_statClick, which copies the date boxes into
 * members, and goes through runStat and sumStat to a worker; its rows come back through takeRun
 * and takeStat, which end with statDone. The drill-down, the summary report and the reruns after a
 * data change use that copied period, so later edits in the date boxes don't reach them. A run may
 * take two passes, because missing cost prices are filled in between them.
 */
#include "StatGoodsSale.h"
#include "FinanceOpenings.h"
#include "SalesOpenings.h"

#include "AppPaths.h"
#include "DateBox.h"
#include "DateRange.h"
#include "Changes.h"
#include "Db.h"
#include "FileChooser.h"
#include "GoodsFiles.h"
#include "GridExport.h"
#include "GridKit.h"
#include "GridPrint.h"
#include "MsgBox.h"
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
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// The pointers don't own anything: the widgets are children of the dialog and Qt deletes them with
// it.
struct TFStatGoodsSale::Controls {
    qv::ui::DateBox* DTP_begin = nullptr;
    qv::ui::DateBox* DTP_end = nullptr;
    qv::ui::DateRangeButtons* P_dates = nullptr;
    QPushButton* BB_stat = nullptr;
    QLabel* L_note = nullptr;
    qv::grid::GridView* DBG_list = nullptr;
    QLabel* L_numChamp = nullptr;
    QLabel* L_moneyChamp = nullptr;
    QLabel* L_profitChamp = nullptr;
    QLabel* L_dataChanged = nullptr;
    QPushButton* BB_sum = nullptr;
    QPushButton* BB_print = nullptr;
    QPushButton* BB_export = nullptr;
    QPushButton* BB_exit = nullptr;
};

namespace {
QString statGoodsSummaryPath() { return qv::programFolder() + u"GoodsSaleSum.rmf"_s; }
const QString kCostNote =
    u"重要提示：销售时的商品如果没有登记成本单价，将使利润统计不准确！可以在销售明细查询中进行修改。"_s;
} // namespace

// The order matters: the date boxes must exist before the range buttons that fill them, and m_run
// before the first BB_statClick, which uses it at once.
TFStatGoodsSale::TFStatGoodsSale(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    using R = qv::dates::Range;
    setObjectName(u"FStatGoodsSale"_s);
    setWindowTitle(u"商品销售统计"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    d->DTP_begin = qv::ui::makeDateBox(this, "DTP_begin", u"统计日期"_s);
    d->DTP_end = qv::ui::makeDateBox(this, "DTP_end", u"统计日期"_s);
    d->P_dates = new qv::ui::DateRangeButtons(this, "P_dates", d->DTP_begin, d->DTP_end,
                                              {{R::ThisWeek, u"本周"_s},
                                               {R::ThisMonth, u"本月"_s},
                                               {R::Today, u"今天"_s},
                                               {R::ThisYear, u"本年"_s},
                                               {R::LastMonth, u"上月"_s}});
    d->BB_stat = make<QPushButton>(this, "BB_stat", u"统计(&S)"_s);
    d->L_note = make<QLabel>(this, "L_note", kCostNote);
    d->L_note->setStyleSheet(u"color: maroon;"_s);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"统计日期"_s, this));
    top->addWidget(d->DTP_begin);
    top->addWidget(new QLabel(u"至"_s, this));
    top->addWidget(d->DTP_end);
    top->addWidget(d->P_dates);
    top->addWidget(d->BB_stat);
    top->addStretch(1);

    d->DBG_list = new qv::grid::GridView(this, "DBG_list");
    auto* m = d->DBG_list->model();
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // The first column names no field of the rows; the others must keep the field names that the
    // statistic's rows carry.
    m->setColumns({{{}, u"序号"_s, 50, right, -1, false, true, true},
                   {u"GoodsNo"_s, u"货号"_s, 90},
                   {u"GoodsName"_s, u"产品名称"_s, 160},
                   {u"StrDef1"_s, u"规格型号"_s, 100},
                   {u"GoodsUnit"_s, u"单位"_s, 50},
                   {u"GoodsPrice"_s, u"登记零售价"_s, 80, right, 2},
                   {u"saleNum"_s, u"销售数量"_s, 80, right, 2},
                   {u"SaleSumMoney"_s, u"销售金额"_s, 90, right, 2},
                   {u"BenMoney"_s, u"毛利润"_s, 90, right, 2}});
    // GoodsLibId is not a visible column. It identifies a record across runs, so the current row
    // can be found again, and it tells openDetail which goods item to open.
    m->setKeyField(u"GoodsLibId"_s);
    // The sort comes from the same rules as the statements, so the grid's starting order and the
    // order in which the rows are delivered are defined in one place.
    m->presetSortKeys(qv::grid::parseSortText(qv::finance::goodsSaleSortText()));
    d->DBG_list->applyColumns();
    // The totals label takes the footer cell of the quantity column, so only amount and profit are
    // summed there.
    d->DBG_list->setFooterLabel(u"saleNum"_s, u"合计"_s);
    d->DBG_list->setFooterFields({u"SaleSumMoney"_s, u"BenMoney"_s});

    auto* champs = new QGridLayout;
    d->L_numChamp = make<QLabel>(this, "L_numChamp", QString());
    d->L_moneyChamp = make<QLabel>(this, "L_moneyChamp", QString());
    d->L_profitChamp = make<QLabel>(this, "L_profitChamp", QString());
    int r = 0;
    // Each pass fills one grid row: the measure, the fixed words and the label that takeRun later
    // fills with the champion's text.
    for (auto [head, label] : {std::pair{u"数量"_s, d->L_numChamp}, std::pair{u"金额"_s, d->L_moneyChamp},
                               std::pair{u"毛利"_s, d->L_profitChamp}}) {
        champs->addWidget(new QLabel(head, this), r, 0);
        champs->addWidget(new QLabel(u"销售冠军："_s, this), r, 1);
        label->setStyleSheet(u"color: blue;"_s);
        champs->addWidget(label, r, 2);
        ++r;
    }
    champs->setColumnStretch(2, 1);

    d->BB_sum = make<QPushButton>(this, "BB_sum", u"汇总(&T)"_s);
    d->BB_print = make<QPushButton>(this, "BB_print", u"打印(&P)"_s);
    d->BB_export = make<QPushButton>(this, "BB_export", u"导出(&E)"_s);
    d->BB_exit = make<QPushButton>(this, "BB_exit", u"关闭(&X)"_s);
    auto* under = new QHBoxLayout;
    under->addLayout(champs, 1);
    // Buttons in a QDialog are autoDefault unless told otherwise, and Enter in a date box would
    // then press one of them.
    for (QPushButton* b : {d->BB_sum, d->BB_print, d->BB_export, d->BB_exit}) {
        b->setAutoDefault(false);
        under->addWidget(b, 0, Qt::AlignBottom);
    }
    d->BB_stat->setAutoDefault(false);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(d->L_note);
    lay->addWidget(d->DBG_list, 1);
    // takeRun switches this note on or off with each result, depending on whether the rows are
    // marked unsteady.
    d->L_dataChanged = qv::finance::makeUnsteadyNote(this);
    lay->addWidget(d->L_dataChanged);
    lay->addLayout(under);

    connect(d->BB_stat, &QPushButton::clicked, this, &TFStatGoodsSale::BB_statClick);
    connect(d->P_dates, &qv::ui::DateRangeButtons::picked, this, &TFStatGoodsSale::BB_statClick);
    connect(d->BB_sum, &QPushButton::clicked, this, &TFStatGoodsSale::BB_sumClick);
    connect(d->BB_print, &QPushButton::clicked, this, &TFStatGoodsSale::BB_printClick);
    connect(d->BB_export, &QPushButton::clicked, this, &TFStatGoodsSale::BB_exportClick);
    connect(d->BB_exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->DBG_list, &qv::grid::GridView::rowDoubleClicked, this, &TFStatGoodsSale::openDetail);
    resize(1000, 580);
    // Created before the first run and kept for the life of the window; each later run reuses it.
    m_run = new qv::finance::StatRun(this, u"正在统计商品销售，请稍候..."_s);
    BB_statClick(); // every sale, both boxes empty
    // a sale saved or deleted, or a goods item changed, anywhere: the statistic of the
    // period the user ran is run again, the row kept
    new qv::ChangeWatch(this, {qv::Entity::Sale, qv::Entity::Goods}, [this](const qv::ChangeBatch&) {
        // Three cases: a current row is kept by its key and position; without one, a run still
        // under way hands on the row it was asked to keep; otherwise the rows come back with none
        // made current. In the first run, for example, the grid is still empty, so a change
        // arriving then must not lose the request for row 0.
        auto* model = d->DBG_list->model();
        const int row = d->DBG_list->currentRow();
        if (row >= 0 && row < model->rowCount())
            runStat(model->value(row, model->keyField()), row);
        else if (m_run->isRunning())
            runStat(m_keep.key, m_keep.row); // rows yet to come: the row the run keeps
        else
            runStat();
    });
}

TFStatGoodsSale::~TFStatGoodsSale()
{
    // Done in the destructor body, while the controls and m_rows still exist, because the run's
    // completion handler works on both.
    delete m_run; // the worker is interrupted and joined; the hourglass goes
}

// Starts a run for the dates now in the boxes. If either box fails its check, nothing is stored,
// and the last period and its rows stay as they are.
void TFStatGoodsSale::BB_statClick()
{
    if (!d->DTP_begin->check() || !d->DTP_end->check())
        return;
    // Dates and texts are taken together, so the titles built from the texts match the period that
    // was summed.
    m_period = {d->DTP_begin->date(), d->DTP_end->date()};
    m_beginText = d->DTP_begin->text();
    m_endText = d->DTP_end->text();
    // The key is a null Int, so takeStat skips the search and goes straight to row 0.
    runStat(QVariant(QMetaType(QMetaType::Int)), 0);
}

bool TFStatGoodsSale::isRunning() const { return m_run->isRunning(); }

void TFStatGoodsSale::runStat(const QVariant& keepKey, int keepRow)
{
    m_run->stop(); // a later run replaces the one still summing; no reader of it is left
    m_keep = {keepKey, keepRow};
    sumStat(keepKey, keepRow, true);
}

// With only a begin date the text is that date followed by 至; the words for all sales appear only
// when both texts are empty.
QString TFStatGoodsSale::prompt() const
{
    return m_beginText.isEmpty() && m_endText.isEmpty() ? u"所有销售"_s : m_beginText + u"至"_s + m_endText;
}

void TFStatGoodsSale::sumStat(const QVariant& keepKey, int keepRow, bool lookForCost)
{
    // The worker gets its own copy, since m_period belongs to the UI thread and may change while
    // the sums run.
    const qv::finance::StatPeriod period = m_period;
    // Goods without a cost price take their last purchase price first: whether one
    // lacks it is read on the worker (the goods are no scan for the UI thread); when
    // one does, the run ends there, the update runs here and the sums run after it.
    // The rows come in the grid's order and with their first places, both made on the worker.
    auto champions = std::make_shared<std::optional<qv::finance::Champions>>();
    // Both lambdas share these two results: the worker writes them and the completion handler
    // reads them. champions stays empty if the run ends before the sums are complete.
    auto lack = std::make_shared<bool>(false);
    m_run->start(
        [period, champions, lack, lookForCost](qv::db::Slices& s) {
            *lack = lookForCost && qv::finance::goodsLackCost(s);
            // Empty rows are returned only to end this pass; the completion handler sees the flag
            // and doesn't show them.
            if (*lack)
                return qv::db::ReadRows{};
            qv::finance::Champions c;
            // The champions are found in the same pass as the rows, which spares takeRun a further
            // query on the UI thread.
            qv::db::ReadRows rows = qv::finance::sumGoodsSale(s, period, {}, qv::finance::KeptImage::table(), &c);
            *champions = c;
            return rows;
        },
        prompt(),
        [this, keepKey, keepRow, champions, lack](qv::finance::StatRun::Outcome outcome, qv::db::ReadRows&& rows,
                                                  const std::optional<qv::db::DbError>& error) {
            // Only a completed pass leads to the update. A cancelled or failed one goes to takeRun
            // even if the flag is set, so cancelling never writes prices.
            if (outcome == qv::finance::StatRun::Outcome::Done && *lack) {
                try {
                    qv::finance::backfillBuyNowPrice(qv::programDb());
                } catch (const qv::db::DbError& e) {
                    // This path bypasses takeRun, so it must emit statDone itself, or whoever
                    // waits for the end of the run would wait forever.
                    qv::reportError(lcFinance, this, u"无法统计商品销售。"_s, e);
                    emit statDone();
                    return;
                }
                // Passing false makes the second pass the last one. If some goods still lacked a
                // cost after the update, another look would end the run again and the two steps
                // would repeat without end. runStat is not used here because it passes true.
                sumStat(keepKey, keepRow, false);
                return;
            }
            takeRun(outcome, std::move(rows), error, *champions, keepKey, keepRow);
        },
        qv::finance::goodsSaleTables());
}

// Puts the result of a finished, cancelled or failed run into the window, on the UI thread, then
// lets takeStat choose the row.
void TFStatGoodsSale::takeRun(qv::finance::StatRun::Outcome outcome, qv::db::ReadRows&& rows,
                              const std::optional<qv::db::DbError>& error,
                              const std::optional<qv::finance::Champions>& champions, const QVariant& keepKey,
                              int keepRow)
{
    // Stays empty unless the run completed, so a cancelled or failed run blanks the three champion
    // labels.
    qv::finance::Champions c;
    qv::finance::showUnsteadyNote(d->L_dataChanged, outcome == qv::finance::StatRun::Outcome::Done && rows.unsteady);
    QApplication::setOverrideCursor(Qt::WaitCursor); // the rows go into the window's table
    try {
        if (outcome == qv::finance::StatRun::Outcome::Done) {
            // The rows are stored first and the grid then queries the stored image, so the sums
            // aren't computed again for the grid.
            const qv::finance::StatQuery kept = m_rows.keep(qv::programDb(), rows);
            d->DBG_list->model()->setQuery(qv::programDb(), kept.sql, kept.params);
            // The fallback works the champions out from the stored rows when the worker delivered
            // none.
            c = champions.has_value() ? *champions : qv::finance::goodsChampions(qv::programDb(), kept);
        } else {
            d->DBG_list->model()->clear(); // no statistic: nothing of an older one either
        }
    } catch (const qv::db::DbError& e) {
        // The wait cursor goes before the message box opens, and the early return needs its own
        // restore, as the one below is not reached.
        QApplication::restoreOverrideCursor();
        qv::reportError(lcFinance, this, u"无法统计商品销售。"_s, e);
        emit statDone();
        return;
    }
    QApplication::restoreOverrideCursor();
    d->L_numChamp->setText(c.quantity);
    d->L_moneyChamp->setText(c.amount);
    d->L_profitChamp->setText(c.profit);
    if (outcome == qv::finance::StatRun::Outcome::Failed && error)
        qv::reportError(lcFinance, this, u"无法统计商品销售。"_s, *error);
    takeStat(keepKey, keepRow);
}

// Makes a row current and reports the end of the run. A null key means keepRow is used as it is,
// and -1 means no row is chosen.
void TFStatGoodsSale::takeStat(const QVariant& keepKey, int keepRow)
{
    auto* m = d->DBG_list->model();
    int row = keepRow;
    if (keepRow >= 0 && !keepKey.isNull()) {
        // Example: the kept record stood at row 5 and is gone, and 3 rows are left. findRow gives
        // a negative result and the row becomes min(5, 2) = 2. With no rows left it becomes -1 and
        // nothing is made current.
        row = m->findRow(keepKey); // the record kept, else the row at its place
        if (row < 0)
            row = qMin(keepRow, m->rowCount() - 1);
    }
    if (row >= 0 && row < m->rowCount())
        d->DBG_list->setCurrentRow(row);
    emit statDone();
}

void TFStatGoodsSale::openDetail()
{
    const int row = d->DBG_list->currentRow();
    if (row < 0 || row >= d->DBG_list->model()->rowCount())
        return;
    // Passes the period of the last run, so the detail query covers the same days as the row that
    // was double-clicked.
    qv::openWindow(qv::OpenSaleDetail{.goodsLibId = d->DBG_list->model()->value(row, u"GoodsLibId"_s).toInt(),
                                      .begin = m_period.from,
                                      .end = m_period.to},
                   this);
}

// Previews the grouped summary for the period of the last run. The template is checked first, so a
// missing one gives its own message and not a general printing failure.
void TFStatGoodsSale::BB_sumClick()
{
    const QString path = statGoodsSummaryPath();
    if (!qv::print::templateExists(path)) {
        qv::showMessage(qv::print::missingTemplateText(), this);
        return;
    }
    const int row = d->DBG_list->currentRow();
    if (row < 0 || row >= d->DBG_list->model()->rowCount())
        return; // no statistic rows: nothing to sum up
    const qv::finance::StatPeriod period = m_period;
    const QString title = qv::finance::goodsSummaryTitle(m_beginText, m_endText);
    // Captures path, period and title by value, so it doesn't depend on the window's members. Each
    // call loads the template and reads the data again.
    auto lay = [path, period, title] {
        const qv::print::PrintTemplate t = qv::print::loadTemplate(path);
        qv::print::ReportData rd = qv::finance::goodsSummaryData(qv::programDb(), period, title);
        return qv::print::render(t, rd);
    };
    // Loading the template, reading the data and rendering can all throw, and all of them end in
    // the same warning with the error's own text.
    try {
        qv::print::previewReport(this, lay(), lay);
    } catch (const std::exception& e) {
        qv::hintWarning(qv::print::printerFailureText() + QString::fromUtf8(e.what()), this);
    }
}

void TFStatGoodsSale::BB_printClick()
{
    const QString title = d->DTP_begin->text() + u"至"_s + d->DTP_end->text() + u"商品销售统计"_s;
    try {
        qv::grid::previewGrid(this, *d->DBG_list, title);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcFinance, this, QString(), e);
    }
}

void TFStatGoodsSale::BB_exportClick()
{
    qv::goods::exportListAsXlsOrText(this, *d->DBG_list);
}

// The constructor starts the first run before the window is visible, so the progress box has to be
// brought up here.
void TFStatGoodsSale::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    m_run->showProgress(); // a run started before the window showed
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

// ---- the statistics menu ----

TFStatWin::TFStatWin(QWidget* parent) : QDialog(parent)
{
    using qv::ui::make;
    setObjectName(u"FStatWin"_s);
    setWindowTitle(u"销售统计"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    struct Item {
        const char* name;
        QString caption;
        std::function<void(QWidget*)> open;
    };
    // Each entry opens its window with the menu as parent. The card log is asked for all members
    // and the area statistic to run at once.
    const Item items[] = {
        {"BB_goods", u"商品销售统计"_s,
         [](QWidget* p) { qv::openWindow(qv::OpenGoodsSaleStat{}, p); }},
        {"BB_custom", u"客户销售统计"_s,
         [](QWidget* p) { qv::openWindow(qv::OpenCustomerSaleStat{}, p); }},
        {"BB_month", u"月份销售统计"_s,
         [](QWidget* p) { qv::openWindow(qv::OpenMonthSaleStat{}, p); }},
        {"BB_card", u"会员卡统计"_s,
         [](QWidget* p) { qv::openWindow(qv::OpenCardLog{.allMembers = true}, p); }},
        {"BB_area", u"省份销售统计"_s,
         [](QWidget* p) { qv::openWindow(qv::OpenAreaSaleStat{.runAtOnce = true}, p); }},
    };
    auto* lay = new QVBoxLayout(this);
    for (const Item& it : items) {
        auto* b = make<QPushButton>(this, it.name, it.caption);
        b->setAutoDefault(false);
        b->setMinimumSize(180, 34);
        // The opener is copied into the connection, because items is a local array that is gone
        // when the constructor returns.
        connect(b, &QPushButton::clicked, this, [this, open = it.open] { open(this); });
        lay->addWidget(b);
    }
    auto* close = make<QPushButton>(this, "BB_exit", u"关闭"_s);
    close->setAutoDefault(false);
    close->setMinimumSize(180, 34);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    lay->addWidget(close);
}

void TFStatWin::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}
