// The editable line grid of the bill windows: Enter and Down walk and append lines,
// read-only columns are skipped, the edit hook takes typed look-ups, the footer sums
// follow every change, and a saved bill's grid takes nothing.
#include "LineGrid.h"
#include "TestKit.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;
using qv::grid::LineColumn;
using qv::grid::LineGrid;

namespace {

LineColumn lineCol(const QString& field, const QString& caption, int decimals = -1)
{
    LineColumn c;
    c.field = field;
    c.caption = caption;
    c.decimals = decimals;
    return c;
}

class LineGridTest : public qvtest::ProgramFolderTest {
public:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        grid = std::make_unique<LineGrid>(nullptr, "DBGE_lines");
        QList<LineColumn> cols;
        LineColumn no = lineCol({}, u"序号"_s);
        no.rowNumberText = true;
        no.greyed = true;
        cols << no;
        LineColumn code = lineCol(u"GoodsNo"_s, u"货号"_s);
        code.ellipsis = true;
        cols << code;
        LineColumn unit = lineCol(u"GoodsUnit"_s, u"单位"_s);
        unit.readOnly = true;
        unit.greyed = true;
        unit.footerCaption = u"总计"_s;
        cols << unit;
        LineColumn qty = lineCol(u"Amount"_s, u"数量"_s, 2);
        qty.sum = true;
        cols << qty;
        cols << lineCol(u"Remark"_s, u"备注"_s);
        grid->model()->setColumns(cols);
        grid->applyColumns();
        grid->resize(600, 300);
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }
    void TearDown() override
    {
        grid.reset();
        ProgramFolderTest::TearDown();
    }
    // Types a text into the current cell as the user does and ends it with Enter.
    void typeCell(const QString& text)
    {
        QTest::keyClick(grid->view(), Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(grid->view()->indexWidget(grid->view()->currentIndex()));
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(editor->objectName(), u"DBGE_lines_editor"_s);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the grid writes the text once the editor is closed
    }
    std::unique_ptr<LineGrid> grid;
};

TEST_F(LineGridTest, ModelPassesQtsChecks)
{
    // the tester compares a row's values across removals: no row-number column here
    qv::grid::LineModel m;
    LineColumn qty = lineCol(u"Amount"_s, u"数量"_s, 2);
    qty.sum = true;
    m.setColumns({lineCol(u"GoodsNo"_s, u"货号"_s), qty});
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.appendLine();
    m.setValue(0, u"Amount"_s, 3.0);
    m.appendLine();
    m.setValue(1, u"GoodsNo"_s, u"B"_s);
    m.removeLine(0);
    EXPECT_EQ(m.value(0, u"GoodsNo"_s).toString(), u"B"_s);
    EXPECT_DOUBLE_EQ(m.sum(u"Amount"_s), 0);
    m.clearLines();
}

TEST_F(LineGridTest, EnterWalksTheEditableCellsAndAppendsAfterTheLast)
{
    auto* m = grid->model();
    m->appendLine();
    grid->setCurrentCell(0, 1);
    typeCell(u"A1"_s); // the unit is read-only: on to the quantity
    EXPECT_EQ(grid->currentColumn(), 3);
    typeCell(u"2.5"_s);
    EXPECT_EQ(grid->currentColumn(), 4);
    typeCell(u"note"_s); // the last cell: a new line, at its first editable column
    EXPECT_EQ(m->lineCount(), 2);
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->currentColumn(), 1);
    EXPECT_EQ(m->value(0, u"goodsno"_s).toString(), u"A1"_s);
    EXPECT_DOUBLE_EQ(m->value(0, u"Amount"_s).toDouble(), 2.5);
    EXPECT_EQ(m->displayText(1, 0), u"  2"_s);

    // Enter through the blank new line and Down on it add nothing more
    grid->setCurrentCell(1, 4);
    QTest::keyClick(grid->view(), Qt::Key_Return);
    QTest::keyClick(grid->view(), Qt::Key_Down);
    EXPECT_EQ(m->lineCount(), 2);
    // Down on a last line that holds something appends, in the same column
    m->setValue(1, u"Remark"_s, u"x"_s);
    grid->setCurrentCell(1, 3);
    QTest::keyClick(grid->view(), Qt::Key_Down);
    EXPECT_EQ(m->lineCount(), 3);
    EXPECT_EQ(grid->currentRow(), 2);
    EXPECT_EQ(grid->currentColumn(), 3);
}

TEST_F(LineGridTest, FooterSumsFollowEveryChange)
{
    auto* m = grid->model();
    for (int i = 0; i < 3; ++i)
        m->appendLine();
    m->setValue(0, u"Amount"_s, 1.25);
    m->setValue(1, u"Amount"_s, 2.0);
    m->setValue(2, u"Amount"_s, 4.0);
    EXPECT_EQ(grid->footerText(u"Amount"_s), u"7.25"_s);
    EXPECT_EQ(grid->footerText(u"GoodsUnit"_s), u"总计"_s);
    grid->setCurrentCell(1, 3);
    typeCell(u"10"_s);
    EXPECT_EQ(grid->footerText(u"Amount"_s), u"15.25"_s);
    m->setValue(0, u"Amount"_s, {}); // emptied
    EXPECT_EQ(grid->footerText(u"Amount"_s), u"14.00"_s);
    m->removeLine(1);
    EXPECT_EQ(grid->footerText(u"Amount"_s), u"4.00"_s);
    EXPECT_EQ(m->displayText(1, 0), u"  2"_s); // numbers follow the removal
    m->clearLines();
    EXPECT_EQ(grid->footerText(u"Amount"_s), u"0.00"_s);
}

// A bill's total wider than its column widens the column: the leading digits show.
TEST_F(LineGridTest, AFooterSumWiderThanItsColumnWidensIt)
{
    auto* m = grid->model();
    const int qty = m->columnOf(u"Amount"_s);
    grid->view()->setColumnWidth(qty, 30);
    m->appendLine();
    m->setValue(0, u"Amount"_s, 37786300.0);
    QCoreApplication::processEvents();
    auto* footer = static_cast<qv::grid::FooterStrip*>(qvtest::child<QWidget>(grid.get(), "DBGE_lines_footer"));
    ASSERT_EQ(grid->footerText(u"Amount"_s), u"37786300.00"_s);
    EXPECT_EQ(footer->shownText(qty), u"37786300.00"_s);
    EXPECT_GE(grid->view()->columnWidth(qty), footer->fontMetrics().horizontalAdvance(u"37786300.00"_s));
}

TEST_F(LineGridTest, AFooterSumBackAtNothingShowsNoMinusSign)
{
    auto* m = grid->model();
    m->appendLine();
    m->appendLine();
    m->setValue(0, u"Amount"_s, 0.7);
    m->setValue(1, u"Amount"_s, 0.1);
    EXPECT_EQ(grid->footerText(u"Amount"_s), u"0.80"_s);
    m->removeLine(0);
    m->removeLine(0);
    EXPECT_EQ(grid->footerText(u"Amount"_s), u"0.00"_s);
    m->appendLine();
    m->setValue(0, u"Amount"_s, -0.004); // rounds to nothing as well
    EXPECT_EQ(grid->footerText(u"Amount"_s), u"0.00"_s);
}

TEST_F(LineGridTest, TypedTextGoesThroughTheHookAndNumbersAreChecked)
{
    auto* m = grid->model();
    m->appendLine();
    QStringList hooked;
    m->setEditHook([&](int row, int column, const QString& text) {
        if (column != 1)
            return false;
        hooked << u"%1:%2"_s.arg(row).arg(text);
        return true;
    });
    QSignalSpy edited(m, &qv::grid::LineModel::lineEdited);
    grid->setCurrentCell(0, 1);
    typeCell(u"zz"_s);
    EXPECT_EQ(hooked, QStringList{u"0:zz"_s});
    EXPECT_TRUE(m->value(0, u"GoodsNo"_s).isNull()); // the hook took it
    grid->setCurrentCell(0, 3);
    boxes->expect();
    typeCell(u"abc"_s); // no number: the cell keeps its value, and says so
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes->texts(), QStringList{u"数量不是有效的数字！"_s});
    EXPECT_TRUE(m->value(0, u"Amount"_s).isNull());
    grid->setCurrentCell(0, 3);
    typeCell(u"-3"_s);
    EXPECT_DOUBLE_EQ(m->value(0, u"Amount"_s).toDouble(), -3);
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited.at(0).at(1).toString(), u"Amount"_s);
}

// A hook that shows a box (a check, a goods picker) runs it after the view has taken
// the editor's text and closed the editor, however the cell was left: a box's event
// loop inside the view's commit would resume on an editor that is gone.
TEST_F(LineGridTest, TheHookRunsOnceTheEditorIsClosedHoweverTheCellIsLeft)
{
    enum class Left { Enter, Tab, Click, Save };
    struct LeftCase {
        const char* name;
        Left left;
        int rowAfter, columnAfter; // where the cursor is once the hook has run
    };
    const LeftCase cases[] = {
        {"Enter", Left::Enter, 0, 1},       // the hook refused the text and kept the cursor there
        {"Tab", Left::Tab, 0, 2},           // Qt's own move to the next cell
        {"a click", Left::Click, 1, 4},     // the clicked cell
        {"a save", Left::Save, 0, 1},       // the save takes the text where the cursor is
    };
    auto* m = grid->model();
    for (const LeftCase& c : cases) {
        SCOPED_TRACE(c.name);
        m->clearLines();
        m->appendLine();
        m->appendLine();
        QPointer<QTableView> view = grid->view();
        QStringList hooked;
        m->setEditHook([&](int row, int column, const QString& text) {
            if (column != 1)
                return false;
            hooked << text;
            EXPECT_EQ(view->indexWidget(view->model()->index(row, column)), nullptr)
                << "the hook ran inside the view's commit";
            qvtest::runAsAModalLoop();
            if (text == u"bad"_s) {
                grid->setCurrentCell(row, column); // a refused number keeps the cursor on its cell
                return true;
            }
            return false;
        });
        grid->setCurrentCell(0, 1);
        grid->view()->setFocus();
        QTest::keyClick(grid->view(), Qt::Key_F2);
        QPointer<QLineEdit> editor = qobject_cast<QLineEdit*>(grid->view()->indexWidget(grid->view()->currentIndex()));
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, c.left == Left::Enter ? u"bad"_s : u"A9"_s);
        switch (c.left) {
        case Left::Enter: QTest::keyClick(editor, Qt::Key_Return); break;
        case Left::Tab: QTest::keyClick(editor, Qt::Key_Tab); break;
        case Left::Click: {
            const QRect r = grid->view()->visualRect(m->index(1, 4));
            QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, r.center());
            break;
        }
        case Left::Save: grid->commitEdit(); break;
        }
        if (c.left == Left::Save) {
            EXPECT_EQ(hooked.size(), 1) << "a save has the text written when the taking returns";
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !hooked.isEmpty(); }, 60000));
        QCoreApplication::processEvents();
        ASSERT_TRUE(view);
        EXPECT_EQ(hooked.size(), 1);
        EXPECT_EQ(grid->view()->indexWidget(grid->view()->currentIndex()), nullptr);
        EXPECT_EQ(grid->currentRow(), c.rowAfter);
        EXPECT_EQ(grid->currentColumn(), c.columnAfter);
        if (c.left == Left::Enter) {
            EXPECT_TRUE(m->value(0, u"GoodsNo"_s).isNull());
        } else {
            EXPECT_EQ(m->value(0, u"GoodsNo"_s).toString(), u"A9"_s);
        }
    }
}

// A number cell's text that is no number is told with the column named once the
// editor is closed, however the cell was left, nothing is written, and the cell's
// editor holds the text again; Escape drops it without a word. A cell opened and left
// as it was writes nothing, though its editor shows the number rounded to the column.
TEST_F(LineGridTest, ATypedTextTheNumberCellDoesNotTakeIsToldAndGivenBack)
{
    enum class Left { Enter, Tab, Click, Escape, Save };
    auto* m = grid->model();
    QSignalSpy edited(m, &qv::grid::LineModel::lineEdited);
    for (const QString& typed : {u"abc"_s, u"-1e999x"_s, u"12,5"_s})
        for (Left left : {Left::Enter, Left::Tab, Left::Click, Left::Escape, Left::Save}) {
            SCOPED_TRACE(typed.toStdString() + " left by " + std::to_string(int(left)));
            m->clearLines();
            m->appendLine();
            m->appendLine();
            m->setValue(0, u"Amount"_s, 7.125);
            edited.clear();
            const QPersistentModelIndex cell = m->index(0, 3);
            QPointer<QTableView> view = grid->view();
            QStringList told;
            qv::setMessageBoxResponder([&](const qv::MessageBoxCall& call) {
                told << call.text;
                EXPECT_TRUE(view && !view->indexWidget(cell)) << "the box came while the editor was open";
                qvtest::runAsAModalLoop();
                return qv::MbResult::Ok;
            });
            grid->setCurrentCell(0, 3);
            grid->view()->setFocus();
            QTest::keyClick(grid->view(), Qt::Key_F2);
            auto* editor = qobject_cast<QLineEdit*>(grid->view()->indexWidget(cell));
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->text(), u"7.13"_s);
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, typed);
            bool taken = true;
            switch (left) {
            case Left::Enter: QTest::keyClick(editor, Qt::Key_Return); break;
            case Left::Tab: QTest::keyClick(editor, Qt::Key_Tab); break;
            case Left::Click:
                QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {},
                                  grid->view()->visualRect(m->index(1, 4)).center());
                break;
            case Left::Escape: QTest::keyClick(editor, Qt::Key_Escape); break;
            case Left::Save: taken = grid->commitEdit(); break;
            }
            if (left != Left::Escape) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 60000));
            }
            qvtest::pumpEvents();
            qv::clearMessageBoxResponder();
            ASSERT_TRUE(view);
            EXPECT_DOUBLE_EQ(m->value(0, u"Amount"_s).toDouble(), 7.125);
            EXPECT_EQ(edited.count(), 0);
            if (left == Left::Escape) {
                EXPECT_TRUE(told.isEmpty());
                continue;
            }
            EXPECT_EQ(told, QStringList{u"数量不是有效的数字！"_s});
            EXPECT_EQ(taken, left != Left::Save);
            EXPECT_EQ(grid->currentRow(), 0);
            EXPECT_EQ(grid->currentColumn(), 3);
            auto* again = qobject_cast<QLineEdit*>(grid->view()->indexWidget(cell));
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(again->text(), typed);
            QTest::keyClick(again, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(again, u"12.5"_s);
            QTest::keyClick(again, Qt::Key_Return);
            qvtest::pumpEvents();
            EXPECT_DOUBLE_EQ(m->value(0, u"Amount"_s).toDouble(), 12.5);
        }

    // opened and left as it was: 7.125 stays, though the editor showed 7.13
    m->setValue(0, u"Amount"_s, 7.125);
    edited.clear();
    for (Qt::Key leave : {Qt::Key_Return, Qt::Key_Tab}) {
        grid->setCurrentCell(0, 3);
        grid->view()->setFocus();
        QTest::keyClick(grid->view(), Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(grid->view()->indexWidget(m->index(0, 3)));
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, leave);
        qvtest::pumpEvents();
    }
    EXPECT_DOUBLE_EQ(m->value(0, u"Amount"_s).toDouble(), 7.125);
    EXPECT_EQ(edited.count(), 0);
}

TEST_F(LineGridTest, EllipsisAndContextMenu)
{
    auto* m = grid->model();
    m->appendLine();
    QSignalSpy clicked(grid.get(), &LineGrid::ellipsisClicked);
    grid->setCurrentCell(0, 3);
    EXPECT_FALSE(grid->ellipsisButton()->isVisible());
    grid->setCurrentCell(0, 1);
    ASSERT_TRUE(grid->ellipsisButton()->isVisible());
    QTest::mouseClick(grid->ellipsisButton(), Qt::LeftButton);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 0);
    EXPECT_EQ(clicked.at(0).at(1).toInt(), 1);

    QMenu menu;
    grid->setContextMenu(&menu);
    QSignalSpy about(grid.get(), &LineGrid::contextMenuAboutToShow);
    emit grid->view()->customContextMenuRequested(grid->view()->visualRect(m->index(0, 3)).center());
    EXPECT_EQ(about.count(), 1);
    EXPECT_EQ(grid->currentColumn(), 3);
    menu.close();
}

TEST_F(LineGridTest, ASavedGridTakesNothing)
{
    auto* m = grid->model();
    m->appendLine();
    m->setValue(0, u"Remark"_s, u"x"_s);
    m->setReadOnly(true);
    grid->setCurrentCell(0, 1);
    EXPECT_FALSE(grid->ellipsisButton()->isVisible());
    EXPECT_FALSE(m->flags(m->index(0, 4)).testFlag(Qt::ItemIsEditable));
    QTest::keyClick(grid->view(), Qt::Key_Return);
    QTest::keyClick(grid->view(), Qt::Key_Down);
    EXPECT_EQ(m->lineCount(), 1);
    EXPECT_FALSE(m->setData(m->index(0, 4), u"y"_s));
    EXPECT_EQ(m->value(0, u"Remark"_s).toString(), u"x"_s);
    // one column made read-only and greyed again
    m->setReadOnly(false);
    m->setColumnReadOnly(4, true, true);
    EXPECT_FALSE(m->flags(m->index(0, 4)).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(m->data(m->index(0, 4), Qt::BackgroundRole).isValid());
}

} // namespace
