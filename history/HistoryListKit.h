#pragma once
// The pieces the contact-history query and the memo query share: the date range
// with its ticks and shortcuts, the look of their grids (first column bold with
// repeated values blank, unhandled records red, ticks for yes/no), and the export
// of a grid to a file the user names.
#include "GridKit.h"
#include "HistoryQuery.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStyledItemDelegate>
#include <functional>

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QLabel;
class QPushButton;
class QWidget;
namespace qv::ui {
class DateBox;
}

namespace qv::history {

// The two date pickers with their ticks: a bound is on only while ticked.
struct DateRangeBox {
    QLabel* label = nullptr;
    qv::ui::DateBox* begin = nullptr; // DTPicker_Begin
    QCheckBox* beginOn = nullptr;     // chkBegin
    qv::ui::DateBox* end = nullptr;   // DTPicker_End
    QCheckBox* endOn = nullptr;       // chkEnd

    QDate from() const;
    QDate to() const;
    // Both pickers at the days (an invalid end: today, unticked).
    void set(const DateRange& r);
    // Both at today, unticked.
    void reset(const QDate& today);
};
DateRangeBox makeDateRangeBox(QWidget* parent, const QString& caption);

// A shortcut button and the shortcut it stands for.
struct ShortcutButton {
    QPushButton* button;
    DateShortcut shortcut;
};
// "今天", "本周", "上周", "本月", "上月", "今年" and, with future set, "明天", "下周",
// "下月", "明天及以后".
QList<ShortcutButton> makeShortcutButtons(QWidget* parent, bool future);

// A criterion box of the top panel, with its hint ("模糊查找") when given.
QLineEdit* makeCriterionBox(QWidget* parent, const char* name, const QString& hint = {});

// One criterion box with its label.
struct CriterionField {
    const char* labelName;
    const char16_t* caption;
    QLineEdit* box;
};
// The top panel: the date row (label, ticks, pickers, the shortcut buttons, each
// running onShortcut), the criteria four a row, and the row of the find buttons
// under them on the right. The buttons "查询" (default) and "清空" are made here.
struct CriteriaPanel {
    QGridLayout* layout = nullptr;
    QPushButton* find = nullptr;  // BB_find
    QPushButton* clear = nullptr; // BB_clearQuery
    QHBoxLayout* findRow = nullptr;
};
CriteriaPanel makeCriteriaPanel(QWidget* parent, const DateRangeBox& dates, const QList<ShortcutButton>& shortcuts,
                                const QList<CriterionField>& fields,
                                const std::function<void(DateShortcut)>& onShortcut);

// Draws its column in bold (the first column of the history lists).
class BoldColumnDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// The grid's columns with their look: the first column bold with a value equal to
// the row above left blank, yes/no fields as ticks, rows whose isDone is false in red
// (when redUndone).
void setUpHistoryGrid(qv::grid::GridView* grid, const QList<qv::grid::Column>& columns, bool redUndone);

// Runs the list statement in the grid (its sort preset, the grid loading meanwhile)
// and shows "总共记录数：n" in the count label. A failure is reported with the
// sentence and leaves the grid as it was.
void runHistoryList(QWidget* owner, qv::grid::GridView* grid, const QSqlDatabase& db, const ListQuery& q,
                    QLabel* count, const QString& failSentence);
// Reads the grid's rows again after records changed (a change notice): the count
// shown, the current record kept current (else the row at its place).
void reloadHistoryList(QWidget* owner, qv::grid::GridView* grid, QLabel* count, const QString& failSentence);

// "导出(&E)": asks for the file (HTML and text, or Excel in one of the two ways of
// TFExpExcelType), asks before replacing one, writes the grid's rows and says
// "导出完成". Failures are reported. True when a file was written.
bool exportHistoryGrid(QWidget* owner, const qv::grid::GridView& grid);

// The question on closing a window whose grid layout changed: true for yes.
bool askSaveLayout(QWidget* owner);

} // namespace qv::history
