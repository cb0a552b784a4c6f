/*
 * Runs the editor window of one contact record and the small dialog for its warning rules. A
 * caller sets a customer and starts a new record, or loads a stored row with EditState; showRecord
 * fills the boxes from a ContactRecord and record reads them back for the save. FLoading and
 * isVisible tell the user's edits from values set by the code. A changed next-contact date goes
 * through one handler, which updates the label, the bar and the warnings and sets FNextChanged for
 * the save. The save commits to the database first, then uploads to a phone if that was chosen,
 * and closes the window.
 */
#include "EditHis.h"
#include "ProgramDb.h"

#include "AppPaths.h"
#include "BoxColumns.h"
#include "Clock.h"
#include "DateBox.h"
#include "Db.h"
#include "DialServices.h"
#include "HowSendList.h"
#include "IniFile.h"
#include "ListFile.h"
#include "MsgBox.h"
#include "MySch.h"
#include "LoadedRow.h"
#include "Report.h"
#include "UnitDM.h"
#include "UpWifiCalendar.h"
#include "WindowKit.h"
#include "Openings.h"
#include "WindowOpeners.h"
#include "TextBox.h"

#include <tuple>
#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace qv::history;

namespace {

// Names only; the program folder is put in front of them. The first three hold the pick lists,
// kPhoneIni the default phone and the upload tick, and kRulesIni the warning rules, which both
// dialogs below read.
const QString kSubjectList = u"HisSubject.ini"_s;
const QString kHowDoList = u"HisHowDo.ini"_s;
const QString kNextList = u"HisNext.ini"_s;
const QString kPhoneIni = u"DefaultHisCal.ini"_s;
const QString kRulesIni = u"hissetup.ini"_s;

QString dateTimeText(const QDateTime& dt) { return dt.toString(u"yyyy-MM-dd HH:mm:ss"_s); }

// A flat blue button that looks like a link.
QPushButton* linkButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = qv::ui::make<QPushButton>(parent, name, caption);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(u"QPushButton { color: blue; text-decoration: underline; border: none; text-align: left; }"_s);
    b->setToolTip(u"点击这里进行维护"_s);
    // Enter in a text box would otherwise press an auto-default button of the dialog.
    b->setAutoDefault(false);
    return b;
}

// Refills a pick list from its file; a file that does not exist leaves the list empty. With
// keepText the text in the box survives, otherwise the box ends up blank.
void fillSorted(QComboBox* box, const QString& path, bool keepText)
{
    const QString text = box->currentText();
    box->clear();
    if (QFileInfo::exists(path)) {
        QStringList items = qv::loadListFile(path);
        // sorted as the Chinese locale sorts: by pinyin
        QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::sort(items.begin(), items.end(), collator);
        box->addItems(items);
    }
    // Adding items to an empty combo box selects the first one and puts it into the edit field, so
    // the text is set last.
    box->setEditText(keepText ? text : QString());
}

} // namespace

TFEditHis::TFEditHis(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"FEditHis"_s);
    setWindowTitle(u"编辑客户交流记录"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The dialog deletes itself on closing, so it has to be created with new and not used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // Without the data module m_db stays a default QSqlDatabase, for which isOpen() is false: the
    // customer look-up and the serial are then skipped, and the save reports that the database is
    // not open.
    if (DM_ADOConn)
        m_db = DM_ADOConn->ADOConn();
    buildControls();
    // FormCreate
    loadPickLists();
    FNewRecord = false;
    FNextChanged = false;
    FDateChanging = false;
    FCloseResult = QDialog::Rejected;
    const qv::IniFile phone(listPath(kPhoneIni));
    // Setting the stored tick emits toggled, which must not count as a change of the phone
    // defaults.
    FLoading = true;
    edtDefaultPhone->setText(phone.readString(u"MOBILE"_s, u"name"_s));
    chkUpload->setChecked(phone.readBool(u"MOBILE"_s, u"checked"_s, false));
    FLoading = false;
    FDefaultChanged = false;
    FRules = loadWarningRules(listPath(kRulesIni));
}

QString TFEditHis::listPath(const QString& name) const { return qv::programFolder() + name; }

void TFEditHis::buildControls()
{
    resize(640, 520);
    auto* grid = new QGridLayout;
    int row = 0;
    auto label = [this](const char* name, const QString& text) { return qv::ui::make<QLabel>(this, name, text); };

    st_Custom = label("st_Custom", u"客户姓名"_s);
    st_Custom->setStyleSheet(u"QLabel { color: blue; }"_s);
    st_Custom->setCursor(Qt::PointingHandCursor);
    st_Custom->setToolTip(u"点击查看客户资料"_s);
    // A QLabel has no clicked signal, so eventFilter picks up its mouse events.
    st_Custom->installEventFilter(this);
    DBCB_customId = qv::ui::make<QLineEdit>(this, "DBCB_customId");
    DBCB_customId->setReadOnly(true);
    DBE_recNo = qv::ui::make<QLineEdit>(this, "DBE_recNo");
    DBE_recNo->setReadOnly(true);
    grid->addWidget(st_Custom, row, 0);
    grid->addWidget(DBCB_customId, row, 1);
    grid->addWidget(label("Label_recNo", u"流水号"_s), row, 2);
    grid->addWidget(DBE_recNo, row, 3);
    ++row;

    edtCompany = qv::ui::make<QLineEdit>(this, "edtCompany");
    edtCompany->setReadOnly(true);
    edtNodeName = qv::ui::make<QLineEdit>(this, "edtNodeName");
    edtNodeName->setReadOnly(true);
    grid->addWidget(label("Label_company", u"单位名称"_s), row, 0);
    grid->addWidget(edtCompany, row, 1);
    grid->addWidget(label("Label_node", u"所属目录"_s), row, 2);
    grid->addWidget(edtNodeName, row, 3);
    ++row;

    DBE_whoDO = qv::ui::make<QLineEdit>(this, "DBE_whoDO");
    DBE_recTime = qv::ui::makeDateBox(this, "DBE_recTime", u"登记日期"_s);
    SB_today = qv::ui::make<QPushButton>(this, "SB_today", u"今天"_s);
    SB_today->setAutoDefault(false);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(DBE_recTime, 1);
    dateRow->addWidget(SB_today);
    grid->addWidget(label("Label_whoDo", u"经手人"_s), row, 0);
    grid->addWidget(DBE_whoDO, row, 1);
    grid->addWidget(label("Label_recTime", u"登记日期"_s), row, 2);
    grid->addLayout(dateRow, row, 3);
    ++row;

    auto combo = [this](const char* name) {
        auto* c = qv::ui::make<QComboBox>(this, name);
        c->setEditable(true);
        // Text confirmed with Enter stays in the box and is not added to the list; the lists are
        // changed through their link buttons.
        c->setInsertPolicy(QComboBox::NoInsert);
        return c;
    };
    SB_Send = linkButton(this, "SB_Send", u"记录摘要"_s);
    cbbSubject = combo("cbbSubject");
    grid->addWidget(SB_Send, row, 0);
    grid->addWidget(cbbSubject, row, 1, 1, 3);
    ++row;
    SB_HowDo = linkButton(this, "SB_HowDo", u"处理意见"_s);
    cbbHowDo = combo("cbbHowDo");
    grid->addWidget(SB_HowDo, row, 0);
    grid->addWidget(cbbHowDo, row, 1, 1, 3);
    ++row;
    DBMemo1 = qv::ui::make<qv::ui::TextBox>(this, "DBMemo1");
    grid->addWidget(label("Label_content", u"记录内容"_s), row, 0, Qt::AlignTop);
    grid->addWidget(DBMemo1, row, 1, 1, 3);
    grid->setRowStretch(row, 1);
    ++row;
    DBCB_isDone = qv::ui::make<QCheckBox>(this, "DBCB_isDone", u"已经处理"_s);
    grid->addWidget(DBCB_isDone, row, 1);
    ++row;

    SB_NextTime = linkButton(this, "SB_NextTime", u"下次联系日期"_s);
    cxDBDE_next = qv::ui::makeDateBox(this, "cxDBDE_next", u"下次联系日期"_s, qv::ui::DateBox::Kind::DateTime);
    lblRemind = label("lblRemind", QString());
    lblRemind->setStyleSheet(u"QLabel { color: red; }"_s);
    grid->addWidget(SB_NextTime, row, 0);
    grid->addWidget(cxDBDE_next, row, 1);
    grid->addWidget(lblRemind, row, 2, 1, 2);
    ++row;

    // These arrays run parallel to kQuickDays: i = 3 gives rb4, the caption 1月, the hint 30天后 and
    // 30 days. quickClick gets the same index, so an entry must be moved or changed in all of them
    // together.
    static const char* names[8] = {"rb1", "rb2", "rb3", "rb4", "rb5", "rb6", "rb7", "rb8"};
    static const char16_t* captions[8] = {u"3天", u"7天", u"15天", u"1月", u"2月", u"3月", u"6月", u"1年"};
    static const char16_t* hints[8] = {nullptr, nullptr, nullptr, u"30天后", u"60天后", u"90天后", u"180天后", u"365天后"};
    auto* quick = new QHBoxLayout;
    for (int i = 0; i < 8; ++i) {
        rb[i] = qv::ui::make<QRadioButton>(this, names[i], QString::fromUtf16(captions[i]));
        // Radio buttons of one parent are exclusive by default, and Qt then refuses to uncheck the
        // checked one. updateInterval has to clear all eight when the interval matches none of
        // them.
        rb[i]->setAutoExclusive(false);
        if (hints[i])
            rb[i]->setToolTip(QString::fromUtf16(hints[i]));
        quick->addWidget(rb[i]);
        // setChecked does not emit clicked, so updateInterval can tick a button without starting
        // another date change.
        connect(rb[i], &QRadioButton::clicked, this, [this, i] { quickClick(i); });
    }
    quick->addStretch(1);
    grid->addLayout(quick, row, 1, 1, 3);
    ++row;
    pbInterval = qv::ui::make<QProgressBar>(this, "pbInterval");
    pbInterval->setRange(0, 30);
    pbInterval->setValue(0);
    pbInterval->setFormat(u"%v"_s);
    pbInterval->setTextVisible(true);
    grid->addWidget(label("Label_interval", u"下次联系日期距登记日期间隔"_s), row, 0, 1, 1);
    grid->addWidget(pbInterval, row, 1, 1, 3);
    ++row;
    SB_Next = linkButton(this, "SB_Next", u"下次联系内容"_s);
    cbbNext = combo("cbbNext");
    grid->addWidget(SB_Next, row, 0);
    grid->addWidget(cbbNext, row, 1, 1, 3);
    // Ties each free-text box to its column of S_CustomHistory. The pairs must agree with
    // record(), which reads the same boxes into the fields of these names.
    for (const auto& [box, column, caption] : {std::tuple<QWidget*, const char16_t*, const char16_t*>{
                                                   DBE_whoDO, u"whoDo", u"经手人"},
                                               {cbbSubject, u"recSubject", u"记录摘要"},
                                               {cbbHowDo, u"howDo", u"处理意见"},
                                               {cbbNext, u"NextContent", u"下次联系内容"}})
        qv::ui::bindColumn(box, u"S_CustomHistory"_s, QString::fromUtf16(column), QString::fromUtf16(caption));
    ++row;

    // the calendar upload to a phone on the WLAN, offered for a new record
    chkUpload = qv::ui::make<QCheckBox>(this, "chkUpload", u"上传到手机"_s);
    lblWifi = label("lblWifi", u"默认上传日历的手机(Wifi)"_s);
    cbbWifiList = qv::ui::make<QComboBox>(this, "cbbWifiList");
    // Hidden: it only carries the default phone's name between the ini file, offerUpload and the
    // save.
    edtDefaultPhone = qv::ui::make<QLineEdit>(this, "edtDefaultPhone");
    edtDefaultPhone->setVisible(false);
    // Only offerUpload enables these, and only BB_appendClick calls it, so a stored record opened
    // by EditState starts without an upload.
    for (QWidget* w : std::initializer_list<QWidget*>{chkUpload, lblWifi, cbbWifiList})
        w->setEnabled(false);
    auto* upload = new QHBoxLayout;
    upload->addWidget(chkUpload);
    upload->addSpacing(12);
    upload->addWidget(lblWifi);
    upload->addWidget(cbbWifiList, 1);
    grid->addLayout(upload, row, 1, 1, 3);
    ++row;

    lblNotice1 = label("lblNotice1", u"注：双击左上角的客户姓名，可"_s);
    lblNotice2 = label("lblNotice2", u"查看该客户的详细资料。"_s);
    lblNotice1->setVisible(false);
    lblNotice2->setVisible(false);

    BB_append = qv::ui::make<QPushButton>(this, "BB_append", u"新增(&A)"_s);
    BB_save = qv::ui::make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    bb_exit = qv::ui::make<QPushButton>(this, "bb_exit", u"关闭(&X)"_s);
    for (QPushButton* b : {BB_append, BB_save, bb_exit})
        b->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    auto* notes = new QVBoxLayout;
    notes->addWidget(lblNotice1);
    notes->addWidget(lblNotice2);
    bottom->addLayout(notes);
    bottom->addStretch(1);
    bottom->addWidget(BB_append);
    bottom->addWidget(BB_save);
    bottom->addWidget(bb_exit);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid, 1);
    top->addLayout(bottom);

    connect(BB_append, &QPushButton::clicked, this, &TFEditHis::BB_appendClick);
    connect(BB_save, &QPushButton::clicked, this, &TFEditHis::BB_saveClick);
    connect(bb_exit, &QPushButton::clicked, this, &TFEditHis::bb_exitClick);
    connect(SB_Send, &QPushButton::clicked, this, &TFEditHis::SB_SendClick);
    connect(SB_HowDo, &QPushButton::clicked, this, &TFEditHis::SB_HowDoClick);
    connect(SB_Next, &QPushButton::clicked, this, &TFEditHis::SB_NextClick);
    connect(SB_NextTime, &QPushButton::clicked, this, &TFEditHis::SB_NextTimeClick);
    connect(SB_today, &QPushButton::clicked, this, [this] {
        DBE_recTime->setDate(qv::Clock::today());
        userEdited();
    });
    connect(cxDBDE_next, &qv::ui::DateBox::dateEdited, this, [this] {
        userEdited();
        cxDBDateEdit1PropertiesEditValueChanged();
    });
    // edits of the user mark the record changed
    connect(DBE_whoDO, &QLineEdit::textEdited, this, &TFEditHis::userEdited);
    connect(cxDBDE_next, &QLineEdit::textEdited, this, &TFEditHis::userEdited);
    // The interval counts from the record date, so a new record date moves the bar and the ticked
    // quick button; the next-contact date itself stays.
    connect(DBE_recTime, &qv::ui::DateBox::dateChanged, this, [this] {
        userEdited();
        if (isVisible() && !FLoading)
            updateInterval(normaliseNextTime(cxDBDE_next->dateTime()));
    });
    // editTextChanged also fires for text set by the code, which is why userEdited tests FLoading.
    for (QComboBox* c : {cbbSubject, cbbHowDo, cbbNext})
        connect(c, &QComboBox::editTextChanged, this, &TFEditHis::userEdited);
    connect(DBMemo1, &QPlainTextEdit::textChanged, this, &TFEditHis::userEdited);
    connect(DBCB_isDone, &QCheckBox::toggled, this, &TFEditHis::userEdited);
    // the phone defaults
    connect(cbbWifiList, &QComboBox::currentIndexChanged, this, [this] {
        // offerUpload fills and selects under FLoading, so its own choice of a phone does not mark
        // the defaults as changed.
        if (isVisible() && !FLoading)
            FDefaultChanged = true;
    });
    connect(chkUpload, &QCheckBox::toggled, this, [this](bool on) {
        chkUpload->setStyleSheet(on ? u"QCheckBox { color: red; }"_s : QString());
        if (isVisible() && !FLoading)
            FDefaultChanged = true;
    });
}

void TFEditHis::loadPickLists()
{
    const QSignalBlocker b1(cbbSubject), b2(cbbHowDo), b3(cbbNext);
    fillSorted(cbbSubject, listPath(kSubjectList), false);
    fillSorted(cbbHowDo, listPath(kHowDoList), false);
    fillSorted(cbbNext, listPath(kNextList), false);
}

void TFEditHis::reloadList(QComboBox* box, const QString& name)
{
    // the field keeps its value: reloading is no edit
    FLoading = true;
    fillSorted(box, listPath(name), true);
    FLoading = false;
}

// Sets FModified, which makes closeQuery ask and BB_appendClick refuse. Signals that arrive before
// the window is shown or under FLoading come from the code and are passed over.
void TFEditHis::userEdited()
{
    if (isVisible() && !FLoading)
        FModified = true;
}

void TFEditHis::loadCustomerLine()
{
    // Stays empty after a failed read or with a closed database, so the three boxes are cleared
    // rather than keeping the previous customer's texts.
    CustomerLine c;
    try {
        if (m_db.isOpen())
            c = qv::history::loadCustomerLine(m_db, FCustomId);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcHistory, this, u"无法读取客户资料。"_s, e);
    }
    DBCB_customId->setText(c.customName);
    edtCompany->setText(c.customCompany);
    edtNodeName->setText(c.nodeName);
}

// Selects the customer and empties the editor: FHistoryId becomes 0 and a default ContactRecord is
// shown, which has isDone ticked. It comes before startNewRecord, whose record takes FCustomId.
void TFEditHis::setCustomId(int aCustomId)
{
    FCustomId = aCustomId;
    loadCustomerLine();
    FHistoryId = 0;
    showRecord(ContactRecord{});
    FModified = false;
}

// Puts a record into the boxes without marking it changed. Under FLoading the record date's signal
// does not refresh the bar either, so a caller has to call updateInterval afterwards, as EditState
// and BB_appendClick do.
void TFEditHis::showRecord(const ContactRecord& r)
{
    FLoading = true;
    DBE_recNo->setText(r.recNo);
    DBE_whoDO->setText(r.whoDo);
    DBE_recTime->setDate(r.recTime);
    cbbSubject->setEditText(r.recSubject);
    cbbHowDo->setEditText(r.howDo);
    DBMemo1->setPlainText(r.recContent);
    DBCB_isDone->setChecked(r.isDone);
    cxDBDE_next->setDateTime(r.nextTime);
    cbbNext->setEditText(r.NextContent);
    FLoading = false;
}

// Reads the boxes back into a record. loadedValues stays empty here; BB_saveClick adds it for an
// update, which would otherwise write every column.
ContactRecord TFEditHis::record() const
{
    ContactRecord r;
    r.CHistoryID = FHistoryId;
    r.CustomId = FCustomId;
    r.recNo = DBE_recNo->text();
    r.whoDo = DBE_whoDO->text();
    r.recTime = DBE_recTime->date();
    r.recSubject = cbbSubject->currentText();
    r.howDo = cbbHowDo->currentText();
    r.recContent = DBMemo1->toPlainText();
    r.isDone = DBCB_isDone->isChecked();
    // A day still at 00:00 is stored as 09:00:00 even if the date handler has not run for it.
    r.nextTime = normaliseNextTime(cxDBDE_next->dateTime());
    r.NextContent = cbbNext->currentText();
    return r;
}

// Opens a stored record. False means that the row is gone or could not be read, and only the
// second case shows an error; the boxes and ids are then left as they were.
bool TFEditHis::EditState(qint64 aCHistoryID)
{
    std::optional<ContactRecord> r;
    try {
        r = loadContactRecord(m_db, aCHistoryID);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcHistory, this, u"无法读取客户交流记录。"_s, e);
        return false;
    }
    if (!r)
        return false;
    FHistoryId = r->CHistoryID;
    FCustomId = r->CustomId;
    // Kept for the save, which compares against these values to write just the changed columns and
    // to notice another save's change of one of them.
    m_loadedValues = r->loadedValues;
    loadCustomerLine();
    showRecord(*r);
    lblRemind->setText(r->nextTime.isValid() ? u"系统将于"_s + dateTimeText(r->nextTime) + u"到期提醒"_s : QString());
    // Comes after showRecord, because the record date is read from its box.
    updateInterval(r->nextTime);
    FNewRecord = false;
    FModified = false;
    return true;
}

// Starts a new record and hides the 新增 button, so no second one can be begun from this window.
void TFEditHis::startNewRecord()
{
    BB_appendClick();
    BB_append->setVisible(false);
}

void TFEditHis::showNotes()
{
    lblNotice1->setVisible(true);
    lblNotice2->setVisible(true);
}

void TFEditHis::BB_appendClick()
{
    if (FModified) {
        qv::hintWarning(u"交流记录已修改，请保存！"_s, this);
        return;
    }
    FNewRecord = true;
    FHistoryId = 0;
    if (FCustomId == -1)
        qv::showMessage(u"请重新选择客户，请检查！"_s, this);
    ContactRecord r;
    r.CustomId = FCustomId;
    r.isDone = true;
    r.whoDo = DM_ADOConn ? DM_ADOConn->GetLogUserName() : QString();
    // the serial shown now is a proposal: the save takes it again inside its transaction
    try {
        // A failure here is only logged and leaves the number blank; the save takes a serial of
        // its own anyway.
        if (m_db.isOpen())
            r.recNo = proposeSerial(m_db);
    } catch (const qv::db::DbError& e) {
        qCWarning(lcHistory) << "the next contact serial could not be read:" << e.text();
    }
    r.recTime = qv::Clock::today();
    showRecord(r);
    lblRemind->clear();
    updateInterval({});
    // The date box was emptied by the code, so the new record begins with no reminder change
    // pending.
    FNextChanged = false;
    offerUpload();
    // A new record counts as changed from the start: closing it unsaved asks first, and another
    // click on 新增 is refused.
    FModified = true;
}

void TFEditHis::offerUpload()
{
    // the phone upload is chosen only for a new record, when a phone app on the
    // WLAN has answered
    FLoading = true;
    m_uploadOffered = false;
    chkUpload->setEnabled(false);
    lblWifi->setEnabled(false);
    cbbWifiList->setEnabled(false);
    cbbWifiList->clear();
    qv::devicelink::DialServices& dev = qv::devicelink::current();
    // The tests run from left to right, so the phone service is asked only when the phone type is
    // 安卓(Wifi). If one fails, the list stays empty and the upload is switched off.
    const bool wifi = DM_ADOConn && DM_ADOConn->getMobileType() == u"安卓(Wifi)"_s && dev.GetMobileHandOk();
    const QStringList phones = wifi ? dev.onlineMobileNames() : QStringList();
    if (phones.isEmpty()) {
        chkUpload->setChecked(false);
    } else {
        cbbWifiList->addItems(phones);
        const int def = phones.indexOf(edtDefaultPhone->text());
        // The remembered phone is preselected when it is online, else the first one. With phones A
        // and B and default B, indexOf gives 1 and B is chosen; with default C it gives -1 and
        // index 0 is taken.
        cbbWifiList->setCurrentIndex(phones.size() > 1 && def >= 0 ? def : 0);
        m_uploadOffered = true;
        chkUpload->setEnabled(true);
        // With a single phone there is nothing to choose, so it is shown but the list stays
        // disabled.
        lblWifi->setEnabled(phones.size() > 1);
        cbbWifiList->setEnabled(phones.size() > 1);
    }
    FLoading = false;
}

// True stops the save, after a message and with the focus on the box to fill in where there is
// one. An upload that is unticked or was not offered gives no reason to refuse.
bool TFEditHis::uploadRefused()
{
    if (!chkUpload->isChecked() || !m_uploadOffered)
        return false;
    auto refuse = [this](const QString& text, QWidget* focus) {
        qv::hintWarning(text, this);
        if (focus)
            focus->setFocus();
        return true;
    };
    // The phone may have gone since offerUpload looked for it, so the connection is tested again.
    if (!qv::devicelink::current().GetMobileHandOk())
        return refuse(u"您选择了上传到手机，但是没有手机通过wifi连接到PC。"_s, nullptr);
    if (cbbWifiList->currentText().isEmpty())
        return refuse(u"请选择上传的手机。"_s, nullptr);
    if (!cxDBDE_next->dateTime().isValid())
        return refuse(u"您选择了上传到手机，请填写下次联系日期。"_s, cxDBDE_next);
    if (cbbNext->currentText().isEmpty())
        return refuse(u"您选择了上传到手机，请填写下次联系内容。"_s, cbbNext);
    return false;
}

void TFEditHis::saveDefaultPhone()
{
    qv::IniFile ini(listPath(kPhoneIni));
    // The tick is written only if the name was. FDefaultChanged is cleared even after a failure,
    // so closing the window does not report the same error again.
    if (!ini.writeString(u"MOBILE"_s, u"name"_s, edtDefaultPhone->text()) ||
        !ini.writeBool(u"MOBILE"_s, u"checked"_s, chkUpload->isChecked()))
        qv::reportError(lcHistory, this, u"无法保存默认手机设置。"_s, u"无法写入 "_s + listPath(kPhoneIni));
    FDefaultChanged = false;
}

void TFEditHis::quickClick(int index)
{
    // FDateChanging is set while the date handler runs and shows its warnings; a click then would
    // change the date underneath it.
    if (!isVisible() || FDateChanging || index < 0 || index > 7)
        return;
    const QDate recDate = DBE_recTime->date();
    // Counted from the record date, or from today if that is empty: 7天 on a record of the 1st
    // gives the 8th at 09:00:00.
    const QDateTime next = quickNextTime(recDate, kQuickDays[index], qv::Clock::today());
    if (next != cxDBDE_next->dateTime()) {
        cxDBDE_next->setDateTime(next);
        FModified = true;
        cxDBDateEdit1PropertiesEditValueChanged();
    } else {
        // The date is already this one, but the click has toggled the button, so the ticks are set
        // again from the two dates.
        updateInterval(normaliseNextTime(next));
    }
}

// Brings the label, the bar and the warnings in line with the next-contact date, for a date picked
// in the box as well as for a quick button, which calls this directly.
void TFEditHis::cxDBDateEdit1PropertiesEditValueChanged()
{
    if (!isVisible())
        return;
    FDateChanging = true;
    QDateTime dt = cxDBDE_next->dateTime();
    if (dt.isValid()) {
        // a next contact at midnight is due at nine
        dt = normaliseNextTime(dt);
        // The box is written only when the hour was filled in: 00:00 becomes 09:00:00, while 14:30
        // stays.
        if (dt != cxDBDE_next->dateTime())
            cxDBDE_next->setDateTime(dt);
        lblRemind->setText(u"系统将于"_s + dateTimeText(dt) + u"到期提醒"_s);
        updateInterval(dt);
        QStringList warnings;
        try {
            // If the count fails, the chosen date stands and no warnings are shown.
            warnings = nextDateWarnings(m_db, dt, cxDBDE_next->text(), FRules);
        } catch (const qv::db::DbError& e) {
            qCWarning(lcHistory) << "the contacts of the day could not be counted:" << e.text();
        }
        for (const QString& w : warnings)
            qv::hintInfo(w, this);
    } else {
        lblRemind->clear();
        updateInterval({});
    }
    // Set for an emptied date too, because the save then has to remove the old reminder event.
    FNextChanged = true;
    FDateChanging = false;
}

void TFEditHis::updateInterval(const QDateTime& next)
{
    // Reset first, so the early returns below leave an empty bar: without a record date, without a
    // next date, or with a next date before the record date.
    pbInterval->setRange(0, 30);
    pbInterval->setValue(0);
    const QDate recDate = DBE_recTime->date();
    if (!recDate.isValid())
        return;
    for (QRadioButton* b : rb)
        b->setChecked(false);
    const std::optional<int> days = intervalDays(recDate, next);
    if (!days)
        return;
    // Only an exact match ticks a button: 30 days tick rb4, 31 days none.
    for (int i = 0; i < 8; ++i)
        if (kQuickDays[i] == *days)
            rb[i]->setChecked(true);
    // The range goes before the value, since QProgressBar ignores a value outside its range. 30
    // days fill 30 of 365; 400 days widen the range to 400 and fill the whole bar.
    pbInterval->setRange(0, *days <= 365 ? 365 : *days);
    pbInterval->setValue(*days);
}

void TFEditHis::BB_saveClick()
{
    // typed dates are taken (or refused, saving nothing) before anything is read
    if (!qv::ui::DateBox::checkAll(this))
        return;
    BB_save->setFocus();
    if (FCustomId == -1)
        qv::showMessage(u"没有保存上，请检查！"_s, this);
    // an upload chosen is checked before anything is stored
    if (uploadRefused())
        return;
    const bool upload = chkUpload->isChecked() && m_uploadOffered;
    ContactRecord r = record();
    if (!FNewRecord)
        r.loadedValues = m_loadedValues;
    SaveRequest req;
    req.isNew = FNewRecord;
    req.reminderChanged = FNextChanged;
    req.shownName = DBCB_customId->text();
    req.today = qv::Clock::today();
    try {
        if (!m_db.isOpen())
            throw qv::db::DbError(u"数据库没有打开。"_s, qv::db::DbError::Kind::Connection);
        saveContactRecord(m_db, r, req);
    } catch (const std::exception& e) {
        qCWarning(lcHistory) << "the contact record could not be saved:" << e.what();
        // another counter's change and a busy file are named; the window keeps what was typed
        qv::hintError(u"无法保存客户交流记录。\n\r\n\r"_s + qv::db::saveFailureText(e, u"保存出错。"_s), this);
        return;
    }
    // The save has put the stored id and the written values into r. With these taken over and
    // FNewRecord cleared, the window stands for a stored row.
    FHistoryId = r.CHistoryID;
    m_loadedValues = r.loadedValues;
    FNewRecord = false;
    FModified = false;
    // The final serial may differ from the proposed one. It and the stored next date are shown
    // under FLoading, so the record does not count as changed again.
    FLoading = true;
    DBE_recNo->setText(r.recNo);
    if (r.nextTime.isValid())
        cxDBDE_next->setDateTime(r.nextTime);
    FLoading = false;
    // the schedule window drops its due list and shows the replaced event through the
    // save's change notice
    if (req.reminderChanged)
        FNextChanged = false;
    // The calendar upload to a phone comes here, after the commit, so that a phone
    // never holds a reminder the database does not.
    if (upload) {
        const QString phone = cbbWifiList->currentText();
        QString description;
        try {
            // A customer who is gone brings a message, a failed read only a log entry; in both
            // cases the upload still goes ahead.
            bool found = false;
            description = uploadDescription(m_db, {r.CustomId, QDateTime(r.recTime, QTime(0, 0)), r.recSubject,
                                                   r.recContent},
                                            &found);
            if (!found)
                qv::showMessage(QString::fromUtf16(kCustomerGoneText), this);
        } catch (const qv::db::DbError& e) {
            qCWarning(lcHistory) << "the customer of the upload could not be read:" << e.text();
        }
        // The record is already committed, so a failed upload changes only the messages; the row
        // stays and the window closes all the same.
        const UploadResult up = UpWifiCalendar(this, phone, calendarEntry(r.NextContent, r.nextTime, description));
        if (up.ok) {
            // A phone becomes the default only after an upload to it has worked.
            if (phone != edtDefaultPhone->text()) {
                edtDefaultPhone->setText(phone);
                FDefaultChanged = true;
            }
            if (FDefaultChanged)
                saveDefaultPhone();
            qv::hintInfo(u"保存完成。\r\n上传到手机完成。"_s, this);
        } else {
            qv::hintInfo(u"保存完成。"_s, this);
            qv::hintWarning(u"上传到手机出错："_s + up.reason, this);
        }
    } else {
        qv::hintInfo(u"保存完成。"_s, this);
    }
    FCloseResult = QDialog::Accepted;
    FCustomId = r.CustomId;
    if (FCustomId == -1)
        qv::showMessage(u"保存后客户姓名丢失，请检查！"_s, this);
    // Calling done directly passes by reject and so closeQuery's question.
    QDialog::done(FCloseResult);
}

// Decides whether the window may close. The question comes only for a changed record, and any
// answer but Yes keeps the window open.
bool TFEditHis::closeQuery()
{
    bb_exit->setFocus();
    if (FModified &&
        qv::messageBox(this, u"交流记录已修改，不保存退出吗？"_s, u"提示"_s, qv::MbIcon::Warning,
                       qv::MbButtons::YesNo) != qv::MbResult::Yes)
        return false;
    // The phone defaults are kept even if the changes to the record are dropped.
    if (FDefaultChanged)
        saveDefaultPhone();
    return true;
}

void TFEditHis::bb_exitClick() { reject(); }

// Esc, the close button of the window frame and 关闭 all arrive here, since QDialog's close event
// calls reject. FCloseResult stays Rejected until a save has succeeded.
void TFEditHis::reject()
{
    if (!closeQuery())
        return;
    QDialog::done(FCloseResult);
}

void TFEditHis::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored; the steps below belong to a showing by the program.
    if (e->spontaneous())
        return;
    FDefaultChanged = false;
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

// Handles releases and double clicks on the customer label. They are consumed whatever the mouse
// button, but only a release of the left one opens the customer. The type is tested before the
// cast, which is valid for mouse events only.
bool TFEditHis::eventFilter(QObject* o, QEvent* e)
{
    if (o == st_Custom && (e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::MouseButtonDblClick)) {
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && e->type() == QEvent::MouseButtonRelease)
            st_CustomClick();
        return true;
    }
    return QDialog::eventFilter(o, e);
}

void TFEditHis::st_CustomClick()
{
    if (FCustomId == -1)
        return;
    qv::openWindow(qv::OpenCustomerEditor{.customId = FCustomId, .caption = u"人员信息编辑"_s, .lookOnly = true}, this);
}

// The box is refilled only when editList returns true, and reloadList then keeps its text. The
// next two handlers do the same for their lists.
void TFEditHis::SB_SendClick()
{
    if (TFHowSendList::editList(this, kSubjectList, u"编辑记录摘要"_s, cbbSubject))
        reloadList(cbbSubject, kSubjectList);
}

void TFEditHis::SB_HowDoClick()
{
    if (TFHowSendList::editList(this, kHowDoList, u"编辑处理意见"_s, cbbHowDo))
        reloadList(cbbHowDo, kHowDoList);
}

void TFEditHis::SB_NextClick()
{
    if (TFHowSendList::editList(this, kNextList, u"编辑下次联系内容"_s, cbbNext))
        reloadList(cbbNext, kNextList);
}

void TFEditHis::SB_NextTimeClick()
{
    // TFSetupHis accepts only after the rules were written. FRules is a copy read when the window
    // was built, so without reading it again the old rules would go on deciding the warnings.
    qv::ui::Modal<TFSetupHis> d(this);
    if (d.exec())
        FRules = loadWarningRules(listPath(kRulesIni));
}

// ------------------------------------------------------------ TFSetupHis

TFSetupHis::TFSetupHis(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"FSetupHis"_s);
    setWindowTitle(u"跟踪提醒设置"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    edt_nextnum = qv::ui::make<QSpinBox>(this, "edt_nextnum");
    // 0 turns the count warning off. setValue clamps to this range, so a stored 12000 would show
    // as 9999.
    edt_nextnum->setRange(0, 9999);
    chk_sat = qv::ui::make<QCheckBox>(this, "chk_sat", u"联系日期为星期六时弹出提示"_s);
    chk_sun = qv::ui::make<QCheckBox>(this, "chk_sun", u"联系日期为星期天时弹出提示"_s);
    BB_save = qv::ui::make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    bb_exit = qv::ui::make<QPushButton>(this, "bb_exit", u"关闭(&X)"_s);
    auto* num = new QHBoxLayout;
    num->addWidget(qv::ui::make<QLabel>(this, "Label1", u"联系日期当天提醒数超过"_s));
    num->addWidget(edt_nextnum);
    num->addWidget(qv::ui::make<QLabel>(this, "Label2", u"条时录入时弹出提示（0为不提示）"_s));
    num->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BB_save);
    buttons->addWidget(bb_exit);
    auto* v = new QVBoxLayout(this);
    v->addLayout(num);
    v->addWidget(chk_sat);
    v->addWidget(chk_sun);
    v->addLayout(buttons);
    const WarningRules r = loadWarningRules(qv::programFolder() + kRulesIni);
    edt_nextnum->setValue(r.nextNum);
    chk_sat->setChecked(r.sat);
    chk_sun->setChecked(r.sun);
    connect(BB_save, &QPushButton::clicked, this, &TFSetupHis::BB_saveClick);
    connect(bb_exit, &QPushButton::clicked, this, &QDialog::reject);
}

// Writes the three rules together. After a failed write the dialog stays open with its entries;
// accept comes last because its result makes SB_NextTimeClick read the rules again.
void TFSetupHis::BB_saveClick()
{
    WarningRules r;
    r.nextNum = edt_nextnum->value();
    r.sat = chk_sat->isChecked();
    r.sun = chk_sun->isChecked();
    if (!saveWarningRules(qv::programFolder() + kRulesIni, r)) {
        qv::hintError(u"无法保存设置。"_s, this);
        return;
    }
    qv::hintInfo(u"设置完成！"_s, this);
    accept();
}
