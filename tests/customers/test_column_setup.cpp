// The column and sort dialogs of the customer list: temp.ini of the columns to
// hide, defaultsort.ini of the two default sort columns, and what the list does
// with them.
#include "ColumnSetup.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "DefaultCol.h"
#include "GridKit.h"
#include "IniFile.h"
#include "ListFile.h"
#include "ModalScript.h"
#include "SearchPerson.h"
#include "ShowHideCol.h"
#include "../fixtures/CustomerGenerator.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

using namespace Qt::Literals::StringLiterals;

namespace {

// Drives the hide-columns and default-sort dialogs from a real customer list window and then
// checks the ini file on disk, the data module's sort fields and the list itself. The fixture
// seeds three customers and a user caption for MyField2. A test opens the list, queues a script
// with whenModal and then calls the list method that shows the dialog; the script has to be queued
// first because the test goes on after that call only when the dialog is closed. The last test
// checks the rule for equal sort columns without a window or a database.
class ColumnSetupTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        const QSqlDatabase db = dm->ADOConn();
        // The insertion order 乙, 甲, 丙 with b, c, a differs from both sorted orders: descending by
        // MyField2 gives 甲, 乙, 丙 and ascending gives 丙, 乙, 甲. So the order of the names tells an
        // unsorted list from a sorted one.
        qvfixture::insertCustomer(db, {{u"nodeId"_s, 1}, {u"CustomName"_s, u"乙"_s}, {u"MyField2"_s, u"b"_s}});
        qvfixture::insertCustomer(db, {{u"nodeId"_s, 1}, {u"CustomName"_s, u"甲"_s}, {u"MyField2"_s, u"c"_s}});
        qvfixture::insertCustomer(db, {{u"nodeId"_s, 1}, {u"CustomName"_s, u"丙"_s}, {u"MyField2"_s, u"a"_s}});
        // With a caption of its own, MyField2 has a title that differs from its field name, and
        // the tests can tell which of the two is stored where.
        qv::db::run(db, u"update S_MyField set MyFieldShow = '会员等级' where MyFieldName = 'MyField2'"_s);
    }
    void TearDown() override
    {
        // The list goes before the base class tears down what the list works on. A test may have
        // deleted it already; the pointer is null then and the delete does nothing.
        delete list.data();
        DatabaseTest::TearDown();
    }
    // Keeps one list at a time: a test that wants a second one deletes the first, since TearDown
    // reaches just the last one opened.
    TFSearchPerson* open()
    {
        list = new TFSearchPerson(nullptr);
        return list;
    }
    bool shown(const QString& field) const
    {
        return list->grid()->isColumnVisible(list->model()->columnOf(field));
    }
    // A file that cannot be opened gives the same empty array as an empty file, so tests for a
    // missing file ask QFile::exists instead.
    QByteArray bytes(const QString& name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList namesInOrder() const
    {
        QStringList out;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            out.append(list->model()->value(r, u"CustomName"_s).toString());
        return out;
    }
    QPointer<TFSearchPerson> list;
};

// Finds a title by its exact text and gives nullptr when there is none. The scripts use the result
// unchecked, so they must ask for titles the dialog really has.
QListWidgetItem* titleItem(TFShowHideCol* d, const QString& title)
{
    auto items = qvtest::child<QListWidget>(d, "CLB_Title")->findItems(title, Qt::MatchExactly);
    return items.isEmpty() ? nullptr : items.first();
}

// ---------------------------------------------------------------- show / hide

TEST_F(ColumnSetupTest, EveryTitleTickedIsRefusedAndOneUntickedSavesTheTickedTitlesInListOrder)
{
    open();
    ASSERT_TRUE(qvtest::child<QAction>(list, "N_showCols")->isEnabled());
    // Announces the warning box before the dialog runs, because the refused save raises it in the
    // middle of the script.
    boxes->expect(); // the warning
    qvtest::whenModal<TFShowHideCol>([this](TFShowHideCol* d) {
        auto* titles = qvtest::child<QListWidget>(d, "CLB_Title");
        // every column but "序号", in grid order
        EXPECT_EQ(titles->count(), 55);
        EXPECT_EQ(titles->item(0)->text(), u"最后跟踪日期"_s);
        EXPECT_EQ(titles->item(37)->text(), u"会员等级"_s);
        qvtest::shot(d, "TFShowHideCol");
        qvtest::child<QPushButton>(d, "BB_all")->click();
        qvtest::child<QPushButton>(d, "BB_OK")->click();
        EXPECT_TRUE(d->isVisible()) << "stays open after the warning";
        EXPECT_EQ(boxes->calls().back().text, u"您选择了全部隐藏列，无法保存。"_s);
        // Unticking two titles makes the next save acceptable; the dialog is still the same one
        // that was refused before.
        titleItem(d, u"姓名"_s)->setCheckState(Qt::Unchecked);
        titleItem(d, u"手机号码"_s)->setCheckState(Qt::Unchecked);
        qvtest::child<QPushButton>(d, "BB_OK")->click();
    });
    list->showHideColumns();
    const QStringList saved = qv::loadListFile(path(u"temp.ini"_s));
    // 55 titles less the two unticked ones leave 53.
    EXPECT_EQ(saved.size(), 53);
    EXPECT_EQ(saved.first(), u"最后跟踪日期"_s);
    EXPECT_FALSE(saved.contains(u"姓名"_s));
    EXPECT_FALSE(saved.contains(u"序号"_s));
    // the list applied the file: only the unticked and "序号" show
    EXPECT_TRUE(shown(u"CustomName"_s));
    EXPECT_TRUE(shown(u"mobileNo"_s));
    EXPECT_TRUE(shown(u"TEST"_s));
    EXPECT_FALSE(shown(u"CustomCity"_s));
    EXPECT_FALSE(shown(u"MyField2"_s));
}

TEST_F(ColumnSetupTest, NothingTouchedClosesWithoutWritingAndCancelKeepsTheColumns)
{
    // The old content is a marker: a dialog that rewrote the file, even with the same columns,
    // would replace it.
    writeFile(u"temp.ini"_s, "old\r\n");
    open();
    // Hides the column in the grid alone. The file names no such title, so the tick seen in the
    // dialog must come from the grid's own state.
    list->grid()->setColumnVisible(list->model()->columnOf(u"CustomCity"_s), false);
    qvtest::whenModal<TFShowHideCol>([](TFShowHideCol* d) {
        EXPECT_EQ(titleItem(d, u"城市"_s)->checkState(), Qt::Checked); // hidden comes ticked
        qvtest::child<QPushButton>(d, "BB_OK")->click();
    });
    list->showHideColumns();
    EXPECT_EQ(bytes(u"temp.ini"_s), QByteArray("old\r\n"));
    EXPECT_FALSE(shown(u"CustomCity"_s));
    EXPECT_TRUE(shown(u"CustomName"_s));

    // The second round changes the ticks and then cancels. Had the unticking been applied, the
    // hidden city column would show again.
    qvtest::whenModal<TFShowHideCol>([](TFShowHideCol* d) {
        qvtest::child<QPushButton>(d, "BB_none")->click();
        qvtest::child<QPushButton>(d, "BB_cancel")->click();
    });
    list->showHideColumns();
    EXPECT_EQ(bytes(u"temp.ini"_s), QByteArray("old\r\n"));
    EXPECT_FALSE(shown(u"CustomCity"_s));
}

TEST_F(ColumnSetupTest, AppliedTitlesIgnoreUnknownOnesAndAlwaysShowTheRowNumber)
{
    open();
    // Hidden beforehand and missing from the titles below, so it shows whether applying a list
    // also brings columns back.
    list->grid()->setColumnVisible(list->model()->columnOf(u"CustomSex"_s), false);
    // Two of the four titles must have no effect: the row number cannot be hidden and the third
    // title matches no column. The other two hide their columns, one by its built-in title and one
    // by its user caption.
    list->applyHiddenTitles({u"序号"_s, u"城市"_s, u"没有这一列"_s, u"会员等级"_s});
    EXPECT_TRUE(shown(u"TEST"_s));
    EXPECT_FALSE(shown(u"CustomCity"_s));
    EXPECT_FALSE(shown(u"MyField2"_s));
    EXPECT_TRUE(shown(u"CustomSex"_s)) << "a hidden column not in the file shows again";
    EXPECT_TRUE(shown(u"CustomName"_s));
}

// ---------------------------------------------------------------- default sort

TEST_F(ColumnSetupTest, TheSameColumnTwiceIsRefusedAndNothingWritten)
{
    open();
    boxes->expect();
    qvtest::whenModal<TFDefaultCol>([this](TFDefaultCol* d) {
        auto* s1 = qvtest::child<QComboBox>(d, "CB_Sort1");
        auto* s2 = qvtest::child<QComboBox>(d, "CB_Sort2");
        EXPECT_EQ(s1->itemText(0), u"无"_s);
        // Without a defaultsort.ini nothing is chosen at all, which is a different state from
        // choosing "无" at index 0.
        EXPECT_EQ(s1->currentIndex(), -1);
        s1->setCurrentText(u"城市"_s);
        s2->setCurrentText(u"城市"_s);
        qvtest::child<QPushButton>(d, "BB_save")->click();
        EXPECT_EQ(boxes->calls().back().text, u"两个默认排序列不能相同！"_s);
        EXPECT_TRUE(d->isVisible());
        // The refusal leaves the dialog open, so the script has to close it or the call below
        // would not return.
        qvtest::child<QPushButton>(d, "BB_close")->click();
    });
    list->defaultSortColumns();
    EXPECT_FALSE(QFile::exists(path(u"defaultsort.ini"_s)));
}

TEST_F(ColumnSetupTest, AUserCaptionedColumnIsStoredUnderItsTitleWithItsFieldAndSortsTheList)
{
    open();
    qvtest::whenModal<TFDefaultCol>([](TFDefaultCol* d) {
        qvtest::child<QComboBox>(d, "CB_Sort1")->setCurrentText(u"会员等级"_s);
        qvtest::child<QRadioButton>(d, "RB_desc1")->setChecked(true);
        qvtest::child<QComboBox>(d, "CB_Sort2")->setCurrentText(u"无"_s);
        qvtest::child<QPushButton>(d, "BB_save")->click();
    });
    list->defaultSortColumns();
    const qv::IniFile ini(path(u"defaultsort.ini"_s));
    EXPECT_EQ(ini.readString(u"SORT1"_s, u"FIELDHZ"_s), u"会员等级"_s);
    EXPECT_EQ(ini.readString(u"SORT1"_s, u"FIELDNAME"_s), u"MyField2"_s);
    // 1 stands for descending, as chosen with RB_desc1 above.
    EXPECT_EQ(ini.readInteger(u"SORT1"_s, u"SORTTYPE"_s), 1);
    EXPECT_EQ(ini.readString(u"SORT2"_s, u"FIELDHZ"_s), u"无"_s);
    // "无" is stored as the title, but with an empty field name, so there is no field to sort by.
    EXPECT_EQ(ini.readString(u"SORT2"_s, u"FIELDNAME"_s), QString());
    // the data module took it and the list sorts by it at once
    EXPECT_EQ(dm->getSortFieldName1(), u"MyField2"_s);
    // Descending by MyField2: c, b, a.
    EXPECT_EQ(namesInOrder(), (QStringList{u"甲"_s, u"乙"_s, u"丙"_s}));

    // the dialog presets itself from the file next time
    qvtest::whenModal<TFDefaultCol>([](TFDefaultCol* d) {
        EXPECT_EQ(qvtest::child<QComboBox>(d, "CB_Sort1")->currentText(), u"会员等级"_s);
        EXPECT_TRUE(qvtest::child<QRadioButton>(d, "RB_desc1")->isChecked());
        EXPECT_EQ(qvtest::child<QComboBox>(d, "CB_Sort2")->currentText(), u"无"_s);
        // The direction of the second column was not touched in the first round and comes back as
        // ascending.
        EXPECT_TRUE(qvtest::child<QRadioButton>(d, "RB_asc2")->isChecked());
        qvtest::shot(d, "TFDefaultCol");
        // "无" twice clears both
        qvtest::child<QComboBox>(d, "CB_Sort1")->setCurrentText(u"无"_s);
        qvtest::child<QPushButton>(d, "BB_save")->click();
    });
    list->defaultSortColumns();
    // Read through the object built before the second save: it must give what the file holds now,
    // not what it held then.
    EXPECT_EQ(ini.readString(u"SORT1"_s, u"FIELDNAME"_s), QString());
    EXPECT_EQ(ini.readString(u"SORT2"_s, u"FIELDNAME"_s), QString());
    EXPECT_EQ(dm->getSortFieldName1(), QString());
    EXPECT_EQ(dm->getSortFieldName2(), QString());
    // a list opened now sorts by nothing of the file
    delete list.data();
    open();
    EXPECT_TRUE(list->model()->sortKeys().isEmpty());
}

TEST_F(ColumnSetupTest, AHandEditedFieldNameReachesNoStatement)
{
    // Counted beforehand, so a statement smuggled in through the field name would show as a
    // changed or failing count.
    const int users = qv::db::scalar(dm->ADOConn(), u"select count(*) from S_User"_s).toInt();
    // With an empty table a delete would go unnoticed.
    ASSERT_GT(users, 0);
    // The first two names carry a second statement, one after a semicolon and one after a closing
    // bracket; the third is harmless but names no column. All three must end in no sort key.
    for (const char* field : {"CustomName;drop table S_User", "CustomName) ; delete from S_User --", "nosuchfield"}) {
        SCOPED_TRACE(field);
        writeFile(u"defaultsort.ini"_s, QByteArray("[SORT1]\r\nFIELDHZ=姓名\r\nFIELDNAME=") + field +
                                            "\r\nSORTTYPE=0\r\n");
        // The file was rewritten behind the data module's back, so this call comes between the
        // writing and the opening of the list.
        dm->setMyCustomsort();
        open();
        EXPECT_TRUE(list->model()->sortKeys().isEmpty());
        EXPECT_EQ(list->model()->rowCount(), 3);
        // The first customer inserted comes first, as in a list without sorting.
        EXPECT_EQ(list->model()->value(0, u"CustomName"_s).toString(), u"乙"_s);
        delete list.data();
    }
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select count(*) from S_User"_s).toInt(), users);
}

// Two empty choices do not clash: "无" with "无" and "" with "" are allowed, while the same real
// title twice is not. Otherwise the user could not save a setup without any sorting.
TEST(DefaultSortRule, SameColumnsAreTheSameRealColumnOnly)
{
    using qv::customers::sameSortColumns;
    struct Case { const char16_t* a; const char16_t* b; bool same; };
    for (const Case& c : {Case{u"城市", u"城市", true}, Case{u"无", u"无", false}, Case{u"", u"", false},
                          Case{u"城市", u"省份", false}, Case{u"无", u"城市", false}})
        EXPECT_EQ(sameSortColumns(QString::fromUtf16(c.a), QString::fromUtf16(c.b)), c.same)
            << QString::fromUtf16(c.a).toStdString() << "/" << QString::fromUtf16(c.b).toStdString();
}

} // namespace
