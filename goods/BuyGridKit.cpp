/*
 * Gives the stock-in list windows one way to fill a grid, show its row count, save its rows and
 * react to Enter. A BuyQuery goes into the grid's model with its bound values, and the count label
 * is then written from the model itself. An export runs from the file dialog to the writer, and an
 * empty path ends it quietly.
 */
#include "BuyGridKit.h"

#include "BuyListRules.h"
#include "DateBox.h"
#include "Db.h"
#include "GoodsFiles.h"
#include "GridExport.h"
#include "GridExportFile.h"
#include "GridKit.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"

#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace qv::goods {

QString buyDateText(const QVariant& stored)
{
    const QString s = stored.toString();
    // Nineteen characters are exactly the pattern's length, so a trailing fraction is cut off
    // before parsing: "2024-03-05 09:07:00.000" shows as "2024-3-5 09:07".
    const QDateTime t = QDateTime::fromString(s.left(19), u"yyyy-MM-dd HH:mm:ss"_s);
    return t.isValid() ? t.toString(u"yyyy-M-d HH:mm"_s) : s;
}

QString recordCountText(int count) { return u"记录数："_s + QString::number(count); }

void showBuyQuery(QWidget* window, qv::grid::GridView& grid, QLabel* count, const BuyQuery& q)
{
    try {
        grid.model()->setQuery(qv::programDb(), q.sql, q.params);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, window, QString(), e);
    }
    // Runs after a failed query too, so the label counts whatever rows the model holds at that
    // point.
    count->setText(recordCountText(grid.model()->rowCount()));
}

void exportBuyGrid(QWidget* parent, const qv::grid::GridView& grid)
{
    const QString path = qv::grid::chooseExportFile(parent, {{u"Excel文件(*.xls)"_s, u".xls"_s},
                                                             {u"HTML网页(*.htm *.html)"_s, u".htm"_s},
                                                             {u"CSV文件(*.csv)"_s, u".csv"_s}});
    if (path.isEmpty())
        return;
    if (writeListFile(parent, grid, path) && QFileInfo::exists(path))
        qv::hintInfo(u"导出完成"_s, parent);
}

namespace {

class EnterRunsQuery : public QObject {
public:
    EnterRunsQuery(QObject* parent, std::function<void()> query) : QObject(parent), m_query(std::move(query)) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        if (auto* box = qobject_cast<qv::ui::DateBox*>(o); box && !box->check())
            return true; // refused: the box says so and keeps the focus
        m_query();
        return true;
    }

private:
    std::function<void()> m_query;
};

} // namespace

void runOnEnter(const QList<QWidget*>& boxes, QWidget* window, std::function<void()> query)
{
    // One filter serves all the boxes, and as a child of the window it lives as long as the window
    // does.
    auto* f = new EnterRunsQuery(window, std::move(query));
    for (QWidget* b : boxes)
        b->installEventFilter(f);
}

} // namespace qv::goods
