// The customer editor's numbers, places, pick lists and duplicate checks: what follows the
// user's typing in the mobile, desk, name, e-mail, city and area-code fields, the label menus
// and pick-list editors, the other-directory names and the web-shop buyer entry. The rules
// themselves are CustomerPlaces.h and DuplicateCheck.h; this file only reads and writes controls.
#include "BoxColumns.h"
#include "EditPerson_p.h"
#include "ProgramDb.h"

#include "AppPaths.h"
#include "CustomerPlaces.h"
#include "CustomerQuery.h"
#include "Db.h"
#include "DuplicateCheck.h"
#include "HowSendList.h"
#include "MsgBox.h"
#include "RepeatList.h"
#include "Report.h"
#include "SaleList.h"
#include "SelectBelongTree.h"
#include "TextOps.h"
#include "TopmostPause.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;
using namespace qv::customers;

namespace {

// How long typing must pause before the look-ups run: they never hold up a keystroke.
constexpr int kTypingPauseMs = 400;

// Bits of m_pendingChecks. queueCheck ORs them together while the user types, so 17 (16 + 1) means
// that both the city and the name wait for the next look-up. A new value must be a free power of
// two.
enum Check { kName = 1, kMobile = 2, kDesk = 4, kEmail = 8, kCity = 16, kAreaCode = 32 };

QString programFile(const QString& name)
{
    // Before the data module exists, or after it is gone, the folder comes from
    // qv::programFolder() instead.
    const QString folder = DM_ADOConn ? DM_ADOConn->getApplicationPath() : qv::programFolder();
    return QDir(folder).filePath(name);
}

// A pick list in the program folder: the name as given, or a file whose name differs
// only in case (a list kept under another spelling of the name).
QString pickListFile(const QString& name)
{
    // The name as given wins when both spellings exist. When neither exists, the path as given is
    // returned, so callers test for the file themselves.
    const QString path = programFile(name);
    const QFileInfo file(path);
    if (!file.exists()) {
        // a name filter without wildcards matches the name in any case
        const QStringList other = file.dir().entryList({name}, QDir::Files);
        if (!other.isEmpty())
            return file.dir().filePath(other.first());
    }
    return path;
}


// Clicks and double clicks on labels, which have no signal of their own.
class LabelClicks : public QObject {
public:
    LabelClicks(QObject* parent) : QObject(parent) {}
    // Registers the action for a click. A label may also be given to onDoubleClick, as lblCity is:
    // Qt keeps one entry for the same filter, so eventFilter still sees each event once. A second
    // action for the same label replaces the first.
    void onClick(QLabel* l, std::function<void()> f)
    {
        l->installEventFilter(this);
        l->setCursor(Qt::PointingHandCursor);
        m_click.insert(l, std::move(f));
    }
    void onDoubleClick(QLabel* l, std::function<void()> f)
    {
        l->installEventFilter(this);
        m_double.insert(l, std::move(f));
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Anything that is not a registered label, and every other event, falls through to false
        // and is handled as usual. A handled event returns true and never reaches the label.
        auto* l = qobject_cast<QLabel*>(o);
        if (l && e->type() == QEvent::MouseButtonRelease && m_click.contains(l)) {
            // value() gives a copy of the function, so it stays valid even if the action opens a
            // window and runs for a long time.
            m_click.value(l)();
            return true;
        }
        if (l && e->type() == QEvent::MouseButtonDblClick && m_double.contains(l)) {
            m_double.value(l)();
            return true;
        }
        return false;
    }

private:
    QHash<QLabel*, std::function<void()>> m_click;
    QHash<QLabel*, std::function<void()>> m_double;
};

// Sets FAreaBusy for a scope, so that the values written start no further look-up.
class AreaBusy {
public:
    // The destructor writes false, not the value found here, so scopes must not be nested: the
    // inner one would lift the outer one early. lookupTimerTimer and setArea test the flag before
    // they open a scope.
    explicit AreaBusy(bool& flag) : m_flag(flag) { m_flag = true; }
    ~AreaBusy() { m_flag = false; }
    AreaBusy(const AreaBusy&) = delete;
    AreaBusy& operator=(const AreaBusy&) = delete;

private:
    bool& m_flag;
};

// A pick-list label of the editor: a click edits the list of its box.
void editorPickListLabel(QWidget* editor, LabelClicks* clicks, QLabel* l, QComboBox* combo, const QString& path,
                         const QString& caption)
{
    // Callers pass the result of findChild directly, so a form without this label simply gets no
    // list editor.
    if (!l)
        return;
    clicks->onClick(l, [editor, combo, path, caption] {
        qv::ui::TopmostPause pause(editor, qv::ui::TopmostAfter::Normal);
        QPointer<TFHowSendList> dlg = new TFHowSendList(editor);
        dlg->setWindowTitle(caption);
        dlg->setFileName(path);
        // The QPointer turns null if the dialog is destroyed with its editor while exec runs; the
        // test on dlg then counts as not saved, and deleting a null pointer does nothing.
        const bool saved = dlg->exec() == QDialog::Accepted && dlg;
        delete dlg;
        // The box is filled again only from a list that was accepted and is really on disk;
        // otherwise it keeps the entries it has.
        if (saved && QFile::exists(path))
            qv::picklist::reloadCombo(combo, path);
    });
}

// Selects a value even when the list lacks it: with three entries and an unknown fourth text, the
// text is added and index 3 chosen. An empty value that is not in the list gives index -1, which
// is no selection.
void showListText(QComboBox* c, const QString& v)
{
    int i = c->findText(v);
    if (i < 0 && !v.isEmpty()) {
        c->addItem(v);
        i = c->count() - 1;
    }
    c->setCurrentIndex(i);
}

} // namespace

// The path is worked out on each call, so a list that appears later under another spelling is
// found.
QString positionListFile() { return pickListFile(u"CustomPosition.ini"_s); }
QString partListFile() { return pickListFile(u"CustomPart.ini"_s); }

// Wires the controls that exist from the start. Those of pages made later are wired by
// wireOtherPagePlaces and wireMyFieldPage.
void TFEditPerson::buildPlaces()
{
    m_lookupTimer = new QTimer(this);
    m_lookupTimer->setObjectName(u"tmLookup"_s);
    // One timeout for each pause in typing: queueCheck starts the timer again with each edit, and
    // it does not repeat by itself.
    m_lookupTimer->setSingleShot(true);
    m_lookupTimer->setInterval(kTypingPauseMs);
    connect(m_lookupTimer, &QTimer::timeout, this, &TFEditPerson::lookupTimerTimer);

    // textEdited comes from the user's typing alone. The setText calls that load a record or fill
    // in a place do not raise it, so they queue no look-up.
    connect(d->DBE_name, &QLineEdit::textEdited, this, [this] { queueCheck(kName); });
    connect(d->DBE_mobilenum, &QLineEdit::textEdited, this, [this] { queueCheck(kMobile); });
    connect(d->DBE_tel, &QLineEdit::textEdited, this, [this] { queueCheck(kDesk); });
    connect(d->DBE_city, &QLineEdit::textEdited, this, [this] { queueCheck(kCity); });
    connect(d->DBE_areaCode, &QLineEdit::textEdited, this, [this] { queueCheck(kAreaCode); });
    // leaving the mobile field: the place of the number
    connect(d->DBE_mobilenum, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also comes when the field merely loses the focus, so a hidden editor or
        // one still loading its record is left alone.
        if (isVisible() && !m_loading)
            Mobile2City(d->DBE_mobilenum->text());
    });
    // the carrier is shown beside the number
    d->lblMobileType->setText(d->DBCB_mobileType->currentText());
    // The signal reports later changes only, which is why the label was given the present text
    // first.
    connect(d->DBCB_mobileType, &QComboBox::currentTextChanged, d->lblMobileType, &QLabel::setText);

    auto* clicks = new LabelClicks(this);
    // default place: the label's menu, or a double click to fill it
    if (auto* lblCity = findChild<QLabel*>(u"lblCity"_s)) {
        auto* menu = new QMenu(this);
        menu->setObjectName(u"PM_area"_s);
        qv::ui::action(menu, "N_setDefaultArea", u"设置默认地区"_s, this, [this] {
            qv::openWindow(qv::OpenDefaultArea{}, this);
        });
        qv::ui::action(menu, "N_fillDefaultArea", u"填充默认地区"_s, this, &TFEditPerson::fillDefaultArea);
        // The point (0, height) of the label, turned into screen coordinates, opens the menu
        // directly below its left edge.
        clicks->onClick(lblCity, [menu, lblCity] { menu->popup(lblCity->mapToGlobal(QPoint(0, lblCity->height()))); });
        clicks->onDoubleClick(lblCity, [this] { fillDefaultArea(); });
    }
    // pick lists
    editorPickListLabel(this, clicks, findChild<QLabel*>(u"lblPosition"_s), d->DBCB_position, positionListFile(), u"编辑职务列表"_s);
    editorPickListLabel(this, clicks, findChild<QLabel*>(u"lblPart"_s), d->DBCB_part, partListFile(), u"编辑部门列表"_s);
    // other directories: the names, and the picker of the directory tree (modal)
    d->DBE_otherDir->setToolTip(QString());
    connect(d->BB_otherDir, &QPushButton::clicked, this, [this] {
        QPointer<TFSelectBelongTree> dlg = new TFSelectBelongTree(this);
        // The picker starts from the directories now held. Cancelling it leaves m_myDbField3 as it
        // was.
        dlg->SetBelongStr(m_myDbField3);
        if (dlg->exec() == QDialog::Accepted && dlg) {
            const QString chosen = dlg->GetBelongStr();
            // Accepting the same choice again must not mark the record as changed.
            if (chosen != m_myDbField3) {
                m_myDbField3 = chosen;
                showBelongNames();
                markChanged();
            }
        }
        delete dlg.data();
    });
}

// Needs the controls of the other page, so it runs after that page is made, and once only: a
// second run would connect the signals twice.
void TFEditPerson::wireOtherPagePlaces()
{
    connect(d->DBE_email, &QLineEdit::textEdited, this, [this] { queueCheck(kEmail); });
    editorPickListLabel(this, new LabelClicks(this), findChild<QLabel*>(u"lblTrade"_s), d->DBCB_trade,
                        QDir(QCoreApplication::applicationDirPath()).filePath(u"TradeType.ini"_s), u"行业类型列表"_s);
    if (auto* saleMan = findChild<QPushButton*>(u"BB_saleMan"_s)) {
        connect(saleMan, &QPushButton::clicked, this, [this] {
            qv::ui::TopmostPause pause(this, qv::ui::TopmostAfter::Normal);
            // This dialog has no parent, so nothing else would delete it; the explicit delete
            // below is what frees it.
            QPointer<TFSaleList> dlg = new TFSaleList(nullptr);
            const bool saved = dlg->exec() == QDialog::Accepted && dlg;
            delete dlg;
            if (saved && QFile::exists(TFSaleList::listPath()))
                qv::picklist::reloadCombo(d->DBCB_saleMan, TFSaleList::listPath());
        });
    }
}

void TFEditPerson::wireMyFieldPage()
{
    // the user fields' set-up; the captions are read again after it
    if (auto* setup = findChild<QPushButton*>(u"BB_myDefSetup"_s)) {
        connect(setup, &QPushButton::clicked, this, [this] {
            qv::ui::TopmostPause pause(this);
            qv::openWindow(qv::OpenOwnFields{}, this);
            // Captions and visibility may both have been altered in the window just closed, so
            // they are applied again without asking whether anything was saved.
            applyUserFields();
        });
    }
    applyUserFields();
}

void TFEditPerson::applyUserFields()
{
    // The labels and boxes written below belong to this page. Before it is made there is nothing
    // to fill, and wireMyFieldPage calls here again once it is.
    if (!pageMade(kMyFieldPage))
        return;
    QList<UserFieldCaption> fields;
    try {
        fields = userFieldCaptions(qv::programDb());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法打开客户资料。"_s, e);
        // On a failed read the captions and visibility already shown stay as they are.
        return;
    }
    for (const UserFieldCaption& f : fields) {
        // The number is the last character of the field name: "MyField7" gives 7 and fills index
        // 6. A name ending in 0 or in a letter gives 0 and is skipped by the range test, which
        // also keeps the array index between 0 and 8.
        const int n = f.field.isEmpty() ? 0 : f.field.right(1).toInt();
        if (n < 1 || n > 9)
            continue;
        d->lblMyField[n - 1]->setText(f.caption);
        qv::ui::bindColumn(d->DB_MyField[n - 1], u"S_CustomInfo"_s, u"MyField%1"_s.arg(n), f.caption);
        d->lblMyField[n - 1]->setVisible(f.show);
        d->DB_MyField[n - 1]->setVisible(f.show);
    }
}

void TFEditPerson::showBelongNames()
{
    QHash<int, QString> names;
    // The ids and names are parallel lists. The loop stops at the shortest of the three lengths,
    // so an index is never past the end of either list.
    for (int i = 0; i < FBelongLen && i < FBelongID.size() && i < FBelongStr.size(); ++i)
        names.insert(FBelongID[i], FBelongStr[i]);
    d->DBE_otherDir->setText(belongNames(m_myDbField3, names));
}

void TFEditPerson::queueCheck(int check)
{
    // A record being loaded is not typing, so it must not start look-ups or duplicate questions.
    if (m_loading)
        return;
    m_pendingChecks |= check;
    m_lookupTimer->start(); // restarts: the look-ups wait until typing pauses
}

// Runs the queued look-ups together: places first, then the duplicate searches for a new customer,
// then one list for all the matches.
void TFEditPerson::lookupTimerTimer()
{
    // When this is called directly rather than by the timer, a waiting timeout is cancelled, so
    // the same work does not run twice.
    m_lookupTimer->stop();
    // The bits are taken and cleared before any work. A question box below runs its own event
    // loop, and what is typed meanwhile must stay queued for the next run.
    const int pending = std::exchange(m_pendingChecks, 0);
    const bool adding = FEditMode == u"ADD"_s;
    QList<int> found;
    try {
        if (pending & kMobile)
            mobileChanged(found);
        // The flag is set while a question about a place is still open. A timeout that comes then
        // must not start a second place look-up over the first.
        if ((pending & kCity) && !FAreaBusy) {
            const QString city = d->DBE_city->text().trimmed();
            if (!city.isEmpty()) {
                AreaBusy busy(FAreaBusy);
                cityToArea(cityKey(city));
            }
        }
        if ((pending & kAreaCode) && !FAreaBusy) {
            const QString code = areaCodeKey(d->DBE_areaCode->text());
            if (!code.isEmpty()) {
                AreaBusy busy(FAreaBusy);
                telToArea(code);
            }
        }
        // Name, desk number and e-mail are searched only for a customer being added; an existing
        // one would match its own stored record.
        if (adding) {
            const QSqlDatabase db = qv::programDb();
            if (pending & kName)
                found += duplicatesByName(db, d->DBE_name->text());
            if (pending & kDesk)
                found += duplicatesByDesk(db, d->DBE_tel->text());
            // The e-mail box exists only once its page is made, so the page is tested before the
            // box is read.
            if ((pending & kEmail) && pageMade(kOtherPage))
                found += duplicatesByEmail(db, d->DBE_email->text());
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法查找客户资料。"_s, e);
        // An error ends the whole run: matches found before it are dropped and no list is shown.
        return;
    } catch (const PlaceFileError& e) {
        qv::hintError(u"city.xml: "_s + QString::fromStdString(e.what()), this);
        return;
    }
    // One customer can match by name and by number. Sorting brings equal ids together so that
    // unique can drop them: 12, 7, 12 becomes 7, 12.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    CheckRepeat(found);
}

// Works out the carrier from the typed number and shows it. Matches are added to the caller's
// list, so they appear together with those of the other fields.
void TFEditPerson::mobileChanged(QList<int>& found)
{
    const QString mobile = d->DBE_mobilenum->text();
    const QString carrier = carrierOfMobile(mobile);
    if (d->DBCB_mobileType->currentText() == carrier)
        return;
    showListText(d->DBCB_mobileType, carrier);
    if (needsElevenDigitQuestion(mobile) &&
        qv::messageBox(this, u"手机号码通常为11位数字，是否需要再检查一下？"_s, u"提示"_s, qv::MbIcon::Question,
                       qv::MbButtons::YesNo) == qv::MbResult::Yes) {
        // The user wants to correct the number: the focus goes back, and neither the duplicate
        // search nor FMobileChanged applies to the number as it stands.
        d->DBE_mobilenum->setFocus();
        return;
    }
    if (FEditMode == u"ADD"_s)
        found += duplicatesByMobile(qv::programDb(), mobile);
    FMobileChanged = true;
}

void TFEditPerson::CheckRepeat(const QList<int>& ids)
{
    if (ids.isEmpty())
        return;
    // the list must come to the front: a stay-on-top editor turns normal
    qv::ui::TopmostPause pause(this, qv::ui::TopmostAfter::Normal);
    QPointer<TFRepeatList> list = new TFRepeatList(qv::programDb(), nullptr);
    list->setObjectName(u"FRepeatList"_s);
    // A customer saved from within the list sets this editor's result to Accepted, even if the
    // editor itself saves nothing.
    connect(list, &TFRepeatList::customerSaved, this, [this] { FCloseResult = QDialog::Accepted; });
    list->setCustomIds(ids);
    list->exec();
    delete list;
}

void TFEditPerson::Mobile2City(const QString& AMobileNo)
{
    // Without a place for the number, the four fields and the changed mark stay untouched. With
    // one, they are overwritten without a question, unlike in applyDecisions.
    const auto place = placeFromMobile(AMobileNo, d->DBE_areaCode->text());
    if (!place)
        return;
    AreaBusy busy(FAreaBusy);
    d->DBE_areaCode->setText(place->areaCode);
    d->DBE_city->setText(place->city);
    d->DBE_province->setText(place->province);
    d->DBE_postCode->setText(place->postCode);
    markChanged();
}

namespace {
// the editor's fields the city table fills
struct PlaceFields {
    QLineEdit* areaCode;
    QLineEdit* province;
    QLineEdit* postCode;
    QLineEdit* city;
};

// Maps a database column to its box; the area code is stored in userDefField3. Any other column
// gives null, and applyDecisions passes over it.
QLineEdit* placeField(const PlaceFields& f, const QString& column)
{
    if (column == u"userDefField3"_s)
        return f.areaCode;
    if (column == u"CustomProvince"_s)
        return f.province;
    if (column == u"postCode"_s)
        return f.postCode;
    if (column == u"CustomCity"_s)
        return f.city;
    return nullptr;
}

void applyDecisions(QWidget* e, const PlaceFields& fields, const QList<PlaceDecision>& decisions)
{
    for (const PlaceDecision& d : decisions) {
        QLineEdit* field = placeField(fields, d.field);
        if (!field)
            continue;
        // Only an Ask decision shows its question, and only Yes lets it write; the other decisions
        // write at once. A refused field does not stop those after it.
        if (d.action == PlaceDecision::Ask &&
            qv::messageBox(e, d.question, u"提示"_s, qv::MbIcon::Question, qv::MbButtons::YesNo) != qv::MbResult::Yes)
            continue;
        field->setText(d.value);
    }
}
} // namespace

// The caller holds an AreaBusy and catches PlaceFileError. The table is read from disk on each
// call, and a city it does not know changes nothing.
void TFEditPerson::cityToArea(const QString& sCityName)
{
    const CityTable table = CityTable::load(programFile(u"city.xml"_s));
    const auto row = table.byCity(sCityName);
    if (!row)
        return;
    markChanged();
    // All four texts are read before the first one is written, so each decision is made against
    // what the user had, not against a half-filled place.
    applyDecisions(this, {d->DBE_areaCode, d->DBE_province, d->DBE_postCode, d->DBE_city},
                   decisionsForCity(sCityName, *row,
                                    {d->DBE_areaCode->text(), d->DBE_city->text(), d->DBE_province->text(),
                                     d->DBE_postCode->text()}));
}

// The counterpart of cityToArea, starting from the area code, with the same duties for the caller:
// hold an AreaBusy and catch PlaceFileError.
void TFEditPerson::telToArea(const QString& sTelCode)
{
    const CityTable table = CityTable::load(programFile(u"city.xml"_s));
    if (table.isEmpty())
        return;
    const auto row = table.byAreaCode(sTelCode);
    if (!row)
        return;
    markChanged();
    applyDecisions(this, {d->DBE_areaCode, d->DBE_province, d->DBE_postCode, d->DBE_city},
                   decisionsForAreaCode(sTelCode, *row,
                                        {d->DBE_areaCode->text(), d->DBE_city->text(), d->DBE_province->text(),
                                         d->DBE_postCode->text()}));
}

void TFEditPerson::setArea(const QString& sTelCode)
{
    // An empty code has no place, and a look-up already under way must not be entered again. A
    // PlaceFileError passes through to the caller.
    if (sTelCode.isEmpty() || FAreaBusy)
        return;
    AreaBusy busy(FAreaBusy);
    telToArea(sTelCode);
}

void TFEditPerson::fillDefaultArea()
{
    std::optional<DefaultPlace> place;
    try {
        place = readDefaultArea(programFile(u"DefaultArea.xml"_s));
    } catch (const std::exception& e) {
        // a damaged file is shown here: nothing may leave a slot by an exception
        qv::reportError(lcCustomers, this, u"无法读取默认地区设置。"_s, e);
        return;
    }
    if (!place)
        return;
    AreaBusy busy(FAreaBusy);
    const std::pair<QLineEdit*, QString> fields[] = {
        {d->DBE_city, place->city},         {d->DBE_province, place->province}, {d->DBE_areaCode, place->areaCode},
        {d->DBE_postCode, place->postCode}, {d->DBE_region, place->region},
    };
    // Parts left empty in the defaults keep what the editor shows; filled ones replace it. The
    // address is treated apart: it goes in only where none has been typed.
    for (const auto& [edit, value] : fields)
        if (!value.isEmpty())
            edit->setText(value);
    if (d->DBE_address->text().isEmpty() && !place->address.isEmpty())
        d->DBE_address->setText(place->address);
    markChanged();
}

void TFEditPerson::AppendTaobaoData(const QString& sName, const QString& sMobile, const QString& sTel,
                                    const QString& sCity, const QString& sProvince, const QString& sRegion,
                                    const QString& sPostCode, const QString& sAddress, const QString& sEmail,
                                    const QString& sWangwang)
{
    bool unreadable = false;
    const int node = readDefaultNode(programFile(u"nodeid.ini"_s), &unreadable);
    if (unreadable)
        qv::showMessage(u"error code:006"_s, this);
    // The configured directory must also be among those loaded. Otherwise -1 is passed on, and the
    // directory box is cleared again once the new record has been started.
    const bool known = node >= 0 && FBelongID.contains(node);
    setDirectory(known ? node : -1);
    // Nothing is filled in unless the new record could be started.
    if (!BB_appendClick())
        return;
    if (!known)
        d->E_className->selectId(-1);

    // Empty values are skipped, so what the shop leaves out does not wipe a default of the new
    // record or a value from the city table.
    const auto put = [this](QLineEdit* e, const QString& v) {
        if (!v.isEmpty()) {
            e->setText(v);
            markChanged();
        }
    };
    put(d->DBE_name, sName);
    if (!sMobile.isEmpty()) {
        put(d->DBE_mobilenum, sMobile);
        setMobileChanged();
        // the prefix lists only: a web shop gives the number without a country code
        showListText(d->DBCB_mobileType, GetMobileCarrier(sMobile.left(3)));
    }
    if (!sTel.isEmpty()) {
        put(d->DBE_tel, sTel);
        setTelChanged();
    }
    if (!sCity.isEmpty()) {
        put(d->DBE_city, sCity);
        try {
            AreaBusy busy(FAreaBusy);
            // The suffix is removed because the name without it is looked up: "杭州市" becomes "杭州".
            // A copy is made since remove() changes the string it works on.
            cityToArea(QString(sCity).remove(u"市"_s));
        } catch (const PlaceFileError& e) {
            qv::hintError(u"city.xml: "_s + QString::fromStdString(e.what()), this);
        }
    }
    // These come after the city look-up on purpose: the province and post code given by the shop
    // replace those from the table.
    put(d->DBE_province, sProvince);
    put(d->DBE_region, sRegion);
    put(d->DBE_postCode, sPostCode);
    put(d->DBE_address, sAddress);
    // the e-mail and chat account are on "其它信息": a page not made yet shows them when made
    if (pageMade(kOtherPage)) {
        put(d->DBE_email, sEmail);
        put(d->DBE_wangwang, sWangwang);
        return;
    }
    // Each pair joins a record member to its value. They wait in m_pageValues, and the record is
    // marked as changed just as if the boxes had been filled.
    for (const auto& [member, value] : {std::pair{&CustomerRecord::contactEmail, sEmail},
                                        std::pair{&CustomerRecord::strDef3, sWangwang}})
        if (!value.isEmpty()) {
            m_pageValues.*member = value;
            markChanged();
        }
}
