#include "GoodsOpeners.h"

#include "ManProvider.h"
#include "Openings.h"
#include "QuickSBuyer.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

namespace qv::goods {

void registerGoodsOpeners()
{
    registerOpener<OpenProviderList>([](QWidget* parent, const OpenProviderList& o) {
        qv::ui::Modal<TFManProvider> w(parent);
        if (o.locate >= 0)
            w->MyLocateRec(QString::number(o.locate));
        return w.exec();
    });
    registerOpener<OpenQuickProviderPicker>([](QWidget* parent, const OpenQuickProviderPicker&) {
        qv::ui::Modal<TFQuickSBuyer> w(parent);
        if (!w.exec() || !w)
            return -1;
        return w->GetSelectID();
    });
}

} // namespace qv::goods
