/*
 * Ties each sales statistics request to a function that opens its window modally over the given
 * parent. Where a request carries options, a callback applies them to the window just made.
 */
#include "FinanceOpeners.h"

#include "SateAreaSale.h"
#include "StatCustomSale.h"
#include "StatGoodsSale.h"
#include "StatSaleMonth.h"

#include "ModalOpening.h"
#include "SalesOpenings.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QPointer>

#include <functional>

namespace qv::finance {

void registerSaleStatOpeners()
{
    registerOpener<OpenSaleStatistics>([](QWidget* parent, const OpenSaleStatistics&) { shownModally<TFStatWin>(parent); });
    registerOpener<OpenGoodsSaleStat>(
        [](QWidget* parent, const OpenGoodsSaleStat&) { shownModally<TFStatGoodsSale>(parent); });
    registerOpener<OpenAreaSaleStat>([](QWidget* parent, const OpenAreaSaleStat& o) {
        shownModally<TFSateAreaSale>(parent, [&o](TFSateAreaSale& w) {
            if (o.runAtOnce)
                w.BB_statClick();
        });
    });
    registerOpener<OpenMonthSaleStat>([](QWidget* parent, const OpenMonthSaleStat& o) {
        shownModally<TFStatSaleMonth>(parent, [&o](TFStatSaleMonth& w) {
            // The goods are optional and are read only when the request carries them.
            if (o.goods)
                w.setGoods({o.goods->name, o.goods->no, o.goods->size});
            if (o.thisYear)
                w.thisYear();
        });
    });
    registerOpener<OpenCustomerSaleStat>([](QWidget* parent, const OpenCustomerSaleStat&) {
        // The QPointer turns null if the window is destroyed while it is shown, for instance
        // together with its parent. The result of the showing goes back to whoever sent the
        // request.
        QPointer<TFStatCustomSale> w = new TFStatCustomSale(parent);
        return acceptedModally(w);
    });
}

} // namespace qv::finance
