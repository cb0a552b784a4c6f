/*
 * Sums sales per month for a period and the goods named in three text boxes, into a grid and a bar
 * or pie chart that can be printed or exported. BB_statClick has prepareRun copy the boxes into
 * m_goods and m_period, runStat sums on the worker, and showMonths fills the grid and draws the
 * chart from its rows. A change to sales or goods elsewhere repeats runStat from those copies, not
 * from the boxes. The export of all products uses runStatHere, which returns with the chart
 * already filled, because each picture is taken from the window's one chart.
 */
#include "StatSaleMonth.h"
#include "SalesOpenings.h"

#include "Browser.h"
#include "DateBox.h"
#include "DateRange.h"
#include "Changes.h"
#include "Db.h"
#include "SaleStatSums.h"
#include "GoodsOpenings.h"
#include "GridExport.h"
#include "GridKit.h"
#include "GridPrint.h"
#include "MsgBox.h"
#include "PrintOutput.h"
#include "PrintTemplate.h"
#include "PrivateFiles.h"
#include "ProgramDb.h"
#include "Report.h"
#include "StatChart.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextImageFormat>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Plain pointers to the window's widgets, menus and actions. Their Qt parents own them, so
// destroying this struct frees none of them.
struct TFStatSaleMonth::Controls {
    qv::ui::DateBox* DTP_begin = nullptr;
    qv::ui::DateBox* DTP_end = nullptr;
    qv::ui::DateRangeButtons* P_dates = nullptr;
    QPushButton* BB_stat = nullptr;
    QLabel* L_goodsName = nullptr;
    QLabel* L_goodsNo = nullptr;
    QLabel* L_size = nullptr;
    QLabel* L_dataChanged = nullptr;
    QLineEdit* edtGoodsName = nullptr;
    QLineEdit* edtGoodsNo = nullptr;
    QLineEdit* edtSize = nullptr;
    qv::grid::GridView* DBGE_list = nullptr;
    qv::ui::StatChart* DBChart1 = nullptr;
    QRadioButton* RB_bar = nullptr;
    QRadioButton* RB_pie = nullptr;
    QPushButton* BB_view = nullptr;
    QPushButton* BB_printChart = nullptr;
    QPushButton* BB_print = nullptr;
    QPushButton* BB_exit = nullptr;
    QMenu* PM_list = nullptr;
    QAction* N_view = nullptr;
    QMenu* PM_chart = nullptr;
    QAction* N_word = nullptr;
    QAction* N_allWord = nullptr;
};

namespace {
// The pixel size of an exported picture, independent of how large the chart is in the window.
const QSize kExportedChartSize(640, 400);
// In the user's own temporary folder, never the shared one where another user could
// have put a file or link of that name; empty when there is no such folder.
QString monthChartFilePath()
{
    const QString dir = qv::userTempFolder();
    // The empty case is passed on as an empty path: QDir of an empty string means the current
    // folder, so the file would otherwise land there.
    return dir.isEmpty() ? QString() : QDir(dir).filePath(u"月份销售统计图.odt"_s);
}
} // namespace

TFStatSaleMonth::TFStatSaleMonth(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    using R = qv::dates::Range;
    setObjectName(u"FStatSaleMonth"_s);
    setWindowTitle(u"月份销售统计"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    d->DTP_begin = qv::ui::makeDateBox(this, "DTP_begin", u"销售日期"_s);
    d->DTP_end = qv::ui::makeDateBox(this, "DTP_end", u"销售日期"_s);
    d->P_dates = new qv::ui::DateRangeButtons(
        this, "P_dates", d->DTP_begin, d->DTP_end,
        {{R::ThisYear, u"今年"_s}, {R::ThisMonth, u"本月"_s}, {R::LastMonth, u"上月"_s}, {R::LastYear, u"去年"_s}});
    d->BB_stat = make<QPushButton>(this, "BB_stat", u"统计(&S)"_s);
    // A label that acts as a button: QLabel has no clicked signal, so its mouse events go through
    // the window's eventFilter, which opens the goods picker.
    auto label = [this](const char* name, const QString& caption) {
        auto* l = make<QLabel>(this, name, caption);
        l->setStyleSheet(u"color: blue; font-weight: bold;"_s);
        l->setToolTip(u"点击选择产品"_s);
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
        return l;
    };
    d->L_goodsName = label("L_goodsName", u"产品名称"_s);
    d->L_goodsNo = label("L_goodsNo", u"货号"_s);
    d->L_size = label("L_size", u"型号规格"_s);
    d->edtGoodsName = make<QLineEdit>(this, "edtGoodsName");
    d->edtGoodsNo = make<QLineEdit>(this, "edtGoodsNo");
    d->edtSize = make<QLineEdit>(this, "edtSize");
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"销售日期自"_s, this));
    top->addWidget(d->DTP_begin);
    top->addWidget(new QLabel(u"至"_s, this));
    top->addWidget(d->DTP_end);
    top->addWidget(d->P_dates);
    top->addWidget(d->BB_stat);
    top->addStretch(1);
    auto* goods = new QHBoxLayout;
    for (auto [l, e] : {std::pair{d->L_goodsName, d->edtGoodsName}, std::pair{d->L_goodsNo, d->edtGoodsNo},
                        std::pair{d->L_size, d->edtSize}}) {
        goods->addWidget(l);
        goods->addWidget(e);
        connect(e, &QLineEdit::returnPressed, this, &TFStatSaleMonth::BB_statClick);
    }
    goods->addStretch(1);

    d->DBGE_list = new qv::grid::GridView(this, "DBGE_list");
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    auto* m = d->DBGE_list->model();
    // These field names, spelling included, are read again by name in showMonths, BB_viewClick and
    // the change watch, and must match the columns of the summed rows.
    m->setColumns({{u"TempMonthId"_s, u"月份"_s, 80},
                   {u"totoalMoney1"_s, u"销售金额"_s, 100, right, 2},
                   {u"totalCount"_s, u"销售次数"_s, 70, right, 0}});
    m->setKeyField(u"TempMonthId"_s);
    m->presetSortKeys({{u"TempMonthId"_s, false}});
    d->DBGE_list->applyColumns();
    d->DBGE_list->setFooterLabel(u"TempMonthId"_s, u"合计"_s);
    d->DBGE_list->setFooterFields({u"totoalMoney1"_s, u"totalCount"_s});

    d->DBChart1 = new qv::ui::StatChart(this, "DBChart1");
    d->DBChart1->setToolTip(u"右键可导出统计图"_s);
    d->DBChart1->setContextMenuPolicy(Qt::CustomContextMenu);
    d->PM_chart = new QMenu(this);
    d->PM_chart->setObjectName(u"PM_chart"_s);
    d->N_word = d->PM_chart->addAction(u"导出该图表到word"_s);
    d->N_word->setObjectName(u"N_word"_s);
    d->PM_chart->addSeparator();
    d->N_allWord = d->PM_chart->addAction(u"导出所有产品到word"_s);
    d->N_allWord->setObjectName(u"N_allWord"_s);
    connect(d->DBChart1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { d->PM_chart->popup(d->DBChart1->mapToGlobal(p)); });
    connect(d->N_word, &QAction::triggered, this, [this] { exportAndOpen(false); });
    connect(d->N_allWord, &QAction::triggered, this, [this] { exportAndOpen(true); });

    d->RB_bar = make<QRadioButton>(this, "RB_bar", u"柱状图"_s);
    d->RB_pie = make<QRadioButton>(this, "RB_pie", u"饼形图"_s);
    d->RB_bar->setChecked(true);
    auto applyKind = [this] {
        d->DBChart1->setKind(d->RB_pie->isChecked() ? qv::ui::StatChart::Kind::Pie : qv::ui::StatChart::Kind::Bar);
    };
    // One connection serves both kinds: the two radio buttons exclude each other, so choosing the
    // pie also toggles RB_bar.
    connect(d->RB_bar, &QRadioButton::toggled, this, applyKind);

    d->BB_view = make<QPushButton>(this, "BB_view", u"查看明细(&V)"_s);
    d->BB_printChart = make<QPushButton>(this, "BB_printChart", u"打印统计图(&T)"_s);
    d->BB_print = make<QPushButton>(this, "BB_print", u"打印列表(&P)"_s);
    d->BB_exit = make<QPushButton>(this, "BB_exit", u"关闭(&X)"_s);
    d->PM_list = new QMenu(this);
    d->PM_list->setObjectName(u"PM_list"_s);
    d->N_view = d->PM_list->addAction(u"查看明细"_s);
    d->N_view->setObjectName(u"N_view"_s);
    d->DBGE_list->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(d->DBGE_list->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        const int row = d->DBGE_list->currentRow();
        // Without a current row the entry is grey. BB_viewClick tests the row again, since its
        // button and a double click reach it without this menu.
        d->N_view->setEnabled(row >= 0 && row < d->DBGE_list->model()->rowCount());
        // A scroll area reports the menu position in its viewport's coordinates, so the viewport
        // does the mapping; the view itself would be off by the headers.
        d->PM_list->popup(d->DBGE_list->view()->viewport()->mapToGlobal(p));
    });

    auto* left = new QVBoxLayout;
    left->addWidget(d->DBGE_list, 1);
    d->L_dataChanged = qv::finance::makeUnsteadyNote(this);
    left->addWidget(d->L_dataChanged);
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(d->RB_bar);
    kinds->addWidget(d->RB_pie);
    kinds->addStretch(1);
    left->addLayout(kinds);
    auto* middle = new QHBoxLayout;
    middle->addLayout(left, 2);
    middle->addWidget(d->DBChart1, 5);
    auto* under = new QHBoxLayout;
    under->addStretch(1);
    for (QPushButton* b : {d->BB_view, d->BB_printChart, d->BB_print, d->BB_exit}) {
        // A push button in a dialog is auto-default, so Enter in a goods box would also click one
        // of these. With it off here and on BB_stat, Enter runs the statistic through
        // returnPressed alone.
        b->setAutoDefault(false);
        under->addWidget(b);
    }
    d->BB_stat->setAutoDefault(false);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addLayout(goods);
    lay->addLayout(middle, 1);
    lay->addLayout(under);

    connect(d->BB_stat, &QPushButton::clicked, this, &TFStatSaleMonth::BB_statClick);
    connect(d->P_dates, &qv::ui::DateRangeButtons::picked, this, &TFStatSaleMonth::BB_statClick);
    connect(d->BB_view, &QPushButton::clicked, this, &TFStatSaleMonth::BB_viewClick);
    connect(d->N_view, &QAction::triggered, this, &TFStatSaleMonth::BB_viewClick);
    connect(d->DBGE_list, &qv::grid::GridView::rowDoubleClicked, this, &TFStatSaleMonth::BB_viewClick);
    connect(d->BB_printChart, &QPushButton::clicked, this, &TFStatSaleMonth::BB_printChartClick);
    connect(d->BB_print, &QPushButton::clicked, this, &TFStatSaleMonth::BB_printClick);
    connect(d->BB_exit, &QPushButton::clicked, this, &QDialog::reject);
    resize(1100, 600);
    // Has to exist before thisYear() below, whose pick leads through BB_statClick to runStat,
    // which uses m_run at once. The signal connections above are needed by then for the same
    // reason.
    m_run = new qv::finance::StatRun(this, u"正在统计月份销售，请稍候..."_s);
    thisYear(); // the first run, before the window is shown
}

// The run is deleted here by hand although the window is its parent: children go in the QObject
// destructor, after this class's own members, and the run's callback works on d and m_rows.
TFStatSaleMonth::~TFStatSaleMonth()
{
    delete m_run; // the worker is interrupted and joined; the hourglass goes
}

// Fills the boxes without summing; the callers start the run themselves, after all three texts are
// in place. An empty g clears the boxes.
void TFStatSaleMonth::setGoods(const qv::finance::SaleMonthGoods& g)
{
    d->edtGoodsName->setText(g.name);
    d->edtGoodsNo->setText(g.no);
    d->edtSize->setText(g.size);
}

// Starts a run as well: the picked signal of the date buttons is connected to BB_statClick.
void TFStatSaleMonth::thisYear() { d->P_dates->pick(qv::dates::Range::ThisYear); }

void TFStatSaleMonth::BB_statClick()
{
    if (!prepareRun())
        return;
    // A run asked for by the user tells of unknown goods and puts the cursor on the first row, as
    // there is no month to keep.
    runStat(true, {}, 0);
}

// Checks the dates and takes over what the boxes say. On false m_goods and m_period stay as they
// were, so the last statistic can still be repeated from them.
bool TFStatSaleMonth::prepareRun()
{
    if (!d->DTP_begin->check() || !d->DTP_end->check())
        return false;
    // A separate test from check(): a box without a valid date gets the message and the focus, the
    // beginning first.
    for (qv::ui::DateBox* box : {d->DTP_begin, d->DTP_end}) {
        if (!box->date().isValid()) {
            qv::hintWarning(u"请选择销售日期。"_s, this);
            box->setFocus();
            return false;
        }
    }
    // From here on the run, the chart title and the repeats by the watch use these copies, so text
    // typed later has no effect on them until the next prepareRun.
    m_goods = {d->edtGoodsName->text().trimmed(), d->edtGoodsNo->text().trimmed(), d->edtSize->text().trimmed()};
    m_period = {d->DTP_begin->date(), d->DTP_end->date(), d->DTP_begin->text(), d->DTP_end->text()};
    // Made once, on the first run that passes the checks, and kept for later runs; its callback
    // reads the members, so it follows the latest period and goods.
    if (!m_watch) {
        // from the first statistic on, a sale saved or deleted, or a goods item changed,
        // anywhere runs the statistic the user ran again, the month kept
        m_watch = new qv::ChangeWatch(this, {qv::Entity::Sale, qv::Entity::Goods}, [this](const qv::ChangeBatch&) {
            const int row = d->DBGE_list->currentRow();
            // Both the month and its row number are handed on, since the month may have gone from
            // the new result. No message about unknown goods here: the user did not ask for this
            // run.
            if (row >= 0 && row < d->DBGE_list->model()->rowCount())
                runStat(false, d->DBGE_list->model()->value(row, u"TempMonthId"_s), row);
            else
                runStat(false, {}, -1);
        });
    }
    return true;
}

// Tells of worker runs only; runStatHere does not go through m_run, so this is false while it
// sums.
bool TFStatSaleMonth::isRunning() const { return m_run->isRunning(); }

namespace {
// The job holds its own copies of the dates and goods, because it runs on the worker after runStat
// has returned and the window may change its members meanwhile.
qv::db::SlicedJob monthJob(const QDate& first, const QDate& last, const qv::finance::SaleMonthGoods& goods)
{
    return [first, last, goods](qv::db::Slices& s) { return qv::finance::sumSaleMonth(s, first, last, goods); };
}
} // namespace

// Starts the sum on the worker and returns. keepKey is the month to select afterwards and keepRow
// the row to fall back on; an invalid key and -1 mean none.
void TFStatSaleMonth::runStat(bool tellMissingGoods, const QVariant& keepKey, int keepRow)
{
    // Stopping is not left to start() because the check below can fail and return first. The old
    // run would then deliver its rows under the new m_goods and m_period.
    m_run->stop(); // a later run replaces the one still summing
    bool exists = true;
    try {
        exists = qv::finance::saleMonthGoodsExists(qv::programDb(), m_goods);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcFinance, this, u"无法统计月份销售。"_s, e);
        return;
    }
    // Only a hint: the run goes on and shows whatever it finds. It is skipped while the window is
    // hidden, as in the first run from the constructor.
    if (!exists && isVisible() && tellMissingGoods)
        qv::hintWarning(u"该商品不存在。"_s, this);
    // On a database in memory start() sums at once and calls the lambda before it returns, so
    // nothing that showMonths needs may be set after this call.
    m_run->start(monthJob(m_period.first, m_period.last, m_goods), m_period.firstText + u"至"_s + m_period.lastText,
                 [this, keepKey, keepRow](qv::finance::StatRun::Outcome outcome, qv::db::ReadRows&& rows,
                                          const std::optional<qv::db::DbError>& error) {
                     showMonths(outcome, rows, error, keepKey, keepRow);
                 },
                 qv::finance::saleMonthTables());
}

// The same sum on the calling thread, for the export: when it returns, showMonths has run and the
// chart can be rendered. It has no progress box and cannot be cancelled.
void TFStatSaleMonth::runStatHere()
{
    // Otherwise a worker run started earlier could finish later and replace the grid and chart
    // filled here.
    m_run->stop();
    qv::db::ReadRows rows;
    std::optional<qv::db::DbError> error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        qv::db::Slices slices(qv::programDb());
        rows = monthJob(m_period.first, m_period.last, m_goods)(slices);
    } catch (const qv::db::DbError& e) {
        error = e;
    }
    QApplication::restoreOverrideCursor();
    showMonths(error ? qv::finance::StatRun::Outcome::Failed : qv::finance::StatRun::Outcome::Done, rows, error, {},
               0);
}

// The common end of runStat and runStatHere for a run that is done, cancelled or failed. The grid
// is settled first, then the chart is built from it, so the two agree even when the grid was
// cleared.
void TFStatSaleMonth::showMonths(qv::finance::StatRun::Outcome outcome, const qv::db::ReadRows& rows,
                                 const std::optional<qv::db::DbError>& error, const QVariant& keepKey, int keepRow)
{
    auto* m = d->DBGE_list->model();
    qv::finance::showUnsteadyNote(d->L_dataChanged,
                                  outcome == qv::finance::StatRun::Outcome::Done && rows.unsteady);
    QApplication::setOverrideCursor(Qt::WaitCursor); // the rows go into the window's table
    // Holds the one error to report, either the run's own or one met below while keeping the rows;
    // a cancelled run leaves it empty and is not reported.
    std::optional<qv::db::DbError> failed = outcome == qv::finance::StatRun::Outcome::Failed ? error : std::nullopt;
    try {
        if (outcome == qv::finance::StatRun::Outcome::Done) {
            // The grid is given a statement over the kept rows, so filling it does not sum the
            // sales again.
            const qv::finance::StatQuery q = m_rows.keep(qv::programDb(), rows);
            m->setQuery(qv::programDb(), q.sql, q.params);
        } else {
            m->clear(); // no statistic: nothing of an older one either
        }
    } catch (const qv::db::DbError& e) {
        m->clear();
        failed = e;
    }
    QApplication::restoreOverrideCursor();
    QList<qv::ui::StatChart::Value> values;
    double total = 0;
    // The chart takes its values from the grid's rows, and their sum goes into the title: months
    // of 100 and 250 give two values and a total of 350. A cleared grid gives no values and a
    // total of 0.
    for (int r = 0; r < m->rowCount(); ++r) {
        const double v = m->value(r, u"totoalMoney1"_s).toDouble();
        total += v;
        values.append({m->value(r, u"TempMonthId"_s).toString(), v});
    }
    d->DBChart1->setTitle(qv::finance::saleMonthChartTitle(m_period.firstText, m_period.lastText, m_goods, total));
    d->DBChart1->setValues(values);
    d->DBChart1->setKind(d->RB_pie->isChecked() ? qv::ui::StatChart::Kind::Pie : qv::ui::StatChart::Kind::Bar);
    // the month kept, else the row at its place
    int row = keepKey.isValid() ? m->findRow(keepKey) : -1;
    // If the cursor was on row 4 and three rows are left, qMin(4, 2) picks the last, row 2. With
    // no rows it gives -1, which the test below turns away.
    if (row < 0 && keepRow >= 0)
        row = qMin(keepRow, m->rowCount() - 1);
    if (row >= 0 && row < m->rowCount())
        d->DBGE_list->setCurrentRow(row);
    // Reported after grid, chart and cursor are settled, so the window behind the message no
    // longer shows the older figures. statDone follows for each outcome.
    if (failed)
        qv::reportError(lcFinance, this, u"无法统计月份销售。"_s, *failed);
    emit statDone();
}

void TFStatSaleMonth::BB_viewClick()
{
    const int row = d->DBGE_list->currentRow();
    if (row < 0 || row >= d->DBGE_list->model()->rowCount())
        return;
    // The row's key names the month, and the first and last day of the detail list are worked out
    // from it.
    const QString key = d->DBGE_list->model()->value(row, u"TempMonthId"_s).toString();
    const qv::OpenSaleDetail open{.begin = qv::finance::monthFirstDay(key),
                                  .end = qv::finance::monthLastDay(key),
                                  .goodsName = m_goods.name,
                                  .goodsNo = m_goods.no};
    // A true result sums again through BB_statClick, so the boxes are read anew and the cursor
    // returns to the first row.
    if (qv::openWindow(open, this))
        BB_statClick();
}

void TFStatSaleMonth::BB_printChartClick()
{
    // the chart across the default queue's own paper, inside what its driver can print
    // on, sent as one job that counts only once the queue accepted it
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // A4 stands in when there is no default printer, and below when its driver names no valid
    // paper size.
    QPageSize paper = info.isNull() ? QPageSize(QPageSize::A4) : info.defaultPageSize();
    if (!paper.isValid())
        paper = QPageSize(QPageSize::A4);
    const QSizeF portrait = paper.size(QPageSize::Millimeter);
    // The longer side becomes the width: A4 of 210 by 297 mm gives a sheet of 297 by 210, with
    // margins of about 7.4 mm at the sides and 5.25 mm above and below.
    const QSizeF sheet(qMax(portrait.width(), portrait.height()), qMin(portrait.width(), portrait.height()));
    // a fortieth of the sheet around the chart, more where the driver cannot print
    const QPageLayout layout = qv::print::withinPrintableArea(
        QPageLayout(QPageSize(sheet, QPageSize::Millimeter), QPageLayout::Portrait,
                    QMarginsF(sheet.width() / 40, sheet.height() / 40, sheet.width() / 40, sheet.height() / 40),
                    QPageLayout::Millimeter),
        info.printerName());
    try {
        const QByteArray pdf = qv::print::pdfInMemory([&](QIODevice& out) {
            QPdfWriter writer(&out);
            writer.setResolution(300);
            // Resolution and layout are set before the painter begins, as they decide the first
            // page. The writer's width and height below are then the area inside the margins, in
            // dots at 300 per inch.
            writer.setPageLayout(layout);
            writer.setTitle(d->DBChart1->title());
            QPainter p;
            if (!p.begin(&writer))
                return false;
            d->DBChart1->drawOn(p, QRect(0, 0, writer.width(), writer.height()));
            // end() can fail too, so its result counts as well as that of begin().
            return p.end();
        });
        qv::print::submitPdf(pdf, u"月份销售统计图"_s, sheet);
    } catch (const qv::print::PrintError& e) {
        qv::hintWarning(qv::print::printerFailureText() + e.text(), this);
    }
}

void TFStatSaleMonth::BB_printClick()
{
    const QString title = m_goods.name + m_goods.no + m_goods.size + d->DTP_begin->text() + u"至"_s +
                          d->DTP_end->text() + u"月份销售统计"_s;
    try {
        qv::grid::previewGrid(this, *d->DBGE_list, title);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcFinance, this, QString(), e);
    }
}

namespace {
// Appends the chart as a picture of its own to the document.
void addChartPicture(QTextDocument& doc, QTextCursor& c, const qv::ui::StatChart& chart, int n)
{
    // The document finds its pictures by this name, so each needs its own: with one name for
    // several, they would all show the picture added last. The name is a key inside the document,
    // not a file on disk.
    const QString name = u"chart"_s + QString::number(n) + u".png"_s;
    doc.addResource(QTextDocument::ImageResource, QUrl(name), chart.render(kExportedChartSize));
    QTextImageFormat f;
    f.setName(name);
    f.setWidth(kExportedChartSize.width());
    f.setHeight(kExportedChartSize.height());
    c.insertImage(f);
}

bool writeOdt(const QString& path, QTextDocument& doc)
{
    // The OpenDocument writer closes its device when done, which a save file refuses:
    // the document is made in memory, then written as a private file, whole or not at all.
    // the writer opens the buffer itself; nothing reaches the disk but writePrivateFile's file
    QBuffer buffer;
    // The format is named because a buffer has no file name whose ending could tell it.
    QTextDocumentWriter w(&buffer, "ODF");
    if (!w.write(&doc))
        return false;
    return qv::writePrivateFile(path, buffer.data());
}
} // namespace

// Exports the chart as it stands, without summing again. A failure has been told to the user when
// this returns false, so the caller adds no message.
bool TFStatSaleMonth::exportChart(const QString& path)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    addChartPicture(doc, c, *d->DBChart1, 0);
    if (!writeOdt(path, doc)) {
        qv::showMessage(u"创建word对象失败！"_s, this);
        return false;
    }
    return true;
}

// Writes one picture per goods item and a last one with the goods boxes empty. It works through
// the window itself, so boxes, grid and chart change with each item.
bool TFStatSaleMonth::exportAllCharts(const QString& path)
{
    QList<qv::finance::SaleMonthGoods> all;
    try {
        all = qv::finance::goodsForMonthCharts(qv::programDb());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcFinance, this, QString(), e);
        return false;
    }
    if (all.isEmpty()) {
        qv::showMessage(u"没有产品"_s, this);
        return false;
    }
    QTextDocument doc;
    QTextCursor c(&doc);
    int n = 0;
    // each goods item's chart is summed here, one after the other, into the one text
    for (const qv::finance::SaleMonthGoods& g : all) {
        setGoods(g);
        // prepareRun has to come between setGoods and the sum: it moves the box texts into
        // m_goods, which runStatHere reads.
        if (prepareRun())
            runStatHere();
        addChartPicture(doc, c, *d->DBChart1, n++);
        c.insertBlock();
    }
    // The boxes are left empty, not put back to what the user had typed, and the window goes on
    // showing this last sum.
    setGoods({});
    if (prepareRun())
        runStatHere();
    // n has gone past the loop's pictures: after three goods items, chart0 to chart2, this one is
    // chart3.
    addChartPicture(doc, c, *d->DBChart1, n);
    if (!writeOdt(path, doc)) {
        qv::showMessage(u"创建word对象失败！"_s, this);
        return false;
    }
    return true;
}

void TFStatSaleMonth::exportAndOpen(bool all)
{
    const QString path = monthChartFilePath();
    if (path.isEmpty()) {
        qv::hintWarning(u"无法建立本用户的临时文件夹，统计图没有导出。"_s, this);
        return;
    }
    // Both exports have told the user of their own failure, so this leaves without a word.
    if (!(all ? exportAllCharts(path) : exportChart(path)))
        return;
    const auto link = qv::localFileLink(path);
    // By now the file is written, so when it cannot be opened the message says where it lies.
    if (!link || !qv::openInBrowser(*link, this, qv::OpenTold::ExitOnly))
        qv::hintWarning(u"没有可以打开统计图的程序。统计图已保存在：\r\n"_s + QDir::toNativeSeparators(path), this);
}

void TFStatSaleMonth::pickGoods()
{
    // the picked goods' name, number and size go into the three boxes
    const auto r = qv::openWindow(qv::OpenGoodsLibrary{.search = true, .picker = true}, this);
    // Leaving the picker without a choice keeps the boxes and the statistic as they are.
    if (!r.picked)
        return;
    setGoods({r.goodsName, r.goodsNo, r.size});
    BB_statClick();
}

bool TFStatSaleMonth::eventFilter(QObject* watched, QEvent* e)
{
    // Acts on the release of any mouse button over one of the three labels and consumes the event;
    // everything else goes to the dialog's own filter.
    if (e->type() == QEvent::MouseButtonRelease &&
        (watched == d->L_goodsName || watched == d->L_goodsNo || watched == d->L_size)) {
        pickGoods();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TFStatSaleMonth::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // start() opens the box only over a visible window, so the constructor's run gets its box
    // here. With no run going, or the box already open, the call does nothing.
    m_run->showProgress(); // a run started before the window showed
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}
