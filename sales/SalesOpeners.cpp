#include "SalesOpeners.h"

#include "EditGoodsSale.h"
#include "ManGoodsSale.h"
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
        const bool ok = w->exec() == QDialog::Accepted;
        if (!w)
            return nullptr;
        if (!ok) {
            delete w.data();
            return nullptr;
        }
        w->deleteLater(); // the caller may still look at it in this turn
        return w.data();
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
        const bool ok = w->exec() == QDialog::Accepted;
        if (!w)
            return nullptr;
        if (!ok) {
            delete w.data();
            return nullptr;
        }
        w->deleteLater();
        return w.data();
    });
}

} // namespace qv::sales
