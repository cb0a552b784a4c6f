// The rules of the chat phrase library: folders, phrases, the setup row, the colour
// text and the edge docking.
#include "ChatRules.h"
#include "DatabaseTest.h"
#include "Db.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace qv::chat;

namespace {

// Checks the chat phrase rules in two groups. The database tests call the rule functions on the
// fixture's connection and then read the tables directly, so that what is returned and what is
// stored are both checked. The colour and docking tests need no database: they run tables of
// inputs through pure conversions and rectangle calculations, mostly in both directions, so that a
// value written or a window hidden can be turned back into what it was.
class ChatRulesTest : public qvtest::DatabaseTest {
protected:
    QSqlDatabase db() const { return dm->ADOConn(); }
    QVariant one(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(db(), sql, p); }
};

} // namespace

TEST_F(ChatRulesTest, FoldersAreAddedBesideAndBelow)
{
    const Folder top = addSibling(db(), -1);
    EXPECT_EQ(top.name, u"新目录"_s);
    EXPECT_EQ(top.parentId, -1);
    const Folder child = addChild(db(), top.id);
    EXPECT_EQ(child.name, u"新目录的子目录"_s);
    EXPECT_EQ(child.parentId, top.id);
    // A sibling takes the parent of the folder it is placed beside, so beside the child it lands
    // under top.
    const Folder beside = addSibling(db(), child.id);
    EXPECT_EQ(beside.parentId, top.id);
    // The apostrophe checks that a quote in a name survives the way into the SQL and back.
    renameFolder(db(), beside.id, u"问候'语"_s);
    const QList<Folder> all = loadFolders(db());
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[2].name, u"问候'语"_s);
    // In the table a top folder's parent is NULL; the -1 appears only in the Folder value.
    EXPECT_TRUE(one(u"select parentId from S_ChatType where ClassId = ?"_s, {top.id}).isNull());
}

TEST_F(ChatRulesTest, AFolderWithAChildIsRefusedAndAnEmptyOneGoesWithItsPhrase)
{
    const Folder top = addSibling(db(), -1);
    const Folder child = addChild(db(), top.id);
    savePhrase(db(), child.id, u"您好"_s);
    // A refusal leaves both rows in place. Folders have to be deleted from the bottom up, which is
    // why top can go only after child.
    EXPECT_EQ(deleteFolder(db(), top.id), DeleteResult::HasChildren);
    EXPECT_EQ(loadFolders(db()).size(), 2);
    EXPECT_EQ(deleteFolder(db(), child.id), DeleteResult::Deleted);
    EXPECT_EQ(one(u"select count(*) from s_ChatInfo"_s).toInt(), 0);
    EXPECT_EQ(deleteFolder(db(), top.id), DeleteResult::Deleted);
    EXPECT_TRUE(loadFolders(db()).isEmpty());
    EXPECT_EQ(deleteQuestion(u"常用"_s), u"确定要删除目录:常用？"_s);
}

TEST_F(ChatRulesTest, SavingAPhraseTwiceKeepsOneRow)
{
    const Folder f = addSibling(db(), -1);
    // A folder without a phrase gives no value, which differs from an empty phrase.
    EXPECT_FALSE(loadPhrase(db(), f.id).has_value());
    savePhrase(db(), f.id, u"第一句"_s);
    savePhrase(db(), f.id, u"It's 第二句"_s);
    EXPECT_EQ(one(u"select count(*) from s_ChatInfo where nodeId = ?"_s, {f.id}).toInt(), 1);
    EXPECT_EQ(loadPhrase(db(), f.id), u"It's 第二句"_s);
}

TEST_F(ChatRulesTest, TheFirstStartMakesTheSetupRow)
{
    const ChatSetup first = loadSetup(db());
    EXPECT_EQ(first.top, -1);
    EXPECT_EQ(first.fontName, u"宋体"_s);
    EXPECT_EQ(one(u"select count(*) from s_ChatSetup"_s).toInt(), 1);
    EXPECT_EQ(one(u"select posTop from s_ChatSetup"_s).toInt(), -1);
    // Loading writes only when the row is absent, so a second load must not add another.
    loadSetup(db());
    EXPECT_EQ(one(u"select count(*) from s_ChatSetup"_s).toInt(), 1);

    storeStyle(db(), Style::Bold, true);
    storeStyle(db(), Style::Underline, true);
    storeFontColor(db(), u"clRed"_s);
    storeFontName(db(), u"黑体"_s);
    storeFontSize(db(), 14);
    // The result tells whether anything was written: the same rectangle a second time gives false,
    // and so does the height of 2, which leaves the stored 400 as it was.
    EXPECT_TRUE(storeGeometry(db(), QRect(10, 20, 300, 400)));
    EXPECT_FALSE(storeGeometry(db(), QRect(10, 20, 300, 400)));
    EXPECT_FALSE(storeGeometry(db(), QRect(10, 20, 300, 2))); // a height of 3 or less is not stored
    const ChatSetup s = loadSetup(db());
    EXPECT_TRUE(s.bold);
    // Each style is stored by itself: setting bold and underline leaves italic off.
    EXPECT_FALSE(s.italic);
    EXPECT_TRUE(s.underline);
    EXPECT_EQ(s.fontColor, u"clRed"_s);
    EXPECT_EQ(s.fontName, u"黑体"_s);
    EXPECT_EQ(s.fontSize, 14);
    EXPECT_EQ(QRect(s.left, s.top, s.width, s.height), QRect(10, 20, 300, 400));
}

TEST(ChatColors, TextAndBack)
{
    // The hex digits run blue, green, red, so $00FF8000 is blue 255, green 128, red 0. A colour
    // that has a name is written back by name, which is why $000000FF returns as clRed, and names
    // are read without regard to case.
    const struct {
        const char16_t* text;
        QColor color;
        const char16_t* written;
    } cases[] = {
        {u"$000000FF", QColor(255, 0, 0), u"clRed"},
        {u"clRed", QColor(255, 0, 0), u"clRed"},
        {u"clnavy", QColor(0, 0, 128), u"clNavy"},
        {u"$00FF8000", QColor(0, 128, 255), u"$00FF8000"},
        {u"$00030201", QColor(1, 2, 3), u"$00030201"},
    };
    for (const auto& c : cases) {
        const auto read = colorFromText(QString::fromUtf16(c.text));
        ASSERT_TRUE(read.has_value()) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(*read, c.color);
        EXPECT_EQ(colorText(*read), QString::fromUtf16(c.written));
    }
    EXPECT_FALSE(colorFromText(u"clNothing"_s));
    EXPECT_FALSE(colorFromText(u"$FF000000"_s)); // a system colour is not a colour of its own
    ASSERT_EQ(menuColors().size(), 16);
    EXPECT_EQ(menuColors()[9].chinese, u"红色"_s);
    EXPECT_EQ(menuColors()[14].english, u"Aqua"_s);
}

TEST(ChatDocking, SnapsOnlyWhenMovingTowardsTheEdge)
{
    const QRect screen(0, 0, 1366, 768);
    const QRect at(400, 100, 200, 300);
    // The distance is 10, and both the gap and the direction count. Moving up from 100 to 8 snaps
    // to 0, while moving down from 2 to 8 stays, so a docked window can be pulled away slowly. On
    // the right, x 1158 plus width 200 ends at 1358, 8 short of 1366, and snaps to 1166.
    const struct {
        const char* what;
        QRect before, proposed, expected;
    } cases[] = {
        {"up to 8 px below the top", at, at.translated(0, -92), QRect(400, 0, 200, 300)},
        {"down to 8 px below the top", QRect(400, 2, 200, 300), QRect(400, 8, 200, 300), QRect(400, 8, 200, 300)},
        {"up, 20 px below the top", at, at.translated(0, -80), at.translated(0, -80)},
        {"left to 8 px", at, QRect(8, 100, 200, 300), QRect(0, 100, 200, 300)},
        {"right to 8 px from the left", QRect(2, 100, 200, 300), QRect(8, 100, 200, 300), QRect(8, 100, 200, 300)},
        {"right to 8 px from the right", at, QRect(1158, 100, 200, 300), QRect(1166, 100, 200, 300)},
        {"left to 8 px from the right", QRect(1164, 100, 200, 300), QRect(1158, 100, 200, 300),
         QRect(1158, 100, 200, 300)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(snapMove(c.before, c.proposed, screen, 10), c.expected) << c.what;
}

TEST(ChatDocking, SlidesOffAndComesBack)
{
    const QRect screen(0, 0, 1366, 768);
    const QRect left(0, 100, 200, 300);
    ASSERT_EQ(dockPosOf(left, screen), DockPos::Left);
    // Three pixels stay visible to bring the window back: 3 - 200 puts the left edge at -197. At
    // the top it is 3 - 300 = -297, and on the right 1366 - 3 = 1363.
    const QRect hidden = hiddenRect(left, DockPos::Left, screen, 3);
    EXPECT_EQ(hidden, QRect(-197, 100, 200, 300));
    EXPECT_EQ(hidden.intersected(screen).width(), 3);
    // The shown place is worked out from the hidden rectangle and the side alone, so the earlier
    // position need not be kept.
    EXPECT_EQ(shownRect(hidden, DockPos::Left, screen), left);

    const QRect top(300, 0, 200, 300);
    EXPECT_EQ(dockPosOf(top, screen), DockPos::Top);
    EXPECT_EQ(hiddenRect(top, DockPos::Top, screen, 3).top(), -297);
    const QRect right(1166, 100, 200, 300);
    EXPECT_EQ(dockPosOf(right, screen), DockPos::Right);
    EXPECT_EQ(hiddenRect(right, DockPos::Right, screen, 3).left(), 1363);
    EXPECT_EQ(shownRect(hiddenRect(right, DockPos::Right, screen, 3), DockPos::Right, screen), right);
    // Docked means touching an edge; 10 pixels away is not enough.
    EXPECT_EQ(dockPosOf(QRect(10, 10, 100, 100), screen), DockPos::None);
}

TEST(ChatDocking, RangeChecks)
{
    // An empty text means the number is accepted. Both limits belong to the range, so 1 and 50
    // pass while 0 and 51 are refused.
    EXPECT_EQ(edgeSpaceRefusal(0), u"请填写1-50以内的数字"_s);
    EXPECT_TRUE(edgeSpaceRefusal(1).isEmpty());
    EXPECT_TRUE(edgeSpaceRefusal(50).isEmpty());
    EXPECT_EQ(edgeSpaceRefusal(51), u"请填写1-50以内的数字"_s);
    // This range starts at 5 instead of 1, so 4 is refused here although it lies within the other
    // range.
    EXPECT_EQ(validSpaceRefusal(4), u"请填写5-50以内的数字"_s);
    EXPECT_TRUE(validSpaceRefusal(5).isEmpty());
    EXPECT_EQ(validSpaceRefusal(51), u"请填写5-50以内的数字"_s);
}
