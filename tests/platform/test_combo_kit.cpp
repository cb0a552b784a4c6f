// An editable combo box of the window kit is the one setEditable makes: typed text,
// completion, the drop-down's rows and look, the value read back. A choice made in any
// way is told once the box shows it, and the value told is the one shown.
#include "ChoosingWays.h"
#include "ComboKit.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// What is compared between the two boxes. The comparison is the defaulted one and covers each
// field, so a field added here must also be filled in use(); left unset, it would compare garbage.
struct Shown {
    QString text;
    int index;
    bool editable;
    Qt::FocusPolicy focus;
    QString delegate;
    Qt::ScrollBarPolicy vertical;
    Qt::ScrollBarPolicy horizontal;
    int rows;
    QSize hint;
    QCompleter::CompletionMode completion;
    Qt::CaseSensitivity completionCase;
    int completions;
    bool operator==(const Shown&) const = default;
};

// The combo box filled, given a text, dropped down and closed again, as a window uses
// its pick lists.
Shown use(QComboBox* c)
{
    c->addItems({u"经理"_s, u"总经理"_s, u"会计"_s});
    // No row chosen, so that the text typed below is the only thing the box has to show.
    c->setCurrentIndex(-1);
    Shown s;
    s.completion = c->completer()->completionMode();
    s.completionCase = c->completer()->caseSensitivity();
    s.completions = c->completer()->model()->rowCount();
    // Typed but not entered: the text matches no row and must not become one, which is why the
    // test still expects 3 rows.
    c->lineEdit()->setText(u"新职务"_s);
    c->showPopup();
    // The view is read while the list is down, so what is set up only on opening is seen too. The
    // text and index are read after it is closed, because opening and closing must not replace
    // what was typed.
    QAbstractItemView* v = c->view();
    // The class name is compared, as each box has a delegate object of its own and pointers would
    // differ.
    s.delegate = QString::fromLatin1(v->itemDelegate()->metaObject()->className());
    s.vertical = v->verticalScrollBarPolicy();
    s.horizontal = v->horizontalScrollBarPolicy();
    s.rows = v->model()->rowCount(v->rootIndex());
    c->hidePopup();
    s.text = c->currentText();
    s.index = c->currentIndex();
    s.editable = c->isEditable();
    s.focus = c->focusPolicy();
    s.hint = c->sizeHint();
    return s;
}

// Both boxes live in the same window, so they share its style and font, and a difference in look
// or size comes from makeEditable. The fixed expectations on b keep the test from passing when
// both boxes are wrong in the same way.
TEST(ComboKit, AnEditableListIsTheOneSetEditableMakes)
{
    QWidget window;
    window.resize(300, 120);
    auto* madeByQt = new QComboBox(&window);
    madeByQt->setEditable(true);
    auto* made = new QComboBox(&window);
    qv::ui::makeEditable(made);
    window.show();

    ASSERT_TRUE(made->isEditable());
    ASSERT_TRUE(made->lineEdit());
    EXPECT_EQ(made->lineEdit()->palette(), madeByQt->lineEdit()->palette());
    EXPECT_TRUE(made->completer());
    const Shown a = use(madeByQt);
    const Shown b = use(made);
    EXPECT_EQ(b.text, u"新职务"_s);
    EXPECT_EQ(b.completions, 3); // completes from the list's own lines
    EXPECT_EQ(b.rows, 3);
    EXPECT_TRUE(b == a) << "delegate " << b.delegate.toStdString() << " against " << a.delegate.toStdString();
    // once more is nothing: the line edit and what it shows stay
    QLineEdit* edit = made->lineEdit();
    qv::ui::makeEditable(made);
    EXPECT_EQ(made->lineEdit(), edit);
    EXPECT_EQ(made->currentText(), u"新职务"_s);
}

// The directories of the tables below: two top ones, the second with two children.
void fillDirectories(QStandardItemModel* m, bool asTree)
{
    // The id in UserRole is what shownData gives back and showItemWith looks for. It is the same
    // in both shapes, so one expectation serves the flat list and the tree.
    const auto item = [](const QString& name, int id) {
        auto* i = new QStandardItem(name);
        i->setData(id, Qt::UserRole);
        i->setEditable(false);
        return i;
    };
    m->appendRow(item(u"意向客户"_s, 1));
    QStandardItem* big = item(u"大客户"_s, 2);
    m->appendRow(big);
    QStandardItem* gold = item(u"金牌客户"_s, 3);
    QStandardItem* silver = item(u"银牌客户"_s, 4);
    // As a tree, 3 and 4 become children of 2 and are no longer top rows: 5 is then top row 2.
    // Flat, the five are rows 0 to 4 in the order of their ids.
    if (asTree) {
        big->appendRow(gold);
        big->appendRow(silver);
    } else {
        m->appendRow(gold);
        m->appendRow(silver);
    }
    m->appendRow(item(u"普通客户"_s, 5));
}

enum class BoxKind { List, Editable, Tree };

const char* kindName(BoxKind k)
{
    switch (k) {
    case BoxKind::List: return "a list";
    case BoxKind::Editable: return "an editable list";
    case BoxKind::Tree: return "a tree list";
    }
    return "";
}

// Goes through each pairing of box kind, way of choosing and target. One target is a child in the
// tree, which a row number alone cannot name; the other is its parent, which must be choosable
// itself although it has children.
TEST(ComboKit, EveryWayOfChoosingIsToldWithTheValueShown)
{
    for (const BoxKind kind : {BoxKind::List, BoxKind::Editable, BoxKind::Tree})
        for (const qvtest::ChooseWay way : qvtest::allChooseWays())
            for (const QString& target : {u"银牌客户"_s, u"大客户"_s}) {
                SCOPED_TRACE(std::string(kindName(kind)) + ", " + qvtest::wayName(way) + ", " + target.toStdString());
                QWidget window;
                auto* lay = new QVBoxLayout(&window);
                QComboBox* box = kind == BoxKind::Tree ? new qv::ui::TreeDropBox(&window) : new QComboBox(&window);
                auto* model = new QStandardItemModel(box);
                fillDirectories(model, kind == BoxKind::Tree);
                box->setModel(model);
                if (kind == BoxKind::Editable)
                    qv::ui::makeEditable(box);
                auto* next = new QLineEdit(&window);
                lay->addWidget(box);
                lay->addWidget(next);
                window.resize(240, 120);
                window.show();
                // Row 0 is neither of the targets, so the choice below is a real change each time.
                box->setCurrentIndex(0); // the program's choice: not told
                int told = 0;
                QString toldText;
                QVariant toldData;
                // The text and data are copied at the moment of telling. If the box told before it
                // had updated itself, the copies would hold the old value and differ from what is
                // read afterwards.
                qv::ui::onValueChanged(box, &window, [&] {
                    ++told;
                    toldText = box->currentText();
                    toldData = qv::ui::shownData(box);
                });
                ASSERT_TRUE(qvtest::chooseBy(box, way, target)) << "shown: " << box->currentText().toStdString();
                EXPECT_EQ(box->currentText(), target);
                // A way of choosing may tell more than once, for instance for rows passed on the
                // way; the copies hold the last telling, and that one has to be the target.
                EXPECT_GE(told, 1);
                EXPECT_EQ(toldText, target);
                EXPECT_EQ(toldData, qv::ui::shownData(box));
                // Left out for a name typed into an editable list: there the text is what counts,
                // and no row is required to be chosen with it.
                if (kind != BoxKind::Editable || way != qvtest::ChooseWay::TypingItsName) {
                    // the item itself is shown, a child of the tree too
                    EXPECT_EQ(qv::ui::shownData(box).toInt(), target == u"大客户"_s ? 2 : 4);
                    EXPECT_EQ(qv::ui::shownItem(box).data().toString(), target);
                }
            }
}

// Covers three ways the program changes the value: an item found by its id inside the tree, a top
// row by index, and an id that does not exist. The last one returns false and leaves no item
// shown, so the earlier choice does not linger. None of the three may be told.
TEST(ComboKit, AValueTheProgramSetsIsNotTold)
{
    QWidget window;
    auto* box = new qv::ui::TreeDropBox(&window);
    auto* model = new QStandardItemModel(box);
    fillDirectories(model, true);
    box->setModel(model);
    int told = 0;
    qv::ui::onValueChanged(box, &window, [&] { ++told; });
    window.show();
    EXPECT_TRUE(box->showItemWith(4));
    EXPECT_EQ(box->currentText(), u"银牌客户"_s);
    EXPECT_EQ(qv::ui::shownData(box).toInt(), 4);
    EXPECT_EQ(qv::ui::shownItem(box).parent().data().toString(), u"大客户"_s);
    box->setCurrentIndex(0);
    EXPECT_EQ(qv::ui::shownData(box).toInt(), 1);
    EXPECT_FALSE(box->showItemWith(99));
    EXPECT_FALSE(qv::ui::shownItem(box).isValid());
    EXPECT_EQ(told, 0);
}

} // namespace
