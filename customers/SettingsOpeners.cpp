// The customer settings windows the editor opens by class name: each modal, owned
// by the editor, freeing itself on close.
#include "CustomerOpeners.h"

#include "DefaultArea.h"
#include "ManType.h"
#include "MyDefSetup.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

using namespace Qt::StringLiterals;

namespace qv::customers {

namespace {
template <class Dlg>
void registerModalSetting(const QString& className)
{
    registerOpener(className, [](QWidget* parent, const QVariantMap&) -> QWidget* {
        qv::ui::Modal<Dlg> w(parent);
        w.exec();
        return nullptr; // done: the editor reads its lists and captions again
    });
}
} // namespace

void registerCustomerSettingsOpeners()
{
    registerModalSetting<TFManType>(u"TFManType"_s);
    registerModalSetting<TFMyDefSetup>(u"TFMyDefSetup"_s);
    registerModalSetting<TFDefaultArea>(u"TFDefaultArea"_s);
}

} // namespace qv::customers
