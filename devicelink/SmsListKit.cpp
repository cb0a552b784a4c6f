#include "SmsListKit.h"

#include "Clock.h"
#include "DateBox.h"
#include "Db.h"
#include "FileChooser.h"
#include "GridExport.h"
#include "GridKit.h"
#include "GridPrint.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qv::sms {

QDate DayPicker::day() const { return check->isChecked() ? date->date() : QDate(); }

void DayPicker::set(const QDate& d, bool ticked) const
{
    date->setDate(d);
    check->setChecked(ticked);
}

DayPicker makeDayPicker(QWidget* parent, const char* name, const QString& fieldName)
{
    DayPicker p;
    p.check = new QCheckBox(parent);
    p.check->setObjectName(QLatin1StringView(name) + u"Check"_s);
    p.date = qv::ui::makeDateBox(parent, name, fieldName);
    p.date->setDate(qv::Clock::today());
    return p;
}

QList<int> selectedOrCurrent(qv::grid::GridView* grid)
{
    QList<int> rows = grid->selectedRows();
    if (rows.isEmpty() && grid->currentRow() >= 0) {
        grid->setCurrentRow(grid->currentRow(), true);
        rows = {grid->currentRow()};
    }
    return rows;
}

QStringList columnTexts(qv::grid::GridView* grid, const QList<int>& rows, const QString& field)
{
    QStringList out;
    for (int r : rows)
        out << grid->model()->value(r, field).toString();
    return out;
}

void replyTo(QWidget* parent, const QStringList& numbers)
{
    qv::openWindow(u"TFSendOneSms"_s, parent, {{u"mobileNo"_s, numbers.join(u';')}});
}

void forwardText(QWidget* parent, const QString& text)
{
    qv::openWindow(u"TFSendOneSms"_s, parent, {{u"caption"_s, u"转发短信"_s}, {u"message"_s, text}});
}

void viewMessage(QWidget* parent, const QString& number, const QString& text)
{
    qv::openWindow(u"TFSendOneSms"_s, parent,
                   {{u"caption"_s, u"查看短信"_s}, {u"mobileNo"_s, number}, {u"message"_s, text}, {u"viewOnly"_s, true}});
}

void exportSmsList(QWidget* parent, qv::grid::GridView* grid)
{
    const auto q = qv::FileQuestion::saveAs(u"导出文件"_s, qv::joinFilters({u"文本文件(*.txt)"_s, u"Excel文件(*.xls)"_s}));
    const qv::FileChoice c = qv::chooseFile(parent, q);
    if (c.path.isEmpty())
        return;
    QString path = c.path;
    if (!QFileInfo(path).fileName().contains(u'.'))
        path += c.filterIndex(q) == 1 ? u".xls"_s : u".txt"_s;
    try {
        qv::grid::exportRows(*grid->model(), qv::grid::shownColumns(*grid), path);
    } catch (const qv::grid::ExportError& e) {
        qv::reportError(lcDevice, parent, QString(), e.text());
        return;
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, parent, QString(), e);
        return;
    }
    if (QFileInfo::exists(path))
        qv::hintInfo(u"导出完成"_s, parent);
}

void printSmsList(QWidget* parent, qv::grid::GridView* grid, const QString& title)
{
    try {
        qv::grid::previewRows(parent, *grid->model(), qv::grid::shownColumns(*grid), title);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, parent, QString(), e);
    }
}

void applySmsRight(QPushButton* exportButton, QPushButton* printButton, QAction* exportItem)
{
    if (!qv::rightRefused(u"L5"_s))
        return;
    exportButton->setEnabled(false);
    printButton->setEnabled(false);
    exportItem->setVisible(false);
}

} // namespace qv::sms
