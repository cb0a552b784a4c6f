#include "TelephonyOpeners.h"

#include "DateBox.h"
#include "DateRange.h"
#include "AutoDial.h"
#include "DialUp.h"
#include "DownFlexPB.h"
#include "DownFlexSms.h"
#include "ModalGuard.h"
#include "uploadNokiaPB.h"
#include "NumberGrab.h"
#include "Openings.h"
#include "PlayOgg.h"
#include "RecordCall.h"
#include "SearchTel.h"
#include "StatTel.h"
#include "UnitSetup.h"
#include "WindowKit.h"
#include "WindowOpeners.h"
#include "WindowSeats.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qv::tel {

void registerTelephonyOpeners()
{
    // the recording pane: an earlier pane goes first; the owner docks the pane it is given
    registerOpener<OpenRecordingPane>([](QWidget* parent, const OpenRecordingPane& o) -> QPointer<QWidget> {
        qv::ui::deleteWindow(FRecordCall.data()); // once a box of its own has returned
        auto* pane = new TFRecordCall(parent);
        pane->appendRecord(o.customId.isEmpty() ? u"-1"_s : o.customId, o.postCode, o.telNo, o.mobileNo, o.incall,
                           o.fromTo);
        pane->show();
        return pane;
    });
    // the player: started at once, modal, frees itself
    registerOpener<OpenPlayer>([](QWidget* parent, const OpenPlayer& o) {
        TFPlayOgg::play(parent, o.fileName);
    });
    // the dialing window, modal
    registerOpener<OpenDialer>([](QWidget* parent, const OpenDialer& o) {
        QPointer<TFDialUp> d = new TFDialUp(parent);
        d->setTelNo(o.customName, o.customPosition, o.customCompany, o.customSex, o.customId, o.contactTel, o.mobileNo,
                    o.areaCode, o.nodeId);
        d->setNodeChangeable(o.nodeChangeable);
        OpenDialer::Result r;
        QObject::connect(d, &QDialog::finished, d, [&r, w = d.data()](int code) {
            r.changed = code == 1;
            r.directoryChanged = w->directoryChanged();
        });
        d->exec();
        if (d)
            d->deleteLater();
        return r;
    });
    // the batch dialer: owned by the application, application-modal; one at a time
    registerOpener<OpenAutoDial>([](QWidget*, const OpenAutoDial& o) -> QPointer<QWidget> {
        if (QWidget* open = qv::seats::batchDialer().window()) {
            open->raise();
            open->activateWindow();
            return open;
        }
        QList<AutoDialRow> rows;
        int n = 0;
        for (const OpenAutoDial::Row& r : o.rows)
            rows.append({.theNo = ++n,
                         .customName = r.customName,
                         .customSex = r.customSex,
                         .customPosition = r.customPosition,
                         .mobileNo = r.mobileNo,
                         .customCompany = r.customCompany,
                         .dialState = u"未拨打"_s,
                         .customId = r.customId,
                         .companyAddress = r.companyAddress});
        auto* w = new TFAutoDial(nullptr);
        w->addWaiting(rows);
        if (o.callsLogged)
            QObject::connect(w, &QDialog::finished, w, [logged = o.callsLogged](int code) {
                if (code == 1)
                    logged();
            });
        // modal over the list that opened it: on top, with the focus
        w->setWindowModality(Qt::ApplicationModal);
        w->show();
        w->raise();
        w->activateWindow();
        return w;
    });
    // the number grab of Ctrl+F1: it opens what it finds itself
    registerOpener<OpenNumberGrab>([](QWidget* parent, const OpenNumberGrab&) { grabNumbersToDial(parent); });
    // the communication settings, modal; frees itself when closed
    registerOpener<OpenComSetup>([](QWidget* parent, const OpenComSetup& o) {
        qv::ui::Modal<TFComSetup> w(parent);
        if (!o.caption.isEmpty())
            w->setWindowTitle(o.caption);
        w.exec();
    });
    // the phone chooser, modal
    registerOpener<OpenSelectOneMobile>([](QWidget* parent, const OpenSelectOneMobile& o) {
        qv::ui::Modal<TFSelectOneMobile> w(parent);
        w->setPhones(o.addresses);
        if (w.exec() && w)
            return w->chosen();
        return QString();
    });
    // the call records, modal; they free themselves when closed. direction 1 incoming,
    // 2 outgoing; period "today" presses "今天", else first/last fill the dates;
    // showSomeone: one customer's calls
    registerOpener<OpenCallList>([](QWidget* parent, const OpenCallList& o) {
        qv::ui::Modal<TFSearchTel> w(parent);
        if (!o.showSomeone.isEmpty())
            w->showSomeone(o.showSomeone);
        else
            w->showCalls(o.direction, o.period == u"today"_s, o.first, o.last);
        w.exec();
    });
    // the number-origin search, modal; frees itself when closed
    registerOpener<OpenNumberOrigin>([](QWidget* parent, const OpenNumberOrigin&) {
        qv::ui::Modal<TFTELFrom> w(parent);
        w.exec();
    });
    // the SMS download, modal: the chosen phone kind (-1: none), as the navigation hub
    // reads it
    registerOpener<OpenSmsDownload>([](QWidget* parent, const OpenSmsDownload&) {
        int chosen = -1;
        qv::ui::Modal<TFDownFlexSms> w(parent);
        w->setSelectPointer(&chosen);
        w.exec();
        return chosen;
    });
    // the phone-book download, modal; its result as for the SMS download
    registerOpener<OpenPhoneBookDownload>([](QWidget* parent, const OpenPhoneBookDownload&) {
        int chosen = -1;
        qv::ui::Modal<TFDownFlexPB> w(parent);
        w->setSelectPointer(&chosen);
        w.exec();
        return chosen;
    });
    // the phone-book upload of the customer list, modal, after the list wrote its packet
    registerOpener<OpenPhoneBookUpload>([](QWidget* parent, const OpenPhoneBookUpload& o) {
        qv::ui::Modal<TFuploadNokiaPB> w(parent);
        if (!o.fileName.isEmpty())
            w->loadPacket(o.fileName);
        w->setWindowTitle(o.caption);
        w->SetWinPB(o.winPB);
        w.exec();
    });
}

} // namespace qv::tel
