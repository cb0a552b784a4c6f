#include "SalesOpeners.h"

#include "EditGoodsSale.h"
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
}

} // namespace qv::sales
