/*
 * Searches stock-in lines and keeps the list current while other windows change the data. A filter
 * comes from setSql, from setGoodsLibId or from the boxes through BB_queryClick, and each of these
 * ends in runFilter, which remembers it and fills the grid. Two filters are kept: d->shown repeats
 * the current list after a change notice, and m_groupFilter is what the totals window receives. A
 * bill window that reports success sets m_changed, which decides the dialog's result in done.
 */
#include "SearchGoodsBuy.h"

#include "BuyGridKit.h"
#include "BuyListRules.h"
#include "Changes.h"
#include "DateBox.h"
#include "DateRange.h"
#include "Db.h"
#include "GridKit.h"
#include "KeptRow.h"
#include "ProgramDb.h"
#include "Report.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

using namespace Qt::StringLiterals;

struct TFSearchGoodsBuy::Controls {
    qv::ui::DateBox* DTP_begin = nullptr;
    qv::ui::DateBox* DTP_end = nullptr;
    qv::ui::DateRangeButtons* P_dates = nullptr;
    QLineEdit* E_goodsName = nullptr;
    QLineEdit* E_goodsNo = nullptr;
    QPushButton* BB_query = nullptr;
    QPushButton* BB_clear = nullptr;
    qv::grid::GridView* DBGE_list = nullptr;
    QLabel* L_count = nullptr;
    QPushButton* BB_group = nullptr;
    QPushButton* BB_export = nullptr;
    QPushButton* BB_exit = nullptr;
    std::optional<qv::BuyFilter> shown; // the lines listed
};

TFSearchGoodsBuy::TFSearchGoodsBuy(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    using R = qv::dates::Range;
    setObjectName(u"FSearchGoodsBuy"_s);
    setWindowTitle(u"商品入库明细查询"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(1100, 620);

    d->DTP_begin = qv::ui::makeDateBox(this, "DTP_begin", u"入库日期"_s);
    d->DTP_end = qv::ui::makeDateBox(this, "DTP_end", u"入库日期"_s);
    d->P_dates = new qv::ui::DateRangeButtons(this, "P_dates", d->DTP_begin, d->DTP_end,
                                              {{R::ThisYear, u"今年"_s},
                                               {R::ThisWeek, u"本周"_s},
                                               {R::LastWeek, u"上周"_s},
                                               {R::ThisMonth, u"本月"_s},
                                               {R::LastMonth, u"上月"_s},
                                               {R::Today, u"今天"_s}});
    d->E_goodsName = make<QLineEdit>(this, "E_goodsName");
    d->E_goodsNo = make<QLineEdit>(this, "E_goodsNo");
    d->BB_query = make<QPushButton>(this, "BB_query", u"查询(&F)"_s);
    d->BB_clear = make<QPushButton>(this, "BB_clear", u"清除(&C)"_s);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"入库日期"_s, this));
    top->addWidget(d->DTP_begin);
    top->addWidget(new QLabel(u"至"_s, this));
    top->addWidget(d->DTP_end);
    top->addWidget(new QLabel(u"产品名称"_s, this));
    top->addWidget(d->E_goodsName);
    top->addWidget(new QLabel(u"货号"_s, this));
    top->addWidget(d->E_goodsNo);
    top->addWidget(d->BB_query);
    top->addWidget(d->BB_clear);
    top->addStretch(1);

    d->DBGE_list = new qv::grid::GridView(this, "DBGE_list");
    auto* m = d->DBGE_list->model();
    m->setColumns({{u"BuyNo"_s, u"入库单号"_s, 100},
                   {u"BuyDate"_s, u"入库日期"_s, 120},
                   {u"GProviderName"_s, u"供应商"_s, 140},
                   {u"GoodsNo"_s, u"货号"_s, 90},
                   {u"GoodsName"_s, u"产品名称"_s, 160},
                   {u"StrDef1"_s, u"规格型号"_s, 100},
                   {u"BuySlaveAmount"_s, u"入库数量"_s, 80, Qt::AlignRight | Qt::AlignVCenter, 2},
                   {u"BuySlavePrice"_s, u"采购价格"_s, 80, Qt::AlignRight | Qt::AlignVCenter, 2},
                   {u"BuySlaveMoney"_s, u"入库金额"_s, 90, Qt::AlignRight | Qt::AlignVCenter, 2},
                   {u"BuySubject"_s, u"摘要描述"_s, 150}});
    // The key is the line's own id, since one bill can have several lines and its number would not
    // tell them apart.
    m->setKeyField(u"BuySlaveID"_s);
    m->presetSortKeys(qv::grid::parseSortText(qv::goods::buyLineSortText()));
    // The bill number is compared with the row directly above, so blanking depends on the current
    // order. Rows of bills A, A, B, A show A, blank, B, A. An empty string blanks the cell, while
    // nullopt means the hook has no text of its own for it.
    m->setDisplayHook([](const qv::grid::Row& r, const qv::grid::Column& c) -> std::optional<QString> {
        if (c.field == u"BuyDate"_s)
            return qv::goods::buyDateText(r.value(c.field));
        // a bill's number on its first line only
        if (c.field == u"BuyNo"_s && r.hasPrevious() && r.previous(c.field) == r.value(c.field))
            return QString();
        return std::nullopt;
    });
    d->DBGE_list->applyColumns();
    d->DBGE_list->setFooterLabel(u"GoodsName"_s, u"合计"_s);
    d->DBGE_list->setFooterFields({u"BuySlaveAmount"_s, u"BuySlaveMoney"_s});

    d->L_count = make<QLabel>(this, "L_count", qv::goods::recordCountText(0));
    d->BB_group = make<QPushButton>(this, "BB_group", u"汇总"_s);
    // Only setSql enables this button. A window opened for one goods keeps it disabled, even after
    // a query from the boxes.
    d->BB_group->setEnabled(false);
    d->BB_export = make<QPushButton>(this, "BB_export", u"导出(&E)"_s);
    d->BB_exit = make<QPushButton>(this, "BB_exit", u"关闭(&X)"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(d->L_count);
    buttons->addStretch(1);
    // Buttons in a QDialog are auto-default, so Enter in a field would also press one of them.
    // Enter is meant to run the query through runOnEnter below.
    for (QPushButton* b : {d->BB_query, d->BB_clear, d->BB_group, d->BB_export, d->BB_exit})
        b->setAutoDefault(false);
    for (QPushButton* b : {d->BB_group, d->BB_export, d->BB_exit})
        buttons->addWidget(b);

    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(d->P_dates);
    v->addWidget(d->DBGE_list, 1);
    v->addLayout(buttons);

    connect(d->BB_query, &QPushButton::clicked, this, &TFSearchGoodsBuy::BB_queryClick);
    connect(d->BB_clear, &QPushButton::clicked, this, &TFSearchGoodsBuy::BB_clearClick);
    // A picked range runs the same query as the button, so the name and number boxes limit it too.
    connect(d->P_dates, &qv::ui::DateRangeButtons::picked, this, &TFSearchGoodsBuy::BB_queryClick);
    connect(d->BB_group, &QPushButton::clicked, this, &TFSearchGoodsBuy::BB_groupClick);
    connect(d->BB_export, &QPushButton::clicked, this, &TFSearchGoodsBuy::BB_exportClick);
    connect(d->BB_exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->DBGE_list, &qv::grid::GridView::rowDoubleClicked, this, &TFSearchGoodsBuy::rowDoubleClicked);
    qv::goods::runOnEnter({d->DTP_begin, d->DTP_end, d->E_goodsName, d->E_goodsNo}, this, [this] { BB_queryClick(); });
    // a bill saved, paid or deleted, or a goods or provider changed, on any window shows
    // at once; the current line stays current while it is listed
    new qv::ChangeWatch(this, {qv::Entity::BuyBill, qv::Entity::Goods, qv::Entity::Provider},
                        [this](const qv::ChangeBatch&) {
                            // Empty until the first runFilter: a notice that arrives before then
                            // must not start a query nobody asked for.
                            if (d->shown)
                                qv::reloadKeepingRow(*d->DBGE_list, [this] { runFilter(*d->shown); });
                        });
}

TFSearchGoodsBuy::~TFSearchGoodsBuy() = default;

// The only entry that sets both filters and enables the totals. The date and text boxes are not
// filled from the filter, so they do not show what limits the list.
void TFSearchGoodsBuy::setSql(const qv::BuyFilter& filter)
{
    m_groupFilter = filter;
    runFilter(filter);
    d->BB_group->setEnabled(true);
}

// Leaves m_groupFilter as it was, so groupFilter() does not carry this goods limit.
void TFSearchGoodsBuy::setGoodsLibId(int goodsLibId)
{
    qv::BuyFilter f;
    f.goodsLibId = goodsLibId;
    runFilter(f);
}

// Both dates must pass their check before anything changes; otherwise the list and both filters
// stay as they were. Names and numbers are trimmed, so a box holding only spaces counts as empty.
// The same filter goes to the list and to the totals, which keeps the two in step.
void TFSearchGoodsBuy::BB_queryClick()
{
    if (!d->DTP_begin->check() || !d->DTP_end->check())
        return;
    // built from the boxes alone: a limit handed in does not survive
    qv::BuyFilter f;
    f.from = d->DTP_begin->date();
    f.to = d->DTP_end->date();
    f.goodsName = d->E_goodsName->text().trimmed();
    f.goodsNo = d->E_goodsNo->text().trimmed();
    m_groupFilter = f;
    runFilter(f);
}

// Empties the boxes and queries at once, so the list is no longer limited by date, name or number.
// The filter for the totals is replaced as well, including one handed in through setSql.
void TFSearchGoodsBuy::BB_clearClick()
{
    d->DTP_begin->setDate({});
    d->DTP_end->setDate({});
    d->E_goodsName->clear();
    d->E_goodsNo->clear();
    BB_queryClick();
}

// Every change of the list goes through here, so d->shown matches the last query asked for. A new
// way to filter must do the same, or the next change notice would bring back the older list.
void TFSearchGoodsBuy::runFilter(const qv::BuyFilter& f)
{
    // On a reload f refers to d->shown itself, so do not reset d->shown before f has been used.
    d->shown = f;
    qv::goods::showBuyQuery(this, *d->DBGE_list, d->L_count, qv::goods::buyLineQuery(f));
}

void TFSearchGoodsBuy::rowDoubleClicked(int row)
{
    const auto* m = d->DBGE_list->model();
    const QString no = m->value(row, u"BuyNo"_s).toString();
    // A row without a bill number has no bill to open.
    if (no.isEmpty())
        return;
    // a save there reloads the list through its notice
    if (qv::openWindow(qv::OpenBuyBillEntry{.append = false, .caption = u"查看入库登记单"_s, .buyNo = no}, this))
        m_changed = true;
}

// Hands on the filter rather than the rows, so the totals window runs its own query.
void TFSearchGoodsBuy::BB_groupClick() { qv::openWindow(qv::OpenBuyGroup{.filter = m_groupFilter}, this); }

void TFSearchGoodsBuy::BB_exportClick() { qv::goods::exportBuyGrid(this, *d->DBGE_list); }

// Closing with the exit button arrives here as Rejected but becomes Accepted once a bill was
// changed, which tells the caller to look again. Without a change, Accepted stays and any other
// code turns into Rejected; done(5) gives Rejected.
void TFSearchGoodsBuy::done(int r)
{
    QDialog::done(m_changed ? QDialog::Accepted : (r == QDialog::Accepted ? QDialog::Accepted : QDialog::Rejected));
}
