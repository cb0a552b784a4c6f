// What the program's text boxes take from the user: the multi-line box (TextBox) from a
// paste of each kind of offer, from the input method and from typing; a line box under
// the application's guard from the input method and typing, with and without a limit.
// The paste ways on a real X server are in tests/app/test_paste_x11.cpp.
#include "BoxHint.h"
#include "PasteGuard.h"
#include "TestKit.h"
#include "TextBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSpinBox>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

QMimeData* textBoxOffer(const std::function<void(QMimeData*)>& fill)
{
    auto* m = new QMimeData;
    fill(m);
    return m;
}

void commitText(QWidget* box, const QString& text)
{
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(box, &e);
}

} // namespace

TEST(TextBox, APasteTakesTheOfferedTextAsABoxStoresItOrNothing)
{
    struct Case {
        const char* name;
        std::function<void(QMimeData*)> offer;
        int limit;
        QString expected; // the box held "原有内容", all of it selected
    };
    const Case cases[] = {
        {"no formats at all", [](QMimeData*) {}, 0, u"原有内容"_s},
        {"an empty text", [](QMimeData* m) { m->setText(QString()); }, 0, u"原有内容"_s},
        {"a picture only", [](QMimeData* m) {
             QImage image(4, 4, QImage::Format_RGB32);
             image.fill(Qt::blue);
             m->setImageData(image);
         }, 0, u"原有内容"_s},
        {"HTML only", [](QMimeData* m) { m->setHtml(u"<b>粗</b>"_s); }, 0, u"原有内容"_s},
        {"only control characters", [](QMimeData* m) { m->setText(u"\u0000\u0007"_s); }, 0, u"原有内容"_s},
        {"text with NUL, a bell and CR LF", [](QMimeData* m) { m->setText(u"甲\u0000乙\u0007\r\n丙\r丁\t戊"_s); }, 0,
         u"甲乙\n丙\n丁\t戊"_s},
        {"more than the limit leaves room for", [](QMimeData* m) { m->setText(u"一二三四五六"_s); }, 4, u"一二三四"_s},
        {"a pair cut at the limit", [](QMimeData* m) { m->setText(u"一二三\U0001F600"_s); }, 4, u"一二三"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qv::ui::TextBox box;
        box.setMaxLength(c.limit);
        box.setPlainText(u"原有内容"_s);
        box.selectAll();
        QGuiApplication::clipboard()->setMimeData(textBoxOffer(c.offer));
        box.paste();
        EXPECT_EQ(box.toPlainText(), c.expected);
        if (c.expected == u"原有内容"_s) {
            EXPECT_EQ(box.textCursor().selectedText(), u"原有内容"_s) << "the selection went";
        }
        // a drag of the same offer is judged by the formats it offers (a text); its drop
        // leaves the box as the paste did
        box.setPlainText(u"原有内容"_s);
        box.selectAll();
        auto offer = std::unique_ptr<QMimeData>(textBoxOffer(c.offer));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, offer.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box.viewport(), &enter);
        EXPECT_EQ(enter.isAccepted(), offer->hasText());
        if (enter.isAccepted()) {
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, offer.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box.viewport(), &drop);
            if (c.expected == u"原有内容"_s) {
                EXPECT_EQ(box.toPlainText(), c.expected);
            }
        }
    }
}

namespace {

// An offer that counts how often its text is read: another program's offer is fetched
// from that program every time.
class CountedOffer : public QMimeData {
public:
    mutable int fetched = 0;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (mimeType == u"text/plain"_s)
            ++fetched;
        return QMimeData::retrieveData(mimeType, type);
    }
};

CountedOffer* bigOffer()
{
    auto* m = new CountedOffer;
    QString text;
    text.reserve(2'000'000);
    while (text.size() < 2'000'000)
        text += u"大段文字\u0007粘贴\r\n"_s;
    m->setText(text);
    return m;
}

} // namespace

// A big text offered: each gesture reads it once (a drag over a box, opening a box's
// menu never), the box takes what its limit leaves room for, and says it was cut.
TEST(TextBox, AnOfferIsReadOncePerGestureAndCutToTheBoxsLimit)
{
    QClipboard* clip = QGuiApplication::clipboard();
    QWidget window;
    auto* memo = new qv::ui::TextBox(&window);
    memo->setObjectName(u"memo"_s);
    memo->setMaxLength(100);
    auto* line = new QLineEdit(&window);
    line->setObjectName(u"line"_s);
    line->move(0, 200);
    qv::ui::setLineBoxLimit(line, 10);
    window.resize(400, 300);
    window.show();
    auto hintOf = [&](const QWidget* box) {
        auto* hint = window.findChild<QLabel*>(box->objectName() + u"_hint"_s);
        return hint && hint->isVisible() ? hint->text() : QString();
    };

    // the paste key, into each box
    for (QWidget* box : {static_cast<QWidget*>(memo), static_cast<QWidget*>(line)}) {
        SCOPED_TRACE(box->objectName().toStdString());
        auto* offer = bigOffer();
        clip->setMimeData(offer);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(offer->fetched, 1);
        const int most = box == memo ? 100 : 10;
        const QString shown = box == memo ? memo->toPlainText() : line->text();
        EXPECT_EQ(shown.size(), most);
        EXPECT_TRUE(shown.startsWith(box == memo ? u"大段文字粘贴\n大段"_s : u"大段文字粘贴大段文字"_s))
            << shown.toStdString();
        EXPECT_EQ(hintOf(box), qv::ui::pasteCutText(most));
    }
    // a text that fits says nothing
    memo->clear();
    clip->setText(u"短"_s);
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText(), u"短"_s);
    EXPECT_EQ(hintOf(memo), QString());

    // the box's menu offers the paste without reading the text
    {
        auto* offer = bigOffer();
        clip->setMimeData(offer);
        std::unique_ptr<QMenu> menu(memo->createStandardContextMenu());
        EXPECT_TRUE(memo->canPaste());
        EXPECT_EQ(offer->fetched, 0);
    }

    // the context menu of a line box and of a spin box, opened by a right click: its
    // paste entry is offered without reading the text, which is read once when chosen
    auto* spin = new QSpinBox(&window);
    spin->setObjectName(u"spin"_s);
    spin->move(0, 250);
    spin->setRange(0, 99999);
    spin->setValue(5);
    spin->show();
    for (QWidget* box : {static_cast<QWidget*>(line), static_cast<QWidget*>(spin)}) {
        SCOPED_TRACE(box->objectName().toStdString());
        line->clear();
        auto* offer = bigOffer();
        clip->setMimeData(offer);
        QWidget* clicked = box == spin ? spin->findChild<QLineEdit*>() : box;
        // through the window, as the platform delivers a click and makes it a menu request
        QTest::mouseClick(window.windowHandle(), Qt::RightButton, Qt::NoModifier, clicked->mapTo(&window, QPoint(5, 5)));
        QMenu* menu = nullptr;
        ASSERT_TRUE(qvtest::pumpUntil([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr;
        })) << "no context menu";
        const QString pasteKey = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
        QAction* paste = nullptr;
        QStringList entries;
        for (QAction* a : menu->actions()) {
            entries << a->text();
            if (a->text().section(u'\t', 1) == pasteKey)
                paste = a;
        }
        ASSERT_TRUE(paste) << entries.join(u" | "_s).toStdString();
        EXPECT_TRUE(paste->isEnabled());
        if (box == spin) {
            EXPECT_TRUE(entries.contains(QAbstractSpinBox::tr("&Step up"))) << entries.join(u" | "_s).toStdString();
        }
        EXPECT_EQ(offer->fetched, 0) << "read as the menu opened";
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(paste).center());
        qvtest::pumpEvents();
        EXPECT_EQ(offer->fetched, 1);
        if (box == line) {
            EXPECT_EQ(line->text().size(), 10);
            EXPECT_EQ(hintOf(line), qv::ui::pasteCutText(10));
        } else {
            EXPECT_EQ(spin->value(), 5) << "a spin box takes no such text";
        }
        if (QApplication::activePopupWidget())
            QApplication::activePopupWidget()->close();
    }

    // a drag from another program over each box, moved a few times, then dropped
    for (QWidget* target : {memo->viewport(), static_cast<QWidget*>(line)}) {
        SCOPED_TRACE(target->objectName().toStdString());
        memo->clear();
        line->clear();
        std::unique_ptr<CountedOffer> offer(bigOffer());
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, offer.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        for (int x = 6; x < 30; ++x) {
            QDragMoveEvent move(QPoint(x, 5), Qt::CopyAction, offer.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &move);
            EXPECT_TRUE(move.isAccepted());
        }
        EXPECT_EQ(offer->fetched, 0) << "read while dragged";
        QDropEvent drop(QPointF(30, 5), Qt::CopyAction, offer.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        EXPECT_EQ(offer->fetched, 1);
        EXPECT_EQ(target == line ? line->text().size() : memo->toPlainText().size(), target == line ? 10 : 100);
    }
}

TEST(TextBox, TypedAndInputMethodTextKeepsTheSameRules)
{
    qv::ui::TextBox box;
    box.setMaxLength(6);
    box.show();
    box.setFocus();
    commitText(&box, u"甲\u0000乙\u001b"_s);
    EXPECT_EQ(box.toPlainText(), u"甲乙"_s);
    QTest::keyClicks(&box, u"abcdef"_s);
    EXPECT_EQ(box.toPlainText(), u"甲乙abcd"_s);
    QTest::keyClick(&box, Qt::Key_Return); // no room for a line break either
    commitText(&box, u"丙"_s);
    EXPECT_EQ(box.toPlainText(), u"甲乙abcd"_s);
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(box.toPlainText(), u"甲乙abc\n"_s);
    // a text the program puts in is not cut; the user only takes from it
    box.setPlainText(u"一二三四五六七八"_s);
    box.moveCursor(QTextCursor::End);
    QTest::keyClicks(&box, u"x"_s);
    EXPECT_EQ(box.toPlainText(), u"一二三四五六七八"_s);
}

TEST(TextBox, ALineBoxKeepsWhatTheUserPutsInToTheLimitAndNoControlCharacters)
{
    struct Case {
        const char* name;
        int limit;
        QString programSet;
        QString committed;
        QString thenKeys; // typed after the commit
        QString expected;
    };
    const Case cases[] = {
        {"NUL, bell and line breaks go, a tab stays", 0, u""_s, u"N\u0000U\u0007L\r\n尾\t巴"_s, u""_s, u"NUL尾\t巴"_s},
        {"cut to the limit", 5, u""_s, u"一二三四五六七"_s, u""_s, u"一二三四五"_s},
        {"cut to the limit, then keys", 5, u""_s, u"一二三四五六七"_s, u"xy"_s, u"一二三四五"_s},
        {"the limit reached already", 5, u"一二三四五"_s, u"六"_s, u""_s, u"一二三四五"_s},
        {"a longer text the program set stays", 5, u"一二三四五六七"_s, u"八"_s, u""_s, u"一二三四五六七"_s},
        {"within the limit", 5, u"一二"_s, u"三"_s, u"x"_s, u"一二三x"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit line;
        // whoever follows the box's text from its making (a dialog keeping its value) ends
        // with what the box shows
        QString told;
        QObject::connect(&line, &QLineEdit::textChanged, &line, [&told](const QString& t) { told = t; });
        qv::ui::setLineBoxLimit(&line, c.limit);
        line.setText(c.programSet);
        EXPECT_EQ(line.text(), c.programSet);
        line.show();
        line.setFocus();
        line.end(false);
        line.setModified(false);
        commitText(&line, c.committed);
        if (!c.thenKeys.isEmpty())
            QTest::keyClicks(&line, c.thenKeys);
        EXPECT_EQ(line.text(), c.expected);
        EXPECT_EQ(told, c.expected);
        EXPECT_TRUE(line.isModified()) << "the user's edit";
    }
    // every line box gets the guard as it is polished, with no limit
    QLineEdit plain;
    plain.show();
    commitText(&plain, u"a\u0000b"_s);
    EXPECT_EQ(plain.text(), u"ab"_s);
}
