// The customer list window: what it shows when it opens, the query panel, the
// directory tree, the quick filters, rights, layout and the picker's hand-back.
#include "Clock.h"
#include "CustomerOpeners.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "GridKit.h"
#include "IniFile.h"
#include "SearchPerson.h"
#include "TypedOpenings.h"
#include "WindowOpeners.h"
#include "../fixtures/CustomerGenerator.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;

namespace {

// Opens the customer list on three known customers and checks its display, filters, rights,
// export, layout and what it hands to other windows. Tests reach the window through open, which
// keeps it in a QPointer, and act on it through its child widgets or by emitting the grid's
// signals. Selected directory, call data and the envelope switch are static in TFSearchPerson, so
// they pass from one window to the next and have to be reset between tests. Modal openings are
// scripted by a zero timer set before the call that blocks.
class SearchPersonTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Expired, not contacted and called today are all judged against this moment, so the dates
        // below are chosen around it.
        qv::Clock::setFixed(QDateTime(QDate(2026, 5, 10), QTime(10, 0)));
        const QSqlDatabase db = dm->ADOConn();
        dirA = qvfixture::insertDirectory(db, u"批发"_s);
        // A child of the first directory, so that counts and clicks on the parent can be checked
        // to take in the branch.
        dirB = qvfixture::insertDirectory(db, u"北区"_s, dirA);
        using qvfixture::insertCustomer;
        // The insert order gives the ids 1, 2 and 3 used throughout. This one is expired, with an
        // end date before the clock's day, but has an AlarmDate of yesterday.
        insertCustomer(db, {{u"nodeId"_s, dirA}, {u"CustomName"_s, u"张三"_s}, {u"mobileNo"_s, u"13800000001"_s},
                            {u"CustomCity"_s, u"O'Hare"_s}, {u"endDate"_s, u"2026-01-01 00:00:00"_s},
                            {u"AlarmDate"_s, u"2026-05-09 00:00:00"_s}});
        // Two numbers in one field make this the multi-number customer. Its AlarmDate lies 494
        // days back, beyond both day limits tried below (60 and 200).
        insertCustomer(db, {{u"nodeId"_s, dirB}, {u"CustomName"_s, u"李四"_s},
                            {u"mobileNo"_s, u"13900000002,13900000003"_s}, {u"ContactTel"_s, u"0571-2222"_s},
                            {u"AlarmDate"_s, u"2025-01-01 00:00:00"_s}, {u"NowPoint"_s, 12.5}});
        insertCustomer(db, {{u"nodeId"_s, 1}, {u"CustomName"_s, u"王五"_s}, {u"LastTraceDate"_s, u"2026-05-10 09:00:00"_s}});
        // Both values are static and would otherwise carry over from the test before.
        TFSearchPerson::resetSelectedNode();
        TFSearchPerson::setRecValue({}, {}, {});
    }
    void TearDown() override
    {
        // The list is deleted first, while the database is still there. Openers registered by a
        // test may refer to its local variables, so they are cleared as well.
        delete list.data();
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    TFSearchPerson* open(QWidget* owner = nullptr)
    {
        // The pointer is simply overwritten; a test that opens a second list first deletes or
        // closes the one before.
        list = new TFSearchPerson(owner);
        return list;
    }
    // Names come back in QString order, by code unit and not by pinyin: 张三, 李四, 王五. Expected lists
    // have to be written in that order.
    QStringList shownNames() const
    {
        QStringList out;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            out.append(list->model()->value(r, u"CustomName"_s).toString());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Finds a directory by the id kept in the item's UserRole data, at any depth of the tree.
    // Returns null when there is none, which callers here do not expect.
    QTreeWidgetItem* node(int id) const
    {
        for (QTreeWidgetItemIterator it(qvtest::child<QTreeWidget>(list, "DBTreeView1")); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == id)
                return *it;
        return nullptr;
    }
    void doubleClick(int row)
    {
        // The row is made current before the signal, as a real double click would do; no mouse
        // event is sent, so the window need not be visible.
        list->grid()->setCurrentRow(row);
        emit list->grid()->rowDoubleClicked(row);
    }

    int dirA = 0, dirB = 0;
    QPointer<TFSearchPerson> list;
};

TEST_F(SearchPersonTest, OpensWithEveryCustomerCountsAndCaptions)
{
    open();
    EXPECT_EQ(list->windowTitle(), u"查询客户信息"_s);
    EXPECT_EQ(list->model()->rowCount(), 3);
    EXPECT_EQ(qvtest::child<QLabel>(list, "LB_count")->text(), u"3"_s);
    EXPECT_EQ(list->model()->columnCount(), 56);
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), u"序号"_s);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), u"  1"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(list, "E_days")->text(), u"60"_s);
    // Only customer 2 counts with the limit of 60 days.
    EXPECT_EQ(qvtest::child<QLabel>(list, "LB_green2")->text(), u"天没联系的客户(1)"_s);
    EXPECT_EQ(qvtest::child<QLabel>(list, "LB_expired")->text(), u"蓝色标示为已经过期的客户(1)"_s);
    // A directory's number includes its subdirectories: one customer of its own and one in 北区 make
    // 2.
    EXPECT_EQ(node(dirA)->text(0), u"批发(2)"_s);
    EXPECT_EQ(node(dirB)->text(0), u"北区(1)"_s);
    EXPECT_TRUE(node(dirA)->isExpanded());
    const int points = list->model()->columnOf(u"NowPoint"_s);
    // Rows are looked up by customer id, since the order of the rows is not what is tested.
    const int li = list->model()->findRow(2);
    EXPECT_EQ(list->model()->index(li, points).data().toString(), u"12.50"_s);
    // with rows every action of the list can be clicked
    for (const char* name : {"N_edit", "N_move", "N_groupSms", "N_autoDial", "N_uploadWifi", "N_printExpress"})
        EXPECT_TRUE(qvtest::child<QAction>(list, name)->isEnabled()) << name;
    EXPECT_TRUE(qvtest::child<QPushButton>(list, "BB_sms")->isEnabled());
    EXPECT_TRUE(qvtest::child<QAction>(list, "N_delete")->isEnabled());
    EXPECT_TRUE(qvtest::child<QAction>(list, "N_split")->isEnabled());
}

TEST_F(SearchPersonTest, RowColoursMarkExpiredNotContactedAndCalledToday)
{
    open();
    // The colour is the text colour of a cell, read from the model by customer id; no painting is
    // needed.
    auto colour = [&](int id) { return list->model()->index(list->model()->findRow(id), 6).data(Qt::ForegroundRole).value<QColor>(); };
    EXPECT_EQ(colour(1), QColor(0, 0, 255));   // expired
    EXPECT_EQ(colour(2), QColor(0, 128, 0));   // not contacted for 60 days
    EXPECT_EQ(colour(3), QColor(128, 0, 0));   // called today
}

TEST_F(SearchPersonTest, QueryBoxesFindWhatIsTypedQuotesIncluded)
{
    open();
    qvtest::child<QLineEdit>(list, "E_customCity")->setText(u"O'Hare"_s);
    qvtest::child<QPushButton>(list, "BQuery")->click(); // no box: the text is a bound value
    EXPECT_EQ(shownNames(), QStringList{u"张三"_s});
    // Without clearing, the city would still restrict the next query and 李四 would not be found.
    list->BClearClick();
    EXPECT_TRUE(qvtest::child<QLineEdit>(list, "E_customCity")->text().isEmpty());
    // Part of a number is enough, and the landline counts: 0571 is found in ContactTel 0571-2222.
    qvtest::child<QLineEdit>(list, "E_num")->setText(u"0571"_s);
    qvtest::child<QPushButton>(list, "BQuery")->click();
    EXPECT_EQ(shownNames(), QStringList{u"李四"_s});
    EXPECT_EQ(list->currentFilter().criteria.phone, u"0571"_s);
}

TEST_F(SearchPersonTest, DirectoryClickListsTheBranchAndIsRememberedByTheNextList)
{
    open();
    // A click takes in the subdirectory: 张三 is in 批发 itself, 李四 in 北区 below it.
    list->treeClicked(node(dirA));
    EXPECT_EQ(shownNames(), (QStringList{u"张三"_s, u"李四"_s}));
    EXPECT_EQ(TFSearchPerson::selectedNodeId(), dirA);
    // quick filter on the listed customers: multi-number of this directory only
    qvtest::child<QAction>(list, "N_multiList")->trigger();
    EXPECT_EQ(shownNames(), QStringList{u"李四"_s});
    // A quick filter replaces the one before instead of narrowing it; otherwise only 李四 would
    // remain here. The directory stays in force.
    qvtest::child<QAction>(list, "N_hasMobile")->trigger();
    EXPECT_EQ(shownNames(), (QStringList{u"张三"_s, u"李四"_s}));
    // The next list can know the directory only from the static selection.
    delete list.data();
    open();
    EXPECT_EQ(TFSearchPerson::selectedNodeId(), dirA);
    EXPECT_EQ(TFSearchPerson::selectedNodeCaption(), u"批发(2)"_s);
}

TEST_F(SearchPersonTest, LabelsAndDaysBoxFilterByMarkers)
{
    open();
    list->show();
    QTest::mouseClick(qvtest::child<QLabel>(list, "LB_expired"), Qt::LeftButton);
    EXPECT_EQ(shownNames(), QStringList{u"张三"_s});
    qvtest::child<QLineEdit>(list, "E_days")->setText(u"0"_s);
    // Each change of the box is stored at once, without closing the window.
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select userDefField1 from S_ComSetup"_s).toString(), u"0"_s);
    QTest::mouseClick(qvtest::child<QLabel>(list, "LB_green2"), Qt::LeftButton); // does nothing with 0 days
    EXPECT_EQ(shownNames(), QStringList{u"张三"_s});
    // 李四 still qualifies with 200 days, and the label works again after the 0.
    qvtest::child<QLineEdit>(list, "E_days")->setText(u"200"_s);
    QTest::mouseClick(qvtest::child<QLabel>(list, "LB_green1"), Qt::LeftButton);
    EXPECT_EQ(shownNames(), QStringList{u"李四"_s});
    // The box must be announced first, because clearing the field raises it immediately. The limit
    // then falls to 0.
    boxes->expect();
    qvtest::child<QLineEdit>(list, "E_days")->clear();
    EXPECT_TRUE(boxes->saw(u"请填写数值。"_s));
    EXPECT_EQ(list->threshold(), 0);
    list->hide();
}

TEST_F(SearchPersonTest, RightL14KeepsPhoneColumnsOut)
{
    // The three switches are set together, so this test does not show which of them governs which
    // button; the export test below sets L[14] alone.
    dm->L[14] = true;
    dm->L[1] = true;
    dm->L[3] = true;
    open();
    for (const char* f : {"mobileNo", "ContactTel"})
        EXPECT_FALSE(list->grid()->isColumnVisible(list->model()->columnOf(QLatin1StringView(f)))) << f;
    // The barred fields are reported by name as well, in this order, and not just hidden in the
    // grid.
    EXPECT_EQ(list->forbiddenFields(), (QStringList{u"mobileNo"_s, u"ContactTel"_s}));
    EXPECT_FALSE(qvtest::child<QAction>(list, "N_showCols")->isEnabled());
    EXPECT_FALSE(qvtest::child<QAction>(list, "N_delete")->isVisible());
    EXPECT_FALSE(qvtest::child<QPushButton>(list, "BB_export")->isEnabled());
    EXPECT_FALSE(qvtest::child<QPushButton>(list, "BB_print")->isEnabled());
}

TEST_F(SearchPersonTest, ExportsEveryCustomerAndL14KeepsPhoneNumbersOut)
{
    for (bool l14 : {false, true}) {
        // Set before open, so that each round has a list built under its own right.
        dm->L[14] = l14;
        open();
        const QString file = path(l14 ? u"l14.csv"_s : u"all.csv"_s);
        boxes->expect(); // "导出完成"
        ASSERT_TRUE(list->exportTo(file));
        EXPECT_TRUE(boxes->saw(u"导出完成"_s));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // The last customer's line ends with a line break too, hence 4 and not 3.
        EXPECT_EQ(text.count(u"\r\n"_s), 4) << l14; // titles and three customers
        EXPECT_TRUE(text.contains(u"李四"_s));
        // Comparing with !l14 covers both rounds: the numbers and the column title must be there
        // without the right and be gone with it.
        EXPECT_EQ(text.contains(u"13800000001"_s), !l14);
        EXPECT_EQ(text.contains(u"0571-2222"_s), !l14);
        EXPECT_EQ(text.contains(u"手机号码"_s), !l14);
        delete list.data();
    }
}

TEST_F(SearchPersonTest, DefaultSortUserCaptionsAndLocate)
{
    // The second key names a column that does not exist; it is dropped, which leaves one sort key.
    // SORTTYPE=1 means descending.
    writeFile(u"defaultsort.ini"_s, "[SORT1]\r\nFIELDNAME=CustomName\r\nSORTTYPE=1\r\n[SORT2]\r\nFIELDNAME=nosuch\r\n");
    dm->setMyCustomsort();
    qv::db::run(dm->ADOConn(), u"update S_MyField set MyFieldShow = ?, IsShow = 0 where MyFieldName = 'MyField3'"_s,
                {u"车型"_s});
    open();
    ASSERT_EQ(list->model()->sortKeys().size(), 1);
    EXPECT_TRUE(list->model()->sortKeys().at(0).descending);
    // The lookup goes by the caption the user gave, and it works although IsShow = 0 hides the
    // column. An unknown caption gives an empty string.
    EXPECT_EQ(list->getColNamebyCap(u"车型"_s), u"MyField3"_s);
    EXPECT_FALSE(list->grid()->isColumnVisible(list->model()->columnOf(u"MyField3"_s)));
    EXPECT_EQ(list->getColNamebyCap(u"没有"_s), QString());
    // The id is passed as text. A current row of -1 would mean not found, so it is checked before
    // its value is read.
    list->MyLocateRec(u"2"_s);
    ASSERT_GE(list->grid()->currentRow(), 0);
    EXPECT_EQ(list->model()->value(list->grid()->currentRow(), u"CustomName"_s).toString(), u"李四"_s);
    EXPECT_EQ(list->grid()->selectedRows().size(), 1);
}

TEST_F(SearchPersonTest, ChangedLayoutIsOfferedAndRestored)
{
    open();
    list->show();
    const int col = list->model()->columnOf(u"CustomName"_s);
    list->grid()->view()->horizontalHeader()->resizeSection(col, 177);
    // The answer has to be ready before the click, since closing asks the question and waits for
    // it.
    boxes->answer(qv::MbResult::Yes);
    qvtest::child<QPushButton>(list, "BB_close")->click();
    EXPECT_TRUE(boxes->saw(u"客户列表布局已经改变，保存当前布局吗？"_s));
    // The window deletes itself later, not during the click; this carries out the pending delete.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(list.isNull()); // freed on close
    open();
    // The new window can have the width of 177 only from the saved layout.
    EXPECT_EQ(list->grid()->view()->horizontalHeader()->sectionSize(col), 177);
    list->show();
    qvtest::child<QPushButton>(list, "BB_close")->click(); // unchanged: no question
}

TEST_F(SearchPersonTest, APickerGetsTheDoubleClickedCustomerAndTheListCloses)
{
    // as the sale entry, the waybill or the single-SMS window open it: modal, a
    // double click hands the customer back as the result
    qv::customers::registerCustomerOpeners();
    struct Case {
        int customId;
        const char16_t* name;
        const char16_t* mobile; // the whole text of the field
    };
    const Case cases[] = {{2, u"李四", u"13900000002,13900000003"}, {3, u"王五", u""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.customId);
        // The timer is set first because openWindow blocks; it fires inside the modal loop, when
        // the list is the active modal window.
        QTimer::singleShot(0, [&] {
            auto* shown = qobject_cast<TFSearchPerson*>(QApplication::activeModalWidget());
            ASSERT_TRUE(shown);
            shown->MyLocateRec(QString::number(c.customId));
            emit shown->grid()->rowDoubleClicked(shown->grid()->currentRow());
        });
        const auto r = qv::openWindow(qv::OpenCustomerList{.picker = qv::OpenCustomerList::Picker::Customer});
        // Checked with ASSERT because the lines after it read through the optional.
        ASSERT_TRUE(r.picked);
        EXPECT_EQ(r.picked->customId, c.customId);
        EXPECT_EQ(r.picked->name, QString::fromUtf16(c.name));
        EXPECT_EQ(r.picked->mobile, QString::fromUtf16(c.mobile));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // the list closed
    }
    // closed without a pick: nothing
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    // The result itself still comes back, with picked left empty, so callers must test it before
    // use.
    EXPECT_FALSE(qv::openWindow(qv::OpenCustomerList{.picker = qv::OpenCustomerList::Picker::Customer}).picked);
}

TEST_F(SearchPersonTest, EnvelopePickerQueuesSelectedRowsAndReturnsOk)
{
    // Switched on before the list opens and off again below, as the switch is static and would
    // turn later lists into envelope pickers.
    TFSearchPerson::setPrintCover(true);
    open();
    // The list is shown without exec, so its result can be caught only from the finished signal.
    // The start value -1 is neither Accepted (1) nor Rejected (0).
    int result = -1;
    QObject::connect(list, &QDialog::finished, [&](int r) { result = r; });
    list->show();
    list->selectAllClick();
    qvtest::child<QPushButton>(list, "BB_cover")->click();
    EXPECT_EQ(result, QDialog::Accepted);
    // One row is queued for each selected customer, here all three.
    EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select count(*) from s_PrintCoverTemp"_s).toInt(), 3);
    TFSearchPerson::setPrintCover(false);
    open();
    result = -1;
    QObject::connect(list, &QDialog::finished, [&](int r) { result = r; });
    list->show();
    qvtest::child<QPushButton>(list, "BB_close")->click();
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST_F(SearchPersonTest, OtherOwnersEditAndTheScreenPopLogsEachCall)
{
    QList<QVariantMap> opened;
    // Stands in for the real editor: it records what was asked for and returns an empty result.
    qv::registerOpener<qv::OpenCustomerEditor>([&](QWidget*, const qv::OpenCustomerEditor& o) {
        opened.append(qvtest::asMap(o));
        return qv::OpenCustomerEditor::Result{};
    });
    open();
    EXPECT_TRUE(qvtest::child<QAction>(list, "N_edit")->isEnabled());
    list->MyLocateRec(u"1"_s);
    // No call has been set yet, so this opens the editor without writing a call record.
    doubleClick(list->grid()->currentRow());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).value(u"customId"_s).toInt(), 1);
    EXPECT_EQ(opened.at(0).value(u"caption"_s).toString(), u"编辑客户资料"_s);
    EXPECT_FALSE(list.isNull()); // the list stays
    // From here on a double click also logs the call and asks for an editor that stays on top.
    TFSearchPerson::setRecValue(u"13800000001"_s, u"手机来电"_s, u"否"_s);
    doubleClick(list->grid()->currentRow());
    // 60000 ms move the clock from 10:00 to 10:01, which tells the two records apart. Three
    // openings but two records: the first had no call.
    qv::Clock::advance(60000);
    doubleClick(list->grid()->currentRow());
    EXPECT_EQ(opened.size(), 3);
    EXPECT_TRUE(opened.at(1).value(u"stayOnTop"_s).toBool());
    QSqlQuery q = qv::db::run(dm->ADOConn(), u"select customId, userDefField10 from s_telRecord order by TelRecordID"_s);
    QStringList times;
    while (q.next()) {
        EXPECT_EQ(q.value(0).toInt(), 1);
        times.append(q.value(1).toString());
    }
    EXPECT_EQ(times, (QStringList{u"2026-05-10 10:00:00"_s, u"2026-05-10 10:01:00"_s}));
    // a new list clears the call's direction and switch
    delete list.data();
    open();
    EXPECT_TRUE(TFSearchPerson::recFromto().isEmpty());
    // The number itself survives the new list.
    EXPECT_EQ(TFSearchPerson::recIncall(), u"13800000001"_s);
}

// Two lists of several holders up at once, each for its own call: a customer picked in
// either gets that list's call, and only the lists of the given customers show them.
TEST_F(SearchPersonTest, ListsOfCallersEachLogTheirOwnCall)
{
    qv::registerOpener<qv::OpenCustomerEditor>(
        [](QWidget*, const qv::OpenCustomerEditor&) { return qv::OpenCustomerEditor::Result{}; });
    qv::customers::CustomerFilter f;
    f.criteria.customIds = {1, 2};
    QPointer<TFSearchPerson> first = new TFSearchPerson(nullptr, f);
    first->setIncomingCall(u"13800000001"_s, u"手机来电"_s, u"否"_s);
    // The filter object is reused; the first list keeps its own copy of the ids, as its two rows
    // below show.
    f.criteria.customIds = {2};
    list = new TFSearchPerson(nullptr, f);
    list->setIncomingCall(u"02166668888"_s, u"座机来电"_s, u"否"_s);
    EXPECT_EQ(shownNames(), QStringList{u"李四"_s});
    EXPECT_EQ(first->model()->rowCount(), 2);
    EXPECT_EQ(first->property("incallNum").toString(), u"13800000001"_s);
    // Setting a call does not log it; that happens when a customer is picked.
    EXPECT_FALSE(first->incomingCallLogged());

    doubleClick(0); // 李四 in the second list
    first->MyLocateRec(u"1"_s); // 张三 in the first
    emit first->grid()->rowDoubleClicked(first->grid()->currentRow());
    EXPECT_TRUE(first->incomingCallLogged());
    EXPECT_TRUE(list->incomingCallLogged());
    QSqlQuery q = qv::db::run(dm->ADOConn(), u"select CustomId, userDefField1, userDefField2 from s_telRecord "
                                             u"order by TelRecordID"_s);
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString() + u' ' + q.value(1).toString() + u' ' + q.value(2).toString();
    // Records follow the order of the clicks, second list first, and each carries the number and
    // direction of the list it was picked in.
    EXPECT_EQ(rows, (QStringList{u"2 02166668888 座机来电"_s, u"1 13800000001 手机来电"_s}));
    // TearDown deletes only the window held in list.
    delete first.data();
}

TEST_F(SearchPersonTest, OpenerPresetsAFilterNotTheCurrentStatement)
{
    open();
    qv::customers::CustomerFilter f;
    f.criteria.mobileExact = u"13800000001"_s;
    list->presetFilter(f);
    EXPECT_EQ(shownNames(), QStringList{u"张三"_s});
    EXPECT_TRUE(list->currentFilter().criteria.isEmpty());
    // Finds 李四, who is not among the preset's rows, so the quick filter cannot have worked on the
    // preset.
    qvtest::child<QAction>(list, "N_multiList")->trigger(); // on the unfiltered current statement
    EXPECT_EQ(shownNames(), QStringList{u"李四"_s});
}


// A counter's period or one mobile number opens the list on that filter: its first
// statement is the filter's, the current statement stays every customer.
TEST_F(SearchPersonTest, TheOpeningsFilterIsTheListsFirstStatement)
{
    qv::customers::registerCustomerOpeners();
    // The dates sit at the edges of May: one second before it, its first second, and the evening
    // of its last day.
    qv::db::run(dm->ADOConn(), u"update S_CustomInfo set curDate = case CustomName when '张三' then "
                               u"'2026-04-30 23:59:59' when '李四' then '2026-05-01 00:00:00' "
                               u"else '2026-05-31 18:00:00' end"_s);
    struct Case {
        const char* what;
        qv::OpenCustomerList opening;
        QStringList shown;
    };
    // Both days of a period count in full: 王五, entered at 18:00 on May 31, belongs to the month,
    // and a period may be a single day.
    const Case cases[] = {
        {"a month", {.first = QDate(2026, 5, 1), .last = QDate(2026, 5, 31)}, {u"李四"_s, u"王五"_s}},
        {"the day before", {.first = QDate(2026, 4, 30), .last = QDate(2026, 4, 30)}, {u"张三"_s}},
        {"a number", {.mobileExact = u"13800000001"_s}, {u"张三"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList shown;
        bool wholeCurrent = false;
        // The window is gone when openWindow returns, so the names and the filter state are copied
        // out while it is up.
        QTimer::singleShot(0, [&] {
            auto* w = qobject_cast<TFSearchPerson*>(QApplication::activeModalWidget());
            ASSERT_TRUE(w);
            for (int r = 0; r < w->model()->rowCount(); ++r)
                shown << w->model()->value(r, u"CustomName"_s).toString();
            wholeCurrent = w->currentFilter().criteria.isEmpty();
            w->close();
        });
        qv::openWindow(c.opening);
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(wholeCurrent);
    }
}

} // namespace

