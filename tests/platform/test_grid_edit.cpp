// Editing in the grid kit: pending cells shown in place of the stored values, kept
// across a new sort, added and deleted rows, the list of edits and dropping them.
#include "Db.h"
#include "GridEdit.h"
#include "GridKit.h"
#include "GridTyping.h"
#include "TestKit.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QEventLoop>
#include <QTimer>
#include "DateBox.h"
#include <QTableView>
#include <QLineEdit>
#include <QTest>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class GridEdit : public qvtest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"gridedit"_s);
        db.setDatabaseName(u":memory:"_s);
        ASSERT_TRUE(db.open());
        qv::db::run(db, u"create table t (id integer primary key, name text, price real, kind integer, day text)"_s);
        for (int i = 1; i <= 450; ++i)
            qv::db::run(db, u"insert into t values (?, ?, ?, ?, ?)"_s,
                        {i, u"n%1"_s.arg(i, 3, 10, QChar(u'0')), i * 1.5, i % 2, u"2024-01-02 00:00:00"_s});
        // the row number last: the model tester follows rows by their first column
        src.setColumns({{u"name"_s, u"名称"_s},
                        {u"price"_s, u"价格"_s, 60, Qt::AlignRight, 2},
                        {{}, u"序号"_s, 40, Qt::AlignRight, -1, false, true, true}});
        src.setKeyField(u"id"_s);
        src.setQuery(db, u"select * from t"_s);
    }
    void TearDown() override
    {
        db.close();
        db = {};
        QSqlDatabase::removeDatabase(u"gridedit"_s);
        ProgramFolderTest::TearDown();
    }
    QString shown(const qv::grid::EditModel& m, int row, int col) { return m.data(m.index(row, col)).toString(); }
    QSqlDatabase db;
    qv::grid::SqlPageModel src;
};

TEST_F(GridEdit, PendingEditsFollowTheirRowsThroughSortsAndDeletes)
{
    qv::grid::EditModel m(&src);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.setReadOnly({u"name"_s});
    EXPECT_FALSE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m.flags(m.index(0, 2)) & Qt::ItemIsEditable); // the row number
    ASSERT_TRUE(m.setData(m.index(2, 1), u"7"_s));              // id 3
    EXPECT_EQ(shown(m, 2, 1), u"7.00"_s);
    EXPECT_FALSE(m.setData(m.index(2, 0), u"x"_s));
    m.deleteRow(0);                                             // id 1
    EXPECT_EQ(m.rowCount(), 449);
    EXPECT_EQ(shown(m, 0, 0), u"n002"_s);
    EXPECT_EQ(shown(m, 1, 1), u"7.00"_s);

    // a new sort reads the rows again: the deleted row stays out, the edit stays on id 3
    src.setSortKeys({{u"name"_s, true}});
    EXPECT_EQ(m.rowCount(), 449);
    EXPECT_EQ(shown(m, 0, 0), u"n450"_s);
    EXPECT_EQ(shown(m, 448, 0), u"n002"_s);
    EXPECT_EQ(shown(m, 447, 1), u"7.00"_s);
    EXPECT_EQ(shown(m, 447, 2), u"448"_s);

    const int added = m.addRow();
    EXPECT_EQ(added, 449);
    EXPECT_TRUE(m.isAdded(added));
    m.setData(m.index(added, 1), u"3"_s);
    // typing the stored value back drops the edit
    m.setData(m.index(0, 1), u"700"_s);
    m.setData(m.index(0, 1), u"675"_s);

    const qv::grid::GridEdits e = m.edits();
    ASSERT_EQ(e.changed.size(), 1);
    EXPECT_EQ(e.changed.front().key.toInt(), 3);
    EXPECT_EQ(e.changed.front().fields.value(u"price"_s).toString(), u"7"_s);
    ASSERT_EQ(e.added.size(), 1);
    EXPECT_EQ(e.added.front().value(u"price"_s).toString(), u"3"_s);
    EXPECT_EQ(e.deleted, QVariantList{1});

    m.deleteRow(added);
    EXPECT_TRUE(m.edits().added.isEmpty());
    m.clear();
    EXPECT_FALSE(m.hasEdits());
    EXPECT_EQ(m.rowCount(), 450);
    EXPECT_EQ(qv::db::scalar(db, u"select price from t where id = 3"_s).toDouble(), 4.5); // nothing written
}

TEST_F(GridEdit, EachEditCarriesTheValueItsRowShowedBeforeIt)
{
    // the save checks a cell against what the grid showed: the first value, kept
    // through later edits of the cell; a cell typed back to it carries nothing; a
    // value set by the program for a row not read carries none (written unchecked)
    qv::grid::EditModel m(&src);
    ASSERT_TRUE(m.setData(m.index(2, 1), u"7"_s)); // id 3, price 4.5
    ASSERT_TRUE(m.setData(m.index(2, 1), u"8"_s));
    ASSERT_TRUE(m.setData(m.index(3, 1), u"9"_s)); // id 4, price 6
    ASSERT_TRUE(m.setData(m.index(3, 1), u"6"_s)); // back to the stored value
    m.setPending(400, u"price"_s, 1);
    const qv::grid::GridEdits e = m.edits();
    ASSERT_EQ(e.changed.size(), 2);
    for (const auto& row : e.changed) {
        SCOPED_TRACE(row.key.toInt());
        if (row.key.toInt() == 3) {
            EXPECT_EQ(row.fields.value(u"price"_s).toDouble(), 8);
            EXPECT_EQ(row.loaded.value(u"price"_s).toDouble(), 4.5);
        } else {
            EXPECT_EQ(row.key.toInt(), 400);
            EXPECT_TRUE(row.loaded.isEmpty());
        }
    }
    m.clear();
    ASSERT_TRUE(m.setData(m.index(2, 1), u"7"_s));
    EXPECT_EQ(m.edits().changed.value(0).loaded.value(u"price"_s).toDouble(), 4.5);
}

TEST_F(GridEdit, PickListsDatesAndPendingValuesOfRowsNotRead)
{
    src.setColumns({{u"name"_s, u"名称"_s}, {u"kind"_s, u"类型"_s}, {u"day"_s, u"日期"_s}});
    src.setQuery(db, u"select * from t"_s);
    qv::grid::GridView grid(nullptr, "grid");
    grid.model()->setColumns(src.columns());
    grid.model()->setKeyField(u"id"_s);
    grid.model()->setQuery(db, u"select * from t"_s);
    qv::grid::EditModel m(grid.model());
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.setPickList(u"kind"_s, {{u"零售价"_s, 0}, {u"批发价"_s, 1}});
    m.setDateField(u"day"_s);
    qv::grid::attachEditing(&grid, &m);
    EXPECT_EQ(shown(m, 0, 1), u"批发价"_s); // id 1: kind 1
    EXPECT_EQ(shown(m, 1, 1), u"零售价"_s);
    EXPECT_EQ(m.editKind(1), qv::grid::EditKind::PickList);
    EXPECT_EQ(m.editKind(2), qv::grid::EditKind::Date);
    EXPECT_EQ(m.editKind(0), qv::grid::EditKind::Text);

    // the pick list's editor offers its entries and stores the value
    grid.show();
    QTableView* v = grid.view();
    v->setCurrentIndex(m.index(1, 1));
    v->edit(m.index(1, 1));
    auto* pick = qobject_cast<QComboBox*>(v->indexWidget(m.index(1, 1)));
    ASSERT_TRUE(pick);
    ASSERT_EQ(pick->count(), 2);
    EXPECT_EQ(pick->currentIndex(), 0);
    pick->setCurrentIndex(1);
    qv::grid::commitOpenEditor(&grid);
    EXPECT_EQ(shown(m, 1, 1), u"批发价"_s);
    EXPECT_EQ(m.edits().changed.front().fields.value(u"kind"_s).toInt(), 1);

    // the date column is typed in the kit's date box; the same day again is no edit
    v->setCurrentIndex(m.index(2, 2));
    v->edit(m.index(2, 2));
    auto* box = qobject_cast<qv::ui::DateBox*>(v->indexWidget(m.index(2, 2)));
    ASSERT_TRUE(box);
    box->setText(u"2024-1-2"_s);
    qv::grid::commitOpenEditor(&grid);
    EXPECT_EQ(m.edits().changed.size(), 1);
    v->edit(m.index(2, 2));
    box = qobject_cast<qv::ui::DateBox*>(v->indexWidget(m.index(2, 2)));
    ASSERT_TRUE(box);
    box->setText(u"2025-3-4"_s);
    qv::grid::commitOpenEditor(&grid);
    EXPECT_EQ(shown(m, 2, 2), u"2025-03-04"_s);

    // a value set by key for a row no page holds yet shows once the row is read, also after a sort
    m.setPending(440, u"name"_s, u"改"_s);
    m.announceAll();
    EXPECT_EQ(m.currentValue(439, u"name"_s).toString(), u"改"_s);
    EXPECT_EQ(m.pendingValue(440, u"NAME"_s)->toString(), u"改"_s);
    grid.model()->setSortKeys({{u"id"_s, true}});
    EXPECT_EQ(shown(m, 10, 0), u"改"_s); // id 440
    EXPECT_EQ(m.edits().changed.size(), 3);
    m.clear();
    EXPECT_EQ(shown(m, 10, 0), u"n440"_s);
}

TEST_F(GridEdit, AnEditorIsAlwaysOpenInTheCurrentCellAndEnterMovesOn)
{
    qv::grid::GridView grid(nullptr, "grid");
    grid.model()->setColumns({{u"name"_s, u"名称"_s}, {u"price"_s, u"价格"_s, 60, Qt::AlignRight, 2},
                              {u"kind"_s, u"类型"_s}});
    grid.model()->setKeyField(u"id"_s);
    grid.model()->setQuery(db, u"select * from t"_s);
    qv::grid::EditModel m(grid.model());
    m.setReadOnly({u"kind"_s});
    qv::grid::attachEditing(&grid, &m);
    qv::grid::setAlwaysShowEditor(&grid, true);
    grid.resize(400, 300);
    grid.show();
    QTableView* v = grid.view();
    v->setCurrentIndex(m.index(0, 0));
    QCoreApplication::processEvents();
    auto* name = qobject_cast<QLineEdit*>(v->indexWidget(m.index(0, 0)));
    ASSERT_TRUE(name);
    name->setText(u"新名"_s);
    QTest::keyClick(name, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(m, 0, 0), u"新名"_s);
    EXPECT_EQ(v->currentIndex(), m.index(0, 1));
    EXPECT_TRUE(v->indexWidget(m.index(0, 1))); // the next cell's editor is open
    // a read-only cell opens none
    v->setCurrentIndex(m.index(0, 2));
    QCoreApplication::processEvents();
    EXPECT_FALSE(v->indexWidget(m.index(0, 2)));
}

// A handler of cellEdited that shows a box (its own event loop) is reached after the
// view has taken and closed the editor, whichever way the cell was left, and a save's
// commitOpenEditor has told the handler when it returns.
TEST_F(GridEdit, CellEditedComesAfterTheViewsCommit)
{
    enum class Leave { Enter, Tab, Click, EnterAlwaysOpen, CommitForSave };
    for (Leave leave : {Leave::Enter, Leave::Tab, Leave::Click, Leave::EnterAlwaysOpen, Leave::CommitForSave}) {
        SCOPED_TRACE(int(leave));
        qv::grid::GridView grid(nullptr, "grid");
        grid.model()->setColumns({{u"name"_s, u"名称"_s}, {u"price"_s, u"价格"_s, 60, Qt::AlignRight, 2}});
        grid.model()->setKeyField(u"id"_s);
        grid.model()->setQuery(db, u"select * from t"_s);
        qv::grid::EditModel m(grid.model());
        qv::grid::attachEditing(&grid, &m);
        if (leave == Leave::EnterAlwaysOpen)
            qv::grid::setAlwaysShowEditor(&grid, true);
        grid.resize(400, 300);
        grid.show();
        QTableView* v = grid.view();
        const QPersistentModelIndex typed = m.index(0, 0);
        QStringList told;
        QObject::connect(&m, &qv::grid::EditModel::cellEdited, &grid, [&](int row, const QString& field) {
            EXPECT_FALSE(v->indexWidget(typed)) << "told inside the view's commit";
            told << u"%1 %2 %3"_s.arg(row).arg(field, m.currentValue(row, field).toString());
            qvtest::runAsAModalLoop();
        });
        v->setCurrentIndex(typed);
        v->edit(typed);
        auto* line = qobject_cast<QLineEdit*>(v->indexWidget(typed));
        ASSERT_TRUE(line);
        line->selectAll();
        QTest::keyClicks(line, u"xin"_s);
        switch (leave) {
        case Leave::Enter:
        case Leave::EnterAlwaysOpen: QTest::keyClick(line, Qt::Key_Return); break;
        case Leave::Tab: QTest::keyClick(line, Qt::Key_Tab); break;
        case Leave::Click: QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(m.index(2, 0)).center()); break;
        case Leave::CommitForSave:
            qv::grid::commitOpenEditor(&grid);
            EXPECT_EQ(told, QStringList{u"0 name xin"_s});
            break;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 60000));
        qvtest::pumpEvents();
        EXPECT_EQ(told, QStringList{u"0 name xin"_s});
        EXPECT_EQ(shown(m, 0, 0), u"xin"_s);
    }
}

} // namespace

namespace {

// The grid of the typing tests: a name, a price shown with two decimals and a date.
struct TypingGrid {
    explicit TypingGrid(const QSqlDatabase& db, bool alwaysOpen = false) : grid(nullptr, "grid"), edit(grid.model())
    {
        grid.model()->setColumns({{u"name"_s, u"名称"_s}, {u"price"_s, u"价格"_s, 60, Qt::AlignRight, 2},
                                  {u"day"_s, u"日期"_s}});
        grid.model()->setKeyField(u"id"_s);
        grid.model()->setQuery(db, u"select * from t order by id"_s);
        edit.setDateField(u"day"_s);
        qv::grid::attachEditing(&grid, &edit);
        if (alwaysOpen)
            qv::grid::setAlwaysShowEditor(&grid, true);
        grid.resize(500, 300);
        grid.show();
        grid.activateWindow();
    }
    QTableView* view() { return grid.view(); }
    QLineEdit* editorOf(const QModelIndex& cell) { return qobject_cast<QLineEdit*>(view()->indexWidget(cell)); }
    // F2 on the cell, as the user opens it (an always open editor is there already)
    QLineEdit* open(const QModelIndex& cell)
    {
        view()->setCurrentIndex(cell);
        QCoreApplication::processEvents();
        if (!editorOf(cell)) {
            view()->setFocus();
            QTest::keyClick(view(), Qt::Key_F2);
        }
        return editorOf(cell);
    }
    qv::grid::GridView grid;
    qv::grid::EditModel edit;
};

} // namespace

// A cell opened and left as it was records no edit, whatever the editor shows: the
// number editor shows the stored number whole (12.345, not the column's 12.35), and
// neither F2 then Return nor an always open editor walked through by Enter or Tab
// changes a stored value; Return leaves no call on an editor the view has closed.
TEST_F(GridEdit, ACellOpenedAndLeftAsItWasRecordsNoEdit)
{
    qv::db::run(db, u"update t set price = 12.345 where id = 1"_s);
    qv::db::run(db, u"update t set price = 7.125 where id = 2"_s);
    for (bool alwaysOpen : {false, true})
        for (Qt::Key leave : {Qt::Key_Return, Qt::Key_Tab}) {
            SCOPED_TRACE(std::string(alwaysOpen ? "always open, " : "F2, ") + (leave == Qt::Key_Tab ? "Tab" : "Return"));
            qvtest::QtWarnings warnings;
            TypingGrid g(db, alwaysOpen);
            for (int row : {0, 1})
                for (int column : {0, 1, 2}) {
                    const QModelIndex cell = g.edit.index(row, column);
                    QLineEdit* e = g.open(cell);
                    ASSERT_TRUE(e) << row << "," << column;
                    if (column == 1) {
                        EXPECT_EQ(e->text(), row == 0 ? u"12.345"_s : u"7.125"_s);
                    }
                    QTest::keyClick(e, leave);
                    qvtest::pumpEvents();
                }
            EXPECT_FALSE(g.edit.hasEdits());
            EXPECT_EQ(g.edit.data(g.edit.index(0, 1)).toString(), u"12.35"_s); // shown with the column's decimals
            EXPECT_EQ(warnings.containing(u"does not belong to this view"_s), QStringList{});
        }
}

// A typed text the cell does not take is told with the column named once the editor
// is closed, however the cell was left, nothing is stored, and the cell's editor holds
// the text again to correct; Escape drops the typing without a word. A number is read
// as typed: 1e20 is 1e20 (the save bounds it), never 120.
TEST_F(GridEdit, ATextTheCellDoesNotTakeIsToldAndGivenBack)
{
    enum class Leave { Enter, Tab, Click, Escape, Save };
    struct Refused {
        int column;
        QString typed;
        QString told;
    };
    const QList<Refused> refused = {
        {1, u"-1e999x"_s, u"价格不是有效的数字！"_s},
        {1, u"12,5"_s, u"价格不是有效的数字！"_s},
        {1, u"abc"_s, u"价格不是有效的数字！"_s},
        {2, u"2020-02-30"_s, u"日期不是有效的日期，请重新输入。"_s},
        {2, u"1990-13-45"_s, u"日期不是有效的日期，请重新输入。"_s},
    };
    for (bool alwaysOpen : {false, true})
        for (const Refused& r : refused)
            for (Leave leave : {Leave::Enter, Leave::Tab, Leave::Click, Leave::Escape, Leave::Save}) {
                SCOPED_TRACE(r.typed.toStdString() + " left by " + std::to_string(int(leave)) +
                             (alwaysOpen ? ", always open" : ""));
                TypingGrid g(db, alwaysOpen);
                const QPersistentModelIndex cell = g.edit.index(0, r.column);
                const QString before = g.edit.data(cell).toString();
                QStringList told;
                QPointer<QTableView> alive = g.view();
                qv::setMessageBoxResponder([&](const qv::MessageBoxCall& call) {
                    told << call.text;
                    EXPECT_TRUE(alive && !alive->indexWidget(cell)) << "the box came while the editor was open";
                    qvtest::runAsAModalLoop();
                    return qv::MbResult::Ok;
                });
                QLineEdit* e = g.open(cell);
                ASSERT_TRUE(e);
                QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(e, r.typed);
                bool saved = true;
                switch (leave) {
                case Leave::Enter: QTest::keyClick(e, Qt::Key_Return); break;
                case Leave::Tab: QTest::keyClick(e, Qt::Key_Tab); break;
                case Leave::Click:
                    QTest::mouseClick(g.view()->viewport(), Qt::LeftButton, {},
                                      g.view()->visualRect(g.edit.index(3, 0)).center());
                    break;
                case Leave::Escape: QTest::keyClick(e, Qt::Key_Escape); break;
                case Leave::Save: saved = qv::grid::commitOpenEditor(&g.grid); break;
                }
                if (leave != Leave::Escape) {
                    EXPECT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 60000));
                }
                qvtest::pumpEvents();
                qv::clearMessageBoxResponder();
                ASSERT_TRUE(alive);
                EXPECT_FALSE(g.edit.hasEdits());
                EXPECT_EQ(g.edit.data(cell).toString(), before);
                if (leave == Leave::Escape) {
                    EXPECT_TRUE(told.isEmpty());
                    continue;
                }
                EXPECT_EQ(told, QStringList{r.told});
                if (leave == Leave::Save) {
                    EXPECT_FALSE(saved);
                }
                // the cursor is back on the cell, the typed text in its editor
                EXPECT_EQ(g.view()->currentIndex(), QModelIndex(cell));
                QLineEdit* again = g.editorOf(cell);
                ASSERT_TRUE(again);
                EXPECT_EQ(again->text(), r.typed);
                // corrected and taken
                const QString good = r.column == 1 ? u"12.5"_s : u"2020-02-29"_s;
                QTest::keyClick(again, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(again, good);
                QTest::keyClick(again, Qt::Key_Return);
                qvtest::pumpEvents();
                EXPECT_EQ(g.edit.data(cell).toString(), r.column == 1 ? u"12.50"_s : good);
            }

    TypingGrid g(db);
    QLineEdit* e = g.open(g.edit.index(0, 1));
    ASSERT_TRUE(e);
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, u"1e20"_s);
    QTest::keyClick(e, Qt::Key_Return);
    qvtest::pumpEvents();
    ASSERT_EQ(g.edit.edits().changed.size(), 1);
    EXPECT_EQ(g.edit.edits().changed.front().fields.value(u"price"_s).toDouble(), 1e20);
}
