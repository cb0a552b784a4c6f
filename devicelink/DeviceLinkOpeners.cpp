#include "DeviceLinkOpeners.h"

#include "EditSms.h"
#include "GroupSend.h"
#include "LogQry.h"
#include "ManSmsLib.h"
#include "Openings.h"
#include "ParentSms.h"
#include "QuickChat.h"
#include "SelectMobile.h"
#include "SendOneSms.h"
#include "SmsState.h"
#include "TxtSms.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QLineEdit>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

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

    // The compose windows are modal and free themselves: their openers read nothing
    // back, so they are opened by name with their presets.
    registerOpener(u"TFSendOneSms"_s, [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        qv::ui::Modal<TFSendOneSms> w(parent);
        if (const QString c = args.value(u"caption"_s).toString(); !c.isEmpty())
            w->setWindowTitle(c);
        if (args.contains(u"mobileNo"_s)) {
            w->E_num->setText(args.value(u"mobileNo"_s).toString());
            w->dealInput();
        }
        if (args.contains(u"message"_s))
            w->M_sms->setPlainText(args.value(u"message"_s).toString());
        // "查看短信" of the received and sent lists: nothing to send
        w->setViewOnly(args.value(u"viewOnly"_s).toBool());
        w.exec();
        return nullptr;
    });
    registerOpener(u"TFTxtSms"_s, [](QWidget* parent, const QVariantMap&) -> QWidget* {
        qv::ui::Modal<TFTxtSms> w(parent);
        w.exec();
        return nullptr;
    });
    registerOpener(u"TFEditSms"_s, [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        qv::ui::Modal<TFEditSms> w(parent);
        w->setSMS(args.value(u"readySmsId"_s).toString(), args.value(u"customName"_s).toString(),
                  args.value(u"smsInfo"_s).toString(), args.value(u"mobileNo"_s).toString());
        w.exec();
        return nullptr;
    });
    registerOpener(u"TFGroupSend"_s, [](QWidget* parent, const QVariantMap&) -> QWidget* {
        qv::ui::Modal<TFGroupSend> w(parent);
        w.exec();
        return nullptr;
    });
    // the template library of the main window: made without an owner, it maintains
    // the templates (made with one, it is the compose windows' picker)
    registerOpener(u"TFManSmsLib"_s, [](QWidget*, const QVariantMap&) -> QWidget* {
        qv::ui::Modal<TFManSmsLib> w(nullptr);
        w.exec();
        return nullptr;
    });
    // the received and sent SMS lists, modal; a number given runs its query
    registerOpener(u"TFRecieveSms"_s, [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        // a number given is in the query the window runs first (one query, not two)
        qv::ui::Modal<TFRecieveSms> w(parent, args.value(u"mobileNo"_s).toString());
        if (const QString c = args.value(u"caption"_s).toString(); !c.isEmpty())
            w->setWindowTitle(c);
        w.exec();
        return nullptr;
    });
    registerOpener(u"TFLogQry"_s, [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        // the main window's counters: the pickers ticked on their period; the period
        // and a number given are in the query the window runs first
        qv::ui::Modal<TFLogQry> w(parent, TFLogQry::Preset{args.value(u"first"_s).toDate(),
                                                           args.value(u"last"_s).toDate(),
                                                           args.value(u"mobileNo"_s).toString()});
        if (const QString c = args.value(u"caption"_s).toString(); !c.isEmpty())
            w->setWindowTitle(c);
        w.exec();
        return nullptr;
    });
    // the chat phrases: one window at a time, modeless; a second opening raises it
    registerOpener(u"TFQuickChat"_s, [](QWidget*, const QVariantMap&) -> QWidget* { return TFQuickChat::showOne(); });
    registerOpener<OpenSelectMobile>([](QWidget* parent, const OpenSelectMobile& o) -> std::optional<QStringList> {
        qv::ui::Modal<TFSelectMobile> w(parent);
        QList<TFSelectMobile::Phone> phones;
        for (int i = 0; i < o.names.size(); ++i)
            phones << TFSelectMobile::Phone{o.names[i], o.selected.value(i, false)};
        w->setPhones(phones);
        if (!w.exec() || !w)
            return std::nullopt;
        return w->selectedNames();
    });
}

} // namespace qv::devicelink
