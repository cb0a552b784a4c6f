#include "Openers.h"

#include "EditPerson.h"
#include "MySch.h"
#include "SmsState.h"
#include "WindowOpeners.h"

#include <QPushButton>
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
    // the customer editor: args customId (an existing customer), none for a new one;
    // it frees itself when closed, its result tells whether something was saved
    registerOpener(QStringLiteral("TFEditPerson"), [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        auto* w = new TFEditPerson(parent);
        FEditPerson = w;
        const QVariant id = args.value(QStringLiteral("customId"));
        if (id.isValid() && !id.toString().isEmpty()) {
            w->EditState(id.toString());
        } else {
            w->BB_appendClick();
            w->BB_append->setVisible(false);
        }
        w->show();
        w->raise();
        w->activateWindow();
        return w;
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
