/*
 * Supplies what the history list windows share: the date bounds, the criteria panel, the look of
 * the grids, loading and export. A window sets its grid up once, runs a list query in it and later
 * reloads it. The row count may arrive after the rows, so the label is written on loading and
 * again when the model reports the number. Database errors while loading are reported here and do
 * not reach the caller.
 */
#include "HistoryListKit.h"

#include "Clock.h"
#include "Db.h"
#include "DateBox.h"
#include "ExpExcelType.h"
#include "GridExportFile.h"
#include "KeptRow.h"
#include "GridExport.h"
#include "MsgBox.h"
#include "Report.h"
#include "ShowProgress.h"
#include "WindowKit.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace Qt::StringLiterals;

namespace qv::history {

namespace {

// Fields shown as a tick mark; the display hook compares names without regard to case.
const QStringList kHistoryYesNoFields{u"isDone"_s};

} // namespace

// An unticked bound gives an invalid QDate, which means no limit on that side. With the begin
// ticked at 2024-03-01 and the end unticked, from() is that day and to() is invalid.
QDate DateRangeBox::from() const { return beginOn->isChecked() ? begin->date() : QDate(); }
QDate DateRangeBox::to() const { return endOn->isChecked() ? end->date() : QDate(); }

void DateRangeBox::set(const DateRange& r)
{
    begin->setDate(r.from);
    // The tick is set after the date, so it has the last word even if setting the date should
    // switch it on.
    beginOn->setChecked(r.from.isValid());
    end->setDate(r.to.isValid() ? r.to : qv::Clock::today());
    endOn->setChecked(r.to.isValid());
}

void DateRangeBox::reset(const QDate& today)
{
    begin->setDate(today);
    end->setDate(today);
    beginOn->setChecked(false);
    endOn->setChecked(false);
}

// Returns a struct of pointers, which may be copied freely; the copies refer to the same widgets.
DateRangeBox makeDateRangeBox(QWidget* parent, const QString& caption)
{
    DateRangeBox b;
    b.label = qv::ui::make<QLabel>(parent, "lblDate", caption);
    b.beginOn = qv::ui::make<QCheckBox>(parent, "chkBegin");
    b.begin = qv::ui::makeDateBox(parent, "DTPicker_Begin", caption);
    b.endOn = qv::ui::make<QCheckBox>(parent, "chkEnd");
    b.end = qv::ui::makeDateBox(parent, "DTPicker_End", u"至"_s);
    // Room for a full date in the box's own font, plus 40 pixels.
    for (qv::ui::DateBox* d : {b.begin, b.end})
        d->setMinimumWidth(d->fontMetrics().horizontalAdvance(u"2024-12-31"_s) + 40);
    // picking a day switches its bound on
    QObject::connect(b.begin, &qv::ui::DateBox::dateEdited, b.beginOn, [on = b.beginOn] { on->setChecked(true); });
    // The lambdas hold the tick box itself and not b, which is a local of this function. With the
    // tick box as context, the connection ends when it is destroyed.
    QObject::connect(b.end, &qv::ui::DateBox::dateEdited, b.endOn, [on = b.endOn] { on->setChecked(true); });
    b.reset(qv::Clock::today());
    return b;
}

// Only makes the buttons; makeCriteriaPanel places and connects them.
QList<ShortcutButton> makeShortcutButtons(QWidget* parent, bool future)
{
    QList<ShortcutButton> out{
        {qv::ui::make<QPushButton>(parent, "SB_Today", u"今天"_s), DateShortcut::Today},
        {qv::ui::make<QPushButton>(parent, "SB_Week", u"本周"_s), DateShortcut::ThisWeek},
        {qv::ui::make<QPushButton>(parent, "SB_PreWeek", u"上周"_s), DateShortcut::LastWeek},
        {qv::ui::make<QPushButton>(parent, "SB_Month", u"本月"_s), DateShortcut::ThisMonth},
        {qv::ui::make<QPushButton>(parent, "SB_PreMonth", u"上月"_s), DateShortcut::LastMonth},
        {qv::ui::make<QPushButton>(parent, "SB_ThisYear", u"今年"_s), DateShortcut::ThisYear},
    };
    if (future)
        out += QList<ShortcutButton>{
            {qv::ui::make<QPushButton>(parent, "SpeedButton1", u"明天"_s), DateShortcut::Tomorrow},
            {qv::ui::make<QPushButton>(parent, "SpeedButton2", u"下周"_s), DateShortcut::NextWeek},
            {qv::ui::make<QPushButton>(parent, "SpeedButton3", u"下月"_s), DateShortcut::NextMonth},
            {qv::ui::make<QPushButton>(parent, "SpeedButton4", u"明天及以后"_s), DateShortcut::TomorrowOn},
        };
    for (const ShortcutButton& s : out) {
        // Keeps Enter from pressing a shortcut; in the panel it belongs to 查询, the default button.
        s.button->setAutoDefault(false);
        s.button->setFlat(true);
        s.button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    return out;
}

void BoldColumnDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Has to follow the base call, which may take a font from the model and would replace the bold
    // one.
    option->font.setBold(true);
}

// The layout comes back without being installed, so the caller has to add p.layout to its window.
CriteriaPanel makeCriteriaPanel(QWidget* parent, const DateRangeBox& dates, const QList<ShortcutButton>& shortcuts,
                                const QList<CriterionField>& fields,
                                const std::function<void(DateShortcut)>& onShortcut)
{
    CriteriaPanel p;
    p.layout = new QGridLayout;
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(dates.label);
    dateRow->addWidget(dates.beginOn);
    dateRow->addWidget(dates.begin);
    dateRow->addWidget(qv::ui::make<QLabel>(parent, "Label_to", u"至"_s));
    dateRow->addWidget(dates.endOn);
    dateRow->addWidget(dates.end);
    for (const ShortcutButton& s : shortcuts) {
        dateRow->addWidget(s.button);
        // The function and the shortcut are captured by value, as the references end with this
        // call while the clicks come later.
        QObject::connect(s.button, &QPushButton::clicked, parent, [onShortcut, k = s.shortcut] { onShortcut(k); });
    }
    dateRow->addStretch(1);
    // Eight columns: four criteria side by side, each with a label and a box.
    p.layout->addLayout(dateRow, 0, 0, 1, 8);
    int i = 0;
    for (const CriterionField& f : fields) {
        // The sixth field has i = 5: row 1 + 5 / 4 = 2, label in column (5 % 4) * 2 = 2, box in
        // column 3.
        p.layout->addWidget(qv::ui::make<QLabel>(parent, f.labelName, QString::fromUtf16(f.caption)), 1 + i / 4,
                            (i % 4) * 2);
        p.layout->addWidget(f.box, 1 + i / 4, (i % 4) * 2 + 1);
        ++i;
    }
    p.find = qv::ui::make<QPushButton>(parent, "BB_find", u"查询"_s);
    p.find->setDefault(true);
    p.clear = qv::ui::make<QPushButton>(parent, "BB_clearQuery", u"清空"_s);
    p.clear->setAutoDefault(false);
    p.findRow = new QHBoxLayout;
    p.findRow->addStretch(1);
    p.findRow->addWidget(p.find);
    p.findRow->addWidget(p.clear);
    // beside a last row of one or two criteria, else under them
    const int row = i % 4 == 1 || i % 4 == 2 ? 1 + (i - 1) / 4 : 1 + (i + 3) / 4;
    // The buttons take columns 4 to 7. Six criteria leave these free in their last row: 1 + 5 / 4
    // = 2. Three criteria reach into column 4, so the buttons go below: 1 + 6 / 4 = 2. Four give 1
    // + 7 / 4 = 2, also below, and none gives row 1, right under the dates.
    p.layout->addLayout(p.findRow, row, 4, 1, 4);
    return p;
}

void setUpHistoryGrid(qv::grid::GridView* grid, const QList<qv::grid::Column>& columns, bool redUndone)
{
    const QList<qv::grid::Column>& cols = columns;
    qv::grid::SqlPageModel* m = grid->model();
    m->setColumns(cols);
    m->setKeyField(u"CHistoryID"_s);
    // the first page shows at once; "总共记录数：" follows when the count comes in
    m->setCountInBackground(true);
    const QString first = cols.isEmpty() ? QString() : cols.first().field;
    // Each row is compared with the one directly above, not with the last text shown: 张, 张, 李
    // appears as 张, blank, 李. Row 0 has no row above and shows its value.
    m->setDisplayHook([m, first](const qv::grid::Row& row, const qv::grid::Column& c) -> std::optional<QString> {
        if (kHistoryYesNoFields.contains(c.field, Qt::CaseInsensitive))
            return row.value(c.field).toInt() != 0 ? u"☑"_s : u"☐"_s;
        // repeated values of the first column stay blank
        if (c.field == first && row.position() > 0 &&
            m->value(row.position() - 1, first).toString() == row.value(first).toString())
            return QString();
        // No answer leaves the model's normal text, whereas the empty string above is an answer
        // that blanks the cell.
        return std::nullopt;
    });
    if (redUndone)
        m->setRowStyler([](const qv::grid::Row& row) {
            // A null isDone converts to 0 and so counts as unhandled.
            qv::grid::RowStyle s;
            if (row.value(u"isDone"_s).toInt() == 0)
                s.text = QColor(Qt::red);
            return s;
        });
    grid->applyColumns();
    grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view does not take ownership of a column delegate, so the delegate gets the view as its
    // parent to be freed with it.
    grid->view()->setItemDelegateForColumn(0, new BoldColumnDelegate(grid->view()));
}

QLineEdit* makeCriterionBox(QWidget* parent, const char* name, const QString& hint)
{
    auto* e = qv::ui::make<QLineEdit>(parent, name);
    if (!hint.isEmpty())
        e->setPlaceholderText(hint);
    return e;
}

namespace {

// The label follows the count of the grid it was last given, also a count that comes
// in after the first page (one label serves both grids of the contact history).
void showCount(QLabel* count, const qv::grid::GridView* grid)
{
    qv::grid::SqlPageModel* m = grid->model();
    const char* kFollows = "qvCountModel";
    // This runs on each load and reload. The mark on the model keeps it to one connection;
    // otherwise they would pile up.
    if (!m->property("qvCountHooked").toBool()) {
        m->setProperty("qvCountHooked", true);
        QObject::connect(m, &qv::grid::SqlPageModel::rowCountKnown, count, [count, m, kFollows](int rows) {
            // When a second grid has taken over the label, a late count of the first one is
            // dropped here and cannot replace the newer text.
            if (count->property(kFollows).value<QObject*>() == m)
                count->setText(u"总共记录数："_s + QString::number(rows));
        });
    }
    count->setProperty(kFollows, QVariant::fromValue<QObject*>(m));
    // While the count is still unknown only the caption is shown, and rowCountKnown adds the
    // number.
    count->setText(u"总共记录数："_s + (m->isCountKnown() ? QString::number(m->rowCount()) : QString()));
}

} // namespace

void runHistoryList(QWidget* owner, qv::grid::GridView* grid, const QSqlDatabase& db, const ListQuery& q,
                    QLabel* count, const QString& failSentence)
{
    // A DbError is caught below, so the loading state is taken back after a failure too, and the
    // label is brought in line with the model in both cases.
    grid->setLoading(true);
    try {
        grid->model()->presetSortKeys(qv::grid::parseSortText(q.order));
        grid->model()->setQuery(db, q.sql, q.params);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcHistory, owner, failSentence, e);
    }
    grid->setLoading(false);
    showCount(count, grid);
    // a list that shows rows has a current one, the first, so 修改 works at once
    if (grid->model()->rowCount() > 0)
        grid->setCurrentRow(0);
}

// Unlike runHistoryList it does not move to the first row, since reloadKeepingRow looks after the
// current one.
void reloadHistoryList(QWidget* owner, qv::grid::GridView* grid, QLabel* count, const QString& failSentence)
{
    try {
        qv::reloadKeepingRow(*grid);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcHistory, owner, failSentence, e);
    }
    showCount(count, grid);
}

// False covers a cancelled choice, a refused overwrite and a failed export alike, so callers
// cannot tell them apart.
bool exportHistoryGrid(QWidget* owner, const qv::grid::GridView& grid)
{
    const QString path = qv::grid::chooseExportFile(owner, {{u"Excel文件(*.xls)"_s, u".xls"_s},
                                                            {u"HTML网页(*.htm *.html)"_s, u".htm"_s},
                                                            {u"文本文件(*.txt)"_s, u".txt"_s}});
    if (path.isEmpty())
        return false;
    if (QFileInfo::exists(path) &&
        qv::messageBox(owner, u"该文件已经存在，覆盖吗？"_s, u"警告"_s, qv::MbIcon::Warning, qv::MbButtons::YesNo) !=
            qv::MbResult::Yes)
        return false;
    const qv::grid::SqlPageModel& model = *grid.model();
    bool done = false;
    // The suffix of the path decides, not the filter picked, and case does not matter: list.XLS
    // goes the Excel way. Other files skip the question about the kind of export.
    if (QFileInfo(path).suffix().compare(u"xls"_s, Qt::CaseInsensitive) != 0) {
        done = exportRowsWithProgress(owner, model, qv::grid::shownColumns(grid), path, u"正在导出，请稍候..."_s,
                                      lcHistory);
    } else {
        qv::ui::Modal<TFExpExcelType> how(owner);
        how->setMemoEnabled(false);
        // how is tested again after exec, because how->quick() below needs a dialog that still
        // exists.
        if (!how.exec() || !how)
            return false;
        if (how->quick()) {
            done = exportRowsWithProgress(owner, model, qv::grid::shownColumns(grid), path, u"正在导出，请稍候..."_s,
                                          lcHistory);
        } else {
            // the slow way: every column of the grid, hidden ones too, in the grid's order
            QList<qv::grid::Column> all = qv::grid::shownColumns(grid);
            // Adds the columns not listed yet behind the shown ones. With C and A shown from a
            // model of A, B, C the file gets C, A, B. Row-number columns are not added.
            for (const qv::grid::Column& col : model.columns()) {
                const bool listed = std::any_of(all.begin(), all.end(), [&](const qv::grid::Column& a) {
                    return a.field.compare(col.field, Qt::CaseInsensitive) == 0;
                });
                if (!listed && !col.rowNumber)
                    all.append(col);
            }
            done = exportRowsWithProgress(owner, model, all, path, u"正在导出Excel，请稍候......"_s, lcHistory);
        }
    }
    // The message appears only after a finished export.
    if (done)
        qv::hintInfo(u"导出完成"_s, owner);
    return done;
}

// Closing the question without an answer counts as no, since only Yes gives true.
bool askSaveLayout(QWidget* owner)
{
    return qv::messageBox(owner, u"列表布局已经改变，保存当前布局吗？"_s, u"提示"_s, qv::MbIcon::Question,
                          qv::MbButtons::YesNo) == qv::MbResult::Yes;
}

} // namespace qv::history
