#include "Openers.h"

#include "MySch.h"
#include "SmsState.h"
#include "WindowOpeners.h"

#include <QWidget>

namespace qv {

void registerWindowOpeners()
{
    // the schedule window lives for the whole run: opening it shows it
    registerOpener(QStringLiteral("TFMySch"), [](QWidget*, const QVariantMap&) -> QWidget* {
        if (!FMySch)
            return nullptr;
        FMySch->show();
        FMySch->raise();
        FMySch->activateWindow();
        return FMySch;
    });
    // the device and outbox window likewise: shown without modality
    registerOpener(QStringLiteral("TFSmsState"), [](QWidget*, const QVariantMap&) -> QWidget* {
        if (!FSmsState)
            return nullptr;
        FSmsState->show();
        FSmsState->raise();
        FSmsState->activateWindow();
        return FSmsState;
    });
}

} // namespace qv
