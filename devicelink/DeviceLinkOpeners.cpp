#include "DeviceLinkOpeners.h"

#include "Openings.h"
#include "SmsState.h"
#include "WindowOpeners.h"

namespace qv::devicelink {

void registerDeviceLinkOpeners()
{
    // the device and outbox window lives for the whole run: shown without modality
    registerOpener<OpenDeviceWindow>([](QWidget*, const OpenDeviceWindow&) -> QPointer<QWidget> {
        if (!FSmsState)
            return nullptr;
        FSmsState->show();
        FSmsState->raise();
        FSmsState->activateWindow();
        return FSmsState;
    });
}

} // namespace qv::devicelink
