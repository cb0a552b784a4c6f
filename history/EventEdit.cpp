/*
 * Edits one schedule event and writes it to the database itself. setEvent spreads the event over
 * the controls and keeps a copy in m_event; event() lays the control values over that copy, and OK
 * inserts or updates the result. A RecordID of 0 marks an event not stored yet. Deleting also ends
 * the dialog as accepted, so a caller has to ask deleted() before it uses saved().
 */
#include "EventEdit.h"

#include "Clock.h"
#include "DateBox.h"
#include "Db.h"
#include "MsgBox.h"
#include "Report.h"
#include "WindowKit.h"
#include "TextBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace qv::sched;

// The position in this list is the repeat code that event() stores, so moving or inserting an
// entry would change the meaning of stored events. For example, position 6 is 每年(按日期).
QStringList TDlgEventEdit::repeatNames()
{
    return {u"不重复"_s,         u"每天"_s,          u"每周"_s,          u"每月(第几周的星期几)"_s,
            u"每月(按日期)"_s,   u"每年(按天数)"_s,  u"每年(按日期)"_s,  u"每隔几天"_s};
}

TDlgEventEdit::TDlgEventEdit(const QSqlDatabase& db, QWidget* parent) : QDialog(parent), m_db(db)
{
    setObjectName(u"DlgEventEdit"_s);
    setWindowTitle(u"事件"_s);
    auto* form = new QFormLayout;
    m_description = qv::ui::make<QLineEdit>(this, "edtDescription");
    m_description->setMaxLength(255);
    form->addRow(u"事件描述："_s, m_description);
    // 24-hour times
    m_start = qv::ui::makeDateBox(this, "dtStart", u"开始时间"_s, qv::ui::DateBox::Kind::DateTime);
    m_start->setDisplayFormat(u"yyyy-MM-dd HH:mm"_s);
    // Start and end are required, unlike the end of the repetition, which may stay empty and then
    // counts as no end.
    m_start->setRequired(true);
    m_end = qv::ui::makeDateBox(this, "dtEnd", u"结束时间"_s, qv::ui::DateBox::Kind::DateTime);
    m_end->setDisplayFormat(u"yyyy-MM-dd HH:mm"_s);
    m_end->setRequired(true);
    form->addRow(u"开始时间："_s, m_start);
    form->addRow(u"结束时间："_s, m_end);
    m_allDay = qv::ui::make<QCheckBox>(this, "chkAllDay", u"全天事件"_s);
    form->addRow(QString(), m_allDay);
    m_category = qv::ui::make<QComboBox>(this, "cbCategory");
    // The index is stored as the category, so 0 to 9 here must match the bounds used in setEvent.
    for (int i = 0; i < 10; ++i)
        m_category->addItem(u"种类 "_s + QString::number(i));
    form->addRow(u"种类："_s, m_category);

    m_alarm = qv::ui::make<QCheckBox>(this, "chkAlarmSet", u"提醒"_s);
    m_advance = qv::ui::make<QSpinBox>(this, "spnAlarmAdvance");
    m_advance->setRange(0, 9999);
    m_advanceType = qv::ui::make<QComboBox>(this, "cbAlarmAdvanceType");
    // The index is stored as AlarmAdvType: 0 minutes, 1 hours, 2 days. An advance of 15 with index
    // 0 means 15 minutes.
    m_advanceType->addItems({u"分钟"_s, u"小时"_s, u"天"_s});
    auto* alarmRow = new QHBoxLayout;
    alarmRow->addWidget(m_alarm);
    alarmRow->addWidget(new QLabel(u"提前"_s, this));
    alarmRow->addWidget(m_advance);
    alarmRow->addWidget(m_advanceType);
    alarmRow->addStretch();
    form->addRow(u"提醒："_s, alarmRow);

    m_repeat = qv::ui::make<QComboBox>(this, "cbRepeatCode");
    m_repeat->addItems(repeatNames());
    m_interval = qv::ui::make<QSpinBox>(this, "spnCustomInterval");
    // Starts at 1, so an interval of no days cannot be entered; event() writes 0 itself for the
    // other repeat codes.
    m_interval->setRange(1, 9999);
    auto* repeatRow = new QHBoxLayout;
    repeatRow->addWidget(m_repeat);
    repeatRow->addWidget(new QLabel(u"间隔天数"_s, this));
    repeatRow->addWidget(m_interval);
    repeatRow->addStretch();
    form->addRow(u"重复："_s, repeatRow);
    m_hasRangeEnd = qv::ui::make<QCheckBox>(this, "chkRepeatRangeEnd", u"重复到"_s);
    m_rangeEnd = qv::ui::makeDateBox(this, "dtRepeatRangeEnd", u"重复到"_s);
    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(m_hasRangeEnd);
    rangeRow->addWidget(m_rangeEnd);
    rangeRow->addStretch();
    form->addRow(QString(), rangeRow);
    m_notes = qv::ui::make<qv::ui::TextBox>(this, "edtNotes");
    form->addRow(u"备注："_s, m_notes);

    auto* ok = qv::ui::make<QPushButton>(this, "BB_OK", u"确定(&O)"_s);
    auto* cancel = qv::ui::make<QPushButton>(this, "BB_Cancel", u"取消(&C)"_s);
    // only a stored event can be deleted
    m_delete = qv::ui::make<QPushButton>(this, "BB_Delete", u"删除(&D)"_s);
    // Keeps Enter from landing on the delete button when it has the focus; OK is the default
    // instead.
    m_delete->setAutoDefault(false);
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_delete);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TDlgEventEdit::BB_OKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_delete, &QPushButton::clicked, this, &TDlgEventEdit::BB_DeleteClick);
    connect(m_alarm, &QCheckBox::toggled, this, &TDlgEventEdit::updateEnabled);
    connect(m_repeat, &QComboBox::currentIndexChanged, this, &TDlgEventEdit::updateEnabled);
    connect(m_hasRangeEnd, &QCheckBox::toggled, this, &TDlgEventEdit::updateEnabled);
    resize(460, 420);
    // Fills the form for a new event, so the dialog is usable without a call of setEvent. It has
    // to come last, as setEvent writes to the controls made above.
    setEvent(Event{});
}

void TDlgEventEdit::setEvent(const Event& ev)
{
    m_event = ev;
    m_description->setText(ev.Description);
    // Without a valid start the event begins today at 9:00. The end is read from the start box, so
    // the start must be set first: 1800 seconds later gives 9:00 to 9:30.
    m_start->setDateTime(ev.StartTime.isValid() ? ev.StartTime : QDateTime(qv::Clock::today(), QTime(9, 0)));
    m_end->setDateTime(ev.EndTime.isValid() ? ev.EndTime : m_start->dateTime().addSecs(1800));
    m_allDay->setChecked(ev.AllDayEvent);
    // A stored value outside the list is moved to the nearest entry, for example 12 to 9 and -1 to
    // 0, and OK then stores that entry. The alarm unit and the repeat code are bounded the same
    // way.
    m_category->setCurrentIndex(qBound(0, ev.Category, 9));
    m_alarm->setChecked(ev.AlarmSet);
    m_advance->setValue(ev.AlarmAdv);
    m_advanceType->setCurrentIndex(qBound(0, ev.AlarmAdvType, 2));
    m_repeat->setCurrentIndex(qBound(0, ev.RepeatCode, 7));
    // Events without a custom repetition carry 0, which lies below the minimum of the box.
    m_interval->setValue(qMax(1, ev.CustInterval));
    // The zero date stands for no end. The picker then offers one year after the start, which
    // counts only once the box is ticked.
    const bool hasEnd = !isZeroDate(ev.RepeatRangeEnd);
    m_hasRangeEnd->setChecked(hasEnd);
    m_rangeEnd->setDate(hasEnd ? ev.RepeatRangeEnd.date() : m_start->date().addYears(1));
    m_notes->setPlainText(ev.Note);
    m_delete->setVisible(ev.RecordID != 0);
    updateEnabled();
}

Event TDlgEventEdit::event() const
{
    // Starts from the copy given to setEvent, so RecordID and other fields without a control
    // survive the edit.
    Event e = m_event;
    e.Description = m_description->text();
    e.StartTime = m_start->dateTime();
    e.EndTime = m_end->dateTime();
    e.AllDayEvent = m_allDay->isChecked();
    e.Category = m_category->currentIndex();
    e.AlarmSet = m_alarm->isChecked();
    e.AlarmAdv = m_advance->value();
    e.AlarmAdvType = m_advanceType->currentIndex();
    e.RepeatCode = m_repeat->currentIndex();
    // The spin box keeps a number while it is disabled; that number must not reach an event of
    // another repeat code.
    e.CustInterval = e.RepeatCode == rcCustom ? m_interval->value() : 0;
    // The tick also stays set while the repetition is off, so the repeat code is tested as well as
    // the tick and the date. When one of them fails, the zero date is stored, which setEvent reads
    // back as no end.
    e.RepeatRangeEnd =
        e.RepeatCode != rcNone && m_hasRangeEnd->isChecked() && !m_rangeEnd->isEmpty() ? m_rangeEnd->dateTime() : zeroDate();
    e.Note = m_notes->toPlainText();
    return e;
}

void TDlgEventEdit::updateEnabled()
{
    // Only enables and disables; values and ticks are kept, so switching the repetition off and on
    // again brings the former choice back.
    m_advance->setEnabled(m_alarm->isChecked());
    m_advanceType->setEnabled(m_alarm->isChecked());
    const int code = m_repeat->currentIndex();
    m_interval->setEnabled(code == rcCustom);
    m_hasRangeEnd->setEnabled(code != rcNone);
    m_rangeEnd->setEnabled(code != rcNone && m_hasRangeEnd->isChecked());
}

void TDlgEventEdit::BB_OKClick()
{
    if (!qv::ui::DateBox::checkAll(this))
        return;
    Event e = event();
    // Equal times are refused too, so 9:00 to 9:00 does not pass. The test ignores the all-day
    // tick, and such events also need a later end.
    if (e.EndTime <= e.StartTime) {
        qv::hintWarning(u"结束时间必须晚于开始时间！"_s, this);
        m_end->setFocus();
        return;
    }
    try {
        // updateEvent gets the edited event and the one loaded before. Its false result is the
        // case of a row that is gone.
        if (e.RecordID == 0) {
            insertEvent(m_db, e);
        } else if (!updateEvent(m_db, e, m_event)) {
            // removed meanwhile: stored again as a new event
            e.RecordID = 0;
            // The id is cleared first, because 0 is what marks an event as not stored yet.
            insertEvent(m_db, e);
        }
    } catch (const qv::db::DbError& err) {
        // The dialog stays open and m_event is unchanged, so OK can be pressed again with the same
        // input.
        qv::reportError(lcHistory, this, u"无法保存。"_s, err);
        return;
    }
    // Set only after the write succeeded; saved() hands out this member.
    m_event = e;
    accept();
}

QString TDlgEventEdit::deleteQuestion() { return u"确定要删除该事件吗？"_s; }

void TDlgEventEdit::BB_DeleteClick()
{
    // The button is hidden for a new event; this also covers a call that comes another way.
    if (m_event.RecordID == 0)
        return;
    if (qv::messageBox(this, deleteQuestion(), u"提示"_s, qv::MbIcon::Question, qv::MbButtons::YesNo) !=
        qv::MbResult::Yes)
        return;
    try {
        deleteEvent(m_db, m_event.RecordID);
    } catch (const qv::db::DbError& err) {
        qv::reportError(lcHistory, this, u"无法删除。"_s, err);
        return;
    }
    // m_event still holds the deleted event, so this flag is what tells a deletion from a save.
    m_deleted = true;
    accept();
}
