#pragma once
// What the stock-in bill list, the line search and the per-goods totals share:
// the bill date as the lists show it, the query with its count line, the export with its three
// kinds, and Enter in a window's filter boxes running its query.
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

class QLabel;
class QWidget;
namespace qv::grid {
class GridView;
}

namespace qv::goods {

struct BuyQuery;

// A stored bill date as "yyyy-m-d hh:mm"; other text as it is.
QString buyDateText(const QVariant& stored);
// "记录数：" + the count.
QString recordCountText(int count);
// Runs the query in the grid (a failure is reported over the window) and writes the
// grid's row count into the label.
void showBuyQuery(QWidget* window, qv::grid::GridView& grid, QLabel* count, const BuyQuery& q);

// "导出(&E)": the save dialog "导出文件" with the Excel, HTML and CSV filters; a name
// without "." gets ".xls", ".htm" or ".csv" by the chosen filter; the grid's rows
// and shown columns are written in that kind; "导出完成" when the file then exists.
// Failures are reported.
void exportBuyGrid(QWidget* parent, const qv::grid::GridView& grid);

// While one of the boxes has the focus, Enter takes a typed date and runs the query
// (the boxes' own Enter handling does not reach the window's default button).
void runOnEnter(const QList<QWidget*>& boxes, QWidget* window, std::function<void()> query);

} // namespace qv::goods
