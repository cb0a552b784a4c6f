// The customer settings windows the editor opens: each modal, owned by the editor,
// freeing itself on close.
#include "CustomerOpeners.h"

#include "DefaultArea.h"
#include "ManType.h"
#include "MyDefSetup.h"
#include "Openings.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

namespace qv::customers {

namespace {
template <class Open, class Dlg>
void registerModalSetting()
{
    // done: the editor reads its lists and captions again
    registerOpener<Open>([](QWidget* parent, const Open&) {
        qv::ui::Modal<Dlg> w(parent);
        w.exec();
    });
}
} // namespace

void registerCustomerSettingsOpeners()
{
    registerModalSetting<OpenCustomerTypes, TFManType>();
    registerModalSetting<OpenOwnFields, TFMyDefSetup>();
    registerModalSetting<OpenDefaultArea, TFDefaultArea>();
}

} // namespace qv::customers
