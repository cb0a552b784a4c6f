// The shop record's editor and the about box.
#include "About.h"
#include "Browser.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditComapny.h"
#include "UnitDM.h"
#include "UserSettings.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Works on the connection of the data module itself, so the queries here see what the editor has
// just saved.
class Company : public qvtest::DatabaseTest {
protected:
    QSqlDatabase db() const { return dm->ADOConn(); }
    int rows() const { return qv::db::scalar(db(), u"select count(*) from S_CompanyName"_s).toInt(); }
};

TEST_F(Company, SaveWritesTheRowAndTheTitle)
{
    // Saving has to work as a change of the existing row and as the first row of an empty table;
    // both must end with exactly one row.
    for (bool rowThere : {true, false}) {
        SCOPED_TRACE(rowThere ? "row there" : "no row");
        // Also removes what the previous round saved.
        qv::db::run(db(), u"delete from S_CompanyName"_s);
        if (rowThere)
            qv::db::run(db(), u"insert into S_CompanyName (CompanyName, CompanyTel) values ('旧店', '1')"_s);
        // Created after the row is prepared, because the window shows the stored values.
        TFEditComapny ed;
        ed.show();
        EXPECT_EQ(qvtest::child<QLineEdit>(&ed, "DBE_CompanyName")->text(), rowThere ? u"旧店"_s : QString());
        qvtest::child<QLineEdit>(&ed, "DBE_CompanyName")->setText(u"新店"_s);
        // This field, despite its name, is the one stored as the record's email.
        qvtest::child<QLineEdit>(&ed, "DBE_StrDef1")->setText(u"a@b.cn"_s);
        boxes->expect();
        qvtest::child<QPushButton>(&ed, "BB_save")->click();
        EXPECT_TRUE(boxes->saw(u"保存完成！"_s));
        EXPECT_EQ(rows(), 1);
        const auto r = qv::company::read(db());
        EXPECT_EQ(r.name, u"新店"_s);
        EXPECT_EQ(r.email, u"a@b.cn"_s);
        // The telephone was not touched in the window, so the stored 1 has to survive the save.
        EXPECT_EQ(r.tel, rowThere ? u"1"_s : QString());
        // The title held by the data module follows the save without a new start.
        EXPECT_EQ(dm->getTitleName(), u"新店"_s);
        EXPECT_FALSE(ed.isVisible());
        // Otherwise saw() in the second round could match the message of the first.
        boxes->clear();
    }
}

TEST_F(Company, CloseDropsEdits)
{
    // Six different values, so a field that was changed or swapped shows in the comparison of
    // whole records.
    qv::company::CompanyRecord before{u"店"_s, u"1"_s, u"2"_s, u"m"_s, u"addr"_s, u"r"_s};
    qv::company::save(db(), before);
    TFEditComapny ed;
    ed.show();
    qvtest::shot(&ed, "company");
    qvtest::child<QLineEdit>(&ed, "DBE_CompanyName")->setText(u"改了"_s);
    qvtest::child<QLineEdit>(&ed, "DBE_CompanyRemark")->setText(u"也改了"_s);
    qvtest::child<QPushButton>(&ed, "BB_close")->click();
    EXPECT_EQ(qv::company::read(db()), before);
    EXPECT_TRUE(boxes->calls().empty());
}

TEST_F(Company, SaveFailureKeepsTheWindowOpen)
{
    TFEditComapny ed;
    ed.show();
    // Dropped only after the window has loaded, so that just the save fails.
    qv::db::run(db(), u"drop table S_CompanyName"_s);
    boxes->expect();
    qvtest::child<QPushButton>(&ed, "BB_save")->click();
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_TRUE(boxes->calls()[0].text.startsWith(u"无法保存。\n\r\n\r"_s));
    // Staying open keeps the user's input for another try.
    EXPECT_TRUE(ed.isVisible());
}

TEST_F(Company, AboutLinksOpenTheSiteAndMail)
{
    qv::userSettings()->setValue(u"Links/MakerSite"_s, u"https://example.cn/"_s);
    QList<QUrl> opened;
    // The handler refers to the local list, so it must not outlive this test.
    qv::setBrowser([&](const QUrl& u) {
        opened << u;
        return true;
    });
    TFabout about;
    about.show();
    qvtest::shot(&about, "about");
    EXPECT_EQ(about.windowTitle(), u"关于"_s);
    EXPECT_EQ(qvtest::child<TAboutLink>(&about, "lblHomePage")->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(qvtest::child<TAboutLink>(&about, "lblHomePage"), Qt::LeftButton);
    QTest::mouseClick(qvtest::child<TAboutLink>(&about, "lblMail"), Qt::LeftButton);
    // Reset before the first ASSERT, which would leave the function early.
    qv::setBrowser({});
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QUrl(u"https://example.cn/"_s));
    EXPECT_EQ(opened[1].scheme(), u"mailto"_s);
    qvtest::child<QPushButton>(&about, "BB_OK")->click();
    EXPECT_FALSE(about.isVisible());
}

} // namespace
