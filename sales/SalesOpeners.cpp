#include "SalesOpeners.h"

#include "DateRange.h"
#include "EditGoodsSale.h"
#include "ManGoodsSale.h"
#include "ModalOpening.h"
#include "SearchCustomSale.h"
#include "SearchGoodsSale.h"
#include "ShowSaleGroup.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QPointer>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace qv::sales {

void registerSalesOpeners()
{
    registerOpener(u"TFEditGoodsSale"_s, [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        QPointer<TFEditGoodsSale> w = new TFEditGoodsSale(parent);
        const QString saleNo = args.value(u"saleNo"_s).toString();
        if (saleNo.isEmpty()) {
            w->SaleAppend(args.value(u"customId"_s).toString());
            if (args.value(u"returnGoods"_s).toBool())
                w->SetReturngoods();
        } else {
            w->EditState(saleNo);
        }
        const QString caption = args.value(u"caption"_s).toString();
        if (!caption.isEmpty() && !w->isReturnBill())
            w->setWindowTitle(caption);
        return qv::acceptedOrNothing(w);
    });
    // The sales detail query, modal. Presets: listFilter (a SaleListFilter: the lines of
    // the sales the sale list shows); or period ("today", "week", "month": that
    // date button pressed, the hub's 本月) with first and last; or goodsLibId (one
    // goods) with begin and end (QDate, each optional); or the boxes goodsName, goodsNo,
    // begin and end with a query (the month statistic). Returns the closed window,
    // freed at the next turn of the event loop, when a sale or a cost was changed
    // through it, else nullptr.
    registerOpener(u"TFSearchGoodsSale"_s, [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        QPointer<TFSearchGoodsSale> w = new TFSearchGoodsSale(parent);
        const QString period = args.value(u"period"_s).toString();
        if (args.contains(u"listFilter"_s)) {
            qv::sales::SaleFilter f;
            f.saleList = args.value(u"listFilter"_s).value<qv::sales::SaleListFilter>();
            w->DoSaleDetail(f);
        } else if (!period.isEmpty()) {
            using R = qv::dates::Range;
            w->pressPeriod(period == u"today"_s ? R::Today : period == u"week"_s ? R::ThisWeek : R::ThisMonth);
        } else if (args.contains(u"goodsLibId"_s)) {
            w->setGoodsLibId(args.value(u"goodsLibId"_s).toInt(), args.value(u"begin"_s).toDate(),
                             args.value(u"end"_s).toDate());
        } else {
            w->presetBoxes(args.value(u"goodsName"_s).toString(), args.value(u"goodsNo"_s).toString(),
                           args.value(u"begin"_s).toDate(), args.value(u"end"_s).toDate());
        }
        return qv::acceptedOrNothing(w);
    });
    // The sale list: on every sale ("all"), on a period ("period" with its "first" and
    // "last" day), or on one customer ("customId", "customName"). Modal; it returns the
    // closed window (freed at the next turn) when a sale was changed from it, else nullptr.
    registerOpener(u"TFManGoodsSale"_s, [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        QPointer<TFManGoodsSale> w = new TFManGoodsSale(parent);
        if (args.contains(u"customId"_s))
            w->setCustomId(args.value(u"customId"_s).toString(), args.value(u"customName"_s).toString());
        else if (args.contains(u"period"_s))
            w->queryPeriod(args.value(u"first"_s).toDate(), args.value(u"last"_s).toDate());
        return qv::acceptedOrNothing(w);
    });
    // The sales summary of the sales the sale list shows: listFilter (a SaleListFilter);
    // modal. Returns nullptr.
    registerOpener(u"TFShowSaleGroup"_s, [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        qv::ui::Modal<TFShowSaleGroup> w(parent);
        qv::sales::SaleFilter f;
        f.saleList = args.value(u"listFilter"_s).value<qv::sales::SaleListFilter>();
        w->DoGroupSql(f);
        w.exec();
        return nullptr;
    });
    // One customer's sale lines with the chart: customId, begin and end (QDate, each
    // optional); modal. It always closes with Cancel: returns nullptr.
    registerOpener(u"TFSearchCustomSale"_s, [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        qv::ui::Modal<TFSearchCustomSale> w(parent);
        w->setCustomId(args.value(u"customId"_s).toInt(), args.value(u"begin"_s).toDate(),
                       args.value(u"end"_s).toDate());
        w.exec();
        return nullptr;
    });
}

} // namespace qv::sales
