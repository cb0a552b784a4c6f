#pragma once
// The date-range buttons of the list and statistics windows: a row of blue link
// buttons that fill a window's begin and end date boxes with a period counted from
// the program clock's today, then run the window's query. Weeks run Monday to Sunday.
//
//     auto* range = new qv::ui::DateRangeButtons(this, "P_dates", begin, end,
//         {{qv::dates::Range::ThisWeek, u"本周"_s}, {qv::dates::Range::LastMonth, u"上月"_s}});
//     connect(range, &qv::ui::DateRangeButtons::picked, this, &TFManGoodsBuy::BB_queryClick);
#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>

namespace qv::dates {

// A period of whole days, first and last day included.
struct Period {
    QDate first;
    QDate last;
    bool operator==(const Period&) const = default;
};

Period todayPeriod(const QDate& today);
// Monday to Sunday of the week of today.
Period weekPeriod(const QDate& today);
// The first to the last day of the month of today.
Period monthPeriod(const QDate& today);

// The stored-date texts a period is bound with, so a stored time of day still counts
// for its day: the first day at 00:00:00, the last at 23:59:59.
QString firstSecondText(const QDate& day);
QString lastSecondText(const QDate& day);

enum class Range {
    Today,       // 今天
    ThisWeek,    // 本周
    LastWeek,    // 上周: the week holding the day 7 days before today
    ThisMonth,   // 本月
    LastMonth,   // 上月: the month of the day one calendar month before today
    MonthBefore, // 前月: the month of the day two calendar months before today
    ThisYear,    // 今年 / 本年
    LastYear,    // 去年
    Yesterday,   // 昨天
};
Period periodOf(Range range, const QDate& today);

} // namespace qv::dates

namespace qv::ui {

class DateBox;

class DateRangeButtons : public QWidget {
    Q_OBJECT
public:
    struct Button {
        dates::Range range;
        QString caption; // the window's own caption ("今年" or "本年" ...)
    };
    // Each button is named "LB_" followed by its place (LB_0, LB_1 ...) and found by its caption.
    DateRangeButtons(QWidget* parent, const char* objectName, DateBox* begin, DateBox* end, const QList<Button>& buttons);

    // Fills both boxes with the period on the program clock and emits picked.
    void pick(dates::Range range);

signals:
    // Both boxes were filled; the window runs its query.
    void picked();

private:
    DateBox* m_begin;
    DateBox* m_end;
};

} // namespace qv::ui
