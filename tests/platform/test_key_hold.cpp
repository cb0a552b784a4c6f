// A window that pops up by itself takes no key until the clerk clicks into it.
#include "KeyHold.h"
#include "TestKit.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using qv::ui::holdKeysUntilClicked;
using qv::ui::keysHeld;

namespace {

// A small window as the popped ones are: fields, a tick, a default button and buttons
// with Alt letters, and Enter and Escape of a dialog.
struct HeldWindow {
    // Leaves the window active, with the focus in the first field and its whole text selected, so
    // that a key that got through would show: a letter would replace the number, Delete would
    // empty it, Tab would move on.
    HeldWindow()
    {
        auto* lay = new QVBoxLayout(&w);
        number = new QLineEdit(u"13911112222"_s, &w);
        number->setObjectName(u"number"_s);
        tel = new QLineEdit(u"02155556666"_s, &w);
        tel->setObjectName(u"tel"_s);
        tick = new QCheckBox(u"勾选(&T)"_s, &w);
        save = new QPushButton(u"保存(&S)"_s, &w);
        save->setDefault(true);
        lay->addWidget(number);
        lay->addWidget(tel);
        lay->addWidget(tick);
        lay->addWidget(save);
        QObject::connect(save, &QPushButton::clicked, [this] { ++saves; });
        w.resize(400, 240);
        w.show();
        w.activateWindow();
        // Activation comes from the window system some time after the request; the tests need a
        // focus widget to send keys to.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        number->setFocus();
        number->selectAll();
    }
    // Joins all that a key could change into one text, so that a single comparison notices any
    // effect. A new window gives "13911112222|13911112222|02155556666|off|0|shown|number".
    QString state() const
    {
        return number->text() + u"|"_s + number->selectedText() + u"|"_s + tel->text() + u"|"_s +
               (tick->isChecked() ? u"on"_s : u"off"_s) + u"|"_s + QString::number(saves) + u"|"_s +
               (w.isVisible() ? u"shown"_s : u"hidden"_s) + u"|"_s +
               (w.focusWidget() ? w.focusWidget()->objectName() : QString());
    }
    // The hint is found by its object name; a window that has no such label counts as showing
    // none.
    bool hintShown() const
    {
        const auto* hint = w.findChild<QLabel*>(u"LB_waitsForClick"_s);
        return hint && hint->isVisible();
    }
    // Parent of the widgets below, which are deleted with it.
    QDialog w;
    QLineEdit* number;
    QLineEdit* tel;
    QCheckBox* tick;
    QPushButton* save;
    int saves = 0;
};

} // namespace

TEST(KeyHold, NoKeyReachesTheWindowUntilAClickIntoIt)
{
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    // Covers the different ways in: typing and editing in the field, moving the focus, the
    // dialog's Enter and Escape, Alt letters and the clipboard.
    const Case cases[] = {
        {"a letter", Qt::Key_X, Qt::NoModifier},
        {"a digit", Qt::Key_8, Qt::NoModifier},
        {"Tab", Qt::Key_Tab, Qt::NoModifier},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier},
        {"Enter", Qt::Key_Return, Qt::NoModifier},
        {"Enter of the number pad", Qt::Key_Enter, Qt::KeypadModifier},
        {"Escape", Qt::Key_Escape, Qt::NoModifier},
        {"Alt letter of a button", Qt::Key_S, Qt::AltModifier},
        {"Alt letter of a tick", Qt::Key_T, Qt::AltModifier},
        {"Delete", Qt::Key_Delete, Qt::NoModifier},
        {"BackSpace", Qt::Key_Backspace, Qt::NoModifier},
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier},
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier},
        {"Ctrl+X", Qt::Key_X, Qt::ControlModifier},
        {"space", Qt::Key_Space, Qt::NoModifier},
    };
    // Gives Ctrl+V something to paste that differs from the field's text; with an empty clipboard
    // a paste that got through would go unnoticed.
    QGuiApplication::clipboard()->setText(u"55555"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each key, so that no case inherits the click or the save of the one
        // before.
        HeldWindow win;
        holdKeysUntilClicked(&win.w);
        EXPECT_TRUE(keysHeld(&win.w));
        EXPECT_TRUE(win.hintShown());
        const QString before = win.state();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        QTest::keyClick(focus, c.key, c.mods);
        EXPECT_EQ(win.state(), before);
        EXPECT_TRUE(keysHeld(&win.w));
        // a box the window opened waits with it
        QDialog box(&win.w);
        // Has the held window as its parent through the box, and gets its key directly, so only
        // the hold can keep it empty.
        auto* boxField = new QLineEdit(&box);
        box.show();
        QTest::keyClick(boxField, Qt::Key_X);
        EXPECT_EQ(boxField->text(), QString());
        box.hide();

        // the clerk clicks into it: keys reach it as usual
        QTest::mouseClick(win.tel, Qt::LeftButton);
        EXPECT_FALSE(keysHeld(&win.w));
        EXPECT_FALSE(win.hintShown());
        win.tel->setFocus();
        // Puts the cursor at the end without a selection, wherever the click landed, so the 9 is
        // appended: 02155556666 becomes 021555566669.
        win.tel->end(false);
        QTest::keyClicks(win.tel, u"9"_s);
        EXPECT_EQ(win.tel->text(), u"021555566669"_s);
        QTest::keyClick(win.tel, Qt::Key_Return); // the default button
        // Exactly one save also shows that a held Enter was dropped, not kept and delivered after
        // the click.
        EXPECT_EQ(win.saves, 1);
    }
}

TEST(KeyHold, HeldAgainAfterAClickAndOnlyTheHeldWindow)
{
    // Both windows are alike, but only the first is held, so a hold that reached the whole program
    // would show in the second.
    HeldWindow held, other;
    holdKeysUntilClicked(&held.w);
    QTest::keyClicks(other.tel, u"7"_s);
    EXPECT_EQ(other.tel->text(), u"021555566667"_s); // another window takes its keys
    QTest::mouseClick(held.number, Qt::LeftButton);
    EXPECT_FALSE(keysHeld(&held.w));
    // it pops up again: held anew
    holdKeysUntilClicked(&held.w);
    // Taken anew, because the click may have moved the cursor and cleared the selection.
    const QString before = held.state();
    QTest::keyClick(held.tel, Qt::Key_Tab);
    QTest::keyClicks(held.tel, u"88"_s);
    EXPECT_EQ(held.state(), before);
    EXPECT_TRUE(held.hintShown());
    // a click into another window does not turn to this one
    QTest::mouseClick(other.tel, Qt::LeftButton);
    // The hold ends only with a click inside its own window.
    EXPECT_TRUE(keysHeld(&held.w));
}
