// The salesman list: names of at most 10 characters, its own failure text.
#include "ListFile.h"
#include "SaleList.h"
#include "TestKit.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// Types names into the salesman dialog, saves, and compares the message box with the list file on
// disk. Each case starts without a list file, so the file's existence afterwards tells whether the
// save went through.
class SaleListTest : public qvtest::ProgramFolderTest {};

TEST_F(SaleListTest, NamesOfTenCharactersAreSavedElevenRefused)
{
    struct Case {
        const char* what;
        QStringList lines;
        int tooLong; // index of the refused line, -1 saved
    };
    // The limit is 10 characters inclusive. In the second case the lines at index 1 (11
    // characters) and 2 (12) are both too long, yet one box appears and names index 1: checking
    // stops at the first offender.
    const Case cases[] = {
        {"10 characters", {u"张三"_s, u"一二三四五六七八九十"_s}, -1},
        {"11 characters", {u"张三"_s, u"一二三四五六七八九十一"_s, u"一二三四五六七八九十一二"_s}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's file would otherwise make a refused save look like a written one.
        QFile::remove(TFSaleList::listPath());
        boxes->clear();
        boxes->expect();
        TFSaleList dlg;
        qvtest::child<QPlainTextEdit>(&dlg, "Memo1")->setPlainText(c.lines.join(u'\n'));
        qvtest::child<QPushButton>(&dlg, "BB_save")->click();
        ASSERT_EQ(boxes->calls().size(), 1u);
        if (c.tooLong < 0) {
            EXPECT_EQ(boxes->calls()[0].text, u"保存完成！"_s);
            EXPECT_EQ(qv::loadListFile(TFSaleList::listPath()), c.lines);
        } else {
            EXPECT_EQ(boxes->calls()[0].text, c.lines[c.tooLong] + u"超过了10个字符，请检查。"_s);
            // A refusal writes nothing at all, not even the valid name at index 0.
            EXPECT_FALSE(QFile::exists(TFSaleList::listPath()));
        }
    }
}

TEST_F(SaleListTest, AFailedWriteHasTheSalesmanText)
{
    // the list file's place is taken by a folder: the write fails
    ASSERT_TRUE(QDir().mkpath(TFSaleList::listPath()));
    boxes->expect();
    TFSaleList dlg;
    qvtest::child<QPlainTextEdit>(&dlg, "Memo1")->setPlainText(u"张三"_s);
    qvtest::child<QPushButton>(&dlg, "BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"无法保存员姓名。\n\r\n\r保存出错。"_s});
    EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Error);
}

} // namespace
