#include "Openers.h"

#include "CommList.h"
#include "EditHis.h"
#include "CnCal.h"
#include "DialUp.h"
#include "EditPerson.h"
#include "MainFrmOps.h"
#include "Report.h"
#include "Db.h"
#include "UnitDM.h"
#include "MySch.h"
#include "NoticeWin.h"
#include "SmsState.h"
#include "TopmostPause.h"
#include "WindowKit.h"
#include "WindowOpeners.h"
#include "SearchPerson.h"
#include "ManContact.h"
#include "PlayOgg.h"
#include "RecordCall.h"
#include "SaveAsNode.h"
#include "SelectBelongTree.h"

#include <QLayout>

#include <QLabel>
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
    // a new one takes "nodeId" (its directory), "CustomNo" (a card number) and "page"
    // (the upper tab shown); "caption" (the window's caption), "otherPage" (the page of
    // the side lists to show), "lookOnly" (opened from a contact record to look at the
    // customer: the append and contact-record buttons are off), "modal" (runs modally;
    // returns nullptr afterwards). It frees itself when closed, its result tells whether
    // something was saved.
    // An incoming call: "incallNum" (the number that rang), "incallKind" ("mobile": the
    // mobile number stands out, else the desk phone), "incallSearch" (the number looked
    // up: a known caller's name stands out and the focus goes to the number; caption
    // "来电显示客户信息"), "incallNew" (a new caller's record: caption "新来电添加客户", in
    // "nodeId" or else the default directory of new customers (nodeid.ini),
    // "newFields" (column -> value), "telChanged", "mobileChanged", "mobile2City"),
    // "stayOnTop", "popOffset" (40 px right and 20 px down of where it opened), and the
    // recording pane with "recordIncall", "recordFromto", "recordPostCode",
    // "recordTelNo", "recordMobileNo". The editor is returned shown, not modal.
    registerOpener(QStringLiteral("TFEditPerson"), [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        const auto has = [&args](const char* k) { return args.contains(QLatin1StringView(k)); };
        const auto arg = [&args](const char* k) { return args.value(QLatin1StringView(k)); };
        QPointer<TFEditPerson> w = new TFEditPerson(parent);
        FEditPerson = w;
        if (has("incallNum")) {
            w->emphasizeIncallNumber(arg("incallKind").toString() == QStringLiteral("mobile"));
            w->setIncallNum(arg("incallNum").toString());
        }
        const QVariant id = args.value(QStringLiteral("customId"));
        const bool known = id.isValid() && !id.toString().isEmpty();
        if (known) {
            w->EditState(id.toString());
        } else {
            if (args.contains(QStringLiteral("nodeId"))) {
                w->setDirectory(args.value(QStringLiteral("nodeId")).toInt());
            } else if (arg("incallNew").toBool() && DM_ADOConn) {
                // a new caller goes into the default directory, when one is set
                try {
                    const mainfrm::DefaultClass c =
                        mainfrm::defaultClass(DM_ADOConn->ADOConn(), DM_ADOConn->getApplicationPath());
                    if (c.kind == mainfrm::DefaultClass::Found)
                        w->setDirectory(c.classId);
                } catch (const qv::db::DbError& e) {
                    qCWarning(lcApp).noquote() << "default directory not read:" << e.text();
                }
            }
            w->BB_appendClick();
            w->BB_append->setVisible(false);
            if (args.contains(QStringLiteral("CustomNo")))
                w->setFieldValue(QStringLiteral("CustomNo"), args.value(QStringLiteral("CustomNo")));
            if (arg("incallNew").toBool()) {
                w->setWindowTitle(TFEditPerson::newCallerCaption());
                w->presetNewCaller(arg("newFields").toMap(), arg("telChanged").toBool(),
                                   arg("mobileChanged").toBool(), arg("mobile2City").toString());
            }
        }
        if (known && has("incallSearch"))
            w->setWindowTitle(TFEditPerson::knownCallerCaption());
        // the incoming call with recording: the pane docks in
        if (args.contains(QStringLiteral("recordIncall")))
            openWindow(QStringLiteral("TFRecordCall"), w,
                       {{QStringLiteral("customId"), known ? id.toString() : QString()},
                        {QStringLiteral("incall"), arg("recordIncall")},
                        {QStringLiteral("fromTo"), arg("recordFromto")},
                        {QStringLiteral("postCode"), arg("recordPostCode")},
                        {QStringLiteral("telNo"), arg("recordTelNo")},
                        {QStringLiteral("mobileNo"), arg("recordMobileNo")}});
        if (args.contains(QStringLiteral("caption")))
            w->setWindowTitle(args.value(QStringLiteral("caption")).toString());
        if (args.contains(QStringLiteral("otherPage")))
            w->pgcOther->setCurrentIndex(args.value(QStringLiteral("otherPage")).toInt());
        if (args.contains(QStringLiteral("page")))
            w->PC_editPerson->setCurrentIndex(args.value(QStringLiteral("page")).toInt());
        if (args.value(QStringLiteral("lookOnly")).toBool()) {
            w->BB_append->setEnabled(false);
            const QStringList off{QStringLiteral("添加跟踪记录"), QStringLiteral("修改跟踪记录"),
                                  QStringLiteral("删除跟踪记录")};
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (off.contains(b->text()))
                    b->setEnabled(false);
        }
        if (args.value(QStringLiteral("modal")).toBool()) {
            w->exec();
            return nullptr;
        }
        if (arg("stayOnTop").toBool())
            qv::ui::setStayOnTop(w, true);
        w->show();
        w->raise();
        w->activateWindow();
        if (known && has("incallSearch"))
            w->showKnownCaller(arg("incallSearch").toString());
        if (arg("popOffset").toBool())
            w->move(w->pos() + QPoint(40, 20));
        return w;
    });
    // the recording pane: args customId, postCode, telNo, mobileNo, incall, fromTo
    // (appendRecord's); an earlier pane goes first; docked into the owner's
    // recording tool window (tbwinRec) when it has one
    registerOpener(QStringLiteral("TFRecordCall"), [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        delete FRecordCall.data();
        auto* pane = new TFRecordCall(parent);
        const auto arg = [&args](const char* k) { return args.value(QLatin1StringView(k)).toString(); };
        pane->appendRecord(arg("customId").isEmpty() ? QStringLiteral("-1") : arg("customId"), arg("postCode"),
                           arg("telNo"), arg("mobileNo"), arg("incall"), arg("fromTo"));
        if (parent) {
            if (auto* dock = parent->findChild<QWidget*>(QStringLiteral("tbwinRec")); dock && dock->layout()) {
                pane->setParent(dock);
                dock->layout()->addWidget(pane);
            }
            if (auto* panel = parent->findChild<QWidget*>(QStringLiteral("PRecord")))
                panel->setVisible(true);
        }
        pane->show();
        return pane;
    });
    // the player: args fileName; started at once, modal, frees itself
    registerOpener(QStringLiteral("TFPlayOgg"), [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        QPointer<TFPlayOgg> player = new TFPlayOgg(parent);
        player->setFileName(args.value(QStringLiteral("fileName")).toString());
        player->btnPlay->click();
        if (player)
            player->exec();
        return nullptr;
    });
    // the dialing window, modal: args customName, customPosition, customCompany,
    // customSex, customId, contactTel, mobileNo, areaCode, nodeId (setTelNo's) and
    // "nodeChangeable" (the customer list's: "更改" on). Returns the window when a dial
    // wrote its customer update or the directory changed (it is deleted once the event
    // loop runs again: test it against nullptr only), nullptr otherwise.
    registerOpener(QStringLiteral("TFDialUp"), [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        QPointer<TFDialUp> d = new TFDialUp(parent);
        const auto arg = [&args](const char* k) { return args.value(QLatin1StringView(k)).toString(); };
        d->setTelNo(arg("customName"), arg("customPosition"), arg("customCompany"), arg("customSex"), arg("customId"),
                    arg("contactTel"), arg("mobileNo"), arg("areaCode"), arg("nodeId"));
        d->setNodeChangeable(args.value(QStringLiteral("nodeChangeable")).toBool());
        const bool changed = d->exec() == 1;
        if (!d)
            return nullptr;
        d->deleteLater();
        return changed ? d.data() : nullptr;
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

    // The contact-record editor, run modally: args "historyId" (an existing record)
    // or "customId" (a new record of that customer; its append button is hidden),
    // "caption" (else "添加客户跟踪记录" for a new record, "修改客户跟踪记录" for an
    // existing one), "notes" (true: shows the notes on the customer's name). Returns
    // the editor when a record was saved (it is deleted once the event loop runs
    // again: test it against nullptr only), nullptr otherwise.
    registerOpener(QStringLiteral("TFEditHis"), [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        QPointer<TFEditHis> d = new TFEditHis(parent);
        if (args.contains(QStringLiteral("historyId"))) {
            if (!d->EditState(args.value(QStringLiteral("historyId")).toLongLong())) {
                delete d.data();
                return nullptr;
            }
            d->setWindowTitle(QStringLiteral("修改客户跟踪记录"));
        } else {
            d->setCustomId(args.value(QStringLiteral("customId"), -1).toInt());
            d->BB_appendClick();
            d->BB_append->setVisible(false);
            d->setWindowTitle(QStringLiteral("添加客户跟踪记录"));
        }
        if (args.contains(QStringLiteral("caption")))
            d->setWindowTitle(args.value(QStringLiteral("caption")).toString());
        if (args.value(QStringLiteral("notes")).toBool()) {
            d->lblNotice1->setVisible(true);
            d->lblNotice2->setVisible(true);
        }
        // closing frees the editor later (deferred delete), so it is still there here
        const bool saved = d->exec() == QDialog::Accepted;
        return saved ? d.data() : nullptr;
    });
    // A customer's contact list, run modally: args "customId" and "customName".
    registerOpener(QStringLiteral("TFCommList"), [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        qv::ui::Modal<TFCommList> d(parent);
        d->setCusomInf(args.value(QStringLiteral("customId"), -1).toInt(),
                       args.value(QStringLiteral("customName")).toString());
        d.exec();
        return nullptr;
    });
    // The reminder pop-up, as the schedule window's pop-up hook opens it: args "rows"
    // (a list of string lists: id, subject, due text, kind, key, start) and
    // "rebuild" (true: a new pop-up replaces the open one, minimised).
    registerOpener(QStringLiteral("TFNoticeWin"), [](QWidget*, const QVariantMap& args) -> QWidget* {
        QList<QStringList> rows;
        for (const QVariant& r : args.value(QStringLiteral("rows")).toList())
            rows << r.toStringList();
        return TFNoticeWin::present(rows, args.value(QStringLiteral("rebuild")).toBool());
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
        // a dashboard counter's "first" and "last": the customers entered in its period
        const bool period = args.contains(QStringLiteral("first")) && args.contains(QStringLiteral("last"));
        if (args.contains(QStringLiteral("criteria")) || period) {
            qv::customers::CustomerFilter f;
            f.criteria = qv::customers::CustomerCriteria::fromMap(args.value(QStringLiteral("criteria")).toMap());
            if (period) {
                f.criteria.regFrom = args.value(QStringLiteral("first")).toDate();
                f.criteria.regTo = args.value(QStringLiteral("last")).toDate();
            }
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
        // a call coming in during a dial: the list stays above the dialing window
        if (args.value(QStringLiteral("stayOnTop")).toBool())
            list->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        list->exec();
        delete list.data(); // gone already when it closed
        return nullptr;
    });

    // the directory window, modal; "caption" replaces its caption ("目录管理" from the lists).
    // It frees itself on close; the opener reloads its own tree afterwards.
    registerOpener(QStringLiteral("TFManContact"), [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        QPointer<TFManContact> w = new TFManContact(parent);
        if (args.contains(QStringLiteral("caption")))
            w->setWindowTitle(args.value(QStringLiteral("caption")).toString());
        w->exec();
        delete w.data(); // gone already when it closed
        return nullptr;
    });
    // the move dialog, modal, owned by the calling list: the chosen directory reaches
    // the owner through its setGMoveNodeID
    registerOpener(QStringLiteral("TFSaveAsNode"), [](QWidget* parent, const QVariantMap&) -> QWidget* {
        QPointer<TFSaveAsNode> w = new TFSaveAsNode(parent);
        w->exec();
        delete w.data();
        return nullptr;
    });
    // the other-directory picker, handed back unshown: the customer editor runs it
    // modally, reads GetBelongStr and frees it. "belongStr" ticks its directories.
    registerOpener(QStringLiteral("TFSelectBelongTree"), [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        auto* w = new TFSelectBelongTree(parent);
        w->SetBelongStr(args.value(QStringLiteral("belongStr")).toString());
        return w;
    });
}

} // namespace qv
