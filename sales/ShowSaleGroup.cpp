/*
 * Builds a dialog with a grid, a totals footer, a record count and two buttons, and fills it from
 * the query that saleGroupQuery makes of a filter. The constructor loads no data: DoGroupSql
 * stores the filter and calls runGroup. Later changes to sales or goods run the stored filter
 * again, so the totals keep to the selection last asked for.
 */
#include "ShowSaleGroup.h"

#include "BuyGridKit.h"
#include "Changes.h"
#include "KeptRow.h"
#include "Db.h"
#include "GridKit.h"
#include "ProgramDb.h"
#include "Report.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

using namespace Qt::StringLiterals;

// The pointers own nothing: the layouts make each widget a child of the dialog, which deletes it.
struct TFShowSaleGroup::Controls {
    qv::grid::GridView* DBGE_list = nullptr;
    QLabel* L_count = nullptr;
    QPushButton* BB_export = nullptr;
    QPushButton* BB_exit = nullptr;
    std::optional<qv::sales::SaleFilter> filter; // what the totals sum
};

TFShowSaleGroup::TFShowSaleGroup(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FShowSaleGroup"_s);
    setWindowTitle(u"商品销售汇总"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    d->DBGE_list = new qv::grid::GridView(this, "DBGE_list");
    auto* m = d->DBGE_list->model();
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    m->setColumns({{u"GoodsNo"_s, u"货号"_s, 90},
                   {u"GoodsName"_s, u"产品名称"_s, 170},
                   {u"StrDef1"_s, u"规格型号"_s, 100},
                   {u"GoodsUnit"_s, u"单位"_s, 50},
                   {u"SUMAMOUNT"_s, u"销售数量"_s, 80, right, 2},
                   {u"SUMMONEY"_s, u"销售金额"_s, 90, right, 2},
                   {u"GoodsPrice"_s, u"默认零售价(*)"_s, 100, right, 2}});
    m->setKeyField(u"GoodsLibId"_s);
    m->presetSortKeys(qv::grid::parseSortText(qv::sales::saleGroupSortText()));
    d->DBGE_list->applyColumns();
    d->DBGE_list->setFooterLabel(u"GoodsName"_s, u"合计"_s);
    d->DBGE_list->setFooterFields({u"SUMAMOUNT"_s, u"SUMMONEY"_s});
    d->L_count = make<QLabel>(this, "L_count", qv::goods::recordCountText(0));
    d->BB_export = make<QPushButton>(this, "BB_export", u"导出(&E)"_s);
    d->BB_exit = make<QPushButton>(this, "BB_exit", u"关闭(&X)"_s);
    d->BB_export->setEnabled(!(DM_ADOConn && DM_ADOConn->getRightByL(u"L20"_s)));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(d->L_count);
    buttons->addStretch(1);
    for (QPushButton* b : {d->BB_export, d->BB_exit}) {
        // Otherwise Qt would let Enter press one of these buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(d->DBGE_list, 1);
    lay->addLayout(buttons);
    connect(d->BB_export, &QPushButton::clicked, this, &TFShowSaleGroup::BB_exportClick);
    connect(d->BB_exit, &QPushButton::clicked, this, &QDialog::close);
    resize(760, 480);
    // a sale saved or deleted, or a goods changed, while the totals are open shows at
    // once; the current goods stays current
    new qv::ChangeWatch(this, {qv::Entity::Sale, qv::Entity::Goods}, [this](const qv::ChangeBatch&) {
        // A change can arrive before DoGroupSql has run; runGroup would then read an empty
        // optional.
        if (d->filter)
            qv::reloadKeepingRow(*d->DBGE_list, [this] { runGroup(); });
    });
}

// Defined here because unique_ptr can delete Controls only where the struct is complete.
TFShowSaleGroup::~TFShowSaleGroup() = default;

void TFShowSaleGroup::DoGroupSql(const qv::sales::SaleFilter& filter)
{
    d->filter = filter;
    runGroup();
}

// Needs a stored filter, as it dereferences the optional unchecked.
void TFShowSaleGroup::runGroup()
{
    const qv::sales::SqlWithParams q = qv::sales::saleGroupQuery(*d->filter);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        d->DBGE_list->model()->setQuery(qv::programDb(), q.sql, q.params);
    } catch (const qv::db::DbError& e) {
        // Override cursors form a stack. The wait cursor comes off while the error is reported and
        // goes back on afterwards, so the one restore below balances both paths.
        QApplication::restoreOverrideCursor();
        qv::reportError(lcSales, this, QString(), e);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    QApplication::restoreOverrideCursor();
    // Also reached after a failed query; the label then counts whatever rows the model holds.
    d->L_count->setText(qv::goods::recordCountText(d->DBGE_list->model()->rowCount()));
}

void TFShowSaleGroup::BB_exportClick() { qv::goods::exportBuyGrid(this, *d->DBGE_list); }
