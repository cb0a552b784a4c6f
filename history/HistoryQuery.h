#pragma once
// The statements of the contact-history query and the memo query: contact records
// (or memos) of every customer joined with their customers, filtered by the
// criteria of the window's top panel. Every criterion is a bound parameter (texts
// matched as parts, % and _ as plain characters); a date bound runs from the first
// second of the start day to the last second of the end day, both inclusive.
// Records whose customer is gone never show (the join drops them).
//
// And the date shortcuts of both windows ("今天", "本周" ...), weeks Monday to Sunday.
#include <QDate>
#include <QString>
#include <QVariantList>

namespace qv::history {

// Which date the list is shown and bounded by.
enum class HistoryView { RecordDate, ReminderDate };

// The criteria of the contact-history query; empty (after trimming) texts and
// invalid dates do not filter.
struct HistoryFilter {
    HistoryView view = HistoryView::RecordDate;
    QString nextContent; // "提醒内容"
    QString company;     // "公司名称"
    QString customName;  // "客户姓名"
    QString subject;     // "记录摘要"
    QString province;    // "省份"
    QString address;     // "单位地址"
    QString city;        // "城市"
    QString whoDo;       // "经手人"
    QString howDo;       // "处理意见"
    QString phone;       // "手机或电话": the mobile or the telephone number
    QDate from;          // record date (or reminder date) from
    QDate to;            // ... to
};

// The criteria of the memo query.
struct RemarkFilter {
    QString content;    // "备注": the memo's text (not its file)
    QString company;
    QString customName;
    QString subject;
    QString province;
    QString address;
    QString city;
    QString phone;
    QDate from; // record date
    QDate to;
};

// A list statement (SELECT without ORDER BY, positional parameters), its sort text
// and the column that identifies a row.
struct ListQuery {
    QString sql;
    QVariantList params;
    QString order;
    QString keyField;
};

// Rows: every column of the customer and of the record, THEDT (the next contact's
// day "yyyy-m-d") and THETM (its time "h:mm:ss"). Sorted by the view's date, newest first.
ListQuery contactHistoryQuery(const HistoryFilter& f);
ListQuery memoQuery(const RemarkFilter& f);

// The shortcuts. The last four belong to the reminder-date view.
enum class DateShortcut { Today, ThisWeek, LastWeek, ThisMonth, LastMonth, ThisYear, Tomorrow, NextWeek, NextMonth, TomorrowOn };
// The days a shortcut sets; `to` is invalid when the end bound goes off ("明天及以后").
struct DateRange {
    QDate from;
    QDate to;
    bool operator==(const DateRange&) const = default;
};
DateRange shortcutRange(DateShortcut s, const QDate& today);

} // namespace qv::history
