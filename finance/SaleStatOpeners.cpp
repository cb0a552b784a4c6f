#include "FinanceOpeners.h"

#include "SateAreaSale.h"
#include "StatCustomSale.h"
#include "StatGoodsSale.h"
#include "StatSaleMonth.h"

#include "ModalOpening.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QPointer>
#include <QVariantMap>

#include <functional>

using namespace Qt::StringLiterals;

namespace qv::finance {

void registerSaleStatOpeners()
{
    // The statistics menu (hub 405) and the goods statistic, modal.
    registerOpener(u"TFStatWin"_s, [](QWidget* parent, const QVariantMap&) { return shownModally<TFStatWin>(parent); });
    registerOpener(u"TFStatGoodsSale"_s,
                   [](QWidget* parent, const QVariantMap&) { return shownModally<TFStatGoodsSale>(parent); });
    // The area statistic, modal; runAtOnce presses "统计(&S)" (empty boxes: all sales).
    registerOpener(u"TFSateAreaSale"_s, [](QWidget* parent, const QVariantMap& args) {
        return shownModally<TFSateAreaSale>(parent, [&args](TFSateAreaSale& w) {
            if (args.value(u"runAtOnce"_s).toBool())
                w.BB_statClick();
        });
    });
    // The month statistic, modal; the goods library presets the goods (edtGoodsName,
    // edtGoodsNo, edtSize) and presses "今年" (thisYear).
    registerOpener(u"TFStatSaleMonth"_s, [](QWidget* parent, const QVariantMap& args) {
        return shownModally<TFStatSaleMonth>(parent, [&args](TFStatSaleMonth& w) {
            auto arg = [&args](const char* name) { return args.value(QLatin1StringView(name)).toString(); };
            if (args.contains(u"edtGoodsName"_s) || args.contains(u"edtGoodsNo"_s) || args.contains(u"edtSize"_s))
                w.setGoods({arg("edtGoodsName"), arg("edtGoodsNo"), arg("edtSize")});
            if (args.value(u"thisYear"_s).toBool())
                w.thisYear();
        });
    });
    // The customer statistic, modal: returns the closed window, freed at the next turn
    // of the event loop, when a sale was entered from it, else nullptr.
    registerOpener(u"TFStatCustomSale"_s, [](QWidget* parent, const QVariantMap&) -> QWidget* {
        QPointer<TFStatCustomSale> w = new TFStatCustomSale(parent);
        const bool entered = w->exec() == QDialog::Accepted;
        if (!w)
            return nullptr;
        if (!entered) {
            delete w.data();
            return nullptr;
        }
        w->deleteLater();
        return w.data();
    });
}

} // namespace qv::finance
