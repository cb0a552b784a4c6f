// The customer maintenance window and its duplicate finder, driven by object name
// with scripted boxes: rights and layout, the directory tree, add, delete, move,
// SMS, the fills, the not-contacted days, export, and the finder's kinds and actions.
#include "Clock.h"
#include "CustomerGrid.h"
#include "CustomerSave.h"
#include "CustomerSideLists.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "ExpExcelType.h"
#include "FileChooser.h"
#include "GridKit.h"
#include "ManPerson.h"
#include "ModalScript.h"
#include "TypedOpenings.h"
#include "ViewRepeat.h"
#include "WindowOpeners.h"
#include "../fixtures/CustomerGenerator.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Sets up two nested directories and five customers whose numbers, mail addresses and dates
// overlap on purpose; the expected ids and counts in the tests follow from these rows. The window
// is held by a QPointer, which turns null when a test deletes it, so deleting it again in TearDown
// does no harm.
class ManPersonTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The not-contacted count depends on the current day, so the clock stands still at 10 May
        // 2026. Customer 1's AlarmDate is then one day old and customer 2's 494 days.
        qv::Clock::setFixed(QDateTime(QDate(2026, 5, 10), QTime(10, 0)));
        const QSqlDatabase db = dm->ADOConn();
        dirA = qvfixture::insertDirectory(db, u"批发"_s);
        // B lies under A, so choosing A must also list what is filed in B.
        dirB = qvfixture::insertDirectory(db, u"北区"_s, dirA);
        using qvfixture::insertCustomer;
        // 1 and 2 share a mobile number; 2 was not contacted for long
        c1 = insertCustomer(db, {{u"nodeId"_s, dirA}, {u"CustomName"_s, u"张三"_s}, {u"mobileNo"_s, u"13800000001"_s},
                                 {u"ContactTel"_s, u"0571-1111"_s}, {u"ContactEmail"_s, u"a@x.com"_s},
                                 {u"AlarmDate"_s, u"2026-05-09 00:00:00"_s}});
        // The mail address is the same as customer 1's, and customer 4 has it in capitals, which
        // gives the finder's mail kind a group of three.
        c2 = insertCustomer(db, {{u"nodeId"_s, dirB}, {u"CustomName"_s, u"李四"_s}, {u"mobileNo"_s, u"13800000001"_s},
                                 {u"ContactEmail"_s, u"a@x.com"_s}, {u"AlarmDate"_s, u"2025-01-01 00:00:00"_s}});
        // filed in the root, naming A (only) in the other-directory list
        c3 = insertCustomer(db, {{u"nodeId"_s, 1}, {u"CustomName"_s, u"王五"_s}, {u"mobileNo"_s, u"13900000003"_s},
                                 {u"MyDbField3"_s, qv::customers::otherDirectoryItem(dirA)}});
        // naming B only: not listed for A
        c4 = insertCustomer(db, {{u"nodeId"_s, 1}, {u"CustomName"_s, u"赵六"_s}, {u"mobileNo"_s, u"13000000004"_s},
                                 {u"ContactEmail"_s, u"A@X.COM"_s},
                                 {u"MyDbField3"_s, qv::customers::otherDirectoryItem(dirB)}});
        // Six digits are too few for a mobile number, so the carrier fill has to leave this
        // customer empty.
        c5 = insertCustomer(db, {{u"nodeId"_s, 1}, {u"CustomName"_s, u"钱七"_s}, {u"mobileNo"_s, u"139123"_s}});
        // The chosen directory is kept outside the window and outlives it; without the reset, one
        // test's choice would reach the next.
        TFManPerson::resetSelectedNode();
    }
    // The window goes while the database is still open. Openers and the file chooser are cleared
    // because tests register lambdas that refer to their own local variables, which no longer
    // exist by now.
    void TearDown() override
    {
        delete win.data();
        qv::clearOpeners();
        qv::setFileChooser({});
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    // Remembers just the latest window. A test that opens a second one deletes the first, or
    // TearDown would not reach it.
    TFManPerson* open()
    {
        win = new TFManPerson(nullptr);
        return win;
    }
    // Returns the ids sorted, so expectations say which customers are listed and not in what
    // order.
    QList<int> shownIds() const
    {
        QList<int> out;
        for (int r = 0; r < win->model()->rowCount(); ++r)
            out.append(win->model()->value(r, u"CustomId"_s).toInt());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Finds a tree item by the directory id kept in its user role, or returns null. Look the item
    // up again after a change to the directories, since the tree may have been filled anew.
    QTreeWidgetItem* node(int id) const
    {
        for (QTreeWidgetItemIterator it(qvtest::child<QTreeWidget>(win, "DBTreeView1")); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == id)
                return *it;
        return nullptr;
    }
    // Replaces the selection with the rows of the given customers, which must all be in the list,
    // because a row is looked up by id.
    void select(const QList<int>& customIds)
    {
        win->grid()->view()->clearSelection();
        for (int id : customIds) {
            const int row = win->model()->findRow(id);
            win->grid()->view()->selectionModel()->select(
                win->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            // Moves the current row along without touching the selection built up so far; the last
            // id given ends up as the current one.
            win->grid()->view()->selectionModel()->setCurrentIndex(win->model()->index(row, 0),
                                                                  QItemSelectionModel::NoUpdate);
        }
    }
    // Reads the text colour of one cell in the customer's row. A cell without a colour gives an
    // invalid QColor, which equals neither the red nor the green tested for.
    QColor colour(int id) const
    {
        return win->model()->index(win->model()->findRow(id), 6).data(Qt::ForegroundRole).value<QColor>();
    }
    int count(const QString& sql, const QVariantList& params = {}) const
    {
        return qv::db::scalar(db(), sql, params).toInt();
    }
    // Uses the customer id as the sale number, which is enough to make the customer count as
    // having sales. A second sale for the same customer would repeat the number.
    void addSale(int customId)
    {
        qv::db::run(db(), u"insert into S_SaleMaster (SaleNo, CustomID, SaleMoney) values (?, ?, 1)"_s,
                    {QString::number(customId), customId});
    }

    int dirA = 0, dirB = 0;
    int c1 = 0, c2 = 0, c3 = 0, c4 = 0, c5 = 0;
    QPointer<TFManPerson> win;
};

// No directory has been chosen yet, so all five customers are listed, those filed in the root
// included. Customers 1 and 2 share a number, and 2 is also long out of contact, which shows which
// colour wins.
TEST_F(ManPersonTest, OpensWithEveryCustomerAndTheRedAndGreenMarkers)
{
    open();
    EXPECT_EQ(win->windowTitle(), u"客户资料维护"_s);
    EXPECT_EQ(shownIds(), (QList<int>{c1, c2, c3, c4, c5}));
    EXPECT_EQ(qvtest::child<QLabel>(win, "LB_count")->text(), u"5"_s);
    EXPECT_EQ(win->model()->columnCount(), 56);
    // "归属业务员" right after "邮政编码"
    EXPECT_EQ(win->model()->columnOf(u"CustomWork"_s), win->model()->columnOf(u"postCode"_s) + 1);
    EXPECT_EQ(qvtest::child<QLabel>(win, "LB_repeat")->text(), u"红色标识为手机号码重复的客户(2)"_s);
    EXPECT_EQ(qvtest::child<QLabel>(win, "LB_green2")->text(), u"天没联系的客户(1)"_s);
    EXPECT_EQ(colour(c1), QColor(255, 0, 0)); // duplicated number
    EXPECT_EQ(colour(c2), QColor(0, 128, 0)); // green over red
    EXPECT_NE(colour(c3), QColor(255, 0, 0));
    // the tree: top-level nodes open, the first current but not chosen
    EXPECT_TRUE(node(dirA)->isExpanded());
    // The tree has a current item from the start, but that isn't a choice: -1 stands until the
    // user clicks a directory.
    EXPECT_EQ(TFManPerson::selectedNodeId(), -1);
    win->resize(1280, 560);
    win->show();
    qvtest::shot(win, "manperson");
    win->hide();
}

// Three sources decide whether a column shows: the saved layout, the IsShow setting of the user
// fields and the L[14] right. The layout is saved so that it contradicts the other two, and the
// test then checks that IsShow and L[14] win over it.
TEST_F(ManPersonTest, L14HidesPhoneColumnsOverTheSavedLayoutAndKeepsThemOutOfEveryExport)
{
    // a saved layout showing both phone columns and hiding two user fields
    qv::db::run(db(), u"update S_MyField set MyFieldShow = ?, IsShow = 1 where MyFieldName = 'MyField3'"_s, {u"车型"_s});
    qv::db::run(db(), u"update S_MyField set IsShow = 0 where MyFieldName = 'MyField4'"_s);
    open();
    // The caption is read now because the exports are later searched for it, to see whether the
    // hidden column was written.
    const QString field4 = win->model()->headerData(win->model()->columnOf(u"MyField4"_s), Qt::Horizontal).toString();
    for (const char* f : {"mobileNo", "ContactTel"})
        win->grid()->setColumnVisible(win->model()->columnOf(QLatin1StringView(f)), true);
    for (const char* f : {"MyField3", "MyField4"})
        win->grid()->setColumnVisible(win->model()->columnOf(QLatin1StringView(f)), false);
    ASSERT_TRUE(qv::customers::saveCustomerLayout(*win->grid()));
    // The window must go before the loop, so that the ones opened there start from the layout just
    // saved.
    delete win.data();

    for (bool l14 : {false, true}) {
        SCOPED_TRACE(l14);
        // Set before the window is opened, since the column checks follow straight after the
        // opening. Both values run against the same saved layout.
        dm->L[14] = l14;
        open();
        auto visible = [&](const char* f) { return win->grid()->isColumnVisible(win->model()->columnOf(QLatin1StringView(f))); };
        EXPECT_EQ(visible("mobileNo"), !l14);
        EXPECT_EQ(visible("ContactTel"), !l14);
        EXPECT_TRUE(visible("MyField3"));  // shown by IsShow over the layout
        EXPECT_FALSE(visible("MyField4")); // hidden by IsShow
        EXPECT_EQ(win->model()->headerData(win->model()->columnOf(u"MyField3"_s), Qt::Horizontal).toString(), u"车型"_s);
        win->show();
        // The menu is never really popped up; sending the signal by hand lets the window set the
        // state of its items first.
        emit qvtest::child<QMenu>(win, "PM_grid")->aboutToShow();
        EXPECT_EQ(qvtest::child<QAction>(win, "N_showCols")->isEnabled(), !l14);
        win->hide();
        struct Export {
            const char16_t* file;
            bool slow;
        };
        // Both ways of exporting are run for both formats, because hidden columns are treated
        // differently: the quick way leaves them out and the slow way writes them, except for the
        // phone columns when L[14] is set.
        for (const Export& e : {Export{u"quick.csv", false}, Export{u"slow.csv", true}, Export{u"quick.xls", false},
                                Export{u"slow.xls", true}}) {
            const QString file = path((l14 ? u"l14-"_s : u"all-"_s) + QString::fromUtf16(e.file));
            SCOPED_TRACE(file.toStdString());
            ASSERT_TRUE(win->exportTo(file, e.slow));
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            // The formats don't store text in the same encoding, so a text counts as present when
            // its UTF-8, UTF-16 or Latin-1 bytes are found. The UTF-16 form uses the machine's own
            // byte order.
            auto has = [&bytes](const QString& t) {
                const QByteArray wide(reinterpret_cast<const char*>(t.utf16()), t.size() * 2);
                return bytes.contains(t.toUtf8()) || bytes.contains(wide) || bytes.contains(t.toLatin1());
            };
            // The mail address is never restricted, so finding it shows that the search works on
            // this file and that a missing phone number is really missing.
            EXPECT_TRUE(has(u"a@x.com"_s));
            EXPECT_EQ(has(u"13800000001"_s), !l14);
            EXPECT_EQ(has(u"0571-1111"_s), !l14);
            EXPECT_EQ(has(u"手机号码"_s), !l14);
            // the slow way writes hidden columns too, the other-directory list as stored
            if (file.endsWith(u".csv"_s)) {
                // The stored item puts the directory id in quotes, and CSV doubles quotes inside a
                // value, so an id of 7 would appear as ""7"", in the slow file. The quick file
                // must not contain it.
                EXPECT_EQ(bytes.contains(QByteArray("\"\"") + QByteArray::number(dirA) + "\"\","), e.slow);
                EXPECT_EQ(has(field4), e.slow);
            }
        }
        delete win.data();
    }
}

TEST_F(ManPersonTest, ExportOffersFourKindsAndAsksTheWayForExcelWithoutTheMemoOption)
{
    QString filters;
    const QString file = path(u"out.xls"_s);
    // Stands in for the file dialog: it keeps the filter text for the checks and answers with a
    // fixed path.
    qv::setFileChooser([&](QWidget*, const qv::FileQuestion& q) {
        filters = q.filters;
        return qv::FileChoice{file, {}};
    });
    open();
    // Starts as true, so that finding it false below also shows that the dialog came up and the
    // handler ran.
    bool memoOffered = true;
    // Has to be set up before the button is clicked, because the click doesn't return until the
    // modal dialog is closed.
    qvtest::whenModal<TFExpExcelType>([&](TFExpExcelType* how) {
        memoOffered = qvtest::child<QWidget>(how, "chkMemo")->isEnabled();
        qvtest::child<QRadioButton>(how, "rbSlow")->setChecked(true);
        qvtest::child<QPushButton>(how, "BB_OK")->click();
    });
    qvtest::child<QPushButton>(win, "BB_export")->click();
    EXPECT_FALSE(memoOffered);
    // Filters are joined by two semicolons, so three separators mean four kinds.
    EXPECT_EQ(filters.count(u";;"_s), 3);
    EXPECT_FALSE(filters.contains(u"xlsx"_s));
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(ManPersonTest, AddNeedsADirectoryChosenInThisOrAnEarlierOpening)
{
    QList<QVariantMap> opened;
    // Takes the editor's place and records what it was asked to open; an empty list therefore
    // means that no editor was opened.
    qv::registerOpener<qv::OpenCustomerEditor>([&](QWidget*, const qv::OpenCustomerEditor& o) {
        opened.append(qvtest::asMap(o));
        return qv::OpenCustomerEditor::Result{};
    });
    open();
    boxes->expect();
    qvtest::child<QPushButton>(win, "BB_add")->click();
    // Without a chosen directory the new customer would have no place to go, so the window shows a
    // message and doesn't reach the editor.
    EXPECT_TRUE(boxes->saw(u"请从左边树中选择目录。"_s));
    EXPECT_TRUE(opened.isEmpty());
    win->treeClicked(node(dirB));
    delete win.data();
    open(); // the choice outlives the window
    qvtest::child<QPushButton>(win, "BB_add")->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).value(u"nodeId"_s).toInt(), dirB);
    EXPECT_EQ(opened.at(0).value(u"caption"_s).toString(), u"新增客户资料"_s);
}

// A lists customer 1 filed there, customer 2 filed in B below it, and customer 3 who names A in
// the other-directory list. Customer 4 names B and is not listed for A, although B belongs to A's
// branch: the branch counts for the filing place, but not for the other-directory list.
TEST_F(ManPersonTest, DirectoryClickListsTheBranchAndOtherListsOfTheNodeOnly)
{
    open();
    win->treeClicked(node(dirA));
    EXPECT_EQ(shownIds(), (QList<int>{c1, c2, c3}));
    EXPECT_EQ(TFManPerson::selectedNodeId(), dirA);
    // the same directory again runs no statement: the pages read stay
    win->model()->value(0, u"CustomName"_s);
    const int reads = win->model()->pageReads();
    // Makes sure that a page was read at all; otherwise equal counts after the second click would
    // prove nothing.
    ASSERT_GT(reads, 0);
    win->treeClicked(node(dirA));
    EXPECT_EQ(win->model()->pageReads(), reads);
    win->treeClicked(node(dirB));
    EXPECT_EQ(shownIds(), (QList<int>{c2, c4}));
}

// Covers the deletion in the maintenance window first, then the L[1] right, which has to hold in
// that window and in the finder alike.
TEST_F(ManPersonTest, DeleteKeepsCustomersWithSalesAndL1ForbidsItInBothWindows)
{
    const int c6 = qvfixture::insertCustomer(db(), {{u"nodeId"_s, 1}, {u"CustomName"_s, u"孙八"_s}});
    addSale(c2);
    addSale(c4);
    open();
    select({c1, c2, c3, c4, c6});
    boxes->answer(qv::MbResult::Yes);
    // Three boxes come up in all: the confirmation, answered with Yes, and one notice for each of
    // the two customers with sales.
    boxes->expect(2);
    qvtest::child<QPushButton>(win, "BB_delete")->click();
    ASSERT_EQ(boxes->calls().size(), 3u);
    EXPECT_EQ(boxes->calls().front().caption, u"严重警告"_s);
    EXPECT_TRUE(boxes->saw(u"客户：李四 有销售记录，不能删除！"_s));
    EXPECT_TRUE(boxes->saw(u"客户：赵六 有销售记录，不能删除！"_s));
    // Customers 1, 3 and 6 are gone, 2 and 4 stay because of their sales, and 5 was never
    // selected. One refusal doesn't stop the rest of the deletion.
    EXPECT_EQ(shownIds(), (QList<int>{c2, c4, c5}));
    EXPECT_EQ(count(u"select count(*) from S_CustomInfo"_s), 3);
    // the number of 1 and 2 is no longer shared
    EXPECT_TRUE(win->duplicateIds().isEmpty());
    delete win.data();

    dm->L[1] = true;
    open();
    EXPECT_FALSE(qvtest::child<QPushButton>(win, "BB_delete")->isEnabled());
    EXPECT_FALSE(qvtest::child<QAction>(win, "N_delete")->isVisible());
    addSale(c5);
    // Gives the three remaining customers the same number, so that the finder has rows and its
    // disabled delete can't be put down to an empty list.
    qv::db::run(db(), u"update S_CustomInfo set mobileNo = '13800000001'"_s);
    auto* finder = new TFViewRepeat(nullptr);
    ASSERT_EQ(finder->model()->rowCount(), 3);
    EXPECT_FALSE(qvtest::child<QPushButton>(finder, "BB_delete")->isEnabled());
    EXPECT_FALSE(qvtest::child<QAction>(finder, "N_delete")->isEnabled());
    finder->grid()->setCurrentRow(0);
    // Calls the slot directly, past the disabled button, to show that the right is checked there
    // as well.
    finder->deleteClick(); // refused without a box
    EXPECT_EQ(count(u"select count(*) from S_CustomInfo"_s), 3);
    delete finder;
}

// The opener returns a variable of the test by reference, so its answer can be changed without
// registering it again.
TEST_F(ManPersonTest, MoveIsOneTransactionAndCountsTheRowsMoved)
{
    std::optional<int> answer = dirB;
    qv::registerOpener<qv::OpenMoveToDirectory>([&](QWidget*, const qv::OpenMoveToDirectory&) { return answer; });
    open();
    boxes->expect();
    // Takes away the current row, so that the move finds no customer to work on and has to ask for
    // one.
    win->grid()->view()->setCurrentIndex({});
    win->moveClick();
    EXPECT_TRUE(boxes->saw(u"请选择要移动的客户。"_s));
    select({c3, c5});
    boxes->expect();
    win->moveClick();
    EXPECT_TRUE(boxes->saw(u"操作完成。\n\r\n\r共移动了2条记录。"_s));
    // Customer 2 was already in B; with 3 and 5 moved there, the directory holds three.
    EXPECT_EQ(count(u"select count(*) from S_CustomInfo where nodeId = ?"_s, {dirB}), 3);
}

// The selection covers three customers with different numbers, the too short one of customer 5
// included: the numbers are handed over as stored.
TEST_F(ManPersonTest, SmsHandsTheSelectedNumbersJoinedBySemicolons)
{
    QVariantMap got;
    qvtest::fakeOpening<qv::OpenSendOneSms>([&](QWidget*, const QVariantMap& args) {
        got = args;
    });
    open();
    select({c1, c3, c5});
    emit qvtest::child<QMenu>(win, "PM_grid")->aboutToShow();
    ASSERT_TRUE(qvtest::child<QAction>(win, "N_sms")->isEnabled());
    qvtest::child<QAction>(win, "N_sms")->trigger();
    const QStringList numbers = got.value(u"mobileNo"_s).toString().split(u';');
    // Compared as a set because the order of the selection isn't fixed. The size check after it
    // catches a number handed over twice, which a set would hide.
    EXPECT_EQ(QSet<QString>(numbers.begin(), numbers.end()),
              (QSet<QString>{u"13800000001"_s, u"13900000003"_s, u"139123"_s}));
    EXPECT_EQ(numbers.size(), 3);
}

TEST_F(ManPersonTest, MenuItemsNeedRows)
{
    // Registered before the window is opened, because the edit items are expected to be enabled
    // below.
    qv::registerOpener<qv::OpenCustomerEditor>(
        [](QWidget*, const qv::OpenCustomerEditor&) { return qv::OpenCustomerEditor::Result{}; });
    open();
    emit qvtest::child<QMenu>(win, "PM_grid")->aboutToShow();
    EXPECT_TRUE(qvtest::child<QAction>(win, "N_edit")->isEnabled());
    EXPECT_TRUE(qvtest::child<QAction>(win, "N_batchEdit")->isEnabled());
    EXPECT_TRUE(qvtest::child<QAction>(win, "N_batchBirth")->isEnabled());
    qv::db::run(db(), u"delete from S_CustomInfo"_s);
    // The rows were removed behind the list's back; clicking a directory makes the window query
    // again and find nothing.
    win->treeClicked(node(dirA));
    emit qvtest::child<QMenu>(win, "PM_grid")->aboutToShow();
    EXPECT_FALSE(qvtest::child<QAction>(win, "N_edit")->isEnabled());
    EXPECT_FALSE(qvtest::child<QAction>(win, "N_mobileType")->isEnabled());
    // The area fill and the column choice don't work on a chosen row, so they stay enabled with an
    // empty list.
    EXPECT_TRUE(qvtest::child<QAction>(win, "N_area")->isEnabled());
    EXPECT_TRUE(qvtest::child<QAction>(win, "N_showCols")->isEnabled());
    EXPECT_FALSE(qvtest::child<QAction>(win, "N_batchEdit")->isEnabled()); // no rows to edit
    // the import opens through its opening whether rows are shown or not
    EXPECT_TRUE(qvtest::child<QPushButton>(win, "BB_import")->isEnabled());
}

TEST_F(ManPersonTest, CarrierFillAndTheAreaFillWithoutNumberData)
{
    open();
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    qvtest::child<QAction>(win, "N_mobileType")->trigger();
    EXPECT_TRUE(boxes->saw(u"填充完成。"_s));
    // The numbers of customers 1, 2 and 3 begin with 138 and 139, that of customer 4 with 130.
    // Four customers get a carrier and the short number stays Null.
    EXPECT_EQ(count(u"select count(*) from S_CustomInfo where MobileType = '移动'"_s), 3);
    EXPECT_EQ(count(u"select count(*) from S_CustomInfo where MobileType = '联通'"_s), 1);
    EXPECT_EQ(count(u"select count(*) from S_CustomInfo where MobileType is null"_s), 1); // "139123"
    // Read from the list and not from the table, so it also shows that the window reloaded after
    // the fill.
    EXPECT_EQ(win->model()->value(win->model()->findRow(c4), u"MobileType"_s).toString(), u"联通"_s);
    // Forgets the first box, so that the next checks can't be met by a message left over from the
    // carrier fill.
    boxes->clear();
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    qvtest::child<QAction>(win, "N_area")->trigger();
    // With no number data in the test database the fill still finishes normally, reports 0 records
    // and leaves every city Null.
    EXPECT_TRUE(boxes->saw(u"操作完成。\r\n共填充0条记录。"_s));
    EXPECT_EQ(count(u"select count(*) from S_CustomInfo where CustomCity is not null"_s), 0);
}

// Walks the days box through 0, 30 and a text. Every change takes effect at once, without a
// button: it is stored, if it is a number, and the rows are coloured anew.
TEST_F(ManPersonTest, DaysBoxZeroAndTextLeaveNoGreenRowAndTheStoredValue)
{
    open();
    win->show();
    auto* days = qvtest::child<QLineEdit>(win, "E_days");
    days->setText(u"0"_s);
    EXPECT_EQ(qv::db::scalar(db(), u"select userDefField1 from S_ComSetup"_s).toString(), u"0"_s);
    EXPECT_NE(colour(c2), QColor(0, 128, 0));
    QTest::mouseClick(qvtest::child<QLabel>(win, "LB_green2"), Qt::LeftButton); // inert with 0 days
    EXPECT_EQ(shownIds().size(), 5);
    days->setText(u"30"_s);
    EXPECT_EQ(colour(c2), QColor(0, 128, 0));
    // With days set, a click on the label narrows the list to the customers it counts, here
    // customer 2 alone.
    QTest::mouseClick(qvtest::child<QLabel>(win, "LB_green1"), Qt::LeftButton);
    EXPECT_EQ(shownIds(), QList<int>{c2});
    boxes->expect();
    days->setText(u"ab"_s);
    EXPECT_TRUE(boxes->saw(u"请填写数值。"_s));
    EXPECT_EQ(win->threshold(), 0);
    // The text sets the working threshold to 0, so nothing is green, but the last valid value, 30,
    // stays stored.
    EXPECT_EQ(qv::db::scalar(db(), u"select userDefField1 from S_ComSetup"_s).toString(), u"30"_s);
    EXPECT_NE(colour(c2), QColor(0, 128, 0));
    win->hide();
}

TEST_F(ManPersonTest, ChangedLayoutIsOfferedOnClosing)
{
    open();
    win->show();
    // Changing one column width is enough for the layout to count as changed, which is what brings
    // up the question on closing.
    win->grid()->view()->horizontalHeader()->resizeSection(win->model()->columnOf(u"CustomName"_s), 177);
    boxes->answer(qv::MbResult::Yes);
    qvtest::child<QPushButton>(win, "BB_close")->click();
    EXPECT_TRUE(boxes->saw(u"客户列表布局已经改变，保存当前布局吗？"_s));
    EXPECT_TRUE(QFile::exists(qv::customers::customerLayoutFile()));
}

// ---------------------------------------------------------------- the finder

class ViewRepeatTest : public ManPersonTest {
protected:
    // The finder is created after the customers are stored, so it opens with duplicates to show.
    // Tests that need another start delete it and build their own.
    void SetUp() override
    {
        ManPersonTest::SetUp();
        finder = new TFViewRepeat(nullptr);
    }
    void TearDown() override
    {
        // The finder goes before the base teardown closes the database it reads from.
        delete finder.data();
        ManPersonTest::TearDown();
    }
    // Unlike shownIds, this keeps the order of the rows, so the finder tests also fix the order in
    // which duplicates are listed.
    QList<int> listed() const
    {
        QList<int> out;
        for (int r = 0; r < finder->model()->rowCount(); ++r)
            out.append(finder->model()->value(r, u"CustomId"_s).toInt());
        return out;
    }
    // Checking a button that is already checked sends no signal, so choosing the current kind
    // again does not run its query.
    void choose(const char* radio) { qvtest::child<QRadioButton>(finder, radio)->setChecked(true); }
    QPointer<TFViewRepeat> finder;
};

TEST_F(ViewRepeatTest, KindsListTheirDuplicatesAndCountThem)
{
    EXPECT_EQ(finder->windowTitle(), u"重复记录列表"_s);
    EXPECT_EQ(finder->model()->columnCount(), 30);
    EXPECT_TRUE(qvtest::child<QRadioButton>(finder, "RB_mobile")->isChecked());
    EXPECT_EQ(listed(), (QList<int>{c1, c2}));
    EXPECT_EQ(qvtest::child<QLabel>(finder, "LB_count")->text(), u"2"_s);
    choose("RB_email");
    // Customer 4 joins the group although its address is in capitals, so mail addresses are
    // compared without regard to case.
    EXPECT_EQ(listed(), (QList<int>{c1, c2, c4}));
    // The five customers all have different names. The empty list is then used to check that the
    // delete and view items are disabled.
    choose("RB_name");
    EXPECT_TRUE(listed().isEmpty());
    emit qvtest::child<QMenu>(finder, "PM_grid")->aboutToShow();
    EXPECT_FALSE(qvtest::child<QAction>(finder, "N_delete")->isEnabled());
    EXPECT_FALSE(qvtest::child<QAction>(finder, "N_view")->isEnabled());
    // the pair kind: the same name with the same telephone
    const int p1 = qvfixture::insertCustomer(db(), {{u"nodeId"_s, 1}, {u"CustomName"_s, u"周九"_s}, {u"ContactTel"_s, u"0571-9"_s}});
    const int p2 = qvfixture::insertCustomer(db(), {{u"nodeId"_s, 1}, {u"CustomName"_s, u"周九"_s}, {u"ContactTel"_s, u"0571-9"_s},
                                                    {u"mobileNo"_s, u"13300000009"_s}});
    qvfixture::insertCustomer(db(), {{u"nodeId"_s, 1}, {u"CustomName"_s, u"周九"_s}, {u"ContactTel"_s, u"0571-8"_s}});
    choose("RB_nameTel");
    // The third customer named 周九 has another telephone and is left out: name and telephone must
    // both agree.
    EXPECT_EQ(listed(), (QList<int>{p1, p2}));
    EXPECT_EQ(qvtest::child<QLabel>(finder, "LB_count")->text(), u"2"_s);
    finder->show();
    qvtest::shot(finder, "viewrepeat_pairs");
    finder->hide();
}

TEST_F(ViewRepeatTest, DeletingOnlyCustomersWithSalesDeletesNothingButReturnsOk)
{
    addSale(c1);
    addSale(c2);
    finder->grid()->selectAllRows();
    boxes->answer(qv::MbResult::Yes);
    // The two notices that follow the confirmation, one per customer with sales.
    boxes->expect(2);
    qvtest::child<QPushButton>(finder, "BB_delete")->click();
    ASSERT_EQ(boxes->calls().size(), 3u);
    EXPECT_EQ(boxes->calls().front().caption, u"警告"_s);
    EXPECT_EQ(boxes->calls().at(1).caption, u"提示"_s);
    EXPECT_EQ(count(u"select count(*) from S_CustomInfo"_s), 5);
    EXPECT_EQ(listed(), (QList<int>{c1, c2}));
    // Starts with a value that is neither Accepted nor Rejected, so an unsent finished signal
    // can't pass for a result.
    int result = -1;
    QObject::connect(finder, &QDialog::finished, [&](int r) { result = r; });
    finder->show();
    qvtest::child<QPushButton>(finder, "BB_close")->click();
    // Closing reports Accepted after a confirmed deletion even when no row was removed, so the
    // result doesn't tell the caller that something is gone.
    EXPECT_EQ(result, QDialog::Accepted);
}

TEST_F(ViewRepeatTest, DeletingOneOfAPairLeavesTheOtherListedUntilTheKindIsChosenAgain)
{
    finder->grid()->setCurrentRow(finder->model()->findRow(c2));
    boxes->answer(qv::MbResult::Yes);
    finder->deleteClick();
    // The deletion just takes the row out. Customer 1 has no duplicate any more, but stays listed
    // because the query for duplicates isn't applied again.
    EXPECT_EQ(listed(), QList<int>{c1});
    EXPECT_EQ(qvtest::child<QLabel>(finder, "LB_count")->text(), u"1"_s);
    // Goes through another kind first, since the mobile kind is still checked and choosing it
    // directly would change nothing.
    choose("RB_tel");
    choose("RB_mobile");
    EXPECT_TRUE(listed().isEmpty());
}

// The mail kind lists customers 1, 2 and 4. All three are moved although just one is selected, and
// customer 2 is counted even though it was in B already.
TEST_F(ViewRepeatTest, MoveAllMovesEveryListedCustomerWhateverTheSelection)
{
    std::optional<int> answer = dirB;
    qv::registerOpener<qv::OpenMoveToDirectory>([&](QWidget*, const qv::OpenMoveToDirectory&) { return answer; });
    delete finder.data();
    finder = new TFViewRepeat(nullptr); // with the move dialog there
    choose("RB_email");
    finder->grid()->setCurrentRow(finder->model()->findRow(c4)); // one row selected
    boxes->expect();
    qvtest::child<QAction>(finder, "N_moveAll")->trigger();
    EXPECT_TRUE(boxes->saw(u"操作完成。\n\r\n\r共移动了3条记录。"_s));
    EXPECT_EQ(count(u"select count(*) from S_CustomInfo where nodeId = ? and CustomId in (?, ?, ?)"_s,
                    {dirB, c1, c2, c4}),
              3);
    // a confirmed move without a directory
    answer = 0;
    // The answer now holds a value, but that value is 0, which differs from an empty answer: the
    // move goes ahead and is refused with this message.
    boxes->expect();
    qvtest::child<QAction>(finder, "N_moveAll")->trigger();
    EXPECT_TRUE(boxes->saw(u"error 000"_s));
}

TEST_F(ViewRepeatTest, TheMaintenanceWindowReloadsAfterTheFinderChangedSomething)
{
    // Removes the fixture's finder, so that the one opened by the menu item is the only one
    // around.
    delete finder.data();
    open();
    ASSERT_EQ(win->duplicateIds().size(), 2);
    // Runs while the trigger call below is blocked in the finder's modal loop. The handler must
    // close the finder itself, or the call would not return.
    qvtest::whenModal<TFViewRepeat>([this](TFViewRepeat* f) {
        f->grid()->setCurrentRow(f->model()->findRow(c1));
        boxes->answer(qv::MbResult::Yes);
        f->deleteClick();
        f->close();
    });
    qvtest::child<QAction>(win, "N_repeat")->trigger();
    // The list has dropped customer 1, so the window read its rows again once the finder was
    // closed. Customer 2 no longer shares its number, and the duplicate ids are empty.
    EXPECT_EQ(shownIds(), (QList<int>{c2, c3, c4, c5}));
    EXPECT_TRUE(win->duplicateIds().isEmpty());
}

// The maintenance list and the duplicate finder follow customers saved, added and
// deleted by the rules, whoever calls them: each keeps the customer the user was on,
// and a deleted one leaves the row at its place.
TEST_F(ViewRepeatTest, OpenListsFollowSavedAddedAndDeletedCustomers)
{
    open();
    // Gives the id of the customer the user is on, or -1 when no row is current, so that places
    // can be compared after the rows have shifted.
    const auto idAt = [](qv::grid::GridView* g) {
        const int r = g->currentRow();
        return r < 0 ? -1 : g->model()->value(r, u"CustomId"_s).toInt();
    };
    const auto nameOf = [](qv::grid::SqlPageModel* m, int id) {
        return m->value(m->findRow(id), u"CustomName"_s).toString();
    };
    // The two windows stand on different customers, so each has to restore its own place and not a
    // shared one.
    win->locate(c3);
    finder->grid()->setCurrentRow(finder->model()->findRow(c2));
    ASSERT_EQ(listed(), (QList<int>{c1, c2}));

    // c1 renamed through the editor's save
    qv::customers::EditorDraft edit;
    edit.record = qv::customers::loadCustomer(db(), c1);
    edit.record.customName = u"张三丰"_s;
    edit.today = qv::Clock::today();
    qv::customers::saveFromEditor(db(), edit);
    // a new customer on the same mobile number
    qv::customers::EditorDraft added;
    added.record.nodeId = dirA;
    added.record.customName = u"孙八"_s;
    added.record.mobileNo = u"13800000001"_s;
    added.mobileChanged = true;
    added.today = qv::Clock::today();
    const int c6 = qv::customers::saveFromEditor(db(), added).record.customId;
    // Lets waiting events run, so that refreshes still queued after the two saves are done before
    // the lists are checked.
    qvtest::pumpEvents();
    EXPECT_EQ(shownIds(), (QList<int>{c1, c2, c3, c4, c5, c6}));
    EXPECT_EQ(nameOf(win->model(), c1), u"张三丰"_s);
    EXPECT_EQ(idAt(win->grid()), c3);
    EXPECT_EQ(qvtest::child<QLabel>(win, "LB_count")->text(), u"6"_s);
    // The new customer appears in the finder because it has the number of customers 1 and 2; the
    // number column of its group was not touched in any window.
    EXPECT_EQ(listed(), (QList<int>{c1, c2, c6}));
    EXPECT_EQ(nameOf(finder->model(), c1), u"张三丰"_s);
    EXPECT_EQ(idAt(finder->grid()), c2);
    EXPECT_EQ(qvtest::child<QLabel>(finder, "LB_count")->text(), u"3"_s);

    // the customers the user was on deleted elsewhere
    const int listRow = win->grid()->currentRow();
    // Both positions are taken before the deletion, because afterwards the row that was current
    // can no longer be found by its id.
    const int finderRow = finder->grid()->currentRow();
    qv::customers::deleteCustomersWithoutSales(db(), {c3, c2});
    qvtest::pumpEvents();
    EXPECT_EQ(shownIds(), (QList<int>{c1, c4, c5, c6}));
    // Four rows remain, so the last one is 3: the current row stays at its position, or moves up
    // to the last row if the list has become too short. The finder follows the same rule with two
    // rows left.
    EXPECT_EQ(win->grid()->currentRow(), qMin(listRow, 3));
    EXPECT_EQ(listed(), (QList<int>{c1, c6}));
    EXPECT_EQ(finder->grid()->currentRow(), qMin(finderRow, 1));
    EXPECT_EQ(qvtest::child<QLabel>(finder, "LB_count")->text(), u"2"_s);
}

// The maintenance list follows customers and directories written by SQL on the
// program's connection (another window, a worker), each write in a transaction: the
// rows, the names and the tree as stored after the commit.
TEST_F(ManPersonTest, TheListAndTheTreeFollowCustomersAndDirectoriesWrittenElsewhere)
{
    open();
    // A customer that isn't listed gives an empty name, so the check fails with a readable
    // comparison and no value is asked of row -1.
    const auto nameOf = [this](int id) {
        const int r = win->model()->findRow(id);
        return r < 0 ? QString() : win->model()->value(r, u"CustomName"_s).toString();
    };
    // The writes run in order on the same data and build on each other: deleting customer 5 leaves
    // four rows, and the insert after it makes five again. Moving an entry changes the numbers the
    // later ones expect.
    const struct {
        const char* what;
        QString sql;
        QVariantList params;
        std::function<void()> check;
    } writes[] = {
        {"a customer renamed", u"update S_CustomInfo set CustomName = '张三丰' where CustomId = ?"_s, {c1},
         [&] { EXPECT_EQ(nameOf(c1), u"张三丰"_s); }},
        {"a customer deleted", u"delete from S_CustomInfo where CustomId = ?"_s, {c5},
         [&] {
             EXPECT_EQ(shownIds(), (QList<int>{c1, c2, c3, c4}));
             EXPECT_EQ(qvtest::child<QLabel>(win, "LB_count")->text(), u"4"_s);
         }},
        {"a customer added", u"insert into S_CustomInfo (nodeId, CustomName) values (?, '孙八')"_s, {dirB},
         [&] {
             EXPECT_EQ(shownIds().size(), 5);
             EXPECT_GE(win->model()->findRow(count(u"select max(CustomId) from S_CustomInfo"_s)), 0);
         }},
        {"a directory renamed", u"update S_ClassType set nodeName = '零售' where ClassId = ?"_s, {dirA},
         [&] {
             // The item is looked up again after the write, and a failed assertion leaves just
             // this lambda, not the whole test.
             ASSERT_TRUE(node(dirA));
             EXPECT_TRUE(node(dirA)->text(0).startsWith(u"零售"_s)) << node(dirA)->text(0).toStdString();
         }},
    };
    for (const auto& c : writes) {
        SCOPED_TRACE(c.what);
        qvtest::writeElsewhere(db(), {c.sql}, c.params);
        c.check();
    }
}

} // namespace

namespace {

// 修改所选目录 in the maintenance window's tree, typed with real keys past the
// directory column's 50 characters and taken with Enter: the box took 50, and 50 are
// stored and shown.
TEST_F(ManPersonTest, ADirectoryRenamedInItsTreeTakesNoMoreThanItsColumn)
{
    auto* w = open();
    w->show();
    // The window must be shown and its events handled first, because the box opened in the tree is
    // found later through the keyboard focus.
    QCoreApplication::processEvents();
    auto* tree = qvtest::child<QTreeWidget>(w, "DBTreeView1");
    QTreeWidgetItem* item = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == u"批发"_s)
            item = *it;
    ASSERT_TRUE(item);
    tree->setCurrentItem(item);
    qvtest::child<QAction>(w, "N_modifyNode")->trigger();
    QCoreApplication::processEvents();
    // The tree creates its edit box on the fly, so it is reached as the widget that has the focus.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor) << "no box in the tree";
    editor->selectAll();
    // Sixty characters of two kinds: the first 50 are thirty 批 and twenty 发, so a text cut at the
    // wrong end or place would be noticed.
    const QString typed = QString(30, u'批') + QString(30, u'发');
    // Sent as one key event per character, each carrying its text, because no key code stands for
    // a Chinese character.
    for (const QChar c : typed)
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    EXPECT_EQ(editor->text().size(), 50);
    // Enter closes the box and takes the text over; the events that follow must run before the
    // table and the item are read.
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    const QString stored =
        qv::db::scalar(db(), u"select nodeName from S_ClassType where ClassId = ?"_s, {dirA}).toString();
    EXPECT_EQ(stored, typed.left(50));
    EXPECT_EQ(item->text(0), stored);
}

} // namespace
