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
#include "SmsOpenings.h"
#include "SmsState.h"
#include "TxtSms.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QLineEdit>
#include <QPlainTextEdit>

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

    // the compose windows are modal and free themselves
    registerOpener<OpenSendOneSms>([](QWidget* parent, const OpenSendOneSms& o) {
        qv::ui::Modal<TFSendOneSms> w(parent);
        if (!o.caption.isEmpty())
            w->setWindowTitle(o.caption);
        if (o.mobileNo) {
            // the numbers handed over with their customers, in order
            const QStringList numbers = qv::sms::numberFields(*o.mobileNo);
            QList<qv::sms::NumberHolder> holders;
            for (qsizetype i = 0; i < numbers.size() && i < o.customIds.size(); ++i)
                holders << qv::sms::NumberHolder{o.customIds[i], numbers[i]};
            w->setHolders(holders);
            w->setNumbers(*o.mobileNo);
            w->dealInput();
        }
        if (o.message)
            w->setMessage(*o.message);
        // "查看短信" of the received and sent lists: nothing to send
        w->setViewOnly(o.viewOnly);
        w.exec();
    });
    registerOpener<OpenTxtSms>([](QWidget* parent, const OpenTxtSms&) {
        qv::ui::Modal<TFTxtSms> w(parent);
        w.exec();
    });
    registerOpener<OpenEditSms>([](QWidget* parent, const OpenEditSms& o) {
        qv::ui::Modal<TFEditSms> w(parent);
        w->setSMS(o.readySmsId, o.customName, o.smsInfo, o.mobileNo);
        w.exec();
    });
    registerOpener<OpenGroupSend>([](QWidget* parent, const OpenGroupSend& o) {
        qv::ui::Modal<TFGroupSend> w(parent);
        w->setFromCustomerList(o.fromCustomerList);
        w.exec();
    });
    // the template library of the main window: made without an owner, it maintains
    // the templates (made with one, it is the compose windows' picker)
    registerOpener<OpenSmsLibrary>([](QWidget*, const OpenSmsLibrary&) {
        qv::ui::Modal<TFManSmsLib> w(nullptr);
        w.exec();
    });
    // the received and sent SMS lists, modal; a number given is in the query the
    // window runs first (one query, not two)
    registerOpener<OpenReceivedSms>([](QWidget* parent, const OpenReceivedSms& o) {
        qv::ui::Modal<TFRecieveSms> w(parent, o.mobileNo);
        if (!o.caption.isEmpty())
            w->setWindowTitle(o.caption);
        w.exec();
    });
    registerOpener<OpenSentSms>([](QWidget* parent, const OpenSentSms& o) {
        // the main window's counters: the pickers ticked on their period
        qv::ui::Modal<TFLogQry> w(parent, TFLogQry::Preset{o.first, o.last, o.mobileNo});
        if (!o.caption.isEmpty())
            w->setWindowTitle(o.caption);
        w.exec();
    });
    // the chat phrases: one window at a time, modeless; a second opening raises it
    registerOpener<OpenQuickChat>([](QWidget*, const OpenQuickChat&) -> QPointer<QWidget> { return TFQuickChat::showOne(); });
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
