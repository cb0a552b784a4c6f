#pragma once
// The ways a clerk chooses an item of a drop-down, each with real key and mouse events
// on the real widgets: a table of boxes and ways checks that what a window takes (and
// stores) is what the box shows, however it was chosen.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>

#include <functional>
#include <vector>

namespace qvtest {

enum class ChooseWay {
    ClickInList,      // a click opens the list, a click on the item
    AltDownAndKeys,   // Alt+Down opens the list, Down or Up to the item, Return
    F4AndEnter,       // F4 opens the list, the keys to the item, Enter
    ArrowsOnBox,      // Down or Up on the closed box
    TypingItsName,    // the name typed on the box (an editable one: then Tab)
    Wheel,            // the wheel over the closed box
};

inline const char* wayName(ChooseWay w)
{
    switch (w) {
    case ChooseWay::ClickInList: return "a click in the list";
    case ChooseWay::AltDownAndKeys: return "Alt+Down, the keys and Return";
    case ChooseWay::F4AndEnter: return "F4, the keys and Enter";
    case ChooseWay::ArrowsOnBox: return "the arrow keys on the closed box";
    case ChooseWay::TypingItsName: return "typing its name";
    case ChooseWay::Wheel: return "the wheel";
    }
    return "";
}

inline std::vector<ChooseWay> allChooseWays()
{
    return {ChooseWay::ClickInList,  ChooseWay::AltDownAndKeys, ChooseWay::F4AndEnter,
            ChooseWay::ArrowsOnBox, ChooseWay::TypingItsName,  ChooseWay::Wheel};
}

namespace detail {
// The items of a list view in the order it shows them (a tree's expanded items too).
inline std::vector<QModelIndex> shownRows(QAbstractItemView* v)
{
    std::vector<QModelIndex> out;
    const QAbstractItemModel* m = v->model();
    if (auto* tree = qobject_cast<QTreeView*>(v)) {
        for (QModelIndex i = m->index(0, 0, tree->rootIndex()); i.isValid(); i = tree->indexBelow(i))
            out.push_back(i);
    } else {
        for (int r = 0; r < m->rowCount(v->rootIndex()); ++r)
            out.push_back(m->index(r, 0, v->rootIndex()));
    }
    return out;
}
} // namespace detail

// Types the text key by key, each key carrying its character (Chinese too).
inline void typeKeys(QWidget* w, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Chooses the item with that text in the box by that way; false when the way did not
// come to it (a failure the caller reports). What the window does is its own.
inline bool chooseBy(QComboBox* box, ChooseWay way, const QString& text)
{
    box->window()->activateWindow();
    box->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    const auto keyToFocus = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget* w = QApplication::focusWidget();
        if (w)
            QTest::keyClick(w, k, m);
    };
    const auto inOpenList = [&](Qt::Key take) {
        QAbstractItemView* v = box->view();
        if (!v->isVisible())
            return false;
        const std::vector<QModelIndex> rows = detail::shownRows(v);
        int to = -1;
        int at = -1;
        for (int i = 0; i < int(rows.size()); ++i) {
            if (rows[size_t(i)].data().toString() == text)
                to = i;
            if (rows[size_t(i)] == v->currentIndex())
                at = i;
        }
        if (to < 0)
            return false;
        if (at < 0) {
            keyToFocus(Qt::Key_Home);
            at = 0;
            for (int i = 0; i < int(rows.size()); ++i)
                if (rows[size_t(i)] == v->currentIndex())
                    at = i;
        }
        for (; at < to; ++at)
            keyToFocus(Qt::Key_Down);
        for (; at > to; --at)
            keyToFocus(Qt::Key_Up);
        keyToFocus(take);
        QApplication::processEvents();
        return !v->isVisible();
    };
    const auto stepUntil = [&](const std::function<void(bool down)>& step) {
        // down first, then up: the item lies one way or the other
        for (bool down : {true, false})
            for (int i = 0; i <= box->model()->rowCount() * 4 + 4 && box->currentText() != text; ++i) {
                const QString before = box->currentText();
                step(down);
                if (box->currentText() == before)
                    break;
            }
        return box->currentText() == text;
    };
    switch (way) {
    case ChooseWay::ClickInList: {
        // the list takes a click once the click that opened it is over
        const int interval = QApplication::doubleClickInterval();
        QApplication::setDoubleClickInterval(0);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->width() - 6, box->height() / 2));
        QApplication::processEvents();
        QApplication::processEvents();
        QAbstractItemView* v = box->view();
        bool done = false;
        if (v->isVisible())
            for (const QModelIndex& i : detail::shownRows(v))
                if (i.data().toString() == text) {
                    v->scrollTo(i); // a long list is scrolled to the item first
                    const QPoint at = v->visualRect(i).center();
                    QTest::mousePress(v->viewport(), Qt::LeftButton, Qt::NoModifier, at);
                    QTest::mouseRelease(v->viewport(), Qt::LeftButton, Qt::NoModifier, at);
                    QApplication::processEvents();
                    done = !v->isVisible();
                    break;
                }
        QApplication::setDoubleClickInterval(interval);
        return done;
    }
    case ChooseWay::AltDownAndKeys:
        QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
        QApplication::processEvents();
        return inOpenList(Qt::Key_Return);
    case ChooseWay::F4AndEnter:
        QTest::keyClick(box, Qt::Key_F4);
        QApplication::processEvents();
        return inOpenList(Qt::Key_Enter);
    case ChooseWay::ArrowsOnBox:
        return stepUntil([box](bool down) { QTest::keyClick(box, down ? Qt::Key_Down : Qt::Key_Up); });
    case ChooseWay::TypingItsName:
        if (QLineEdit* edit = box->lineEdit()) {
            edit->selectAll();
            typeKeys(edit, text);
            QTest::keyClick(edit, Qt::Key_Tab);
        } else {
            typeKeys(box, text);
        }
        QApplication::processEvents();
        return box->currentText() == text;
    case ChooseWay::Wheel:
        return stepUntil([box](bool down) {
            const QPointF at(box->width() / 2.0, box->height() / 2.0);
            QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(box, &wheel);
        });
    }
    return false;
}

} // namespace qvtest
