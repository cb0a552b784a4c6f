#include "Openers.h"

#include "MySch.h"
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
}

} // namespace qv
