/*
 * Sums sales per province for a chosen period in one grid and, for the current province, per city
 * in a second grid beside it. The statistic button or a date-range button checks the dates, stores
 * the period and runs the province query; a row is then made current and the city query runs for
 * it. Both queries take the stored period, not the date boxes, so a date edited but not yet run
 * does not reach the cities. The stored province lets a later change notice repeat the run and
 * come back to the same row.
 */
#include "SateAreaSale.h"

#include "DateBox.h"
#include "DateRange.h"
#include "Changes.h"
#include "Db.h"
#include "GridKit.h"
#include "ProgramDb.h"
#include "Report.h"
#include "WindowKit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Pointers alone: the widgets are children of the dialog, which deletes them.
struct TFSateAreaSale::Controls {
    qv::ui::DateBox* DTP_begin = nullptr;
    qv::ui::DateBox* DTP_end = nullptr;
    qv::ui::DateRangeButtons* P_dates = nullptr;
    QPushButton* BB_stat = nullptr;
    QPushButton* BB_exit = nullptr;
    qv::grid::GridView* DBG_province = nullptr;
    QLabel* L_province = nullptr;
    qv::grid::GridView* DBG_city = nullptr;
};

namespace {
// Both grids share this layout and differ in the area field and its caption. That field is also
// the row key and carries the footer label, so the grid's query must return it.
void setAreaColumns(qv::grid::GridView* g, const QString& field, const QString& caption)
{
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    auto* m = g->model();
    m->setColumns({{{}, u"序号"_s, 45, right, -1, false, true, true},
                   {field, caption, 110},
                   {u"CustomCount"_s, u"成交客户数"_s, 80, right, 0},
                   {u"saleCount"_s, u"销售次数"_s, 70, right, 0},
                   {u"thesaleMoney"_s, u"成交金额"_s, 100, right, 2}});
    m->setKeyField(field);
    m->presetSortKeys(qv::grid::parseSortText(qv::finance::areaSortText()));
    g->applyColumns();
    g->setFooterLabel(field, u"总计"_s);
    g->setFooterFields({u"CustomCount"_s, u"saleCount"_s, u"thesaleMoney"_s});
}
} // namespace

TFSateAreaSale::TFSateAreaSale(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    using R = qv::dates::Range;
    setObjectName(u"FSateAreaSale"_s);
    setWindowTitle(u"省份销售统计"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    d->DTP_begin = qv::ui::makeDateBox(this, "DTP_begin", u"统计日期"_s);
    d->DTP_end = qv::ui::makeDateBox(this, "DTP_end", u"统计日期"_s);
    d->P_dates = new qv::ui::DateRangeButtons(this, "P_dates", d->DTP_begin, d->DTP_end,
                                              {{R::ThisWeek, u"本周"_s},
                                               {R::ThisMonth, u"本月"_s},
                                               {R::LastMonth, u"上月"_s},
                                               {R::ThisYear, u"今年"_s},
                                               {R::LastYear, u"去年"_s}});
    d->BB_stat = make<QPushButton>(this, "BB_stat", u"统计(&S)"_s);
    d->BB_exit = make<QPushButton>(this, "BB_exit", u"关闭(&X)"_s);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"统计日期自"_s, this));
    top->addWidget(d->DTP_begin);
    top->addWidget(new QLabel(u"至"_s, this));
    top->addWidget(d->DTP_end);
    top->addWidget(d->P_dates);
    top->addWidget(d->BB_stat);
    top->addWidget(d->BB_exit);
    top->addStretch(1);
    // Push buttons in a dialog are auto-default, so without this Enter in a date box could press
    // one of them.
    for (QPushButton* b : {d->BB_stat, d->BB_exit})
        b->setAutoDefault(false);

    d->DBG_province = new qv::grid::GridView(this, "DBG_province");
    setAreaColumns(d->DBG_province, u"province"_s, u"省份"_s);
    d->DBG_city = new qv::grid::GridView(this, "DBG_city");
    setAreaColumns(d->DBG_city, u"city"_s, u"城市"_s);
    d->L_province = make<QLabel>(this, "L_province", u"省份"_s);
    QFont bold = d->L_province->font();
    bold.setBold(true);
    d->L_province->setFont(bold);
    auto* right = new QVBoxLayout;
    right->addWidget(d->L_province);
    right->addWidget(d->DBG_city, 1);
    auto* grids = new QHBoxLayout;
    grids->addWidget(d->DBG_province, 1);
    grids->addLayout(right, 1);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addLayout(grids, 1);

    connect(d->BB_stat, &QPushButton::clicked, this, &TFSateAreaSale::BB_statClick);
    connect(d->P_dates, &qv::ui::DateRangeButtons::picked, this, &TFSateAreaSale::BB_statClick);
    connect(d->BB_exit, &QPushButton::clicked, this, &QDialog::reject);
    // clicked comes from the mouse, not from a row set in code, which is why runStat calls
    // showCities itself.
    connect(d->DBG_province->view(), &QTableView::clicked, this, [this](const QModelIndex& i) {
        if (!isVisible() || !i.isValid())
            return;
        showCities(d->DBG_province->model()->value(i.row(), u"province"_s).toString());
    });
    resize(1000, 560);
}

// Defined here because unique_ptr needs the full Controls type to delete it, and the header only
// declares it.
TFSateAreaSale::~TFSateAreaSale() = default;

void TFSateAreaSale::BB_statClick()
{
    // A refused date leaves the old period and both grids as they were.
    if (!d->DTP_begin->check() || !d->DTP_end->check())
        return;
    m_period = {d->DTP_begin->date(), d->DTP_end->date()};
    if (!m_watch) {
        // from the first statistic on, a sale or a customer saved anywhere runs the
        // statistic of the period the user ran again, on the province shown
        m_watch = new qv::ChangeWatch(this, {qv::Entity::Sale, qv::Entity::Customer},
                                      [this](const qv::ChangeBatch&) { runStat(m_province); });
    }
    // With no province to look for, runStat takes the first row.
    runStat(QString());
}

// From the change watch, the argument is a reference to m_province itself, so it has to be read
// before showCities or the clear below changes that member.
void TFSateAreaSale::runStat(const QString& province)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // the sums are taken once; the grid's count, footer and pages read the kept rows
        const qv::finance::StatQuery q = qv::finance::keepStatRows(
            qv::programDb(), qv::finance::KeptRows::Province, qv::finance::areaProvinceQuery(m_period));
        d->DBG_province->model()->setQuery(qv::programDb(), q.sql, q.params);
    } catch (const qv::db::DbError& e) {
        // Override cursors form a stack: the hourglass comes off for the message and goes on again
        // so that the restore after the catch has its match.
        QApplication::restoreOverrideCursor();
        qv::reportError(lcFinance, this, u"无法统计省份销售。"_s, e);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    QApplication::restoreOverrideCursor();
    auto* m = d->DBG_province->model();
    if (m->rowCount() > 0) {
        int row = 0;
        // With rows A, B, C and province C, r = 2 sets row to 2; a province no longer listed
        // leaves row at 0.
        for (int r = 0; r < m->rowCount() && !province.isEmpty(); ++r)
            if (m->value(r, u"province"_s).toString() == province)
                row = r;
        d->DBG_province->setCurrentRow(row);
        showCities(m->value(row, u"province"_s).toString());
    } else {
        // With no rows, the cities of an earlier run must go too, and the next notice has no name
        // to look for.
        m_province.clear();
        d->L_province->setText(u"省份"_s);
        d->DBG_city->model()->clear();
    }
}

void TFSateAreaSale::showCities(const QString& province)
{
    // Stored before the query, so a notice after a failed city query still asks for this province.
    m_province = province;
    d->L_province->setText(province);
    try {
        // Kept under City, apart from Province, as the province grid goes on reading its own kept
        // rows.
        const qv::finance::StatQuery q = qv::finance::keepStatRows(
            qv::programDb(), qv::finance::KeptRows::City, qv::finance::areaCityQuery(m_period, province));
        d->DBG_city->model()->setQuery(qv::programDb(), q.sql, q.params);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcFinance, this, u"无法统计城市销售。"_s, e);
    }
}
