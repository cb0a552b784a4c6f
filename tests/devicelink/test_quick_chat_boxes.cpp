// The boxes of 网络交流辅助工具 driven with real keys and clicks: a folder renamed in
// its tree takes no more than its column holds, and the font and size chosen in any
// way are stored as shown.
#include "ChatRules.h"
#include "ChoosingWays.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "QuickChat.h"

#include <QApplication>
#include <QFontComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Drives the chat phrase window through its own widgets, then reads the database back to see what
// each action stored. The fixture holds one window: open() creates and shows it, setup() reads one
// column of s_ChatSetup, and TearDown deletes the window ahead of the base fixture's teardown.
// Rows that should be in the tree when the window appears have to be written before open().
class QuickChatBoxes : public qvtest::DatabaseTest {
protected:
    void TearDown() override
    {
        // Null when a test never opened the window, or when the window is already gone; delete
        // then does nothing.
        delete w.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    void open()
    {
        w = new TFQuickChat;
        w->show();
        QCoreApplication::processEvents();
    }
    QVariant setup(const char* column) const
    {
        // The column name goes into the SQL text because a placeholder can bind a value but not an
        // identifier.
        return qv::db::scalar(db(), u"select %1 from s_ChatSetup"_s.arg(QLatin1StringView(column)));
    }
    QPointer<TFQuickChat> w;
};

// 修改 on a folder, typed past the 50 characters of S_ChatType.nodeName, Enter.
TEST_F(QuickChatBoxes, AFolderRenamedInItsTreeTakesNoMoreThanItsColumn)
{
    const qv::chat::Folder folder = qv::chat::addSibling(db(), -1);
    open();
    auto* tree = qvtest::child<QTreeWidget>(w, "TV_chat");
    ASSERT_GT(tree->topLevelItemCount(), 0);
    QTreeWidgetItem* item = tree->topLevelItem(0);
    tree->setCurrentItem(item);
    QTest::mouseClick(qvtest::child<QToolButton>(w, "TB_rename"), Qt::LeftButton);
    QCoreApplication::processEvents();
    // The edit box is found by the focus it takes after the click; a null cast means none was
    // opened.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor) << "no box in the tree";
    editor->selectAll();
    // 80 characters in two runs of 40: the first 50 are 40 of 问 and 10 of 候, so keeping the wrong
    // end would show up as well as a wrong length.
    const QString typed = QString(40, u'问') + QString(40, u'候');
    qvtest::typeKeys(editor, typed);
    EXPECT_EQ(editor->text().size(), 50);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    const QString stored =
        qv::db::scalar(db(), u"select nodeName from S_ChatType where ClassId = ?"_s, {folder.id}).toString();
    EXPECT_EQ(stored, typed.left(50));
    EXPECT_EQ(tree->topLevelItem(0)->text(0), stored);
}

TEST_F(QuickChatBoxes, TheFontAndSizeStoredAreTheOnesShownHoweverChosen)
{
    open();
    auto* size = qvtest::child<QComboBox>(w, "CB_fontSize");
    auto* font = qvtest::child<QFontComboBox>(w, "CB_fontName");
    // Each way picks 18 and then 8, so a way that changes the box without storing it leaves the
    // former size in the table and fails the comparison.
    for (const qvtest::ChooseWay way : qvtest::allChooseWays())
        for (const QString& target : {u"18"_s, u"8"_s}) {
            SCOPED_TRACE(std::string("size, ") + qvtest::wayName(way) + ", " + target.toStdString());
            ASSERT_TRUE(qvtest::chooseBy(size, way, target)) << size->currentText().toStdString();
            QCoreApplication::processEvents();
            EXPECT_EQ(setup("cFontSize").toString(), size->currentText());
        }
    ASSERT_GE(font->count(), 2);
    const QStringList families{font->itemText(font->count() - 1), font->itemText(1)};
    for (const qvtest::ChooseWay way : qvtest::allChooseWays())
        for (const QString& target : families) {
            SCOPED_TRACE(std::string("font, ") + qvtest::wayName(way) + ", " + target.toStdString());
            ASSERT_TRUE(qvtest::chooseBy(font, way, target)) << font->currentText().toStdString();
            QCoreApplication::processEvents();
            EXPECT_EQ(setup("cFontName").toString(), font->currentText());
            // The text in the box and the font it stands for are separate state, so the family is
            // compared too.
            EXPECT_EQ(font->currentFont().family(), font->currentText());
        }
}

} // namespace
