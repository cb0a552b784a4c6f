#include "CustomerOpeners.h"
#include "ImportBuyer.h"
#include "TaobaoCapture.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

using namespace Qt::StringLiterals;

namespace qv::customers {

void registerTaobaoOpeners()
{
    // the main menu's "导入淘宝买家资料": modal, freed on close
    registerOpener(u"TFImportBuyer"_s, [](QWidget* parent, const QVariantMap&) -> QWidget* {
        qv::ui::Modal<TFImportBuyer> w(parent);
        w.exec();
        return nullptr;
    });
    // Ctrl+F2 with the main window as parent
    registerOpener(u"GrabBuyerData"_s, [](QWidget* parent, const QVariantMap&) -> QWidget* {
        grabBuyerData(parent);
        return nullptr;
    });
}

} // namespace qv::customers
