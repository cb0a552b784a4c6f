/*
 * Works out calendar periods as a first and last day, and offers them as a row of link-like
 * buttons. A click goes to pick, which has periodOf work out the period, writes it into the two
 * date boxes and emits picked. The period functions take the day as an argument and read no clock
 * themselves.
 */
#include "DateRange.h"

#include "Clock.h"
#include "DateBox.h"

#include <QHBoxLayout>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qv::dates {

Period todayPeriod(const QDate& today) { return {today, today}; }

Period weekPeriod(const QDate& today)
{
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Wednesday goes back 2 days and a
    // Sunday 6.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    return {monday, monday.addDays(6)};
}

Period monthPeriod(const QDate& today)
{
    const QDate first(today.year(), today.month(), 1);
    return {first, QDate(today.year(), today.month(), today.daysInMonth())};
}

QString firstSecondText(const QDate& day) { return day.toString(u"yyyy-MM-dd"_s) + u" 00:00:00"_s; }
QString lastSecondText(const QDate& day) { return day.toString(u"yyyy-MM-dd"_s) + u" 23:59:59"_s; }

Period periodOf(Range range, const QDate& today)
{
    switch (range) {
    case Range::Today: return todayPeriod(today);
    case Range::ThisWeek: return weekPeriod(today);
    case Range::LastWeek: return weekPeriod(today.addDays(-7));
    case Range::ThisMonth: return monthPeriod(today);
    // addMonths stops at the last day of a shorter month, so 31 March gives the end of February,
    // not a day in March.
    case Range::LastMonth: return monthPeriod(today.addMonths(-1));
    case Range::MonthBefore: return monthPeriod(today.addMonths(-2));
    case Range::ThisYear: return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    case Range::LastYear: return {QDate(today.year() - 1, 1, 1), QDate(today.year() - 1, 12, 31)};
    case Range::Yesterday: return todayPeriod(today.addDays(-1));
    }
    // Reached only by a value outside the enum; both days are then null dates.
    return {};
}

} // namespace qv::dates

namespace qv::ui {

DateRangeButtons::DateRangeButtons(QWidget* parent, const char* objectName, DateBox* begin, DateBox* end,
                                   const QList<Button>& buttons)
    : QWidget(parent), m_begin(begin), m_end(end)
{
    setObjectName(QLatin1StringView(objectName));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    for (int i = 0; i < buttons.size(); ++i) {
        const Button b = buttons.at(i);
        auto* link = new QPushButton(b.caption, this);
        link->setObjectName(u"LB_"_s + QString::number(i));
        link->setFlat(true);
        link->setAutoDefault(false);
        link->setFocusPolicy(Qt::NoFocus);
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(u"QPushButton { color: blue; text-decoration: underline; border: none; padding: 0 2px; }"_s);
        // The range is captured by value because b ends with each pass of the loop.
        connect(link, &QPushButton::clicked, this, [this, r = b.range] { pick(r); });
        h->addWidget(link);
    }
    h->addStretch(1);
}

void DateRangeButtons::pick(dates::Range range)
{
    const dates::Period p = dates::periodOf(range, Clock::today());
    // Both boxes are set before picked is emitted, so a directly connected slot finds the whole
    // new period.
    m_begin->setDate(p.first);
    m_end->setDate(p.last);
    emit picked();
}

} // namespace qv::ui
