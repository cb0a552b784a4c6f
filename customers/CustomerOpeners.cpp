#include "CustomerOpeners.h"

#include "CustomerPlaces.h"
#include "EditPerson.h"
#include "ManContact.h"
#include "ManPerson.h"
#include "NewImport.h"
#include "Openings.h"
#include "SaveAsNode.h"
#include "SearchPerson.h"
#include "UnitDM.h"
#include "TopmostPause.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <optional>
#include <QLineEdit>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace qv::customers {

namespace {

// A new caller goes into the default directory of nodeid.ini, when it names one.
void defaultDirectory(TFEditPerson* w)
{
    if (!DM_ADOConn)
        return;
    const int id = readDefaultNode(DM_ADOConn->getApplicationPath() + u"nodeid.ini"_s);
    if (id >= 0)
        w->selectDirectory(id);
}

OpenCustomerEditor::Result openEditor(QWidget* parent, const OpenCustomerEditor& o)
{
    QPointer<TFEditPerson> w = new TFEditPerson(parent);
    FEditPerson = w;
    const auto& call = o.incall;
    if (call && !call->number.isEmpty()) {
        w->emphasizeIncallNumber(call->mobile);
        w->setIncallNum(call->number);
    }
    const bool known = o.customId >= 0;
    // a record that could not be read is not shown as an empty editor one could save
    const auto notLoaded = [&w] {
        delete w.data();
        return OpenCustomerEditor::Result{};
    };
    if (known) {
        if (!w->EditState(QString::number(o.customId)))
            return notLoaded();
    } else {
        if (w->loadFailed())
            return notLoaded();
        if (o.nodeId >= 0)
            w->setDirectory(o.nodeId);
        else if (call && call->newCaller)
            defaultDirectory(w);
        w->startNewRecord();
        if (const auto& c = o.company)
            w->setCompany(c->areaCode, c->province, c->city, c->postCode, c->company, c->address, c->web);
        if (!o.customNo.isEmpty())
            w->setFieldValue(u"CustomNo"_s, o.customNo);
        if (call && call->newCaller) {
            w->setWindowTitle(TFEditPerson::newCallerCaption());
            QVariantMap fields;
            const auto put = [&fields](const QString& column, const QString& v) {
                if (!v.isEmpty())
                    fields.insert(column, v);
            };
            put(u"MobileNo"_s, call->mobileNo);
            put(u"MobileType"_s, call->mobileType);
            put(u"ContactTel"_s, call->contactTel);
            put(u"userDefField3"_s, call->areaCode);
            w->presetNewCaller(fields, call->telChanged, call->mobileChanged, call->mobile2City);
        }
        if (const auto& n = o.dialed) {
            QVariantMap fields;
            if (!n->mobileNo.isEmpty())
                fields.insert(u"MobileNo"_s, n->mobileNo);
            if (!n->contactTel.isEmpty())
                fields.insert(u"ContactTel"_s, n->contactTel);
            if (!n->areaCode.isEmpty())
                fields.insert(u"userDefField3"_s, n->areaCode);
            if (!n->mobileType.isEmpty())
                fields.insert(u"MobileType"_s, n->mobileType);
            if (n->lastContact.isValid()) {
                fields.insert(u"LastTraceDate"_s, n->lastContact);
                fields.insert(u"AlarmDate"_s, n->lastContact);
            }
            w->presetNewCaller(fields, n->telChanged, n->mobileChanged, n->mobile2City);
            if (!n->areaCode.isEmpty())
                w->telToArea(n->areaCode);
        }
        if (const auto& n = o.newFields) {
            w->setFieldValue(u"CustomName"_s, n->customName);
            w->setFieldValue(u"MobileNo"_s, n->mobileNo);
            w->setFieldValue(u"MobileType"_s, n->mobileType);
            w->lockMobileNumber();
        }
    }
    const bool knownCaller = known && call && !call->search.isEmpty();
    if (knownCaller)
        w->setWindowTitle(TFEditPerson::knownCallerCaption());
    // the incoming call with recording: the pane docks in
    if (call && call->recording) {
        OpenRecordingPane pane = *call->recording;
        pane.customId = known ? QString::number(o.customId) : QString();
        w->dockRecordingPane(openWindow(pane, w));
    }
    if (!o.caption.isEmpty())
        w->setWindowTitle(o.caption);
    w->showPages(o.page, o.otherPage);
    if (o.lookOnly)
        w->setLookOnly();
    if (o.dialDefault)
        w->SetDialDefault();

    OpenCustomerEditor::Result r;
    if (!call) {
        // the program's rule: modal, the caller goes on once it has closed; what it
        // saved is read as it closes (it frees itself)
        QObject::connect(w, &QDialog::finished, w, [&r, e = w.data()](int code) {
            r.saved = code == QDialog::Accepted;
            r.customId = e->customId();
            r.directoryChanged = e->directoryChanged();
        });
        w->exec();
        const bool saved = r.saved;
        // the list that opened it locates the customer and redraws its tree
        if (auto* list = qobject_cast<TFSearchPerson*>(parent); list && saved) {
            TFSearchPerson::setAddCustomId(r.customId);
            if (r.directoryChanged)
                list->SetNodeChanged();
        }
        return r;
    }
    // an incoming call: modeless and on top, beside whatever is open; over a modal
    // window it comes in front of that one and takes the keys
    qv::ui::setStayOnTop(w, true);
    w->show();
    qv::ui::popOverModal(w);
    w->raise();
    w->activateWindow();
    if (knownCaller)
        w->showKnownCaller(call->search);
    if (call->popOffset)
        w->move(w->pos() + QPoint(40, 20));
    r.customId = w->customId();
    r.editor = w.data();
    return r;
}

OpenCustomerList::Result openList(QWidget* parent, const OpenCustomerList& o)
{
    if (o.bookFlag)
        TFSearchPerson::setBookFlag(*o.bookFlag);
    if (o.printCover)
        TFSearchPerson::setPrintCover(*o.printCover);
    // a dashboard counter: the customers entered in its period; one mobile number:
    // its customers. The list opens on that filter (the number wins over a period).
    std::optional<CustomerFilter> preset;
    if (!o.customIds.isEmpty()) {
        // the customers a caller's number matched, however each of them writes it
        preset.emplace();
        preset->criteria.customIds = o.customIds;
    } else if (!o.mobileExact.isEmpty()) {
        preset.emplace();
        preset->criteria.mobileExact = o.mobileExact;
    } else if (o.first.isValid() && o.last.isValid()) {
        preset.emplace();
        preset->criteria.regFrom = o.first;
        preset->criteria.regTo = o.last;
    }
    QPointer<TFSearchPerson> list = preset ? new TFSearchPerson(parent, *preset) : new TFSearchPerson(parent);
    FSearchPerson = list;
    list->setPicker(o.picker);
    list->searchNumbers(o.phone, o.customNo);
    if (!o.recIncall.isEmpty() || !o.recAutoLoad.isEmpty())
        list->setIncomingCall(o.recIncall, o.recFromto, o.recAutoLoad);
    if (o.locate >= 0)
        list->MyLocateRec(QString::number(o.locate));
    // a call coming in during a dial: the list stays above the dialing window
    if (o.stayOnTop)
        list->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (o.closed) {
        // the screen pop's list: beside the call's editors, on top as they are; it keeps
        // its holders one click away and takes no keys typed for a search of another window
        qv::ui::setStayOnTop(list, true);
        if (preset)
            list->keepCallers(*preset);
        QObject::connect(list, &QDialog::finished, list,
                         [closed = o.closed, l = list.data()] { closed(l->incomingCallLogged()); });
        list->setWindowModality(Qt::NonModal);
        list->show();
        qv::ui::popOverModal(list);
        list->raise();
        list->activateWindow();
        return {.window = list.data()};
    }
    OpenCustomerList::Result r;
    QObject::connect(list, &QDialog::finished, list, [&r, l = list.data()] {
        r.picked = l->picked();
        r.envelopesQueued = l->envelopesQueued();
        r.callLogged = l->incomingCallLogged();
    });
    list->exec();
    delete list.data(); // gone already when it closed
    return r;
}

} // namespace

void registerCustomerOpeners()
{
    registerCustomerSettingsOpeners();
    registerCompanyOpeners();
    registerTaobaoOpeners();
    registerPhoneBookOpeners();
    registerOpener<OpenCustomerEditor>(openEditor);
    registerOpener<OpenCustomerList>(openList);
    // the directory window, modal; it frees itself on close, the caller reloads its own tree
    registerOpener<OpenDirectoryManager>([](QWidget* parent, const OpenDirectoryManager& o) {
        QPointer<TFManContact> w = new TFManContact(parent);
        if (!o.caption.isEmpty())
            w->setWindowTitle(o.caption);
        const bool changed = w->exec() == QDialog::Accepted;
        delete w.data();
        return changed;
    });
    // the customer import, modal, freed afterwards
    registerOpener<OpenCustomerImport>([](QWidget* parent, const OpenCustomerImport&) {
        qv::ui::Modal<TFNewImport> w(parent);
        return w.exec();
    });
    // the move dialog, modal, owned by the calling list
    registerOpener<OpenMoveToDirectory>([](QWidget* parent, const OpenMoveToDirectory&) -> std::optional<int> {
        QPointer<TFSaveAsNode> w = new TFSaveAsNode(parent);
        std::optional<int> id;
        QObject::connect(w, &QDialog::finished, w, [&id, d = w.data()] { id = d->chosen(); });
        w->exec();
        delete w.data();
        return id;
    });
    // the customer maintenance window, modal; it frees itself on close
    registerOpener<OpenCustomerMaintenance>([](QWidget* parent, const OpenCustomerMaintenance& o) {
        QPointer<TFManPerson> w = new TFManPerson(parent);
        if (!o.caption.isEmpty())
            w->setWindowTitle(o.caption);
        w->exec();
        delete w.data(); // gone already when it closed
    });
}

} // namespace qv::customers
