#pragma once
// What the received-SMS list and the sent-SMS log do alike: the selection rule, the
// single-SMS window for reply, forward and view, the export and print of the grid,
// and the SMS right.
#include <QList>
#include <QString>
#include <QStringList>

#include <QDate>

#include <functional>

class QAction;
class QCheckBox;
class QGridLayout;
class QLabel;
class QMenu;
class QPushButton;
class QWidget;

namespace qv::grid {
class GridView;
}
namespace qv::ui {
class DateBox;
}

namespace qv::sms {

// A date picker with a check box: the box named as the picker with "Check" after it,
// today's date, unticked.
struct DayPicker {
    QCheckBox* check = nullptr;
    qv::ui::DateBox* date = nullptr;
    // the day when ticked, else an invalid date
    QDate day() const;
    void set(const QDate& d, bool ticked) const;
};
DayPicker makeDayPicker(QWidget* parent, const char* name, const QString& fieldName);

// The frame of a list window: the filters above (the content box, the date range
// and the query button placed on the first line; the caller fills the second line
// of the grid returned), the list, and below "总共记录数：" with the count and the
// buttons. The context menu pops up over the list after update set its items.
struct ListFrame {
    QWidget* contentBox = nullptr;
    QString dateCaption;
    DayPicker begin, end;
    QPushButton* query = nullptr;
    qv::grid::GridView* grid = nullptr;
    QLabel* count = nullptr;
    QList<QPushButton*> buttons;
    QMenu* menu = nullptr;
};
QGridLayout* layOutList(QWidget* window, const ListFrame& f, const std::function<void()>& updateMenu);

// The grid shows its first page before its rows are counted: the count label is
// blank until the count comes in, and follows it then (refresh runs on every count).
void countInBackground(qv::grid::GridView* grid, QObject* context, const std::function<void()>& refresh);
QString countText(const qv::grid::GridView* grid);

// The selected rows; when none is selected the current row becomes the selected one.
QList<int> selectedOrCurrent(qv::grid::GridView* grid);
// A column's texts of these rows.
QStringList columnTexts(qv::grid::GridView* grid, const QList<int>& rows, const QString& field);

// The single-SMS window, modal: reply to rows (their numbers joined by ";"), forward
// ("转发短信" with the text) and view a row's message ("查看短信", nothing to send).
// The number of a row (MobileNo) goes with the customer the row was filed under
// (CustomName), also when others share the number.
void replyTo(QWidget* parent, qv::grid::GridView* grid, const QList<int>& rows);
void forwardText(QWidget* parent, const QString& text);
void viewMessage(QWidget* parent, qv::grid::GridView* grid, int row, const QString& text);
// The customer a row of the lists was filed under: its number's holder of the row's
// name; 0 when none has it, or on a failure (reported).
int customerOfRow(QWidget* parent, qv::grid::GridView* grid, int row);

// "导出文件": a .txt or .xls file of every row of the list, then "导出完成".
void exportSmsList(QWidget* parent, qv::grid::GridView* grid);
// The print preview of the list.
void printSmsList(QWidget* parent, qv::grid::GridView* grid, const QString& title);
// Without the SMS right ("L5") export and print are disabled and the menu's export hidden.
void applySmsRight(QPushButton* exportButton, QPushButton* printButton, QAction* exportItem);

} // namespace qv::sms
