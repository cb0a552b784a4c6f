// An editable combo box of the window kit is the one setEditable makes: typed text,
// completion, the drop-down's rows and look, the value read back.
#include "ComboKit.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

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
    c->setCurrentIndex(-1);
    Shown s;
    s.completion = c->completer()->completionMode();
    s.completionCase = c->completer()->caseSensitivity();
    s.completions = c->completer()->model()->rowCount();
    c->lineEdit()->setText(u"新职务"_s);
    c->showPopup();
    QAbstractItemView* v = c->view();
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

} // namespace
