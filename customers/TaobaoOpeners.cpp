#include "CustomerOpeners.h"
#include "ImportBuyer.h"
#include "Openings.h"
#include "TaobaoCapture.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

namespace qv::customers {

void registerTaobaoOpeners()
{
    // the main menu's "导入淘宝买家资料": modal, freed on close
    registerOpener<OpenBuyerImport>([](QWidget* parent, const OpenBuyerImport&) {
        qv::ui::Modal<TFImportBuyer> w(parent);
        w.exec();
    });
    // Ctrl+F2 with the main window as parent
    registerOpener<OpenBuyerGrab>([](QWidget* parent, const OpenBuyerGrab&) { grabBuyerData(parent); });
}

} // namespace qv::customers
