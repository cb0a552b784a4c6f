/*
 * Shows stock-in amounts and money summed per goods for one bill filter. DoGroupSql is the single
 * way in: it remembers the filter and runs the query, and the change notice calls it again with
 * the remembered filter. Until the first call the grid stays empty and notices do nothing.
 */
#include "ShowBuyGroup.h"

#include "BuyGridKit.h"
#include "BuyListRules.h"
#include "Changes.h"
#include "GridKit.h"
#include "KeptRow.h"
#include "WindowKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

using namespace Qt::StringLiterals;

struct TFShowBuyGroup::Controls {
    qv::grid::GridView* DBGE_list = nullptr;
    QLabel* L_count = nullptr;
    QPushButton* BB_export = nullptr;
    QPushButton* BB_exit = nullptr;
    std::optional<qv::BuyFilter> filter; // what the totals sum
};

TFShowBuyGroup::TFShowBuyGroup(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FShowBuyGroup"_s);
    setWindowTitle(u"商品入库汇总"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(760, 520);

    d->DBGE_list = new qv::grid::GridView(this, "DBGE_list");
    auto* m = d->DBGE_list->model();
    m->setColumns({{u"GoodsNo"_s, u"货号"_s, 100},
                   {u"GoodsName"_s, u"产品名称"_s, 200},
                   {u"StrDef1"_s, u"规格型号"_s, 120},
                   {u"SUMBUYAMOUNT"_s, u"入库数量"_s, 100, Qt::AlignRight | Qt::AlignVCenter, 2},
                   {u"SUMBUYMONEY"_s, u"入库金额"_s, 110, Qt::AlignRight | Qt::AlignVCenter, 2}});
    // Each row stands for one goods, so the goods id identifies it across a reload even when its
    // sums change.
    m->setKeyField(u"GoodsLibId"_s);
    m->presetSortKeys(qv::grid::parseSortText(qv::goods::buyGroupSortText()));
    d->DBGE_list->applyColumns();
    d->DBGE_list->setFooterFields({u"SUMBUYAMOUNT"_s, u"SUMBUYMONEY"_s});

    d->L_count = make<QLabel>(this, "L_count", qv::goods::recordCountText(0));
    d->BB_export = make<QPushButton>(this, "BB_export", u"导出(&E)"_s);
    d->BB_exit = make<QPushButton>(this, "BB_exit", u"关闭(&X)"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(d->L_count);
    buttons->addStretch(1);
    for (QPushButton* b : {d->BB_export, d->BB_exit}) {
        // Keeps Enter from pressing export or exit, which a QDialog would otherwise allow for its
        // push buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto* v = new QVBoxLayout(this);
    v->addWidget(d->DBGE_list, 1);
    v->addLayout(buttons);
    connect(d->BB_export, &QPushButton::clicked, this, &TFShowBuyGroup::BB_exportClick);
    connect(d->BB_exit, &QPushButton::clicked, this, &QDialog::reject);
    // a bill saved or deleted, or a goods changed, while the totals are open shows at
    // once; the current goods stays current
    new qv::ChangeWatch(this, {qv::Entity::BuyBill, qv::Entity::Goods}, [this](const qv::ChangeBatch&) {
        // Empty until DoGroupSql has run once, and dereferencing it then would be undefined.
        if (d->filter)
            qv::reloadKeepingRow(*d->DBGE_list, [this] { DoGroupSql(*d->filter); });
    });
}

TFShowBuyGroup::~TFShowBuyGroup() = default;

void TFShowBuyGroup::DoGroupSql(const qv::BuyFilter& filter)
{
    // Stored before the query so that a later notice repeats this one. During a reload the
    // parameter refers to this same stored filter, so it must not be cleared first.
    d->filter = filter;
    qv::goods::showBuyQuery(this, *d->DBGE_list, d->L_count, qv::goods::buyGroupQuery(filter));
}

// Exports from the grid itself and runs no query here.
void TFShowBuyGroup::BB_exportClick() { qv::goods::exportBuyGrid(this, *d->DBGE_list); }
