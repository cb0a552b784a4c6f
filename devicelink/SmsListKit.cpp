/*
 * Builds the frame of an SMS list window and carries out the actions on its rows. A window makes
 * its two day pickers, hands them with its other widgets to layOutList and turns on the background
 * count; after that the actions read cells from the grid's page model by row and field name. Reply
 * and view first resolve a row to a customer id through customerOfRow, then open the single-SMS
 * window. A database error of that look-up or of the print preview is reported here and goes no
 * further.
 */
#include "SmsListKit.h"
#include "SmsLists.h"
#include "SmsOpenings.h"

#include "Clock.h"
#include "DateBox.h"
#include "Db.h"
#include "GridExport.h"
#include "GridExportFile.h"
#include "GridKit.h"
#include "GridPrint.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>
#include <QFileInfo>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qv::sms {

// A null date is the sign for "no limit": ConditionList::dayRange adds no condition for a date
// that is not valid.
QDate DayPicker::day() const { return check->isChecked() ? date->date() : QDate(); }

void DayPicker::set(const QDate& d, bool ticked) const
{
    date->setDate(d);
    check->setChecked(ticked);
}

// The picker starts on today but unticked, so day() gives no date until the user or set() ticks
// the box.
DayPicker makeDayPicker(QWidget* parent, const char* name, const QString& fieldName)
{
    DayPicker p;
    p.check = new QCheckBox(parent);
    p.check->setObjectName(QLatin1StringView(name) + u"Check"_s);
    p.date = qv::ui::makeDateBox(parent, name, fieldName);
    p.date->setDate(qv::Clock::today());
    return p;
}

QGridLayout* layOutList(QWidget* window, const ListFrame& f, const std::function<void()>& updateMenu)
{
    auto* filters = new QGridLayout;
    filters->addWidget(new QLabel(u"短信内容包含"_s, window), 0, 0);
    filters->addWidget(f.contentBox, 0, 1, 1, 3);
    filters->addWidget(new QLabel(f.dateCaption, window), 0, 4);
    auto* dates = new QHBoxLayout;
    dates->addWidget(f.begin.check);
    dates->addWidget(f.begin.date);
    dates->addWidget(new QLabel(u"至"_s, window));
    dates->addWidget(f.end.check);
    dates->addWidget(f.end.date);
    filters->addLayout(dates, 0, 5, 1, 3);
    filters->addWidget(f.query, 0, 8, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(u"总共记录数："_s, window));
    buttons->addWidget(f.count);
    buttons->addStretch(1);
    for (QPushButton* b : f.buttons)
        buttons->addWidget(b);
    auto* v = new QVBoxLayout(window);
    v->addLayout(filters);
    v->addWidget(f.grid, 1);
    v->addLayout(buttons);
    f.grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The lambda holds copies of the pointers and of updateMenu, since f may be gone when the menu
    // is asked for. With the window as context, the connection ends with the window.
    QObject::connect(f.grid->view(), &QWidget::customContextMenuRequested, window,
                     [grid = f.grid, menu = f.menu, updateMenu](const QPoint& p) {
                         // The items are updated before the popup, so they match the selection of
                         // this moment. The point comes in viewport coordinates and is mapped from
                         // there.
                         updateMenu();
                         menu->popup(grid->view()->viewport()->mapToGlobal(p));
                     });
    return filters;
}

void countInBackground(qv::grid::GridView* grid, QObject* context, const std::function<void()>& refresh)
{
    grid->model()->setCountInBackground(true);
    QObject::connect(grid->model(), &qv::grid::SqlPageModel::rowCountKnown, context, refresh);
}

QString countText(const qv::grid::GridView* grid)
{
    // A blank text means "not counted yet", which keeps it apart from "0", an empty list.
    const qv::grid::SqlPageModel* m = grid->model();
    return m->isCountKnown() ? QString::number(m->rowCount()) : QString();
}

QList<int> selectedOrCurrent(qv::grid::GridView* grid)
{
    // The result is still empty when there is no current row either, so a caller has to expect an
    // empty list.
    QList<int> rows = grid->selectedRows();
    if (rows.isEmpty() && grid->currentRow() >= 0) {
        grid->setCurrentRow(grid->currentRow(), true);
        rows = {grid->currentRow()};
    }
    return rows;
}

QStringList columnTexts(qv::grid::GridView* grid, const QList<int>& rows, const QString& field)
{
    // One entry per row in the order given, blank and repeated texts included, so entry i belongs
    // to rows[i].
    QStringList out;
    for (int r : rows)
        out << grid->model()->value(r, field).toString();
    return out;
}

int customerOfRow(QWidget* parent, qv::grid::GridView* grid, int row)
{
    const qv::grid::SqlPageModel* m = grid->model();
    // A failed look-up ends as 0, the same answer as "no such customer", so reply and view still
    // open their window after the report.
    try {
        return customerNamed(qv::programDb(), m->value(row, u"MobileNo"_s).toString(),
                             m->value(row, u"CustomName"_s).toString());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, parent, u"无法读取客户资料。"_s, e);
        return 0;
    }
}

void replyTo(QWidget* parent, qv::grid::GridView* grid, const QList<int>& rows)
{
    // A row without a customer adds a 0 instead of being left out, so the ids keep the places of
    // the joined numbers: two rows of which the second is unknown give "A;B" and {id of A, 0}.
    QList<int> customIds;
    for (int r : rows)
        customIds << customerOfRow(parent, grid, r);
    qv::openWindow(
        qv::OpenSendOneSms{.mobileNo = columnTexts(grid, rows, u"MobileNo"_s).join(u';'), .customIds = customIds},
        parent);
}

void forwardText(QWidget* parent, const QString& text)
{
    qv::openWindow(qv::OpenSendOneSms{.caption = u"转发短信"_s, .message = text}, parent);
}

void viewMessage(QWidget* parent, qv::grid::GridView* grid, int row, const QString& text)
{
    qv::openWindow(qv::OpenSendOneSms{.caption = u"查看短信"_s,
                                      .mobileNo = grid->model()->value(row, u"MobileNo"_s).toString(),
                                      .message = text,
                                      .viewOnly = true,
                                      .customIds = {customerOfRow(parent, grid, row)}},
                   parent);
}

void exportSmsList(QWidget* parent, qv::grid::GridView* grid)
{
    const QString path = qv::grid::chooseExportFile(
        parent, {{u"文本文件(*.txt)"_s, u".txt"_s}, {u"Excel文件(*.xls)"_s, u".xls"_s}});
    // An empty path ends the export without a message.
    if (path.isEmpty() || !qv::grid::writeGridFile(lcDevice, parent, *grid, path))
        return;
    if (QFileInfo::exists(path))
        qv::hintInfo(u"导出完成"_s, parent);
}

void printSmsList(QWidget* parent, qv::grid::GridView* grid, const QString& title)
{
    try {
        qv::grid::previewGrid(parent, *grid, title);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, parent, QString(), e);
    }
}

void applySmsRight(QPushButton* exportButton, QPushButton* printButton, QAction* exportItem)
{
    // This only takes away: with the right granted, the buttons and the item keep the state they
    // had.
    if (!qv::rightRefused(u"L5"_s))
        return;
    exportButton->setEnabled(false);
    printButton->setEnabled(false);
    exportItem->setVisible(false);
}

} // namespace qv::sms
