#include "Openers.h"

#include "EditPerson.h"
#include "MySch.h"
#include "SmsState.h"
#include "WindowOpeners.h"
#include "SearchPerson.h"

#include <QPushButton>
#include <QLineEdit>
#include <QPointer>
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
    // a new one takes "nodeId" (its directory), "CustomNo" (a card number) and "page"
    // (the upper tab shown); "caption" sets the caption.
    // it frees itself when closed, its result tells whether something was saved
    registerOpener(QStringLiteral("TFEditPerson"), [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        auto* w = new TFEditPerson(parent);
        FEditPerson = w;
        const QVariant id = args.value(QStringLiteral("customId"));
        if (id.isValid() && !id.toString().isEmpty()) {
            w->EditState(id.toString());
        } else {
            if (args.contains(QStringLiteral("nodeId")))
                w->setDirectory(args.value(QStringLiteral("nodeId")).toInt());
            w->BB_appendClick();
            w->BB_append->setVisible(false);
            if (args.contains(QStringLiteral("CustomNo")))
                w->setFieldValue(QStringLiteral("CustomNo"), args.value(QStringLiteral("CustomNo")));
        }
        if (args.contains(QStringLiteral("caption")))
            w->setWindowTitle(args.value(QStringLiteral("caption")).toString());
        if (args.contains(QStringLiteral("page")))
            w->PC_editPerson->setCurrentIndex(args.value(QStringLiteral("page")).toInt());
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

    // the customer list, shown modally; it frees itself when it closes. Presets:
    // "bookFlag", "printCover" (picker modes), "criteria" (a filter by field names,
    // see CustomerCriteria::fromMap), "E_num"/"E_CustomNo" (a query box, then the
    // query runs), "locate" (a CustomId), "recIncall"/"recFromto"/"recAutoLoad"
    // (the screen pop's call).
    registerOpener(QStringLiteral("TFSearchPerson"), [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        if (args.contains(QStringLiteral("bookFlag")))
            TFSearchPerson::setBookFlag(args.value(QStringLiteral("bookFlag")).toBool());
        if (args.contains(QStringLiteral("printCover")))
            TFSearchPerson::setPrintCover(args.value(QStringLiteral("printCover")).toBool());
        QPointer<TFSearchPerson> list = new TFSearchPerson(parent);
        FSearchPerson = list;
        if (args.contains(QStringLiteral("criteria"))) {
            qv::customers::CustomerFilter f;
            f.criteria = qv::customers::CustomerCriteria::fromMap(args.value(QStringLiteral("criteria")).toMap());
            list->presetFilter(f);
        }
        bool query = false;
        if (args.contains(QStringLiteral("E_num"))) {
            list->E_num->setText(args.value(QStringLiteral("E_num")).toString());
            query = true;
        }
        if (args.contains(QStringLiteral("E_CustomNo"))) {
            list->E_CustomNo->setText(args.value(QStringLiteral("E_CustomNo")).toString());
            query = true;
        }
        if (query)
            list->BQueryClick();
        if (args.contains(QStringLiteral("recIncall")) || args.contains(QStringLiteral("recAutoLoad")))
            TFSearchPerson::setRecValue(args.value(QStringLiteral("recIncall")).toString(),
                                        args.value(QStringLiteral("recFromto")).toString(),
                                        args.value(QStringLiteral("recAutoLoad")).toString());
        if (args.contains(QStringLiteral("locate")))
            list->MyLocateRec(args.value(QStringLiteral("locate")).toString());
        list->exec();
        delete list.data(); // gone already when it closed
        return nullptr;
    });
}

} // namespace qv
