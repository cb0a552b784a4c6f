#include "FinanceOpeners.h"

#include "SateAreaSale.h"
#include "StatCustomSale.h"
#include "StatGoodsSale.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QPointer>
#include <QVariantMap>

#include <functional>

using namespace Qt::StringLiterals;

namespace qv::finance {

namespace {
template <class Dlg>
QWidget* runStatModal(QWidget* parent, const std::function<void(Dlg&)>& preset = {})
{
    qv::ui::Modal<Dlg> w(parent);
    if (preset)
        preset(*w.get());
    w.exec();
    return nullptr; // shown modally and gone
}
} // namespace

void registerSaleStatOpeners()
{
    // The statistics menu (hub 405) and the goods statistic, modal.
    registerOpener(u"TFStatWin"_s, [](QWidget* parent, const QVariantMap&) { return runStatModal<TFStatWin>(parent); });
    registerOpener(u"TFStatGoodsSale"_s,
                   [](QWidget* parent, const QVariantMap&) { return runStatModal<TFStatGoodsSale>(parent); });
    // The area statistic, modal; runAtOnce presses "统计(&S)" (empty boxes: all sales).
    registerOpener(u"TFSateAreaSale"_s, [](QWidget* parent, const QVariantMap& args) {
        return runStatModal<TFSateAreaSale>(parent, [&args](TFSateAreaSale& w) {
            if (args.value(u"runAtOnce"_s).toBool())
                w.BB_statClick();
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
