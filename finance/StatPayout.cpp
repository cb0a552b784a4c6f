/*
 * Sums payouts over a period, per item or per month, and shows them in a grid with a bar or pie
 * chart beside it. The shared base creates the controls, runs the query and draws the chart; the
 * two windows add their columns, their query, their drill-down and their print title. BB_statClick
 * checks the boxes and stores the period, then rerun builds the query from the stored values and
 * hands it to runStat, which works synchronously under a wait cursor. A window must set up its
 * columns and call build before its first run.
 */
#include "StatPayout.h"
#include "FinanceOpenings.h"

#include "DateBox.h"
#include "DateRange.h"
#include "Changes.h"
#include "KeptRow.h"
#include "Db.h"
#include "GridExport.h"
#include "GridKit.h"
#include "GridPrint.h"
#include "MsgBox.h"
#include "PayoutStatRules.h"
#include "ProgramDb.h"
#include "Report.h"
#include "StatChart.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
QString statCountText(int n) { return u"记录数："_s + QString::number(n); }

// Opens the payout list of a drill-down modally; true when it closed with OK.
bool openPayoutList(QWidget* parent, const qv::finance::PayoutFilter& f)
{
    // Only the period, the name and the exact-name flag are carried over; other fields of the
    // filter keep their defaults.
    qv::finance::PayoutFilter shown{.from = f.from, .to = f.to, .name = f.name, .exactName = f.exactName};
    return qv::openWindow(qv::OpenPayoutList{.filter = shown, .caption = u"查看支出明细"_s}, parent);
}
} // namespace

// Creates the shared controls and their connections but lays nothing out, because the top row
// differs between the windows and is passed to build later.
TFStatPayoutBase::TFStatPayoutBase(QWidget* parent, const QString& caption) : QDialog(parent)
{
    using qv::ui::make;
    setWindowTitle(caption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    DTP_begin = qv::ui::makeDateBox(this, "DTP_begin", u"支出日期"_s);
    DTP_end = qv::ui::makeDateBox(this, "DTP_end", u"支出日期"_s);
    BB_stat = make<QPushButton>(this, "BB_stat", u"统计(&S)"_s);
    DBGE_list = new qv::grid::GridView(this, "DBGE_list");
    L_count = make<QLabel>(this, "L_count", statCountText(0));
    RB_bar = make<QRadioButton>(this, "RB_bar", u"柱状图"_s);
    RB_pie = make<QRadioButton>(this, "RB_pie", u"饼形图"_s);
    // Set before the toggled signals are connected, so the chart isn't touched while the window is
    // still being put together.
    RB_bar->setChecked(true);
    BB_view = make<QPushButton>(this, "BB_view", u"查看明细(&V)"_s);
    BB_print = make<QPushButton>(this, "BB_print", u"打印(&P)"_s);
    BB_exit = make<QPushButton>(this, "BB_exit", u"关闭(&X)"_s);
    DBChart1 = new qv::ui::StatChart(this, "DBChart1");
    PM_list = new QMenu(this);
    PM_list->setObjectName(u"PM_list"_s);
    QAction* view = PM_list->addAction(u"查看明细"_s);
    view->setObjectName(u"N_view"_s);
    DBGE_list->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The entry is enabled afresh each time the menu opens, as rows may have come or gone since.
    // For a scroll area Qt reports the position in viewport coordinates, hence the mapping from
    // the viewport and not from the view.
    connect(DBGE_list->view(), &QWidget::customContextMenuRequested, this, [this, view](const QPoint& p) {
        view->setEnabled(DBGE_list->currentRow() >= 0 && DBGE_list->model()->rowCount() > 0);
        PM_list->popup(DBGE_list->view()->viewport()->mapToGlobal(p));
    });
    connect(view, &QAction::triggered, this, &TFStatPayoutBase::BB_viewClick);
    connect(BB_stat, &QPushButton::clicked, this, [this] { BB_statClick(); });
    connect(BB_view, &QPushButton::clicked, this, &TFStatPayoutBase::BB_viewClick);
    connect(DBGE_list, &qv::grid::GridView::rowDoubleClicked, this, &TFStatPayoutBase::BB_viewClick);
    connect(BB_print, &QPushButton::clicked, this, &TFStatPayoutBase::BB_printClick);
    connect(BB_exit, &QPushButton::clicked, this, &QDialog::reject);
    // Switching toggles both radio buttons, so this runs twice per switch. It reads the state of
    // RB_pie and not the signal's argument, so both calls give a correct kind.
    auto kind = [this] {
        DBChart1->setKind(RB_pie->isChecked() ? qv::ui::StatChart::Kind::Pie : qv::ui::StatChart::Kind::Bar);
    };
    connect(RB_bar, &QRadioButton::toggled, this, kind);
    connect(RB_pie, &QRadioButton::toggled, this, kind);
}

// Arranges the controls under the caller's top row and starts watching for changes. To be called
// once per window, since it installs the dialog's layout; adding top to that layout also passes
// its ownership on.
void TFStatPayoutBase::build(QLayout* top)
{
    auto* left = new QVBoxLayout;
    left->addWidget(L_count);
    left->addWidget(DBGE_list, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(DBChart1, 1);
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(RB_bar);
    kinds->addWidget(RB_pie);
    kinds->addStretch(1);
    right->addLayout(kinds);
    auto* middle = new QHBoxLayout;
    middle->addLayout(left, 2);
    middle->addLayout(right, 3);
    auto* under = new QHBoxLayout;
    under->addStretch(1);
    // Without this, Enter in an input field would press one of the buttons, as QDialog makes them
    // autoDefault.
    for (QPushButton* b : {BB_view, BB_print, BB_exit}) {
        b->setAutoDefault(false);
        under->addWidget(b);
    }
    BB_stat->setAutoDefault(false);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addLayout(middle, 1);
    lay->addLayout(under);
    resize(980, 560);
    // a payout saved or deleted anywhere: the statistic the user ran runs again, the row kept
    new qv::ChangeWatch(this, {qv::Entity::Payout}, [this](const qv::ChangeBatch&) {
        // Calls rerun and not BB_statClick, so a payout saved elsewhere refreshes the period last
        // run, even if the user has since begun to edit the boxes.
        qv::reloadKeepingRow(*DBGE_list, [this] { rerun(); });
    });
}

void TFStatPayoutBase::showCount() { L_count->setText(statCountText(DBGE_list->model()->rowCount())); }

// Takes its values from the grid's model, not from a second query, so the chart shows the same
// rows in the same order as the list. Four rows in the grid give four values.
void TFStatPayoutBase::fillChart(const QString& title, const QString& labelField, const QString& valueField)
{
    QList<qv::ui::StatChart::Value> values;
    auto* m = DBGE_list->model();
    for (int r = 0; r < m->rowCount(); ++r)
        values.append({m->value(r, labelField).toString(), m->value(r, valueField).toDouble()});
    DBChart1->setTitle(title);
    DBChart1->setValues(values);
    // The kind is set again with each new set of values, following the radio button chosen at that
    // moment.
    DBChart1->setKind(RB_pie->isChecked() ? qv::ui::StatChart::Kind::Pie : qv::ui::StatChart::Kind::Bar);
}

// Shared by the button, the context menu and the double click. The button can be pressed with no
// row current, so the row is checked here before drillDown relies on it.
void TFStatPayoutBase::BB_viewClick()
{
    const int row = DBGE_list->currentRow();
    if (row < 0 || row >= DBGE_list->model()->rowCount())
        return;
    drillDown(row);
}

void TFStatPayoutBase::BB_printClick()
{
    try {
        qv::grid::previewGrid(this, *DBGE_list, printTitle());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcFinance, this, u"无法打印。"_s, e);
    }
}

void TFStatPayoutBase::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

// ---- per item ----

TFStatPayout::TFStatPayout(QWidget* parent) : TFStatPayoutBase(parent, u"支出项目统计"_s)
{
    using R = qv::dates::Range;
    setObjectName(u"FStatPayout"_s);
    // The buttons are given the two date boxes, which the base constructor has already created.
    P_dates = new qv::ui::DateRangeButtons(this, "P_dates", DTP_begin, DTP_end,
                                           {{R::ThisYear, u"今年"_s}, {R::ThisMonth, u"本月"_s}, {R::LastMonth, u"上月"_s}});
    auto* m = DBGE_list->model();
    m->setColumns({{u"PayoutName"_s, u"支出项目"_s, 150},
                   {u"totalMoney"_s, u"支出金额"_s, 100, Qt::AlignRight | Qt::AlignVCenter, 2},
                   {u"countPay"_s, u"支出次数"_s, 70, Qt::AlignRight | Qt::AlignVCenter, 0}});
    m->presetSortKeys(qv::grid::parseSortText(qv::finance::payoutItemStatSortText()));
    DBGE_list->applyColumns();
    // The label stands under the item name and only the amount is totalled; the number of payouts
    // has no total here, unlike in the month statistic.
    DBGE_list->setFooterLabel(u"PayoutName"_s, u"合计"_s);
    DBGE_list->setFooterFields({u"totalMoney"_s});
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"支出日期"_s, this));
    top->addWidget(DTP_begin);
    top->addWidget(new QLabel(u"至"_s, this));
    top->addWidget(DTP_end);
    top->addWidget(P_dates);
    top->addWidget(BB_stat);
    top->addStretch(1);
    build(top);
    connect(P_dates, &qv::ui::DateRangeButtons::picked, this, &TFStatPayout::BB_statClick);
    BB_statClick(); // both boxes empty: every payout
}

// Stores dates and texts of the boxes for rerun, the drill-downs and the chart title. Callers
// check both boxes first.
void TFStatPayoutBase::takePeriod()
{
    m_first = DTP_begin->date();
    m_last = DTP_end->date();
    m_beginText = DTP_begin->text();
    m_endText = DTP_end->text();
}

// Runs a prepared query, fills the grid from the kept result, then updates count and chart. The
// field names passed in must be fields of that result, because fillChart looks them up in the
// grid's model.
void TFStatPayoutBase::runStat(const qv::finance::PayoutQuery& q, const QString& title, const QString& labelField,
                               const QString& valueField)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const qv::finance::StatQuery kept = m_rows.keep(qv::programDb(), {q.sql, q.params});
        DBGE_list->model()->setQuery(qv::programDb(), kept.sql, kept.params);
    } catch (const qv::db::DbError& e) {
        // The cursor is restored so that the message box appears with a normal one, then set again
        // to balance the restore after the try block. The override depth goes 1, 0, 1, 0; without
        // the second set, that last restore would have no matching override.
        QApplication::restoreOverrideCursor();
        qv::reportError(lcFinance, this, u"无法统计支出。"_s, e);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    QApplication::restoreOverrideCursor();
    showCount();
    fillChart(m_beginText + u"至"_s + m_endText + title, labelField, valueField);
}

// A box that fails its check ends the call before anything is stored, so the last period stays in
// force for reruns. Empty boxes are not refused here, unlike in the month statistic.
void TFStatPayout::BB_statClick()
{
    if (!DTP_begin->check() || !DTP_end->check())
        return;
    takePeriod();
    rerun();
}

// Uses only the stored period, which makes it fit for refreshes that the user didn't ask for.
void TFStatPayout::rerun()
{
    runStat(qv::finance::payoutItemStatQuery(m_first, m_last), u"支出项目统计"_s, u"PayoutName"_s,
            u"totalMoney"_s);
}

void TFStatPayout::drillDown(int row)
{
    // The name is copied out before the list opens: a payout changed while it is open reloads this
    // grid, and the row number could then mean another item.
    const QString item = DBGE_list->model()->value(row, u"PayoutName"_s).toString();
    // The filter uses the stored period, matching the row shown. After OK the statistic runs again
    // through BB_statClick, which reads the date boxes anew.
    if (openPayoutList(this, qv::finance::itemDrillDown(m_first, m_last, item)))
        BB_statClick();
}

QString TFStatPayout::printTitle() const { return m_beginText + u"至"_s + m_endText + u"支出项目统计"_s; }

// ---- per month ----

TFStatPayoutMonth::TFStatPayoutMonth(QWidget* parent) : TFStatPayoutBase(parent, u"月份支出统计"_s)
{
    using R = qv::dates::Range;
    setObjectName(u"FStatPayoutMonth"_s);
    P_dates = new qv::ui::DateRangeButtons(
        this, "P_dates", DTP_begin, DTP_end,
        {{R::ThisYear, u"今年"_s}, {R::ThisMonth, u"本月"_s}, {R::LastMonth, u"上月"_s}, {R::LastYear, u"去年"_s}});
    E_name = qv::ui::make<QLineEdit>(this, "E_name");
    auto* m = DBGE_list->model();
    // The amount field is spelled totoalMoney1 here, in the footer and in the chart call of rerun.
    // The three must agree with each other and with the query's result, so it can't be respelled
    // in one place alone.
    m->setColumns({{u"TempMonthId"_s, u"月份"_s, 90},
                   {u"totoalMoney1"_s, u"支出金额"_s, 100, Qt::AlignRight | Qt::AlignVCenter, 2},
                   {u"totalCount"_s, u"支出次数"_s, 70, Qt::AlignRight | Qt::AlignVCenter, 0}});
    m->presetSortKeys({{u"TempMonthId"_s, false}});
    DBGE_list->applyColumns();
    DBGE_list->setFooterLabel(u"TempMonthId"_s, u"合计"_s);
    DBGE_list->setFooterFields({u"totoalMoney1"_s, u"totalCount"_s});
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"支出日期"_s, this));
    top->addWidget(DTP_begin);
    top->addWidget(new QLabel(u"至"_s, this));
    top->addWidget(DTP_end);
    top->addWidget(P_dates);
    top->addWidget(new QLabel(u"支出项目"_s, this));
    top->addWidget(E_name);
    top->addWidget(BB_stat);
    top->addStretch(1);
    build(top);
    connect(P_dates, &qv::ui::DateRangeButtons::picked, this, &TFStatPayoutMonth::BB_statClick);
    // Enter in the name field runs the statistic through this connection alone, since build has
    // turned off autoDefault on BB_stat.
    connect(E_name, &QLineEdit::returnPressed, this, &TFStatPayoutMonth::BB_statClick);
    // Must come after the picked signal is connected, as the run follows from it. BB_statClick
    // refuses empty boxes here, so the window needs a period before it can show anything.
    P_dates->pick(R::ThisYear); // the first run, before the window shows
}

void TFStatPayoutMonth::BB_statClick()
{
    // The begin box is tested first and the loop stops at the first problem: with both boxes empty
    // there is one warning and the focus goes to the begin box.
    for (qv::ui::DateBox* box : {DTP_begin, DTP_end}) {
        if (!box->check())
            return;
        if (box->isEmpty()) {
            qv::hintWarning(u"请选择支出日期。"_s, this);
            box->setFocus();
            return;
        }
    }
    // Stored only after both boxes have passed, together with the period, so that name and dates
    // always belong to the same run. A name of blanks alone becomes empty.
    m_name = E_name->text().trimmed();
    takePeriod();
    rerun();
}

void TFStatPayoutMonth::rerun()
{
    // The name goes into the query and in front of the chart title; when it is empty, the title is
    // just the fixed words after the period.
    runStat(qv::finance::payoutMonthStatQuery(m_first, m_last, m_name), m_name + u"月份支出统计图"_s,
            u"TempMonthId"_s, u"totoalMoney1"_s);
}

void TFStatPayoutMonth::drillDown(int row)
{
    // The month key is read before the list opens, for the same reason as the item name above: the
    // grid may be reloaded meanwhile. The filter is made from this key and the name used in the
    // last run, not from what the name field holds now.
    const QString key = DBGE_list->model()->value(row, u"TempMonthId"_s).toString();
    if (openPayoutList(this, qv::finance::monthDrillDown(key, m_name)))
        BB_statClick();
}

QString TFStatPayoutMonth::printTitle() const
{
    return DTP_begin->text() + u"至"_s + DTP_end->text() + u"月份支出统计"_s;
}
