// The settings group of the dialing windows: the keys each field takes in each
// window, the two desk-phone boxes excluding each other, the change flag, and the
// file read and written without losing another window's flags.
#include "DialSetupGroup.h"
#include "TestKit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using qv::tel::DialSetup;
using qv::tel::DialWindow;
using qv::tel::TDialSetupGroup;

namespace {

// The base class supplies path(), which the load test uses for its file names.
class DialSetupGroupTest : public qvtest::ProgramFolderTest {};

} // namespace

TEST_F(DialSetupGroupTest, KeysEachFieldTakes)
{
    // Traced for the first row: from 02a1,*#; the area code field keeps 0, 2, 1 and the comma, and
    // drops the letter, the star, the hash and the semicolon. The same star and hash stay in the
    // prefix fields of the first two windows and are dropped for the batch dialer.
    const struct {
        DialWindow window;
        const char* field;
        QString typed;
        QString kept;
    } cases[] = {
        {DialWindow::DialUp, "edtLocalCode", u"02a1,*#;"_s, u"021,"_s},
        {DialWindow::DialUp, "edtOutLine", u"9,*#a;x"_s, u"9,*#"_s},
        {DialWindow::OnlyDial, "edtMobileLocal", u"17,*#; "_s, u"17,*#"_s},
        {DialWindow::AutoDial, "edtDeskLong", u"179,*#"_s, u"179,"_s},
        {DialWindow::AutoDial, "edtLocalCode", u"0571;"_s, u"0571"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // A new group for each case, so every field starts empty.
        TDialSetupGroup g(c.window);
        auto* e = qvtest::child<QLineEdit>(&g, c.field);
        // Typed key by key, because setText would put the text in without a key press to check.
        QTest::keyClicks(e, c.typed);
        EXPECT_EQ(e->text(), c.kept);
        // the editing keys still work
        QTest::keyClick(e, Qt::Key_Backspace);
        EXPECT_EQ(e->text(), c.kept.chopped(1));
    }
}

TEST_F(DialSetupGroupTest, BoxesExcludeEachOtherAndMarkTheChange)
{
    TDialSetupGroup g(DialWindow::DialUp);
    EXPECT_EQ(g.title(), u"设置"_s);
    // The group is never shown, so isVisible would be false for every field; isHidden tells
    // whether this one was hidden explicitly.
    EXPECT_TRUE(qvtest::child<QLineEdit>(&g, "edtDefaultMobile")->isHidden());
    EXPECT_FALSE(g.changed());
    qvtest::child<QCheckBox>(&g, "chkCdma")->click();
    qvtest::child<QCheckBox>(&g, "chkGsm")->click();
    // Ticking the second box has cleared the first without a click on it; further down the same is
    // checked the other way round.
    EXPECT_FALSE(qvtest::child<QCheckBox>(&g, "chkCdma")->isChecked());
    EXPECT_TRUE(qvtest::child<QCheckBox>(&g, "chkGsm")->isChecked());
    EXPECT_TRUE(g.gsmDeskPhone());
    EXPECT_FALSE(g.cdmaDeskPhone());
    qvtest::child<QCheckBox>(&g, "chkCdma")->click();
    EXPECT_FALSE(qvtest::child<QCheckBox>(&g, "chkGsm")->isChecked());
    EXPECT_TRUE(g.changed());
}

TEST_F(DialSetupGroupTest, LoadAndSaveKeepTheOtherWindowsFlags)
{
    const QString file = path(u"DialSetup.xml"_s);
    DialSetup before;
    before.localAreaCode = u"021"_s;
    before.dialAutoRecord = true;
    before.batchAutoPlay = true;
    // Each save writes the flags of its own window. The second one carries dialAutoRecord over
    // from the first, so the file ends up with both flags set.
    ASSERT_TRUE(qv::tel::writeDialSetup(file, before, DialWindow::DialUp));
    ASSERT_TRUE(qv::tel::writeDialSetup(file, before, DialWindow::AutoDial));

    TDialSetupGroup g(DialWindow::OnlyDial);
    // load fills the fields and also returns what it read. save needs that value again below for
    // the settings this group has no field for.
    const DialSetup read = g.load(file);
    EXPECT_EQ(qvtest::child<QLineEdit>(&g, "edtLocalCode")->text(), u"021"_s);
    EXPECT_TRUE(read.dialAutoRecord);
    EXPECT_FALSE(g.changed()); // filling the fields is no change of the user's

    QTest::keyClicks(qvtest::child<QLineEdit>(&g, "edtOutLine"), u"9,,"_s);
    EXPECT_TRUE(g.changed());
    // A successful save also clears the change flag, so the next check starts from the stored
    // state.
    ASSERT_TRUE(g.save(read, file));
    EXPECT_FALSE(g.changed());
    const DialSetup after = qv::tel::readDialSetup(file);
    EXPECT_EQ(after.deskOutside, u"9,,"_s);
    EXPECT_TRUE(after.dialAutoRecord);
    EXPECT_TRUE(after.batchAutoPlay);

    // no file: every field empty, every box clear
    TDialSetupGroup empty(DialWindow::DialUp);
    // A missing file is no error here: the group is filled with the defaults, and setup()
    // collected from its fields equals a fresh DialSetup.
    empty.load(path(u"none.xml"_s));
    EXPECT_EQ(empty.setup(), DialSetup{});
}
