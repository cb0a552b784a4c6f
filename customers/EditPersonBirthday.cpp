// The customer editor's birthday, lunar birthday and ID-card number (tab "其它信息",
// wired when that page is made). The rules are in BirthdayRules; the reminder
// events are written by the save (EditPerson.cpp, SaveRecord).
#include "EditPerson_p.h"
#include "ComboKit.h"
#include "ProgramDb.h"

#include "BirthdayRules.h"
#include "CalendarServices.h"
#include "Clock.h"
#include "DateBox.h"
#include "MsgBox.h"
#include "TopmostPause.h"
#include "UserSettings.h"
#include "WindowKit.h"
#include "Openings.h"
#include "WindowOpeners.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// Builds a drop-down of the whole numbers from..to, both ends included, as decimal text. A value
// is later found by its text, so the entries must stay plain digits: showLunarBirthday looks them
// up and lunarCloseUp reads them back with toInt.
QComboBox* numberList(QWidget* parent, const char* name, int from, int to)
{
    auto* c = qv::ui::make<QComboBox>(parent, name);
    QStringList numbers;
    numbers.reserve(to - from + 1);
    for (int i = from; i <= to; ++i)
        numbers.append(QString::number(i));
    c->addItems(numbers); // in one go: item by item, the list model is told of each row
    // Filling an empty QComboBox selects its first row, so without this a record without a
    // birthday would show 1901, 1 and 1.
    c->setCurrentIndex(-1);
    return c;
}

// The date a date box holds; invalid for an empty box.
QDate shownDate(const qv::ui::DateBox* d) { return d->date(); }

} // namespace

// Puts the solar birthday, its lunar lists and the calendar button on one row. buildOtherPage must
// have made DBDE_birth before calling this; adding it to the layout moves it from the page into
// the row.
QWidget* TFEditPerson::buildBirthdayRow(QWidget* page)
{
    auto* row = new QWidget(page);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    d->cbbHzYear = numberList(row, "cbbHzYear", 1901, 2099);
    d->cbbHzMonth = numberList(row, "cbbHzMonth", 1, 12);
    // A lunar month has 29 or 30 days, so 30 is offered for each month; lunarCloseUp refuses a
    // choice that converts to no date.
    d->cbbHZDay = numberList(row, "cbbHZDay", 1, 30);
    d->BB_cnCal = qv::ui::make<QPushButton>(row, "BB_cnCal", u"万年历"_s);
    d->BB_cnCal->setAutoDefault(false);
    h->addWidget(d->DBDE_birth, 2);
    h->addWidget(qv::ui::make<QLabel>(row, "lblLunarBirth", u"农历"_s));
    h->addWidget(d->cbbHzYear, 1);
    h->addWidget(new QLabel(u"年"_s, row));
    h->addWidget(d->cbbHzMonth, 1);
    h->addWidget(new QLabel(u"月"_s, row));
    h->addWidget(d->cbbHZDay, 1);
    h->addWidget(new QLabel(u"日"_s, row));
    h->addWidget(d->BB_cnCal);
    return row;
}

void TFEditPerson::connectBirthday()
{
    // the lunar lists show the birthday; their changes alone change nothing in
    // the record, so they do not count as edits
    for (QComboBox* l : {d->cbbHzYear, d->cbbHzMonth, d->cbbHZDay}) {
        // Removes only connections that exist already, so the general change marks must be
        // connected before this runs, or choosing in a lunar list would count as an edit.
        disconnect(l, &QComboBox::currentTextChanged, this, nullptr);
        connect(l, &QComboBox::currentIndexChanged, this, [this] {
            if (!m_lunarFilling && isVisible())
                FLunarChanged = true;
        });
        // lunarCloseUp acts only when the handler above has set FLunarChanged, so a refill from
        // the birthday does not come back as a choice.
        qv::ui::onValueChanged(l, this, [this] { lunarCloseUp(); });
    }
    // also while a record loads: the lists follow the birthday
    connect(d->DBDE_birth, &qv::ui::DateBox::dateChanged, this, &TFEditPerson::showLunarBirthday);
    // textEdited comes from typing and not from setText, so showing a record's number does not ask
    // for a check.
    connect(d->DBE_personId, &QLineEdit::textEdited, this, [this] { m_personIdEdited = true; });
    connect(d->DBE_personId, &QLineEdit::editingFinished, this, &TFEditPerson::DBE_personIdChanged);
    connect(d->BB_cnCal, &QPushButton::clicked, this, &TFEditPerson::btnCnCalClick);
}

void TFEditPerson::showLunarBirthday()
{
    // Blanking and refilling the lists fires their index signals; this flag keeps those from being
    // taken for the user's choice.
    m_lunarFilling = true;
    for (QComboBox* l : {d->cbbHzYear, d->cbbHzMonth, d->cbbHZDay})
        l->setCurrentIndex(-1);
    if (const QDate birth = shownDate(d->DBDE_birth); birth.isValid()) {
        const qv::calendar::LunarDay lunar = qv::calendar::toLunar(birth);
        if (lunar.isValid()) {
            // findText gives -1 for a value the list lacks, so a lunar year outside 1901 to 2099
            // leaves the year blank.
            d->cbbHzYear->setCurrentIndex(d->cbbHzYear->findText(QString::number(lunar.year)));
            d->cbbHzMonth->setCurrentIndex(d->cbbHzMonth->findText(QString::number(lunar.month)));
            d->cbbHZDay->setCurrentIndex(d->cbbHZDay->findText(QString::number(lunar.day)));
        }
    }
    m_lunarFilling = false;
}

void TFEditPerson::lunarCloseUp()
{
    makeUpperPage(kOtherPage);
    if (!FLunarChanged)
        return;
    // Cleared before the checks, so one choice is handled once. With year and month chosen and the
    // day still blank, the next line returns; choosing the day sets the flag again and the date is
    // converted.
    FLunarChanged = false;
    if (d->cbbHzYear->currentIndex() < 0 || d->cbbHzMonth->currentIndex() < 0 || d->cbbHZDay->currentIndex() < 0)
        return;
    const QDate solar = qv::customers::lunarBirthdayToSolar(d->cbbHzYear->currentText().toInt(),
                                                            d->cbbHzMonth->currentText().toInt(),
                                                            d->cbbHZDay->currentText().toInt());
    if (!solar.isValid()) {
        qv::messageBox(this, u"该日期不是个合法的农历日期："_s, u"提示"_s, qv::MbIcon::Warning);
        return;
    }
    // Setting the date fires dateChanged, which refills the lunar lists through showLunarBirthday.
    if (solar != shownDate(d->DBDE_birth))
        d->DBDE_birth->setDate(solar);
}

void TFEditPerson::DBE_personIdChanged()
{
    makeUpperPage(kOtherPage);
    if (!m_personIdEdited || !isVisible())
        return;
    // Must be cleared before a message box opens: the box takes the focus, and the field's
    // editingFinished would otherwise start the same check again.
    m_personIdEdited = false;
    const QString number = d->DBE_personId->text();
    // a cleared number has no birthday to check
    if (number.isEmpty())
        return;
    // The question is asked only for a wrong length. Yes goes back to the field with the birthday
    // untouched; No carries on to the birthday check below.
    if (!qv::customers::idCardLengthOk(number) &&
        qv::messageBox(this, u"身份证号码必须是15位或者18位数字，是否需要再检查一下？"_s, u"提示"_s,
                       qv::MbIcon::Question, qv::MbButtons::YesNo) == qv::MbResult::Yes) {
        d->DBE_personId->setFocus();
        return;
    }
    const QDate birth = qv::customers::idCardBirthday(number);
    if (!birth.isValid()) {
        qv::messageBox(this, u"身份证号码输入有误！"_s, u"提示"_s, qv::MbIcon::Warning);
        return;
    }
    const QDate shown = shownDate(d->DBDE_birth);
    if (shown.isValid() && shown != birth)
        qv::messageBox(this,
                       u"根据身份证号码自动计算的生日是："_s + qv::formatShortDate(birth) + u"\n\r"_s +
                           u"您已经录入的生日是："_s + qv::formatShortDate(shown) + u"\n\r"_s +
                           u"系统将以身份证生日为准。"_s,
                       u"提示"_s, qv::MbIcon::Information);
    // The ID card's birthday wins over one entered by hand, and also fills an empty box, in that
    // case without a message.
    if (shown != birth)
        d->DBDE_birth->setDate(birth);
}

void TFEditPerson::btnCnCalClick()
{
    makeUpperPage(kOtherPage);
    // the calendar must come to the front: a stay-on-top editor turns normal
    qv::ui::TopmostPause pause(this, qv::ui::TopmostAfter::Normal);
    // The calendar opens at the birthday shown, or at today when the box is empty.
    qv::OpenPerpetualCalendar open{.date = qv::Clock::today(), .picker = true};
    if (const QDate birth = shownDate(d->DBDE_birth); birth.isValid())
        open.date = birth;
    const std::optional<QDate> picked = qv::openWindow(open, this).picked;
    if (!picked)
        return;
    // Set for any picked date, even the one already shown; leaving the calendar without a pick
    // returns above and changes nothing.
    m_editState = true;
    if (*picked != shownDate(d->DBDE_birth))
        d->DBDE_birth->setDate(*picked);
}
