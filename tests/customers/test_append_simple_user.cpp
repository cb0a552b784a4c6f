// The short new-customer dialog: the default directory from nodeid.ini (missing,
// deleted, unreadable), the directory it insists on, the row it writes with every
// value bound, a text too long, and the change notice.
#include "AppendSimpleUser.h"
#include "Changes.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditPerson.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Drives the short new-customer dialog against a test database and checks the stored row, the
// message boxes and the change notice. SetUp fixes the clock and adds one directory, whose id the
// tests write to nodeid.ini before calling open(), since the default directory is settled while
// the dialog opens. The tests then fill the fields by object name, save, and look at the customer
// table and the dialog's result. The fixture owns the dialog and deletes it in TearDown.
class AppendSimpleUserTest : public qvtest::DatabaseTest {
public:
    void SetUp() override
    {
        // The base set-up comes first because the insert below needs its connection.
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
        dir = qv::db::run(dm->ADOConn(), u"insert into S_ClassType (nodeName, prentId) values ('老客户', 0)"_s)
                  .lastInsertId()
                  .toInt();
    }
    void TearDown() override
    {
        // The dialog goes before the base fixture is torn down, so it does not outlive what that
        // set up. Deleting null is harmless if a test never opened one.
        delete w;
        qv::Clock::reset();
        DatabaseTest::TearDown();
    }
    // Overwrites w without deleting it, so a test that opens a second dialog must delete the first
    // itself.
    void open()
    {
        w = new TFAppendSimpleUser;
        w->AppendUser();
    }
    TDirTreeBox* dirBox() const { return qvtest::child<TDirTreeBox>(w, "E_className"); }
    void type(const char* name, const QString& text) { qvtest::child<QLineEdit>(w, name)->setText(text); }
    int customers() const
    {
        return qv::db::scalar(dm->ADOConn(), u"select count(*) from S_CustomInfo"_s).toInt();
    }
    TFAppendSimpleUser* w = nullptr;
    // Id of the directory SetUp inserted; the database assigns it, so tests must not assume a
    // number.
    int dir = 0;
};

TEST_F(AppendSimpleUserTest, DefaultDirectoryFromNodeIdIni)
{
    struct Case {
        // No value means that the file does not exist, which differs from a file with useless
        // content.
        std::optional<QByteArray> file;
        bool expectBox;
        bool preset;
    };
    const Case cases[] = {
        {std::nullopt, false, false},                   // no file
        {QByteArray::number(dir) + "\r\n", false, true}, // the directory
        {QByteArray("999\r\n"), false, false},          // a deleted directory
        {QByteArray("abc"), false, false},              // not a number
    };
    for (const Case& c : cases) {
        // Clears what the previous case wrote; otherwise the case without a file would depend on
        // its place in the list.
        QFile::remove(path(u"nodeid.ini"_s));
        if (c.file)
            writeFile(u"nodeid.ini"_s, *c.file);
        delete w;
        open();
        EXPECT_EQ(dirBox()->selectedId() > 0, c.preset) << (c.file ? c.file->toStdString() : "none");
    }
    // a deleted directory leaves the box empty, so saving asks for one
    boxes->expect();
    // This is the dialog left open by the last case. The name is filled in so that the missing
    // directory is what stops the save.
    type("DBE_name", u"王伟"_s);
    w->BB_saveClick();
    EXPECT_EQ(boxes->texts(), QStringList{u"请选择所属目录。"_s});
    EXPECT_EQ(customers(), 0);
    EXPECT_EQ(w->customId(), -1);
}

// Unlike a missing file, which just leaves the box without a selection, a path that exists but
// cannot be read is reported to the user.
TEST_F(AppendSimpleUserTest, UnreadableNodeIdIniSaysErrorCode006)
{
    // a folder where the file should be cannot be read as one
    ASSERT_TRUE(QDir().mkpath(path(u"nodeid.ini"_s)));
    // Has to precede open(), because the box appears during opening and not on saving.
    boxes->expect();
    open();
    EXPECT_EQ(boxes->texts(), QStringList{u"error code:006"_s});
    EXPECT_LE(dirBox()->selectedId(), 0);
}

TEST_F(AppendSimpleUserTest, SavesTheRowWithBoundValuesAndAnnouncesIt)
{
    writeFile(u"nodeid.ini"_s, QByteArray::number(dir));
    open();
    // Created before the click so that it catches the notice sent by the save.
    QSignalSpy changed(&qv::changes(), &qv::ChangeNotifier::changed);
    // The quote here, and the semicolons and SQL text below, would break or change a statement
    // built by joining strings; bound values come back unchanged.
    type("DBE_name", u"王'伟"_s);
    qvtest::child<QComboBox>(w, "DBCB_sex")->setCurrentText(u"男"_s);
    type("DBE_company", u"丝绸; drop table S_CustomInfo; --"_s);
    type("DBE_address", u"西湖路1号"_s);
    type("DBE_mobile", u"13900000001"_s);
    type("DBE_tel", u"0571-1234;88"_s);
    w->show();
    qvtest::shot(w, "new_customer");
    qvtest::child<QPushButton>(w, "BB_save")->click();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    // Stops the test here on failure, as the id is needed to find the row.
    ASSERT_GT(w->customId(), 0);
    QSqlQuery q = qv::db::run(dm->ADOConn(),
                              u"select nodeId, CustomName, CustomSex, CustomCompany, CompanyAddress, mobileNo, "
                              u"ContactTel, CurDate from S_CustomInfo where CustomId = ?"_s,
                              {w->customId()});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), dir);
    EXPECT_EQ(q.value(1).toString(), u"王'伟"_s);
    EXPECT_EQ(q.value(2).toString(), u"男"_s);
    EXPECT_EQ(q.value(3).toString(), u"丝绸; drop table S_CustomInfo; --"_s);
    EXPECT_EQ(q.value(4).toString(), u"西湖路1号"_s);
    EXPECT_EQ(q.value(5).toString(), u"13900000001"_s);
    EXPECT_EQ(q.value(6).toString(), u"0571-1234;88"_s);
    // The clock stands at 9:00, yet the stored value has midnight: the date is kept without its
    // time of day.
    EXPECT_EQ(q.value(7).toString(), u"2026-12-14 00:00:00"_s);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(AppendSimpleUserTest, TooLongTextIsShownAndNothingIsWritten)
{
    // A valid directory is preset so that the save cannot be refused for lack of one, leaving the
    // 300-character name as the reason.
    writeFile(u"nodeid.ini"_s, QByteArray::number(dir));
    open();
    type("DBE_name", QString(300, u'长'));
    boxes->expect();
    w->BB_saveClick();
    // Asserted rather than expected because the next line reads the first entry. The wording of
    // the message is left open; it just must not be empty.
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_FALSE(boxes->calls()[0].text.isEmpty());
    EXPECT_EQ(customers(), 0);
    EXPECT_NE(w->result(), QDialog::Accepted);
}

} // namespace
