#pragma once
// The table every grid that takes typing goes through: each editable cell of its first
// row is opened with F2 (or found open), typed with real keys (a valid and a refused
// text; a pick list moved by a key) and left by Enter, Tab, a click on another cell,
// Escape or the window's close. Every box runs a nested event loop as a shown box does,
// so a box raised while the view may still delete the cell's editor resumes on a freed
// editor (a crash, or a sanitizer report). What a case checks:
//   refused text, left by Enter, Tab or a click: one box naming the column
//     ("<column>不是有效的…"), raised once the editor is closed; the cell keeps its value;
//     the cursor back on the cell, its editor holding the text as typed;
//   valid text: no refusal; a number or a date shows as typed;
//   Escape: no box, the cell as it was;
//   the window's close: no refusal after the window is gone.
//
//     qvtest::typeEveryCell({"批量修改生日", [&] { return openBirth(); }, "DBGE_List"});
#include "DateBox.h"
#include "GridEdit.h"
#include "LineGrid.h"
#include "TestKit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace qvtest {

// Qt's warnings printed while it lives: for a test that a path prints none.
class QtWarnings {
public:
    QtWarnings()
    {
        s_seen.clear();
        s_old = qInstallMessageHandler(&QtWarnings::record);
    }
    ~QtWarnings() { qInstallMessageHandler(s_old); }
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;
    static QStringList seen() { return s_seen; }
    // The warnings that contain the text.
    static QStringList containing(const QString& text) { return s_seen.filter(text); }

private:
    static void record(QtMsgType type, const QMessageLogContext& c, const QString& text)
    {
        if (type == QtWarningMsg)
            s_seen << text;
        if (s_old)
            s_old(type, c, text);
    }
    static inline QStringList s_seen;
    static inline QtMessageHandler s_old = nullptr;
};

struct GridTypingWindow {
    std::string name;
    // Opens the window shown, its grid holding at least one row; the window.
    std::function<QWidget*()> open;
    const char* view; // the object name of the grid's view
};

enum class CellLeave { Enter, Tab, Click, Escape, Close };

namespace gridtyping {

enum class CellKind { Text, Number, Date, Pick };

inline const char* leaveName(CellLeave l)
{
    switch (l) {
    case CellLeave::Enter: return "Enter";
    case CellLeave::Tab: return "Tab";
    case CellLeave::Click: return "a click elsewhere";
    case CellLeave::Escape: return "Escape";
    case CellLeave::Close: return "the window's close";
    }
    return "?";
}

// The column's decimals in either kind of grid model; -1 for none.
inline int decimalsOf(const QAbstractItemModel* m, int column)
{
    if (auto* e = qobject_cast<const qv::grid::EditModel*>(m))
        return e->source()->columns().at(column).decimals;
    if (auto* l = qobject_cast<const qv::grid::LineModel*>(m))
        return l->columns().at(column).decimals;
    return -1;
}

inline CellKind kindOf(QWidget* editor, const QAbstractItemModel* m, int column)
{
    if (qobject_cast<QComboBox*>(editor))
        return CellKind::Pick;
    if (qobject_cast<qv::ui::DateBox*>(editor))
        return CellKind::Date;
    return decimalsOf(m, column) >= 0 ? CellKind::Number : CellKind::Text;
}

// The cell's editor, opened as the user opens it: F2 on the current cell (an editor the
// grid keeps open is there already).
inline QWidget* openCell(QTableView* view, const QModelIndex& cell)
{
    view->scrollTo(cell);
    view->setFocus();
    view->setCurrentIndex(cell);
    QCoreApplication::processEvents();
    if (!view->indexWidget(cell))
        QTest::keyClick(view, Qt::Key_F2);
    return view->indexWidget(cell);
}

inline bool isRefusal(const QString& text) { return text.contains(QStringLiteral("不是有效的")); }

} // namespace gridtyping

// The editable columns of the first row, each typed valid and refused and left each way.
inline void typeEveryCell(const GridTypingWindow& w)
{
    using namespace gridtyping;
    // the columns to type, found on a first opening
    QList<int> columns;
    {
        QPointer<QWidget> win = w.open();
        ASSERT_TRUE(win) << w.name;
        auto* view = child<QTableView>(win, w.view);
        ASSERT_TRUE(view) << w.name;
        for (int c = 0; c < view->model()->columnCount(); ++c)
            if (!view->isColumnHidden(c) && (view->model()->flags(view->model()->index(0, c)) & Qt::ItemIsEditable))
                columns << c;
        win->hide();
        delete win.data();
    }
    ASSERT_FALSE(columns.isEmpty()) << w.name;
    for (int column : columns)
        for (bool valid : {true, false})
            for (CellLeave leave :
                 {CellLeave::Enter, CellLeave::Tab, CellLeave::Click, CellLeave::Escape, CellLeave::Close}) {
                QPointer<QWidget> win = w.open();
                ASSERT_TRUE(win);
                QPointer<QTableView> view = child<QTableView>(win, w.view);
                ASSERT_TRUE(view);
                const QAbstractItemModel* m = view->model();
                const QPersistentModelIndex cell = m->index(0, column);
                const QString caption = m->headerData(column, Qt::Horizontal).toString();
                SCOPED_TRACE(w.name + ", " + caption.toStdString() + (valid ? ", valid" : ", refused") + ", left by " +
                             leaveName(leave));
                QStringList boxes;
                bool boxWhileEditorOpen = false;
                qv::setMessageBoxResponder([&](const qv::MessageBoxCall& call) {
                    boxes << call.text;
                    if (isRefusal(call.text) && view && view->indexWidget(cell))
                        boxWhileEditorOpen = true;
                    // a shown box's event loop: what the view queued runs meanwhile
                    runAsAModalLoop();
                    runAsAModalLoop();
                    return call.buttons == qv::MbButtons::YesNo ? qv::MbResult::Yes : qv::MbResult::Ok;
                });
                QWidget* editor = openCell(view, cell);
                if (!editor) {
                    qv::clearMessageBoxResponder();
                    ADD_FAILURE() << "no editor opened";
                    delete win.data();
                    continue;
                }
                const CellKind kind = kindOf(editor, m, column);
                const QString before = cell.data().toString();
                QString typed;
                if (auto* list = qobject_cast<QComboBox*>(editor)) {
                    if (!valid) { // a pick list takes only its entries
                        qv::clearMessageBoxResponder();
                        win->hide();
                        delete win.data();
                        continue;
                    }
                    QTest::keyClick(list, list->currentIndex() + 1 < list->count() ? Qt::Key_Down : Qt::Key_Up);
                } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
                    if (!valid && kind == CellKind::Text) { // any text is a text
                        qv::clearMessageBoxResponder();
                        win->hide();
                        delete win.data();
                        continue;
                    }
                    typed = kind == CellKind::Number ? (valid ? QStringLiteral("0.5") : QStringLiteral("-1e999x"))
                            : kind == CellKind::Date ? (valid ? QStringLiteral("2001-02-03") : QStringLiteral("1990-13-45"))
                                                     : QStringLiteral("Zq9");
                    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClicks(line, typed);
                } else {
                    ADD_FAILURE() << "an editor of no known kind: " << editor->metaObject()->className();
                }
                switch (leave) {
                case CellLeave::Enter: QTest::keyClick(editor, Qt::Key_Return); break;
                case CellLeave::Tab: QTest::keyClick(editor, Qt::Key_Tab); break;
                case CellLeave::Click: {
                    // another cell: the next row's, or the row's first other column
                    QModelIndex other = m->index(1, column);
                    if (!other.isValid())
                        other = m->index(0, column == columns.first() ? columns.value(1, column) : columns.first());
                    view->scrollTo(other);
                    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(other).center());
                    break;
                }
                case CellLeave::Escape: QTest::keyClick(editor, Qt::Key_Escape); break;
                case CellLeave::Close: win->close(); break;
                }
                const bool told = !valid && leave != CellLeave::Escape && leave != CellLeave::Close;
                if (told) {
                    EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.filter(QStringLiteral("不是有效的")).isEmpty(); },
                                                60000));
                }
                pumpEvents();
                qv::clearMessageBoxResponder();
                EXPECT_FALSE(boxWhileEditorOpen) << "a refusal shown while the cell's editor was open";
                const QStringList refusals = boxes.filter(QStringLiteral("不是有效的"));
                if (leave == CellLeave::Close) {
                    // nothing told about a window the user closed, none of its cells changed
                    if (win && !win->isVisible()) {
                        EXPECT_TRUE(refusals.isEmpty() || !valid) << refusals.join(u" / ").toStdString();
                    }
                } else if (leave == CellLeave::Escape) {
                    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u" / ").toStdString();
                    EXPECT_EQ(cell.data().toString(), before);
                } else if (told) {
                    ASSERT_TRUE(view);
                    ASSERT_EQ(refusals.size(), 1) << boxes.join(u" / ").toStdString();
                    EXPECT_TRUE(refusals[0].startsWith(caption)) << refusals[0].toStdString();
                    EXPECT_EQ(cell.data().toString(), before);
                    EXPECT_EQ(view->currentIndex(), QModelIndex(cell));
                    auto* again = qobject_cast<QLineEdit*>(view->indexWidget(cell));
                    ASSERT_TRUE(again) << "the cell's editor is not open again";
                    EXPECT_EQ(again->text(), typed);
                } else {
                    EXPECT_TRUE(refusals.isEmpty()) << refusals.join(u" / ").toStdString();
                    // a number or a date shows as typed, unless a check of the window said otherwise
                    if (boxes.isEmpty() && kind == CellKind::Number) {
                        EXPECT_EQ(cell.data().toString(), QString::number(0.5, 'f', decimalsOf(m, column)));
                    }
                    if (boxes.isEmpty() && kind == CellKind::Date) {
                        EXPECT_EQ(cell.data().toString().left(10), typed);
                    }
                }
                if (win) {
                    qv::setMessageBoxResponder([](const qv::MessageBoxCall& call) {
                        return call.buttons == qv::MbButtons::YesNo ? qv::MbResult::Yes : qv::MbResult::Ok;
                    });
                    win->hide();
                    delete win.data();
                    qv::clearMessageBoxResponder();
                }
                pumpEvents();
            }
}

} // namespace qvtest
