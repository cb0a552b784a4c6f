/*
 * Edits one special reminder of a customer, which is kept as a contact record: the reminder type
 * goes into whoDo, the date into nextTime and the days of advance notice into howDo.
 * BB_appendClick() empties the window for a new reminder, EditState() fills it from a stored one,
 * and BB_saveClick() gathers the controls into a record again. The solar date is the one that is
 * saved; the lunar boxes are a second view of it, kept in step by showLunarOfDate() and
 * lunarCloseUp(). The flags FLunarFilling and FLunarChanged tell the program's own filling from
 * the user's edits, so that the two conversions don't set each other off.
 */
#include "EditSNotice.h"
#include "ComboKit.h"

#include "BoxColumns.h"
#include "Clock.h"
#include "DateBox.h"
#include "Db.h"
#include "MsgBox.h"
#include "NoticeRules.h"
#include "Openings.h"
#include "ProgramDb.h"
#include "Report.h"
#include "ScheduleRules.h"
#include "TavoCalendar.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "WindowOpeners.h"
#include "TextBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace qv::history;

struct TFEditSNotice::Controls {
    QLineEdit* DBCB_customId = nullptr;
    QComboBox* cbbBirhAlarm = nullptr;
    qv::ui::DateBox* cxDBDE_birth = nullptr;
    QSpinBox* cxDBSE_preDay = nullptr;
    QLineEdit* DBE_subject = nullptr;
    QPlainTextEdit* DBMemo1 = nullptr;
    QComboBox* cbbHzYear = nullptr;
    QComboBox* cbbHzMonth = nullptr;
    QComboBox* cbbHZDay = nullptr;
    QPushButton* btnCnCal = nullptr;
    QPushButton* BB_append = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* bb_exit = nullptr;
};

namespace {

// Both ends are included, so 1 to 12 gives twelve entries. NoInsert keeps typed numbers out of the
// list, and index -1 leaves the box empty, which lunarCloseUp() reads as a date not yet complete.
QComboBox* lunarNumberBox(QWidget* parent, const char* name, int from, int to)
{
    auto* c = qv::ui::make<QComboBox>(parent, name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    for (int i = from; i <= to; ++i)
        c->addItem(QString::number(i));
    c->setCurrentIndex(-1);
    return c;
}

} // namespace

TFEditSNotice::TFEditSNotice(QWidget* parent)
    : TCustomerRowEditor(parent, "FEditSNotice", u"特别提醒"_s), d(std::make_unique<Controls>())
{
    buildControls();
    FLunarChanged = false;
    FSaved = false;
}

// The Controls type is complete in this file, as the deletion by unique_ptr requires.
TFEditSNotice::~TFEditSNotice() = default;

void TFEditSNotice::buildControls()
{
    resize(520, 400);
    auto* grid = new QGridLayout;
    auto label = [this](const char* name, const QString& text) { return qv::ui::make<QLabel>(this, name, text); };
    int row = 0;

    d->DBCB_customId = makeCustomerBox();
    grid->addWidget(label("lblCustom", u"客户姓名"_s), row, 0);
    grid->addWidget(d->DBCB_customId, row, 1, 1, 3);
    ++row;

    d->cbbBirhAlarm = qv::ui::make<QComboBox>(this, "cbbBirhAlarm");
    // These texts are also the stored values: BB_saveClick() writes the chosen one to whoDo and
    // EditState() looks it up again. With a changed wording, rows saved earlier would no longer
    // find their type.
    d->cbbBirhAlarm->addItems({QString::fromUtf16(kNoticeYearlySolar), QString::fromUtf16(kNoticeYearlyLunar),
                               QString::fromUtf16(kNoticeOnce)});
    d->cbbBirhAlarm->setCurrentIndex(-1);
    grid->addWidget(label("lblAlarm", u"提醒类型"_s), row, 0);
    grid->addWidget(d->cbbBirhAlarm, row, 1, 1, 3);
    ++row;

    d->cxDBDE_birth = qv::ui::makeDateBox(this, "cxDBDE_birth", u"公历日期"_s);
    d->btnCnCal = qv::ui::make<QPushButton>(this, "btnCnCal", u"万年历"_s);
    d->btnCnCal->setAutoDefault(false);
    auto* solarRow = new QHBoxLayout;
    solarRow->addWidget(d->cxDBDE_birth, 1);
    solarRow->addWidget(d->btnCnCal);
    grid->addWidget(label("lblBirth", u"公历日期"_s), row, 0);
    grid->addLayout(solarRow, row, 1, 1, 3);
    ++row;

    d->cbbHzYear = lunarNumberBox(this, "cbbHzYear", 1901, 2099);
    d->cbbHzMonth = lunarNumberBox(this, "cbbHzMonth", 1, 12);
    d->cbbHZDay = lunarNumberBox(this, "cbbHZDay", 1, 30);
    auto* lunarRow = new QHBoxLayout;
    lunarRow->addWidget(d->cbbHzYear, 2);
    lunarRow->addWidget(new QLabel(u"年"_s, this));
    lunarRow->addWidget(d->cbbHzMonth, 1);
    lunarRow->addWidget(new QLabel(u"月"_s, this));
    lunarRow->addWidget(d->cbbHZDay, 1);
    lunarRow->addWidget(new QLabel(u"日"_s, this));
    grid->addWidget(label("lblLunar", u"农历日期"_s), row, 0);
    grid->addLayout(lunarRow, row, 1, 1, 3);
    ++row;

    d->cxDBSE_preDay = qv::ui::make<QSpinBox>(this, "cxDBSE_preDay");
    // EditState() clamps the stored number to the same 0 to 31; change both together.
    d->cxDBSE_preDay->setRange(0, 31);
    // set by the arrows only
    if (auto* e = d->cxDBSE_preDay->findChild<QLineEdit*>())
        e->setReadOnly(true);
    auto* preRow = new QHBoxLayout;
    preRow->addWidget(label("lblPre", u"提前"_s));
    preRow->addWidget(d->cxDBSE_preDay);
    preRow->addWidget(label("lblPreDays", u"天提醒"_s));
    preRow->addStretch(1);
    grid->addLayout(preRow, row, 1, 1, 3);
    ++row;

    d->DBE_subject = qv::ui::make<QLineEdit>(this, "DBE_subject");
    grid->addWidget(label("lblSubject", u"提醒摘要"_s), row, 0);
    grid->addWidget(d->DBE_subject, row, 1, 1, 3);
    ++row;

    d->DBMemo1 = qv::ui::make<qv::ui::TextBox>(this, "DBMemo1");
    grid->addWidget(label("lblContent", u"提醒内容"_s), row, 0, Qt::AlignTop);
    grid->addWidget(d->DBMemo1, row, 1, 1, 3);
    grid->setRowStretch(row, 1);
    qv::ui::bindColumn(d->DBE_subject, u"S_CustomHistory"_s, u"recSubject"_s, u"提醒摘要"_s);
    qv::ui::bindColumn(d->DBMemo1, u"S_CustomHistory"_s, u"recContent"_s, u"提醒内容"_s);

    d->BB_append = qv::ui::make<QPushButton>(this, "BB_append", u"新增(&A)"_s);
    d->BB_save = qv::ui::make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    d->bb_exit = qv::ui::make<QPushButton>(this, "bb_exit", u"关闭(&X)"_s);
    for (QPushButton* b : {d->BB_append, d->BB_save, d->bb_exit})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(d->BB_append);
    buttons->addWidget(d->BB_save);
    buttons->addWidget(d->bb_exit);

    auto* v = new QVBoxLayout(this);
    v->addLayout(grid, 1);
    v->addLayout(buttons);

    connect(d->BB_append, &QPushButton::clicked, this, &TFEditSNotice::BB_appendClick);
    connect(d->BB_save, &QPushButton::clicked, this, &TFEditSNotice::BB_saveClick);
    connect(d->bb_exit, &QPushButton::clicked, this, &TFEditSNotice::bb_exitClick);
    connect(d->btnCnCal, &QPushButton::clicked, this, &TFEditSNotice::btnCnCalClick);
    // also while hidden: opening a row fills the lunar boxes
    connect(d->cxDBDE_birth, &qv::ui::DateBox::dateChanged, this, &TFEditSNotice::showLunarOfDate);
    for (QComboBox* l : {d->cbbHzYear, d->cbbHzMonth, d->cbbHZDay}) {
        // Text set by showLunarOfDate(), or set before the window is shown, is not the user's
        // edit. Without these tests lunarCloseUp() would convert such values back into a solar
        // date.
        connect(l, &QComboBox::currentTextChanged, this, [this] {
            if (!FLunarFilling && isVisible())
                FLunarChanged = true;
        });
        qv::ui::onValueChanged(l, this, [this] { lunarCloseUp(); });
    }
}

// Id 0 makes BB_saveClick() start from an empty record. The type and the date are left empty on
// purpose: a save is refused until both are chosen.
void TFEditSNotice::BB_appendClick()
{
    FHistoryId = 0;
    FRecTime = qv::Clock::today();
    d->cbbBirhAlarm->setCurrentIndex(-1);
    d->cxDBDE_birth->setDate({});
    d->cxDBSE_preDay->setValue(0);
    d->DBE_subject->clear();
    d->DBMemo1->clear();
    showLunarOfDate();
}

bool TFEditSNotice::EditState(qint64 aCHistoryID)
{
    const std::optional<ContactRecord> r = openRow(aCHistoryID, u"无法读取特别提醒。"_s);
    if (!r)
        return false;
    FRecTime = r->recTime;
    // findText() gives -1 for a text that is not among the three types; the box is then empty and
    // a save asks for a type.
    d->cbbBirhAlarm->setCurrentIndex(d->cbbBirhAlarm->findText(r->whoDo));
    d->cxDBDE_birth->setDate(r->nextTime.date());
    // howDo is a text column. Text that is no number gives 0, and a stored 45 is shown as 31.
    d->cxDBSE_preDay->setValue(std::clamp(r->howDo.trimmed().toInt(), 0, 31));
    d->DBE_subject->setText(r->recSubject);
    d->DBMemo1->setPlainText(r->recContent);
    // Called directly too, so the lunar boxes are filled even if setting the date raised no
    // signal.
    showLunarOfDate();
    return true;
}

void TFEditSNotice::showLunarOfDate()
{
    const QDate date = d->cxDBDE_birth->date();
    if (!date.isValid())
        return;
    int y = 0, m = 0, day = 0;
    qv::sched::gLToNL(date, &y, &m, &day);
    // Year 0 is treated as no lunar date for this day, and the boxes keep their text.
    if (y == 0)
        return;
    // The boxes change one after the other, so between the calls they hold a mixed date, such as
    // the new year with the old month. The flag keeps these steps from counting as edits.
    FLunarFilling = true;
    d->cbbHzYear->setCurrentText(QString::number(y));
    d->cbbHzMonth->setCurrentText(QString::number(m));
    d->cbbHZDay->setCurrentText(QString::number(day));
    FLunarFilling = false;
}

void TFEditSNotice::lunarCloseUp()
{
    if (!FLunarChanged)
        return;
    // Cleared before the checks, so one edit leads to at most one conversion or warning; a further
    // call without a new edit returns at once.
    FLunarChanged = false;
    const QString y = d->cbbHzYear->currentText().trimmed();
    const QString m = d->cbbHzMonth->currentText().trimmed();
    const QString day = d->cbbHZDay->currentText().trimmed();
    if (y.isEmpty() || m.isEmpty() || day.isEmpty())
        return;
    // The boxes accept typed text, and toInt() turns "abc" into 0, so ChkHzDate() has to judge the
    // numbers before ToGreg() gets them.
    const THzDate hz{y.toInt(), m.toInt(), day.toInt(), false};
    if (!TTavoCalendar::ChkHzDate(hz)) {
        qv::messageBox(this, u"该日期不是个合法的农历日期："_s, u"提示"_s, qv::MbIcon::Warning);
        return;
    }
    const QDate solar = TTavoCalendar::ToGreg(hz);
    // Setting the date runs showLunarOfDate() through dateChanged, which rewrites the lunar boxes
    // under FLunarFilling, so the exchange ends there.
    if (solar.isValid() && solar != TTavoCalendar::NoDate() && solar != d->cxDBDE_birth->date())
        d->cxDBDE_birth->setDate(solar);
}

// Remembers the date without showing it; btnCnCalClick() moves it into the date box.
void TFEditSNotice::setBirthDate(const QDate& birthDate) { FPickedDate = birthDate; }

void TFEditSNotice::btnCnCalClick()
{
    // The calendar opens at the date in the box, or at today if the box is empty. Closing it
    // without a pick leaves everything as it was.
    qv::OpenPerpetualCalendar open{.date = qv::Clock::today(), .picker = true};
    if (const QDate shown = d->cxDBDE_birth->date(); shown.isValid())
        open.date = shown;
    const std::optional<QDate> picked = qv::openWindow(open, this).picked;
    if (!picked)
        return;
    setBirthDate(*picked);
    if (FPickedDate != d->cxDBDE_birth->date())
        d->cxDBDE_birth->setDate(FPickedDate);
}

// The date boxes' own check comes first, then the two required fields, each moving the focus to
// the control to be filled. Any refusal returns before a record is built.
void TFEditSNotice::BB_saveClick()
{
    if (!qv::ui::DateBox::checkAll(this))
        return;
    if (!d->cxDBDE_birth->date().isValid()) {
        qv::messageBox(this, u"请填写提醒日期。"_s, u"提示"_s, qv::MbIcon::Warning);
        d->cxDBDE_birth->setFocus();
        return;
    }
    if (d->cbbBirhAlarm->currentText().isEmpty()) {
        qv::messageBox(this, u"请选择提醒类型。"_s, u"提示"_s, qv::MbIcon::Warning);
        d->cbbBirhAlarm->setFocus();
        return;
    }
    // Starting from the loaded record keeps the columns this window has no control for; an empty
    // record would blank them in an existing row.
    ContactRecord r = FHistoryId != 0 ? m_loaded : ContactRecord{};
    r.CHistoryID = FHistoryId;
    r.CustomId = FCustomId;
    // An existing reminder keeps its recording date; today steps in when none is set.
    r.recTime = FRecTime.isValid() ? FRecTime : qv::Clock::today();
    r.isDone = true;
    r.whoDo = d->cbbBirhAlarm->currentText();
    // The reminder is for a whole day, so the time part is set to midnight.
    r.nextTime = QDateTime(d->cxDBDE_birth->date(), QTime(0, 0));
    r.howDo = QString::number(d->cxDBSE_preDay->value());
    r.recSubject = d->DBE_subject->text();
    r.recContent = d->DBMemo1->toPlainText();
    const QString shownName = d->DBCB_customId->text();
    if (!runWindowSave(this, m_db, u"无法保存特别提醒。"_s,
                       [&] { saveSpecialReminder(m_db, r, shownName, qv::Clock::today()); }))
        return;
    // Reached after a successful save only. The id and recording date are read back from r, and r
    // becomes the base of the next save, since the window stays open.
    FHistoryId = r.CHistoryID;
    FRecTime = r.recTime;
    m_loaded = r;
    FSaved = true;
}

void TFEditSNotice::bb_exitClick() { reject(); }

void TFEditSNotice::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (e->spontaneous())
        return;
    // Whatever was filled in while opening is not a user's edit. A spontaneous show, such as a
    // restore from minimised, has returned above, so an edit in progress keeps its flag.
    FLunarChanged = false;
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}
