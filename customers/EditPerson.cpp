/*
 * Runs the customer editor: a record is loaded or started new, shown in the controls, collected
 * from them again and handed to the save rules. m_record holds the row last loaded, started or
 * saved; m_pageValues holds what the upper pages show, also for pages not built yet, so a record
 * can be collected whichever pages exist. m_loading is set while code fills controls, which keeps
 * markChanged for the user's own changes. EditState or BB_appendClick puts a record in first;
 * SaveRecord stores it, and reject asks about unsaved changes before the window closes.
 */
#include "EditPerson_p.h"
#include "ProgramDb.h"

#include "EditPersonSideLists.h"
#include "BirthdayRules.h"
#include "CustomerSave.h"
#include "TextBox.h"

#include "Changes.h"
#include "Clock.h"
#include "DateBox.h"
#include "Db.h"
#include "ListFile.h"
#include "LoadedNumber.h"
#include "MainFrameHooks.h"
#include "MsgBox.h"
#include "PasswordHash.h"
#include "Report.h"
#include "UnitDM.h"
#include "WinMessages.h"
#include "Openings.h"
#include "WindowOpeners.h"
#include "WindowKit.h"
#include "WindowSeats.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <functional>

using namespace Qt::StringLiterals;
using qv::customers::CustomerRecord;

TFEditPerson* FEditPerson = nullptr;

namespace {

QString folderFile(const QString& folder, const QString& name) { return QDir(folder).filePath(name); }

QString appFolder() { return DM_ADOConn ? DM_ADOConn->getApplicationPath() : QString(); }



void setDate(qv::ui::DateBox* d, const QDateTime& v) { d->setDate(v.date()); }

QString dateText(const QDateTime& v) { return v.isValid() ? v.toString(u"yyyy-MM-dd"_s) : QString(); }

// The text of an edit as a field value: empty text is no value.
QString textOf(const QString& s) { return s.isEmpty() ? QString() : s; }

// Shows a value in a list; a value the list does not hold is shown as it is.
void setListText(QComboBox* c, const QString& v)
{
    if (c->isEditable()) {
        // The index is cleared first, so that no formerly chosen entry stays current behind the
        // new text.
        c->setCurrentIndex(-1);
        c->setEditText(v);
        return;
    }
    if (v.isEmpty()) {
        c->setCurrentIndex(-1);
        return;
    }
    int i = c->findText(v);
    if (i < 0) {
        // The value becomes an entry of its own, so listText gives it back and a save does not
        // lose it.
        c->addItem(v);
        i = c->count() - 1;
    }
    c->setCurrentIndex(i);
}

QString listText(const QComboBox* c) { return textOf(c->currentText()); }

QString numberText(double v) { return QString::number(v, 'f', 2); }

QString endPromptText(const QDate& end)
{
    return end.isValid() ? u"系统将于"_s + end.toString(u"yyyy-MM-dd"_s) + u"到期提醒"_s : QString();
}

// The controls of a page made after the window were put at the end of the window's
// focus chain: they go back to where the page stands, so Tab and Enter pass through
// the upper pages and on to the lower lists in the order of the window.
void putPageInFocusOrder(QWidget* window, QWidget* page)
{
    // Looks backwards for the nearest control that takes the focus and lies outside the page; the
    // page's controls are chained behind it.
    QWidget* before = page->previousInFocusChain();
    while (before != window && (before->focusPolicy() == Qt::NoFocus || page->isAncestorOf(before)))
        before = before->previousInFocusChain();
    // Back at the window itself: no control stands before the page, so there is nothing to chain
    // it to.
    if (before == window)
        return;
    // Collected before the first setTabOrder, because that call changes the very links this loop
    // follows.
    QList<QWidget*> controls;
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain())
        // a control with a focus proxy is passed over by Tab, its proxy taken
        if (page->isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus && !w->focusProxy())
            controls.append(w);
    for (QWidget* w : std::as_const(controls)) {
        QWidget::setTabOrder(before, w);
        before = w;
    }
}

// The date a box shows as a field value: the loaded value while the box shows its
// day (a stored time of day stays), else the day shown.
QDateTime dateOrLoaded(const qv::ui::DateBox* box, const QDateTime& loaded)
{
    const QDateTime shown = box->dateTime();
    // A loaded 2020-05-01 14:30 comes back whole while the box shows 2020-05-01; once the user
    // picks 2020-05-02, the value of the box is taken.
    if (shown.isValid() && loaded.isValid() && shown.date() == loaded.date())
        return loaded;
    return shown;
}

} // namespace

// ---- the directory drop-down ----

TDirTreeBox::TDirTreeBox(QWidget* parent) : qv::ui::TreeDropBox(parent), m_model(new QStandardItemModel(this))
{
    // the tree of the drop-down is made when it first drops down
    setModel(m_model);
    // Index -1 stands for no directory: the box shows this text, and text() returns the same,
    // which SaveRecord compares with noneText().
    setPlaceholderText(noneText());
    setCurrentIndex(-1);
}

QString TDirTreeBox::noneText() { return u"请选择目录"_s; }

void TDirTreeBox::setDirectories(const QList<qv::customers::Directory>& dirs)
{
    m_model->clear();
    // Two passes are needed: an item can be hung below its parent only when both exist, and a
    // parent may come later in the list than its child.
    QHash<int, QStandardItem*> items;
    for (const auto& d : dirs) {
        auto* item = new QStandardItem(d.name);
        item->setData(d.id, Qt::UserRole);
        item->setEditable(false);
        items.insert(d.id, item);
    }
    for (const auto& d : dirs) {
        QStandardItem* parentItem = d.parentId > 0 ? items.value(d.parentId) : nullptr;
        // A parent that is 0, unknown or the directory itself puts the item at the top level, so
        // each directory stays reachable in the drop-down.
        if (parentItem && parentItem != items.value(d.id))
            parentItem->appendRow(items.value(d.id));
        else
            m_model->appendRow(items.value(d.id));
    }
    // rows shown by the drop-down: 30 when there are more, else the count plus 4
    const auto n = dirs.size();
    // 10 directories give 14 rows and 31 give 30; with fewer than 8 the limit of the box is left
    // as it was.
    if (n > 30)
        setMaxVisibleItems(30);
    else if (n >= 8)
        setMaxVisibleItems(int(n) + 4);
    setCurrentIndex(-1);
}

bool TDirTreeBox::selectId(int classId)
{
    // An id of 0 or below means no directory: the choice is cleared and the answer is false.
    if (classId <= 0) {
        setCurrentIndex(-1);
        return false;
    }
    return showItemWith(classId);
}

int TDirTreeBox::selectedId() const { return qv::ui::shownData(this).toInt(); }

QString TDirTreeBox::text() const { return currentIndex() < 0 ? noneText() : currentText(); }

// ---- the editor ----

TFEditPerson::TFEditPerson(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FEditPerson"_s);
    qv::seats::customerEditor().take(this);
    setWindowTitle(editorCaption());
    // The dialog is deleted once it is closed, so an opener must not use its pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);
    buildUi();

    m_loading = true;
    // lunar years and the rest of the birthday rows belong to the birthday rules
    try {
        const QSqlDatabase db = qv::programDb();
        d->DBLCB_customType->addItems(qv::customers::loadCustomerTypes(db));
        d->DBLCB_customType->setCurrentIndex(-1);
        const auto dirs = qv::customers::loadDirectoryList(db);
        d->E_className->setDirectories(dirs);
        FBelongLen = int(dirs.size());
        // The two lists run in parallel: entry i of both belongs to the same directory.
        for (const auto& dir : dirs) {
            FBelongID.append(dir.id);
            FBelongStr.append(dir.name);
        }
    } catch (const qv::db::DbError& e) {
        m_loadFailed = true;
        qv::reportError(lcCustomers, this, u"无法打开客户资料。"_s, e);
    }
    // The result that reject hands to done. The first successful save turns it to Accepted and it
    // stays so, even when later changes are dropped at closing.
    FCloseResult = QDialog::Rejected;

    d->DBCB_position->addItems(qv::loadListFile(positionListFile()));
    d->DBCB_part->addItems(qv::loadListFile(partListFile()));
    for (QComboBox* c : {d->DBCB_position, d->DBCB_part})
        c->setCurrentIndex(-1);

    Fdialupdeafult = false;
    m_loading = false;
    // Connected after the lists are filled, so filling them could not reach these handlers. Pages
    // built later connect their own fields in makeUpperPage.
    connectChanges(this);
    buildPlaces();
    m_side->wireActions();
    // an upper page is made when it is first shown
    connect(d->PC_editPerson, &QTabWidget::currentChanged, this, &TFEditPerson::makeUpperPage);
    // what other windows save for the customer shown
    new qv::ChangeWatch(this,
                        {qv::Entity::Customer, qv::Entity::ContactRecord, qv::Entity::Call, qv::Entity::SentSms,
                         qv::Entity::ReceivedSms, qv::Entity::Sale, qv::Entity::Goods},
                        [this](const qv::ChangeBatch& b) { othersSaved(b); });
}

void TFEditPerson::othersSaved(const qv::ChangeBatch& b)
{
    // A new record not saved yet has the id -1 and no stored row that others could change.
    if (FCustomId < 0)
        return;
    // the row again while nothing is typed (a typed change is kept as typed)
    if (b.idsOf(qv::Entity::Customer).contains(FCustomId) && !m_modified) {
        try {
            bool found = false;
            CustomerRecord r = qv::customers::loadCustomer(qv::programDb(), FCustomId, &found);
            if (found) {
                m_record = r;
                showRecord(m_record);
            }
        } catch (const qv::db::DbError& e) {
            // Just logged: the user asked for nothing here, and the record on screen stays as it
            // is.
            qCWarning(lcCustomers) << "customer" << FCustomId << "not read again:" << e.text();
        }
    }
    if (b.has(qv::Entity::ContactRecord))
        m_side->recordsChanged();
    if (b.has(qv::Entity::Sale) || b.has(qv::Entity::Goods))
        m_side->salesChanged();
    if (b.has(qv::Entity::Customer))
        m_side->customersChanged();
    // Calls and SMS have no branch above; their numbers are brought up to date here, along with
    // the others.
    showCounts();
}

TFEditPerson::~TFEditPerson()
{
    // The pointer may belong to another editor by now, so it is cleared only when it still names
    // this one.
    if (FEditPerson == this)
        FEditPerson = nullptr;
    // Hiding the dialog below moves the focus out of a field, whose signals would
    // reach this editor and its helpers when they are no longer whole.
    for (QWidget* w : findChildren<QWidget*>())
        w->blockSignals(true);
}

void TFEditPerson::connectChanges(QWidget* root)
{
    const auto changed = [this] { markChanged(); };
    // this window's fields below root (the whole window, or a page it built)
    const auto below = [this, root](const QWidget* w) { return root == this || root->isAncestorOf(w); };
    for (QLineEdit* e : findChildren<QLineEdit*>()) {
        // Left out are the directory id, which E_classNameChosen handles, the card password with
        // its own handler, read-only fields, the inner edits of spin and combo boxes, whose owners
        // signal changes themselves, and the fields of the lower lists.
        if (!below(e) || e == d->E_nodeId || e == d->DBE_cardPass || e->isReadOnly() || qobject_cast<QAbstractSpinBox*>(e->parent()) ||
            qobject_cast<QComboBox*>(e->parent()) || d->pgcOther->isAncestorOf(e))
            continue;
        // textEdited fires for typing and not for setText. The signals used for combo and date
        // boxes below also fire when code sets a value; there m_loading holds markChanged back.
        connect(e, &QLineEdit::textEdited, this, changed);
    }
    for (QComboBox* c : findChildren<QComboBox*>()) {
        if (!below(c) || c == d->E_className || d->pgcOther->isAncestorOf(c)) // the lower lists' search boxes are no record field
            continue;
        connect(c, &QComboBox::currentTextChanged, this, changed);
    }
    for (qv::ui::DateBox* box : findChildren<qv::ui::DateBox*>())
        if (below(box))
            connect(box, &qv::ui::DateBox::dateChanged, this, changed);
    // The three fields below exist from the start and were connected by the call for the whole
    // window; connecting them again for each page would double the handlers.
    if (root != this)
        return;
    // SaveRecord passes the telephone and mobile flags to the save rules, so these must stand for
    // typing and not for values filled in by code.
    connect(d->DBE_tel, &QLineEdit::textEdited, this, [this] { FTelChanged = true; });
    connect(d->DBE_mobilenum, &QLineEdit::textEdited, this, [this] { FMobileChanged = true; });
    connect(d->DBE_company, &QLineEdit::textEdited, this, [this] { FCompanyChanged = true; });
}

void TFEditPerson::makeUpperPage(int index)
{
    // The basic page comes with the window; each of the others is built once, so a later visit
    // returns here.
    if (index <= kBasicPage || index >= kUpperPages || m_pageMade[index])
        return;
    // Set before the building starts, because showPageValues below returns at once for a page not
    // marked as made.
    m_pageMade[index] = true;
    QWidget* page = m_upperPages[index];
    // The former value is put back at the end instead of a plain false, since this may run while
    // an outer step is still loading.
    const bool loading = std::exchange(m_loading, true);
    switch (index) {
    case kOtherPage:
        buildOtherPage(page);
        d->DBCB_saleMan->addItems(qv::loadListFile(folderFile(appFolder(), u"saleName.ini"_s)));
        d->DBCB_trade->addItems(
            qv::loadListFile(folderFile(QCoreApplication::applicationDirPath(), u"TradeType.ini"_s)));
        for (QComboBox* c : {d->DBCB_saleMan, d->DBCB_trade})
            c->setCurrentIndex(-1);
        break;
    case kMemoPage: buildMemoPage(page); break;
    case kMyFieldPage: buildMyFieldPage(page); break;
    case kMemberPage: buildMemberPage(page); break;
    }
    m_loading = loading;
    // Comes after the page's lists are filled and covers just the controls on this page; the
    // earlier ones have their handlers already.
    connectChanges(page);
    if (index == kOtherPage) {
        connectOtherPage();
        connectBirthday();
        wireOtherPagePlaces();
    } else if (index == kMyFieldPage) {
        wireMyFieldPage();
    } else if (index == kMemoPage) {
        connect(d->DBM_memo, &QPlainTextEdit::textChanged, this, [this] { markChanged(); });
    } else if (index == kMemberPage) {
        connectMemberPage();
    }
    m_side->wireUpperPage(index);
    // Fills the new controls from m_pageValues, which showRecord, setFieldValue and
    // showLastSaleDate keep up to date while the page does not exist.
    showPageValues(index);
    putPageInFocusOrder(this, page);
    // made on a page already shown: its controls are shown with it
    if (page->isVisible()) {
        page->layout()->activate();
        // The attribute marks a control that was shown or hidden by an explicit call; its state is
        // left alone, so a control hidden on purpose does not appear.
        for (QWidget* c : m_upperPages[index]->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!c->testAttribute(Qt::WA_WState_ExplicitShowHide))
                c->show();
    }
}

void TFEditPerson::connectOtherPage()
{
    const auto changed = [this] { markChanged(); };
    connect(d->DBSE_aheadDays, &QSpinBox::valueChanged, this, changed);
    // the birthday: its reminder event follows at the save
    connect(d->DBDE_birth, &qv::ui::DateBox::dateChanged, this, [this] { FBirthChanged = !m_loading || FBirthChanged; });
    // While loading, the expression keeps the flag as it is; otherwise it becomes true. Assigning
    // just !m_loading would wipe out a change the user made before a reload of the controls.
    connect(d->DBCB_birthAlarm, &QComboBox::currentTextChanged, this, [this] { FBirthChanged = !m_loading || FBirthChanged; });
    connect(d->DBSE_aheadDays, &QSpinBox::valueChanged, this, [this] { FBirthChanged = !m_loading || FBirthChanged; });
}

void TFEditPerson::connectMemberPage()
{
    connect(d->DBE_fee, &QDoubleSpinBox::valueChanged, this, [this] { markChanged(); });
    connect(d->DBE_cardPass, &QLineEdit::textEdited, this, [this] {
        if (m_loading)
            return;
        // The flag makes SaveRecord pass on the text of the box as the new password. Typing one
        // also takes back a ticked clear box.
        m_newPassword = true;
        d->chkClearCardPass->setChecked(false);
        markChanged();
    });
    connect(d->chkClearCardPass, &QCheckBox::toggled, this, [this](bool on) {
        if (m_loading)
            return;
        // clear() does not fire textEdited, so emptying the box here does not run the handler
        // above and untick the box again.
        if (on)
            d->DBE_cardPass->clear();
        // Ticking counts as a password change with empty text; after unticking, a change remains
        // only if something stands in the box.
        m_newPassword = on || !d->DBE_cardPass->text().isEmpty();
        markChanged();
    });
    // the service end: its reminder event follows at the save
    connect(d->DBDE_endDate, &qv::ui::DateBox::dateChanged, this, [this] { FEndDateChanged = !m_loading || FEndDateChanged; });
    // Not held back by m_loading, unlike the flag above, so the prompt follows a date set by code
    // as well.
    connect(d->DBDE_endDate, &qv::ui::DateBox::dateChanged, this, [this] { d->lblEndPrompt->setText(endPromptText(d->DBDE_endDate->date())); });
}

void TFEditPerson::markChanged()
{
    if (m_loading)
        return;
    // The two flags differ: m_modified brings up the question at closing, m_editState lets
    // SaveRecord write. EditState and BB_appendClick leave the first false and the second true, so
    // an untouched record can still be saved but closes without a question.
    m_modified = true;
    m_editState = true;
}

void TFEditPerson::showRecord(const CustomerRecord& r)
{
    const bool loading = std::exchange(m_loading, true);
    d->DBE_name->setText(r.customName);
    setListText(d->DBCB_sex, r.customSex);
    setListText(d->DBLCB_customType, r.customType);
    d->DBE_nickName->setText(r.myField10);
    d->DBE_age->setText(r.customAge);
    setListText(d->DBCB_part, r.customPart);
    setListText(d->DBCB_position, r.customPosition);
    d->DBE_postCode->setText(r.postCode);
    d->DBE_city->setText(r.customCity);
    d->DBE_areaCode->setText(r.userDefField3);
    d->DBE_region->setText(r.customRegion);
    d->DBE_mobilenum->setText(r.mobileNo);
    setListText(d->DBCB_mobileType, r.mobileType);
    d->DBE_province->setText(r.customProvince);
    d->DBE_tel->setText(r.contactTel);
    d->DBE_company->setText(r.customCompany);
    d->DBE_address->setText(r.companyAddress);
    d->DBE_web->setText(r.customWeb);
    d->DBE_qq->setText(r.userDefField1);
    d->DBE_care->setText(r.myField11);
    // The text of the other directories is kept in a member, from which collect takes it again.
    m_myDbField3 = r.myDbField3;
    showBelongNames();
    // The id is also kept as text, since the drop-down can show just directories it holds;
    // shownNodeId falls back to this text.
    d->E_nodeId->setText(r.nodeId > 0 ? QString::number(r.nodeId) : QString());
    d->E_className->selectId(r.nodeId);
    // The password belongs to the record shown before, so a pending change must not pass to this
    // one.
    m_newPassword = false;
    // Must be set before the loop, which fills the built pages from it. A page not built yet is
    // skipped and takes its values from here later.
    m_pageValues = r;
    for (int i = kOtherPage; i < kUpperPages; ++i)
        showPageValues(i);
    m_loading = loading;
}

void TFEditPerson::showPageValues(int index)
{
    if (index <= kBasicPage || index >= kUpperPages || !m_pageMade[index])
        return;
    const CustomerRecord& r = m_pageValues;
    const bool loading = std::exchange(m_loading, true);
    switch (index) {
    case kOtherPage:
        d->DBE_wangwang->setText(r.strDef3);
        setListText(d->DBCB_trade, r.customNation);
        d->DBE_email->setText(r.contactEmail);
        d->DBE_fax->setText(r.contactFax);
        d->DBE_personId->setText(r.personId);
        setDate(d->DBDE_birth, r.customBirth);
        setListText(d->DBCB_birthAlarm, r.userDefField5);
        // Text that is no number shows as 0. collect keeps the stored text while the box still
        // shows the number read from it.
        d->DBSE_aheadDays->setValue(r.userDefField4.trimmed().toInt());
        d->DBE_homeAddress->setText(r.strDef1);
        d->DBE_alarmDate->setText(dateText(r.alarmDate));
        d->DBE_lastSaleDate->setText(dateText(r.lastSaleDate));
        d->DBE_lastSmsDate->setText(dateText(r.lastSmsDate));
        d->DBE_lastTraceDate->setText(dateText(r.lastTraceDate));
        setListText(d->DBCB_saleMan, r.customWork);
        setDate(d->DBDE_curDate, r.curDate);
        break;
    case kMemoPage:
        d->DBM_memo->setPlainText(r.customMemo);
        d->DBE_photo->setText(r.strDef2);
        break;
    case kMyFieldPage:
        for (int i = 0; i < 9; ++i)
            d->DB_MyField[i]->setText(r.myField[i]);
        break;
    case kMemberPage:
        setDate(d->DBDE_beginDate, r.beginDate);
        setDate(d->DBDE_endDate, r.endDate);
        d->DBE_fee->setValue(r.fee);
        qv::ui::markLoadedNumber(d->DBE_fee, r.fee); // saved as stored while the box is untouched
        d->DBE_customNo->setText(r.customNo);
        d->DBE_nowPoint->setText(QString::number(r.nowPoint));
        d->DBE_totalPoint->setText(QString::number(r.totalPoint));
        d->DBE_remainMoney->setText(numberText(r.remainMoney));
        // Just 0 to 2 name an entry of the list; another stored value leaves the box without a
        // choice.
        d->DBCB_priceType->setCurrentIndex(r.myInt1 >= 0 && r.myInt1 <= 2 ? r.myInt1 : -1);
        setListText(d->DBCB_cardType, r.alarmContent);
        // The box starts empty and the label tells only whether a password is stored, so an
        // untouched box means no change and not an empty password.
        d->DBE_cardPass->clear();
        d->chkClearCardPass->setChecked(false);
        d->lblCardPassState->setText(r.cardPass.isEmpty() ? u"(未设置)"_s : u"(已设置)"_s);
        d->lblEndPrompt->setText(endPromptText(r.endDate.date()));
        break;
    }
    m_loading = loading;
}

void TFEditPerson::showLastSaleDate(const QDateTime& date)
{
    // Stored here first, so that a page built later shows the date too.
    m_pageValues.lastSaleDate = date;
    if (pageMade(kOtherPage))
        d->DBE_lastSaleDate->setText(dateText(date));
}

void TFEditPerson::collect(CustomerRecord& r) const
{
    // Writes just the fields that can be edited here; the others in r are left as the caller
    // filled them.
    r.nodeId = shownNodeId();
    r.customName = textOf(d->DBE_name->text());
    r.customSex = listText(d->DBCB_sex);
    r.customType = listText(d->DBLCB_customType);
    r.myField10 = textOf(d->DBE_nickName->text());
    r.customAge = textOf(d->DBE_age->text());
    r.customPart = listText(d->DBCB_part);
    r.customPosition = listText(d->DBCB_position);
    r.postCode = textOf(d->DBE_postCode->text());
    r.customCity = textOf(d->DBE_city->text());
    r.userDefField3 = textOf(d->DBE_areaCode->text());
    r.customRegion = textOf(d->DBE_region->text());
    r.mobileNo = textOf(d->DBE_mobilenum->text());
    r.mobileType = listText(d->DBCB_mobileType);
    r.customProvince = textOf(d->DBE_province->text());
    r.contactTel = textOf(d->DBE_tel->text());
    r.customCompany = textOf(d->DBE_company->text());
    r.companyAddress = textOf(d->DBE_address->text());
    r.customWeb = textOf(d->DBE_web->text());
    r.userDefField1 = textOf(d->DBE_qq->text());
    r.myField11 = textOf(d->DBE_care->text());
    r.myDbField3 = textOf(m_myDbField3);

    // a page not made yet holds what it would show; a page made holds what the user sees
    const CustomerRecord& p = m_pageValues;
    if (pageMade(kOtherPage)) {
        r.strDef3 = textOf(d->DBE_wangwang->text());
        r.customNation = listText(d->DBCB_trade);
        r.contactEmail = textOf(d->DBE_email->text());
        r.contactFax = textOf(d->DBE_fax->text());
        r.personId = textOf(d->DBE_personId->text());
        r.customBirth = dateOrLoaded(d->DBDE_birth, p.customBirth);
        r.userDefField5 = listText(d->DBCB_birthAlarm);
        // the days ahead keep their stored form while the box shows the same number
        const int days = d->DBSE_aheadDays->value();
        r.userDefField4 = p.userDefField4;
        // A stored "03" stays "03" while the box shows 3 and becomes "5" when it shows 5. With
        // nothing stored, a 0 in the box leaves the field empty.
        if (p.userDefField4.isEmpty() ? days != 0 : days != p.userDefField4.trimmed().toInt())
            r.userDefField4 = QString::number(days);
        r.strDef1 = textOf(d->DBE_homeAddress->text());
        r.customWork = listText(d->DBCB_saleMan);
        r.curDate = dateOrLoaded(d->DBDE_curDate, p.curDate);
    } else {
        r.strDef3 = p.strDef3;
        r.customNation = p.customNation;
        r.contactEmail = p.contactEmail;
        r.contactFax = p.contactFax;
        r.personId = p.personId;
        r.customBirth = p.customBirth;
        r.userDefField5 = p.userDefField5;
        r.userDefField4 = p.userDefField4;
        r.strDef1 = p.strDef1;
        r.customWork = p.customWork;
        r.curDate = p.curDate;
    }
    if (pageMade(kMemoPage)) {
        r.customMemo = textOf(d->DBM_memo->toPlainText());
        r.strDef2 = textOf(d->DBE_photo->text());
    } else {
        r.customMemo = p.customMemo;
        r.strDef2 = p.strDef2;
    }
    // Asked for each field, because the edits of this page do not exist until it is built.
    for (int i = 0; i < 9; ++i)
        r.myField[i] = pageMade(kMyFieldPage) ? textOf(d->DB_MyField[i]->text()) : p.myField[i];
    if (pageMade(kMemberPage)) {
        r.beginDate = dateOrLoaded(d->DBDE_beginDate, p.beginDate);
        r.endDate = dateOrLoaded(d->DBDE_endDate, p.endDate);
        r.fee = qv::ui::numberToSave(d->DBE_fee, d->DBE_fee->value());
        r.customNo = textOf(d->DBE_customNo->text());
        // No choice is index -1 and is collected as 0.
        r.myInt1 = std::max(0, d->DBCB_priceType->currentIndex());
        r.alarmContent = listText(d->DBCB_cardType);
    } else {
        r.beginDate = p.beginDate;
        r.endDate = p.endDate;
        r.fee = p.fee;
        r.customNo = p.customNo;
        r.myInt1 = p.myInt1;
        r.alarmContent = p.alarmContent;
    }
}

CustomerRecord TFEditPerson::currentRecord() const
{
    // Starting from m_record keeps what collect does not write, such as the points, the remaining
    // money and the dates of the last sale, SMS and contact.
    CustomerRecord r = m_record;
    collect(r);
    return r;
}

bool TFEditPerson::EditState(const QString& customid)
{
    // the box was shown already: the window closes without a second one
    if (m_loadFailed)
        return false;
    bool found = false;
    try {
        // Text that is no number becomes id 0, and a row that is not found ends in the warning
        // below.
        m_record = qv::customers::loadCustomer(qv::programDb(), customid.toInt(), &found);
    } catch (const qv::db::DbError& e) {
        m_loadFailed = true;
        qv::reportError(lcCustomers, this, u"无法打开客户资料。"_s, e);
        return false;
    }
    if (!found) {
        m_loadFailed = true;
        qv::hintWarning(u"客户资料已不存在（编号 %1）。"_s.arg(customid.toInt()), this);
        return false;
    }
    m_record.customId = customid.toInt();
    // An alarm without a stored kind is shown as the solar calendar one. This has to come before
    // showRecord, which copies the field to the page values.
    if (m_record.birthAlarm && m_record.userDefField5.isEmpty())
        m_record.userDefField5 = u"公历提醒"_s;
    FCustomId = m_record.customId;
    FCustomName = m_record.customName;
    showRecord(m_record);
    // BB_saveClick looks at this button: while it is hidden, a save is not followed by the
    // question about another new record.
    d->BB_append->setVisible(false);
    setModeControls(true);
    applyRights();
    FEditMode = u"EDIT"_s;
    // The flags are cleared after the record is shown, so nothing from an earlier record or from
    // filling the controls counts as a change.
    FBirthChanged = false;
    FEndDateChanged = false;
    m_modified = false;
    m_editState = true;
    return true;
}

bool TFEditPerson::BB_appendClick()
{
    if (m_modified) {
        const auto a = qv::messageBox(this, u"客户资料已经被修改，保存后继续？"_s, u"提示"_s, qv::MbIcon::Warning,
                                      qv::MbButtons::OkCancel);
        // Cancel or a save that did not succeed keeps the present record on screen; there is no
        // way here to go on and drop the changes.
        if (a != qv::MbResult::Ok || !SaveRecord())
            return false;
    }
    CustomerRecord r;
    // A new record takes over the directory now shown, so several customers can be entered into
    // one directory in a row. Besides that it gets today's date, the user logged in and the first
    // customer type.
    r.nodeId = shownNodeId();
    r.curDate = QDateTime(qv::Clock::today(), QTime(0, 0));
    r.customWork = DM_ADOConn ? DM_ADOConn->GetLogUserName() : QString();
    if (d->DBLCB_customType->count() > 0)
        r.customType = d->DBLCB_customType->itemText(0);
    m_record = r;
    showRecord(r);
    // an opener may have named a directory the list does not hold
    if (r.nodeId > 0 && d->E_className->selectedId() != r.nodeId)
        d->E_nodeId->setText(QString::number(r.nodeId));
    setModeControls(false);
    // -1 marks a record that is not stored yet; a successful save puts the real id in its place.
    FCustomId = -1;
    FCustomName.clear();
    FBirthChanged = false;
    FEndDateChanged = false;
    FEditMode = u"ADD"_s;
    m_modified = false;
    m_editState = true;
    return true;
}

void TFEditPerson::setDirectory(int classId)
{
    // Counts as loading, so a directory set by the opener does not lead to the question about
    // unsaved changes.
    m_loading = true;
    d->E_nodeId->setText(classId > 0 ? QString::number(classId) : QString());
    d->E_className->selectId(classId);
    m_record.nodeId = classId;
    m_loading = false;
}

bool TFEditPerson::selectDirectory(int classId)
{
    // An id that cannot be chosen in the drop-down returns false and leaves the id text and
    // m_record alone, while setDirectory takes any id.
    if (!d->E_className->selectId(classId))
        return false;
    setDirectory(classId);
    return true;
}

void TFEditPerson::setCompany(const QString& sAreaCode, const QString& sProvince, const QString& sCity,
                              const QString& sPostCode, const QString& sCompanyName, const QString& sAddress,
                              const QString& sWeb)
{
    // Values filled in by the opener are no change by the user, hence the loading flag around
    // them.
    m_loading = true;
    d->DBE_areaCode->setText(sAreaCode);
    d->DBE_province->setText(sProvince);
    d->DBE_city->setText(sCity);
    d->DBE_postCode->setText(sPostCode);
    d->DBE_company->setText(sCompanyName);
    d->DBE_address->setText(sAddress);
    d->DBE_web->setText(sWeb);
    m_loading = false;
}

bool TFEditPerson::setFieldValue(const QString& column, const QVariant& value)
{
    // Column names are compared without regard to case. An unknown one changes nothing and makes
    // the result false.
    const QString c = column.toLower();
    const QString text = value.toString();
    m_loading = true;
    bool known = true;
    if (c == u"customname"_s)
        d->DBE_name->setText(text);
    else if (c == u"mobileno"_s)
        d->DBE_mobilenum->setText(text);
    else if (c == u"mobiletype"_s)
        setListText(d->DBCB_mobileType, text);
    else if (c == u"contacttel"_s)
        d->DBE_tel->setText(text);
    else if (c == u"userdeffield3"_s)
        d->DBE_areaCode->setText(text);
    else if (c == u"customno"_s) {
        // Goes to the page values first: until the member page is built, collect takes the number
        // from there.
        m_pageValues.customNo = text;
        if (pageMade(kMemberPage))
            d->DBE_customNo->setText(text);
    }
    else if (c == u"customcompany"_s)
        d->DBE_company->setText(text);
    else if (c == u"companyaddress"_s)
        d->DBE_address->setText(text);
    else if (c == u"lasttracedate"_s) {
        // collect does not read this date from its box, so it must also go into m_record, the
        // start of currentRecord. The alarm date below is handled the same way.
        m_record.lastTraceDate = qv::db::parseDateTime(value);
        m_pageValues.lastTraceDate = m_record.lastTraceDate;
        if (pageMade(kOtherPage))
            d->DBE_lastTraceDate->setText(dateText(m_record.lastTraceDate));
    } else if (c == u"alarmdate"_s) {
        m_record.alarmDate = qv::db::parseDateTime(value);
        m_pageValues.alarmDate = m_record.alarmDate;
        if (pageMade(kOtherPage))
            d->DBE_alarmDate->setText(dateText(m_record.alarmDate));
    } else
        known = false;
    m_loading = false;
    return known;
}

void TFEditPerson::setModeControls(bool existing)
{
    // the lower lists are open while a stored customer is shown
    if (existing) {
        // Needs FCustomId and m_record to be set already, as the counts are read for them.
        showCounts();
        m_side->openLists();
    } else {
        m_side->closeLists();
        d->BB_sentSms->setText(u"已发短信"_s);
        d->BB_recvSms->setText(u"已收短信"_s);
        d->BB_saleList->setText(u"销售记录"_s);
        d->BB_telCount->setText(u"来去电次数"_s);
        showLowerCounts(0, 0, 0);
    }
}

void TFEditPerson::showLowerCounts(int contacts, int notices, int remarks)
{
    d->pgcOther->setTabText(0, u"客户跟踪(%1)"_s.arg(contacts));
    d->pgcOther->setTabText(1, u"特别提醒(%1)"_s.arg(notices));
    d->pgcOther->setTabText(2, u"备忘记事(%1)"_s.arg(remarks));
}

void TFEditPerson::showCounts()
{
    try {
        // Takes the number from m_record and not from the box, so a number still being typed does
        // not affect the counts.
        const auto c = qv::customers::loadCounts(qv::programDb(), FCustomId, m_record.mobileNo.trimmed());
        d->BB_sentSms->setText(u"已发短信(%1条)"_s.arg(c.sentSms));
        d->BB_recvSms->setText(u"已收短信(%1条)"_s.arg(c.receivedSms));
        d->BB_telCount->setText(u"来去电次数(%1次)"_s.arg(c.calls));
        // Shown in whole yuan, rounded: 1234.5 gives 1235.
        const QString sum = QString::number(qRound64(c.saleSum));
        d->BB_saleList->setText(u"销售记录(%1笔%2元)"_s.arg(c.sales).arg(sum));
        d->BB_saleList->setStatusTip(u"销售记录一共%1笔，总计%2元"_s.arg(c.sales).arg(sum));
        showLowerCounts(c.contacts, c.notices, c.remarks);
    } catch (const qv::db::DbError& e) {
        // The buttons and tabs keep their former text; a failed count does not hold up the editor.
        qCWarning(lcCustomers) << "counts of customer" << FCustomId << e.text();
    }
}

void TFEditPerson::applyRights()
{
    if (qv::rightRefused(u"L14"_s)) {
        // The echo mode hides the digits on screen only: text() still returns the number, so
        // collect saves it unchanged.
        d->DBE_tel->setEchoMode(QLineEdit::Password);
        d->DBE_mobilenum->setEchoMode(QLineEdit::Password);
        d->BB_dial->setEnabled(false);
    }
    if (qv::rightRefused(u"L2"_s)) {
        // closeQuery reads this flag, so a user who may not save is not asked to do so at closing.
        m_saveAllowed = false;
        d->BB_save->setEnabled(false);
        d->BB_saveClose->setEnabled(false);
    }
    if (qv::rightRefused(u"L18"_s))
        d->PC_editPerson->setTabEnabled(4, false);
}

void TFEditPerson::addToPickList(QComboBox* box, const QString& file)
{
    const QString t = box->currentText().trimmed();
    // Blank text and entries already in the box leave the file untouched.
    if (t.isEmpty() || box->findText(t) >= 0)
        return;
    box->addItem(t);
    QStringList items;
    // The file is written as a whole from the box, so the entries already there must go along with
    // the new one.
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    if (!qv::saveListFile(file, items))
        qCWarning(lcCustomers) << "cannot write" << file;
}

bool TFEditPerson::SaveRecord()
{
    // typed dates are taken (or refused) before anything is read
    if (!qv::ui::DateBox::checkAll(this))
        return false;
    // No change since the last save: the user gets the usual answer, but nothing is written.
    if (!m_editState) {
        qv::hintInfo(u"保存完成。"_s, this);
        return true;
    }
    qv::customers::EditorDraft draft;
    draft.record = currentRecord();
    draft.nodeName = d->E_className->text();
    draft.noDirectory = d->E_className->text() == TDirTreeBox::noneText();
    draft.mobileChanged = FMobileChanged;
    draft.telChanged = FTelChanged;
    draft.birthChanged = FBirthChanged;
    draft.endDateChanged = FEndDateChanged;
    // The check box exists only once the member page is built, so pageMade has to be asked first.
    draft.clearCardPass = pageMade(kMemberPage) && d->chkClearCardPass->isChecked();
    // Set to true just by handlers of the member page, so the password box exists whenever this
    // holds.
    if (m_newPassword)
        draft.newCardPass = d->DBE_cardPass->text();
    draft.today = qv::Clock::today();
    switch (qv::customers::checkDraft(draft)) {
    case qv::customers::DraftProblem::NoDirectory:
        qv::hintWarning(u"请选择目录！"_s, this);
        d->PC_editPerson->setCurrentIndex(0);
        d->E_className->setFocus();
        return false;
    case qv::customers::DraftProblem::SuspectEmail:
        // This is a question and no refusal: after no, the save goes on with the address as typed.
        if (qv::messageBox(this, u"您输入的Email地址可能有误，现在核对吗？"_s, u"提示"_s, qv::MbIcon::Question,
                           qv::MbButtons::YesNo) == qv::MbResult::Yes) {
            // The page is changed first, because an upper page and its boxes are built when it is
            // first shown.
            d->PC_editPerson->setCurrentIndex(1);
            d->DBE_email->setFocus();
            return false;
        }
        break;
    case qv::customers::DraftProblem::None: break;
    }

    // Each way out has to restore the cursor; the error paths do so before their message opens.
    // After an error the record and the change flags are as before, so the user can save again.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qv::customers::EditorSaveResult saved;
    draft.captions = qv::ui::boundCaptions(this, u"S_CustomInfo"_s);
    try {
        saved = qv::customers::saveFromEditor(qv::programDb(), draft);
    } catch (const qv::db::DbError& e) {
        QApplication::restoreOverrideCursor();
        qv::reportError(lcCustomers, this, u"无法保存人员信息。"_s, e);
        return false;
    } catch (const qv::PasswordHashError& e) {
        QApplication::restoreOverrideCursor();
        qv::reportError(lcCustomers, this, u"无法保存人员信息。"_s, e);
        return false;
    }
    QApplication::restoreOverrideCursor();
    // the pick lists are files: written once the row is stored
    m_loading = true;
    // Adding an entry can change the current text of a box, which m_loading keeps from counting as
    // a change by the user.
    addToPickList(d->DBCB_position, positionListFile());
    addToPickList(d->DBCB_part, partListFile());
    m_loading = false;

    // The stored record replaces the collected one, so that a new customer has its id before the
    // counts and the lower lists ask for it.
    m_record = saved.record;
    FCustomId = m_record.customId;
    FCustomName = m_record.customName;
    showRecord(m_record);
    m_modified = false;
    // From here SaveRecord writes nothing until markChanged, EditState or BB_appendClick sets the
    // flag again.
    m_editState = false;
    showCounts();
    m_side->openLists();
    FBirthChanged = false; // their reminder events are stored with the row
    FEndDateChanged = false;
    FMobileChanged = false; // the earlier calls and SMS went with the row
    FTelChanged = false;

    // the opener tells the list that opened the editor (its result)
    if (FNodeChanged) {
        // FNodeChanged starts over for the next save, while m_directoryChanged stays set for the
        // opener to read.
        FNodeChanged = false;
        m_directoryChanged = true;
    }

    qv::messageBox(this, u"保存完成！"_s, u"提示"_s, qv::MbIcon::Information, qv::MbButtons::Ok);
    FCloseResult = QDialog::Accepted;
    qv::mainframe::setIsNeedSave(true);
    FEditMode = u"EDIT"_s;
    return true;
}

void TFEditPerson::BB_saveClick()
{
    if (SaveRecord() && d->BB_append->isVisible()) {
        if (qv::messageBox(this, u"继续录入新记录吗？"_s, u"提示"_s, qv::MbIcon::Question, qv::MbButtons::YesNo) ==
            qv::MbResult::Yes)
            BB_appendClick();
    }
}

void TFEditPerson::BB_saveCloseClick()
{
    // Closing goes through reject even after a save: closeQuery then finds nothing modified, and
    // done receives Accepted from FCloseResult.
    if (SaveRecord())
        reject();
}

int TFEditPerson::shownNodeId() const
{
    const int shown = d->E_className->selectedId();
    // The id text stands in for a directory the drop-down does not hold. When both are empty the
    // result is 0, no directory.
    return shown > 0 ? shown : d->E_nodeId->text().toInt();
}

void TFEditPerson::E_classNameChosen()
{
    const int classId = d->E_className->selectedId();
    // Empty text reads as 0, so choosing nothing where nothing was chosen is no change.
    const int before = d->E_nodeId->text().toInt();
    d->E_nodeId->setText(classId > 0 ? QString::number(classId) : QString());
    if (classId != before) {
        markChanged();
        // A choice made before the window is visible is part of its preparation and is not
        // reported to the opener.
        if (isVisible())
            FNodeChanged = true;
    }
}

void TFEditPerson::startNewRecord()
{
    BB_appendClick();
    // Hidden after the record is started, so that saving this one customer does not lead to the
    // offer of another.
    d->BB_append->setVisible(false);
}

void TFEditPerson::hideAppend() { d->BB_append->setVisible(false); }

void TFEditPerson::setLookOnly()
{
    d->BB_append->setEnabled(false);
    m_side->lockContactRecords();
}

void TFEditPerson::lockMobileNumber() { d->DBE_mobilenum->setEnabled(false); }

void TFEditPerson::keepCompany(bool withoutContactsPage)
{
    d->DBE_company->setEnabled(false);
    d->BB_companyList->setEnabled(false);
    // the page of the company's other contacts is the last of the side lists
    if (withoutContactsPage && d->pgcOther->count() > 4)
        d->pgcOther->setTabVisible(4, false);
}

void TFEditPerson::showPages(int upper, int lower)
{
    // A negative index leaves that row of tabs as it is. Changing to an upper page not shown
    // before also builds it.
    if (upper >= 0)
        d->PC_editPerson->setCurrentIndex(upper);
    if (lower >= 0)
        d->pgcOther->setCurrentIndex(lower);
}

bool TFEditPerson::closeQuery()
{
    // Taking the focus away lets the field being edited finish its input before m_modified is
    // read.
    d->BB_close->setFocus();
    if (m_saveAllowed && m_modified) {
        const auto a = qv::messageBox(this, u"客户资料已经被修改，是否保存？"_s, u"提示"_s, qv::MbIcon::Warning,
                                      qv::MbButtons::YesNoCancel);
        if (a == qv::MbResult::Cancel)
            return false;
        // No goes on and drops the changes. A save that was refused or failed keeps the window
        // open with what was typed.
        if (a == qv::MbResult::Yes && !SaveRecord())
            return false;
    }
    rememberLowerTab();
    return true;
}

void TFEditPerson::rememberLowerTab()
{
    if (!DM_ADOConn)
        return;
    const int index = d->pgcOther->currentIndex();
    // A database write is needed only when the tab differs from the one remembered.
    if (index == DM_ADOConn->getFacenum())
        return;
    DM_ADOConn->setFacenum(index);
    try {
        qv::customers::saveFaceNum(qv::programDb(), index);
    } catch (const qv::db::DbError& e) {
        // Losing the remembered tab is no reason to hold up closing, so there is no message.
        qCWarning(lcCustomers) << "lower tab not remembered:" << e.text();
    }
}

void TFEditPerson::reject()
{
    // QDialog sends Escape and the close button of the window here too, so the question about
    // unsaved changes is asked on those ways as well.
    if (!closeQuery())
        return;
    FIncallNum.clear();
    QDialog::done(FCloseResult);
}

bool TFEditPerson::event(QEvent* e)
{
    // the call states go on to the recording pane, when one is docked here
    if (qv::isMessage(e, qv::WM_TEL_OFFHOOK) || qv::isMessage(e, qv::WM_FWT_CONNECTED) ||
        qv::isMessage(e, qv::WM_TEL_ONHOOK) || qv::isMessage(e, qv::WM_DIAL_HANGUP)) {
        if (d->recordingPane) {
            const auto* m = static_cast<qv::WinMessageEvent*>(e);
            // The pane gets an event of its own, as the one in hand is still being delivered to
            // this window. sendEvent returns after the delivery, so a local object is enough.
            qv::WinMessageEvent passed(m->message(), m->wParam, m->lParam, m->payload);
            QCoreApplication::sendEvent(d->recordingPane, &passed);
        }
        // Taken as handled even without a pane, so these messages do not reach QDialog.
        return true;
    }
    return QDialog::event(e);
}

void TFEditPerson::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Ctrl and a double click on the window's background: the customer list
    if (e->modifiers().testFlag(Qt::ControlModifier)) {
        qv::openWindow(qv::OpenCustomerList{}, this);
        return;
    }
    QDialog::mouseDoubleClickEvent(e);
}

void TFEditPerson::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored; the change flags must survive it.
    if (e->spontaneous())
        return;
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
    // Flags raised while the opener was still filling the fields are dropped: changes count from
    // the first look at the window.
    FBirthChanged = false;
    FEndDateChanged = false;
    FLunarChanged = false;
    FCompanyChanged = false;
    if (Fdialupdeafult)
        d->BB_dial->setFocus();
}

void TFEditPerson::keyPressEvent(QKeyEvent* e)
{
    // Enter moves to the next control and does not reach QDialog, which would press a default
    // button. In a multi-line text the focus stays where it is.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (!qobject_cast<QPlainTextEdit*>(focusWidget()))
            focusNextChild();
        return;
    }
    if (e->key() == Qt::Key_F9) {
        m_side->saleAppend();
        return;
    }
    QDialog::keyPressEvent(e);
}
