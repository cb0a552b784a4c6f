#include "TelephonyOpeners.h"

#include "DateBox.h"
#include "DateRange.h"
#include "AutoDial.h"
#include "DialUp.h"
#include "DownFlexPB.h"
#include "DownFlexSms.h"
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

#include <QComboBox>
#include <QLayout>
#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qv::tel {

void registerTelephonyOpeners()
{
    // the recording pane: an earlier pane goes first; docked into the owner's
    // recording tool window (tbwinRec) when it has one
    registerOpener<OpenRecordingPane>([](QWidget* parent, const OpenRecordingPane& o) -> QPointer<QWidget> {
        delete FRecordCall.data();
        auto* pane = new TFRecordCall(parent);
        pane->appendRecord(o.customId.isEmpty() ? u"-1"_s : o.customId, o.postCode, o.telNo, o.mobileNo, o.incall,
                           o.fromTo);
        if (parent) {
            if (auto* dock = parent->findChild<QWidget*>(u"tbwinRec"_s); dock && dock->layout()) {
                pane->setParent(dock);
                dock->layout()->addWidget(pane);
            }
            if (auto* panel = parent->findChild<QWidget*>(u"PRecord"_s))
                panel->setVisible(true);
        }
        pane->show();
        return pane;
    });
    // the player: started at once, modal, frees itself
    registerOpener<OpenPlayer>([](QWidget* parent, const OpenPlayer& o) {
        QPointer<TFPlayOgg> player = new TFPlayOgg(parent);
        player->setFileName(o.fileName);
        player->btnPlay->click();
        if (player)
            player->exec();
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
        if (FAutoDial) {
            FAutoDial->raise();
            FAutoDial->activateWindow();
            return FAutoDial.data();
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
        FAutoDial = w;
        // modal over the list that opened it: on top, with the focus
        w->setWindowModality(Qt::ApplicationModal);
        w->show();
        w->raise();
        w->activateWindow();
        return w;
    });
    // the number grab of Ctrl+F1: it opens what it finds itself
    registerOpener(u"GrabNumbersToDial"_s, [](QWidget* parent, const QVariantMap&) -> QWidget* {
        grabNumbersToDial(parent);
        return nullptr;
    });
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
        w->cbbWifiList->addItems(o.addresses);
        w->cbbWifiList->setCurrentIndex(-1);
        if (w.exec() && w)
            return w->cbbWifiList->currentText();
        return QString();
    });
    // the call records, modal; they free themselves when closed. direction 1 incoming,
    // 2 outgoing; period "today" presses "今天", else first/last fill the dates;
    // showSomeone: one customer's calls
    registerOpener(u"TFSearchTel"_s, [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        qv::ui::Modal<TFSearchTel> w(parent);
        if (args.contains(u"showSomeone"_s)) {
            w->showSomeone(args.value(u"showSomeone"_s).toString());
        } else {
            const int direction = args.value(u"direction"_s).toInt();
            if (direction == 1 || direction == 2)
                w->cbbFromTo->setCurrentIndex(direction);
            const QDate first = args.value(u"first"_s).toDate();
            const QDate last = args.value(u"last"_s).toDate();
            if (args.value(u"period"_s).toString() == u"today"_s) {
                w->P_dates->pick(qv::dates::Range::Today);
            } else {
                if (first.isValid())
                    w->DE_Begin->setDate(first);
                if (last.isValid())
                    w->DE_End->setDate(last);
                w->BB_queryClick();
            }
        }
        w.exec();
        return nullptr;
    });
    // the number-origin search, modal; frees itself when closed
    registerOpener(u"TFTELFrom"_s, [](QWidget* parent, const QVariantMap&) -> QWidget* {
        qv::ui::Modal<TFTELFrom> w(parent);
        w.exec();
        return nullptr;
    });
    // the SMS download, modal; "result" (a pointer to an int) receives the chosen
    // phone kind (-1: none), as the navigation hub reads it
    registerOpener(u"TFDownFlexSms"_s, [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        qv::ui::Modal<TFDownFlexSms> w(parent);
        w->setSelectPointer(static_cast<int*>(args.value(u"result"_s).value<void*>()));
        w.exec();
        return nullptr;
    });
    // the phone-book download, modal; "result" as for the SMS download
    registerOpener(u"TFDownFlexPB"_s, [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        qv::ui::Modal<TFDownFlexPB> w(parent);
        w->setSelectPointer(static_cast<int*>(args.value(u"result"_s).value<void*>()));
        w.exec();
        return nullptr;
    });
    // the phone-book upload of the customer list, modal, after the list wrote its
    // packet: "caption", the phone kind "winPB" (3 unless given), the packet "fileName"
    // (upnookpbxml.xml of the program folder unless given)
    registerOpener(u"TFuploadNokiaPB"_s, [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        qv::ui::Modal<TFuploadNokiaPB> w(parent);
        if (const QString file = args.value(u"fileName"_s).toString(); !file.isEmpty())
            w->loadPacket(file);
        w->setWindowTitle(args.value(u"caption"_s, u"将客户资料上传到手机---安卓手机(Wifi连接)"_s).toString());
        w->SetWinPB(args.value(u"winPB"_s, 3).toInt());
        w.exec();
        return nullptr;
    });
}

} // namespace qv::tel
