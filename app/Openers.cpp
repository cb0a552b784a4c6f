#include "Openers.h"

#include "CnCal.h"
#include "EditPerson.h"
#include "MySch.h"
#include "SmsState.h"
#include "WindowOpeners.h"
#include "SearchPerson.h"

#include <QPushButton>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include "Clock.h"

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

    // the perpetual calendar. Args: "date" (QDate or QDateTime: the day shown, else
    // today) and "returnDate" (true: a picker owned by the parent, run modally, with
    // "返回日期" handing the date to the parent's setBirthDate; returns nullptr).
    // Without "returnDate" it is free-standing: no owner, shown without modality.
    registerOpener(QStringLiteral("TFCnCal"), [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        const bool picker = args.value(QStringLiteral("returnDate")).toBool();
        QPointer<TFCnCal> cal = new TFCnCal(picker ? parent : nullptr);
        cal->setNowDate(qv::Clock::now());
        const QVariant date = args.value(QStringLiteral("date"));
        if (date.toDate().isValid())
            cal->setNowDate(date.toDateTime());
        if (!picker) {
            cal->show();
            cal->raise();
            cal->activateWindow();
            return cal;
        }
        cal->btnReturn->setVisible(true);
        cal->exec();
        delete cal.data(); // gone already when it closed
        return nullptr;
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
