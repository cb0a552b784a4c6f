/*
 * Shows one customer's sale lines over a period, as a grid below a line chart of the sale amounts.
 * setCustomId stores the customer and the dates, and showSales turns them into the line query and
 * the chart query. The same stored values serve the reload when a change notice arrives, so a
 * notice refreshes exactly what was last asked for. Failures and empty results are told to the
 * user differently for a request and for a reload.
 */
#include "SearchCustomSale.h"

#include "BuyGridKit.h"
#include "Changes.h"
#include "KeptRow.h"
#include "Db.h"
#include "GridHooks.h"
#include "GridKit.h"
#include "LineChart.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "SaleQueryRules.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

struct TFSearchCustomSale::Controls {
    qv::ui::LineChart* DBChart1 = nullptr;
    qv::grid::GridView* DBGE_list = nullptr;
    QLabel* L_count = nullptr;
    QPushButton* BB_exit = nullptr;
    int customId = -1; // -1: nothing shown yet
    QDate begin, end;
};

TFSearchCustomSale::TFSearchCustomSale(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FSearchCustomSale"_s);
    setWindowTitle(u"客户销售明细查询"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    d->DBChart1 = new qv::ui::LineChart(this, "DBChart1");
    d->DBChart1->setTitle(u"销售金额示意图"_s);
    d->DBChart1->setLeftTitle(u"销售金额"_s);
    // A starting scale for the empty chart; showSales replaces it with the maximum computed for
    // the customer.
    d->DBChart1->setLeftMaximum(9999);
    d->DBGE_list = new qv::grid::GridView(this, "DBGE_list");
    auto* m = d->DBGE_list->model();
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    m->setColumns({{u"SaleDate"_s, u"销售日期"_s, 115},
                   {u"CustomShow"_s, u"客户名称"_s, 150},
                   {u"GoodsName"_s, u"产品名称"_s, 150},
                   {u"StrDef1"_s, u"规格型号"_s, 90},
                   {u"SaleSlaveAmount"_s, u"销售数量"_s, 70, right, 2},
                   {u"SaleSlavePrice"_s, u"销售价格"_s, 70, right, 2},
                   {u"SaleSlaveMoney"_s, u"销售金额"_s, 80, right, 2},
                   {u"HowSend"_s, u"送货方式"_s, 70},
                   {u"HowPay"_s, u"付款方式"_s, 70},
                   {u"SendDate"_s, u"收款日期"_s, 90}});
    // The line's own id is the row key although no column displays it; one sale can have several
    // lines, so SaleNo would not tell rows apart.
    m->setKeyField(u"SaleSlaveID"_s);
    m->presetSortKeys(qv::grid::parseSortText(qv::sales::saleLineSortText()));
    // Only the two date columns get their own text; nullopt leaves the other columns to the grid's
    // formatting, such as the two decimals of the amounts.
    m->setDisplayHook([](const qv::grid::Row& r, const qv::grid::Column& c) -> std::optional<QString> {
        if (c.field == u"SaleDate"_s)
            return qv::goods::buyDateText(r.value(c.field));
        if (c.field == u"SendDate"_s)
            return qv::grid::shortDateText(r.value(c.field));
        return std::nullopt;
    });
    // Lines of a sale that its SendDate marks as open are shown in red. The styler reads the row
    // and not the cell, so the colour applies whichever column is drawn.
    m->setRowStyler([](const qv::grid::Row& r) {
        qv::grid::RowStyle s;
        if (qv::sales::saleIsOpen(r.value(u"SendDate"_s)))
            s.text = QColor(Qt::red);
        return s;
    });
    d->DBGE_list->applyColumns();
    d->DBGE_list->setFooterLabel(u"GoodsName"_s, u"合计"_s);
    d->DBGE_list->setFooterFields({u"SaleSlaveAmount"_s, u"SaleSlaveMoney"_s});
    d->L_count = make<QLabel>(this, "L_count", qv::goods::recordCountText(0));
    d->BB_exit = make<QPushButton>(this, "BB_exit", u"关闭(&X)"_s);
    // Inside a dialog a push button is auto-default, so without this Enter could press it and
    // close the window.
    d->BB_exit->setAutoDefault(false);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(d->DBChart1);
    split->addWidget(d->DBGE_list);
    split->setSizes({240, 300});
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(d->L_count);
    buttons->addStretch(1);
    buttons->addWidget(d->BB_exit);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(split, 1);
    lay->addLayout(buttons);
    connect(d->BB_exit, &QPushButton::clicked, this, &QDialog::reject);
    resize(980, 600);
    // a sale of the customer saved, paid or deleted anywhere shows at once, the current
    // line kept while it is listed
    new qv::ChangeWatch(this, {qv::Entity::Sale, qv::Entity::Goods, qv::Entity::Customer},
                        [this](const qv::ChangeBatch&) {
                            // Until setCustomId has run the id is -1 and a notice must not query.
                            // An id of 0 passes as a real customer.
                            if (d->customId >= 0)
                                qv::reloadKeepingRow(*d->DBGE_list, [this] { showSales(true); });
                        });
}

// Defined here, where Controls is complete, because the unique_ptr holding it needs the full type
// to delete it.
TFSearchCustomSale::~TFSearchCustomSale() = default;

// Stores the values before querying, so that later notices reload the same customer and period
// even if this first query fails.
void TFSearchCustomSale::setCustomId(int customId, const QDate& begin, const QDate& end)
{
    d->customId = customId;
    d->begin = begin;
    d->end = end;
    showSales(false);
}

// fromNotice tells a background reload from a user's request: on a reload a database error goes to
// reportError instead of a message box, and the messages about missing data are left out.
void TFSearchCustomSale::showSales(bool fromNotice)
{
    qv::sales::SaleFilter f;
    f.customId = d->customId;
    f.from = d->begin;
    f.to = d->end;
    const qv::sales::SqlWithParams q = qv::sales::saleLineQuery(f);
    qv::sales::CustomChart chart;
    try {
        // Both reads stand in one try block, and the count label and chart are touched only after
        // both succeed. A DbError from either leaves those two as they were.
        d->DBGE_list->model()->setQuery(qv::programDb(), q.sql, q.params);
        chart = qv::sales::customSaleChart(qv::programDb(), d->customId, d->begin, d->end);
    } catch (const qv::db::DbError& e) {
        if (fromNotice)
            qv::reportError(lcSales, this, QString(), e);
        else
            qv::showMessage(e.text(), this);
        return;
    }
    // Counted from the loaded model and set before the chart's early return, so an empty period
    // still shows its count of 0.
    d->L_count->setText(qv::goods::recordCountText(d->DBGE_list->model()->rowCount()));
    if (!chart.maximum) {
        // no sale in the period: the chart keeps what it showed (said when asked,
        // not on a reload behind the user's back)
        if (!fromNotice)
            qv::showMessage(u"max data error!"_s, this);
        return;
    }
    // The axis is scaled to the new maximum before the points arrive, so they are not set against
    // the previous customer's scale.
    d->DBChart1->setLeftMaximum(*chart.maximum);
    QList<qv::ui::LineChart::Point> points;
    points.reserve(chart.points.size());
    for (const qv::sales::ChartPoint& p : chart.points)
        points.append({p.at, p.amount});
    d->DBChart1->setPoints(points);
    // A maximum can come without points; the chart has then been emptied, unlike in the case above
    // where it keeps its old curve.
    if (points.isEmpty() && !fromNotice)
        qv::showMessage(u"no data!"_s, this);
}

// Runs each time the window is shown, after the base class has handled the event; the pointer test
// lets the window open without that connection object.
void TFSearchCustomSale::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}
