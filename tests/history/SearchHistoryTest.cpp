// The contact-history query and the memo query driven offscreen on a fixture
// database with a fixed clock and scripted boxes: the lists and their counts, the
// view switch and shortcuts, the delete with its question and its failure, the
// change through the editor, the refusals of the upload and an upload against the
// phone simulator, the export, the openers of the hub and the counters, and every
// open list of the area following every kind of record it shows.
#include "CalendarServices.h"
#include "CommList.h"
#include "ContactRecordDelete.h"
#include "ContactRecords.h"
#include "NoticeRules.h"
#include "Changes.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "EditHis.h"
#include "Db.h"
#include "DialServices.h"
#include "FileChooser.h"
#include "HistoryOpeners.h"
#include "InstallCalendar.h"
#include "ManNotes.h"
#include "Openings.h"
#include "PhoneCipher.h"
#include "PhoneTcpExchange.h"
#include "PhoneTcpSim.h"
#include "SearchHistory.h"
#include "SearchRemark.h"
#include "UpWifiCalendar.h"
#include "UserSettings.h"
#include "TypedOpenings.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The lists of the queries, found by their object names.
qv::grid::GridView* recordGrid(const QObject* w) { return qvtest::child<qv::grid::GridView>(w, "DBGEh_his_grid"); }
// The memo query window uses the record grid's object name as well, so recordGrid also serves
// TFSearchRemark, while this name is looked up in the contact-history window only.
qv::grid::GridView* noticeGrid(const QObject* w) { return qvtest::child<qv::grid::GridView>(w, "DBGE_NoticeList_grid"); }

// Dial services without a real phone: a test fills the map of phones, turns the handshake answer
// on or off and names the TCP port, and the code under test meets exactly that situation.
class WifiPhones : public qv::devicelink::DialServices {
public:
    bool GetMobileHandOk() override { return handOk; }
    // Calls are merely counted; the refusal test later checks that the upload path asked for a
    // handshake at all.
    void HandToMobile() override { ++hands; }
    QStringList onlineMobileNames() override { return phones.keys(); }
    std::optional<QString> onlineMobileAddress(const QString& name) override
    {
        // QMap::value gives an empty string for an unknown name, so the explicit check is what
        // tells a phone that is not online from one with an empty address.
        if (!phones.contains(name))
            return std::nullopt;
        return phones.value(name);
    }
    quint16 phoneTcpPort() override { return port; }
    bool handOk = true;
    // Stays 0 until a test copies the simulator's port into it, which it can do only once the
    // simulator listens.
    quint16 port = 0;
    int hands = 0;
    QMap<QString, QString> phones;
};

// Fixture for the tests below: it fills the database with two customers, three contact records and
// one memo, and holds the window under test in w. The expected id lists are built from a, b and c,
// so a changed date here changes the expected order in many tests.
class SearchHistoryWindow : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Wednesday, 1 May 2024. The week shortcut (29 April to 5 May) and the "from tomorrow"
        // shortcut (from 2 May) are worked out from this moment, so the expected rows don't depend
        // on the day the tests run.
        qv::Clock::setFixed(QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
        qv::sched::installCalendarServices();
        // Both customers point at this class through nodeId 2. The names are picked for the
        // criteria test: the doubled quote stores O'Neil, and the other customer's company holds a
        // percent sign.
        run(u"insert into S_ClassType (ClassId, nodeName) values (2, '老客户')"_s);
        run(u"insert into S_CustomInfo (CustomId, nodeId, CustomName, CustomCompany, mobileNo) values "
            u"(1, 2, 'O''Neil', '远山贸易', '13800000001'), (2, 2, '王芳', '50%公司', '13900000002')"_s);
        // Recorded on 29 April, 1 May and 10 April with next contacts on 2 May, 10 May and 20
        // April, so newest first gives b, a, c by either date. Only b is unhandled, and only b
        // belongs to customer 2.
        a = record(1, u"0000001"_s, u"2024-04-29 00:00:00"_s, u"2024-05-02 09:30:00"_s, u"回访"_s, true);
        b = record(2, u"0000002"_s, u"2024-05-01 00:00:00"_s, u"2024-05-10 00:00:00"_s, u"送样品"_s, false);
        c = record(1, u"0000003"_s, u"2024-04-10 00:00:00"_s, u"2024-04-20 09:00:00"_s, u"报价"_s, true);
        // The memo lives in the same table as the contact records and differs by its recNo. Its id
        // isn't kept, and it must never turn up in the contact lists or their counts.
        record(2, u"remark"_s, u"2024-05-01 00:00:00"_s, {}, u"memo"_s, true);
        // The services are handed over by address, so TearDown has to take them out again while
        // the fixture still exists.
        qv::devicelink::install(&dial);
    }
    void TearDown() override
    {
        // The window goes first, while the database and the services it works with are still
        // there. If it has already been destroyed the QPointer is null, and deleting null does
        // nothing.
        delete w.data();
        qv::devicelink::uninstall(&dial);
        // Services, file chooser and clock are global, so they are put back here; otherwise one
        // test's settings would leak into the next.
        qv::calendar::installServices({});
        qv::setFileChooser({});
        qv::Clock::reset();
        DatabaseTest::TearDown();
    }
    void run(const QString& sql, const QVariantList& p = {}) { qv::db::run(dm->ADOConn(), sql, p); }
    // Counts rows in the database. The overload without an argument reads the window's count label
    // instead, so a test can compare what is shown with what is stored.
    int count(const QString& sql) { return qv::db::scalar(dm->ADOConn(), sql).toInt(); }
    // Inserts one row of S_CustomHistory and returns its id. A contact record also gets its
    // calendar event; a memo, marked by the recNo "remark", gets none.
    qint64 record(int customId, const QString& recNo, const QString& recTime, const QString& next,
                  const QString& nextContent, bool done)
    {
        // An empty next date is bound as a null of string type, so the column holds NULL and not
        // an empty text.
        const QSqlQuery q = qv::db::run(
            dm->ADOConn(),
            u"insert into S_CustomHistory (CustomId, recNo, recTime, nextTime, NextContent, recSubject, isDone) "
            u"values (?, ?, ?, ?, ?, '报价', ?)"_s,
            {customId, recNo, recTime, next.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : next, nextContent,
             done ? 1 : 0});
        // Read before the event is inserted: SQLite keeps one last rowid per connection, and after
        // the next insert it would be the event's.
        const qint64 id = q.lastInsertId().toLongLong();
        // The event is tied to its record by UserField1, which holds the record id as text, under
        // UserField0 '1'. The fixture therefore starts with three events, the number the delete
        // tests count down from.
        if (recNo != u"remark"_s)
            run(u"insert into Events (UserField0, UserField1, StartTime, EndTime) values ('1', ?, ?, ?)"_s,
                {QString::number(id), next, next});
        return id;
    }
    // Leaves the window in w with a query already run, so a test can read rows at once; TearDown
    // deletes it.
    void open()
    {
        w = new TFSearchHistory;
        w->show();
        w->BB_findClick();
    }
    // The ids the shown grid lists, in order.
    QList<qint64> shownIds()
    {
        QList<qint64> out;
        // shownGrid follows the view switch, so the same helper reads the list by record date and
        // the list by reminder date.
        qv::grid::SqlPageModel* m = w->shownGrid()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->value(r, u"CHistoryID"_s).toLongLong();
        return out;
    }
    QString count() const { return qvtest::child<QLabel>(w, "lblCount")->text(); }
    // Selects the WLAN link the way the program sees it: the setting is written to the table, then
    // loaded through SelectComSetup. The update alone would not show that getMobileType has picked
    // it up.
    void wifi()
    {
        run(u"update S_ComSetup set userDefField2 = '安卓(Wifi)'"_s);
        ASSERT_TRUE(dm->SelectComSetup());
        ASSERT_EQ(dm->getMobileType(), u"安卓(Wifi)"_s);
    }

    // A QPointer because a window can be destroyed before TearDown, as the one opened through the
    // hub may be; it then reads as null and is not deleted twice.
    QPointer<TFSearchHistory> w;
    WifiPhones dial;
    qint64 a = 0, b = 0, c = 0;
};

TEST_F(SearchHistoryWindow, ListsEveryContactRecordNewestFirstWithItsCountAndColours)
{
    open();
    // By record date: 1 May, 29 April, 10 April. The table has four rows, but the memo is neither
    // listed nor counted.
    EXPECT_EQ(shownIds(), (QList<qint64>{b, a, c}));
    EXPECT_EQ(count(), u"总共记录数：3"_s);
    qv::grid::SqlPageModel* m = recordGrid(w)->model();
    EXPECT_TRUE(m->headerData(0, Qt::Horizontal).toString().startsWith(u"记录日期"_s));
    // The date column has a bold delegate of its own; the next column has none, for which Qt
    // returns a null pointer.
    EXPECT_TRUE(dynamic_cast<qv::history::BoldColumnDelegate*>(recordGrid(w)->view()->itemDelegateForColumn(0)));
    EXPECT_FALSE(recordGrid(w)->view()->itemDelegateForColumn(1));
    // the unhandled record is red, a handled one is not
    EXPECT_EQ(m->data(m->index(0, 1), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    // A handled row gives no colour of its own, so the view falls back to its normal text colour.
    EXPECT_FALSE(m->data(m->index(1, 1), Qt::ForegroundRole).isValid());
    EXPECT_EQ(qvtest::child<QLabel>(w, "lblLegend")->text(), u"红色标示为未处理的记录"_s);
    qvtest::shot(w, "searchhistory-record");
}

TEST_F(SearchHistoryWindow, ShortcutsAndTheViewSwitchBoundTheDateShown)
{
    open();
    auto button = [this](const char* name) { return qvtest::child<QPushButton>(w, name); };
    // The "from tomorrow" shortcut is off while the list goes by record date and comes on with the
    // reminder view, as checked again after the switch.
    EXPECT_FALSE(button("SpeedButton4")->isEnabled());
    button("SB_Week")->click(); // Monday 2024-04-29 to Sunday 2024-05-05, by record date
    // a was recorded on 29 April, the first day of the range, so the lower bound is inclusive; c,
    // from 10 April, drops out.
    EXPECT_EQ(shownIds(), (QList<qint64>{b, a}));
    EXPECT_TRUE(qvtest::child<QCheckBox>(w, "chkBegin")->isChecked());

    // The switch queries by itself: no find click follows, yet the other grid is filled. The dates
    // chosen by the week shortcut stay and now apply to the next-contact date.
    qvtest::child<QRadioButton>(w, "rbNoticeList")->click();
    EXPECT_EQ(qvtest::child<QLabel>(w, "lblDate")->text(), u"提醒日期自"_s);
    EXPECT_TRUE(noticeGrid(w)->isVisible());
    EXPECT_FALSE(recordGrid(w)->isVisible());
    EXPECT_TRUE(button("SpeedButton4")->isEnabled());
    // the same week by reminder date: only a's next contact lies in it
    EXPECT_EQ(shownIds(), QList<qint64>{a});
    button("SpeedButton4")->click(); // 明天及以后
    // From 2 May with no end: a is due that day at 09:30 and b on 10 May, while c was due on 20
    // April. The unchecked end box is what lets b in.
    EXPECT_EQ(shownIds(), (QList<qint64>{b, a}));
    EXPECT_FALSE(qvtest::child<QCheckBox>(w, "chkEnd")->isChecked());
    EXPECT_EQ(count(), u"总共记录数：2"_s);
    qvtest::shot(w, "searchhistory-notice");

    // The boxes are emptied first and the query is then run again. The window is still in the
    // reminder view, so the order b, a, c is now that of the next-contact dates.
    w->BB_clearQueryClick();
    EXPECT_FALSE(qvtest::child<QCheckBox>(w, "chkBegin")->isChecked());
    w->BB_findClick();
    EXPECT_EQ(shownIds(), (QList<qint64>{b, a, c}));
}

TEST_F(SearchHistoryWindow, CriteriaWithQuotesAndWildcardsFindTheirRows)
{
    open();
    // The quote must reach the database as part of the value; inside a pasted SQL literal it would
    // end the text early. O'Neil is customer 1, who has a and c.
    qvtest::typeInto(qvtest::child<QLineEdit>(w, "edtCustomName"), u"O'Neil"_s);
    qvtest::child<QPushButton>(w, "BB_find")->click();
    EXPECT_EQ(shownIds(), (QList<qint64>{a, c}));
    // The name is cleared so that the company alone decides. Only customer 2's company contains
    // "50%", which leaves b.
    qvtest::child<QLineEdit>(w, "edtCustomName")->clear();
    qvtest::typeInto(qvtest::child<QLineEdit>(w, "edtCompany"), u"50%"_s);
    qvtest::child<QPushButton>(w, "BB_find")->click();
    EXPECT_EQ(shownIds(), QList<qint64>{b});
    EXPECT_EQ(count(), u"总共记录数：1"_s);
}

TEST_F(SearchHistoryWindow, DeleteAsksThenRemovesTheRowsAndTheirEvents)
{
    open();
    QTableView* v = recordGrid(w)->view();
    // Row 0 is made current and row 2 is then added to the selection, since Select without Clear
    // keeps what was selected. So b and c are marked and a, between them, has to survive.
    recordGrid(w)->setCurrentRow(0);
    v->selectionModel()->select(v->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The answers are scripted before the click, because the question appears while the click is
    // still being handled. No must leave the three rows in place.
    boxes->answer(qv::MbResult::No);
    qvtest::child<QPushButton>(w, "BB_delete")->click();
    EXPECT_EQ(shownIds().size(), 3);
    boxes->answer(qv::MbResult::Yes);
    qvtest::child<QPushButton>(w, "BB_delete")->click();
    EXPECT_EQ(boxes->texts(), (QStringList{u"确定要删除所选记录吗？"_s, u"确定要删除所选记录吗？"_s}));
    EXPECT_EQ(shownIds(), QList<qint64>{a});
    EXPECT_EQ(count(), u"总共记录数：1"_s);
    // Deleting a record removes its calendar event too: of three events only a's is left. The
    // memo, which was not in the list, is still stored.
    EXPECT_EQ(count(u"select count(*) from Events where UserField0 = '1'"_s), 1);
    EXPECT_EQ(count(u"select count(*) from S_CustomHistory where recNo = 'remark'"_s), 1);
}

TEST_F(SearchHistoryWindow, AFailedDeleteIsReportedAndChangesNothing)
{
    open();
    qv::calendar::installServices({}); // the events cannot be removed
    // Two boxes in this order: the question, answered with Yes, then the report of the failure.
    // That is why the report is looked for at index 1.
    boxes->answer(qv::MbResult::Yes);
    boxes->expect(); // the report
    qvtest::child<QAction>(w, "N_clear")->trigger();
    ASSERT_EQ(boxes->texts().size(), 2);
    EXPECT_TRUE(boxes->texts().at(1).startsWith(u"无法删除客户交流记录。"_s));
    // The list still has its three rows and the three events are still stored, so nothing was
    // removed halfway.
    EXPECT_EQ(shownIds().size(), 3);
    EXPECT_EQ(count(u"select count(*) from Events"_s), 3);
}

TEST_F(SearchHistoryWindow, ChangeOpensTheEditorAndKeepsTheRowNumber)
{
    std::optional<qv::OpenContactRecord> asked;
    // Takes the editor's place: it notes what it was asked to open, changes the record and sends
    // the change notice. Returning true reports the edit as done.
    qv::registerOpener<qv::OpenContactRecord>([&](QWidget*, const qv::OpenContactRecord& o) {
        asked = o;
        // the editor's save, with the notice its rule sends
        run(u"update S_CustomHistory set NextContent = '改过' where CHistoryID = ?"_s, {*o.historyId});
        qv::recordChange(dm->ADOConn(), qv::Entity::ContactRecord, {int(*o.historyId)}, qv::ChangeKind::Changed);
        return true;
    });
    open();
    // Row 1 of b, a, c is a, the id the opener must receive.
    recordGrid(w)->setCurrentRow(1);
    qvtest::child<QPushButton>(w, "BB_edit")->click();
    // Lets pending events run, so a refresh that was queued by the notice is finished before the
    // row and its text are read.
    qvtest::pumpEvents();
    ASSERT_TRUE(asked);
    EXPECT_EQ(*asked->historyId, a);
    EXPECT_EQ(asked->caption, u"客户交流记录编辑"_s);
    EXPECT_EQ(recordGrid(w)->currentRow(), 1);
    EXPECT_EQ(recordGrid(w)->model()->value(1, u"NextContent"_s).toString(), u"改过"_s);
}

// Right after a query the first row is the current one: 修改 opens it without a click,
// in both views of the contact history and in the memo query.
TEST_F(SearchHistoryWindow, ChangeRightAfterAQueryOpensTheFirstRow)
{
    std::optional<qint64> contact, memo;
    qv::registerOpener<qv::OpenContactRecord>([&](QWidget*, const qv::OpenContactRecord& o) {
        contact = o.historyId;
        // Only the requested id matters here, so nothing is written and false is returned.
        return false;
    });
    qv::registerOpener<qv::OpenMemo>([&](QWidget*, const qv::OpenMemo& o) {
        memo = o.historyId;
        return false;
    });
    open();
    for (const char* name : {"rbLoginList", "rbNoticeList"}) {
        QRadioButton* view = qvtest::child<QRadioButton>(w, name);
        SCOPED_TRACE(view->objectName().toStdString());
        view->click();
        // Each round runs a query of its own, so that the edit follows directly on a query in both
        // views, whatever the switch has already loaded.
        qvtest::child<QPushButton>(w, "BB_find")->click();
        // Forgotten before the edit, so the second round can't pass on the id left over from the
        // first.
        contact.reset();
        ASSERT_GT(w->shownGrid()->model()->rowCount(), 0);
        EXPECT_EQ(w->shownGrid()->currentRow(), 0);
        qvtest::child<QPushButton>(w, "BB_edit")->click();
        ASSERT_TRUE(contact);
        EXPECT_EQ(*contact, w->shownGrid()->model()->value(0, u"CHistoryID"_s).toLongLong());
    }
    QPointer<TFSearchRemark> r = new TFSearchRemark;
    r->show();
    qvtest::child<QPushButton>(r, "BB_find")->click();
    ASSERT_EQ(recordGrid(r)->model()->rowCount(), 1);
    // Calls the double-click handler directly, without a row being chosen first; the current row
    // must already be the first one. The memo window is not held in w, so the test deletes it
    // itself.
    r->DBGEh_hisDblClick();
    ASSERT_TRUE(memo);
    EXPECT_EQ(*memo, recordGrid(r)->model()->value(0, u"CHistoryID"_s).toLongLong());
    delete r.data();
}

// A list longer than a page shows its first page before its count: the count line
// follows when the count is in, and a row past the first page keeps its place after
// an edit.
TEST_F(SearchHistoryWindow, ALongListShowsItsFirstPageThenItsCount)
{
    // Writes 300 records one hour apart, from 01:00 on 1 January 2023 to 12:00 on 13 January.
    // recNo is i + 10 padded to seven digits: 1 gives 0000011, 300 gives 0000310, clear of the
    // fixture's numbers. With the fixture's three contact records the total is 303.
    run(u"with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) "
        u"insert into S_CustomHistory (CustomId, recNo, recTime, recSubject, isDone) "
        u"select 1, substr('000000' || (i + 10), -7, 7), datetime('2023-01-01', '+' || i || ' hours'), '报价', 1 "
        u"from n"_s);
    // Reports a finished edit without changing anything, so what is tested afterwards is that the
    // position and the count survive.
    qv::registerOpener<qv::OpenContactRecord>([](QWidget*, const qv::OpenContactRecord&) { return true; });
    open();
    qv::grid::SqlPageModel* m = recordGrid(w)->model();
    // The count may already be in by now, so the in-between state is checked only while it is
    // still open.
    if (!m->isCountKnown()) {
        EXPECT_EQ(count(), u"总共记录数："_s); // never the rows of the first page as the count
        EXPECT_EQ(m->rowCount(), m->pageSize());
        qvtest::shot(w, "searchhistory-counting");
        // The wait ends as soon as the model announces its count; the 60 seconds are just the
        // upper limit for a slow machine.
        QSignalSpy known(m, &qv::grid::SqlPageModel::rowCountKnown);
        ASSERT_TRUE(known.wait(60000));
    }
    EXPECT_EQ(count(), u"总共记录数：303"_s);
    qvtest::shot(w, "searchhistory-counted");
    EXPECT_EQ(m->rowCount(), 303);
    recordGrid(w)->setCurrentRow(250);
    qvtest::child<QPushButton>(w, "BB_edit")->click();
    EXPECT_EQ(recordGrid(w)->currentRow(), 250);
    EXPECT_EQ(count(), u"总共记录数：303"_s);
}

TEST_F(SearchHistoryWindow, UploadRefusalsInTheirOrder)
{
    // One-millisecond rounds keep the case in which no phone answers short. The value is global,
    // so the end of the test sets 100 again.
    qv::history::setHandshakeRoundMs(1);
    open();
    recordGrid(w)->setCurrentRow(2); // c
    struct Case {
        const char* name;
        std::function<void()> setUp;
        QString warning;
    };
    // The cases build on each other, so their order matters: each one lifts the cause of the
    // refusal before it and leaves the next in place. The second selects the WLAN link but lets no
    // phone answer, the third lets one answer but lists none, and the fourth lists one and empties
    // the text.
    const Case cases[] = {
        {"not the WLAN link", [] {}, u"安卓Wifi连接才可以直接拨号。"_s},
        {"no phone answered", [this] { wifi(); dial.handOk = false; }, u"没有手机通过wifi连接到PC。"_s},
        {"no phone online", [this] { dial.handOk = true; }, u"请选择上传的手机。"_s},
        {"no next-contact text", [this] {
             dial.phones.insert(u"小米"_s, u"127.0.0.1"_s);
             run(u"update S_CustomHistory set NextContent = '' where CHistoryID = ?"_s, {c});
             // Queried again so that the list holds the changed row; c is still the oldest by
             // record date, so it is chosen again at row 2.
             w->BB_findClick();
             recordGrid(w)->setCurrentRow(2);
         }, u"您没有填写下次联系内容，无法上传。"_s},
        {"no next-contact date", [this] {
             // The text emptied by the case before is still missing, so both fields are now blank
             // and the date warning is the one expected. The date is therefore checked before the
             // text.
             run(u"update S_CustomHistory set nextTime = NULL where CHistoryID = ?"_s, {c});
             w->BB_findClick();
             recordGrid(w)->setCurrentRow(2);
         }, u"您没有填写下次联系日期，无法上传。"_s},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.setUp();
        // The box texts add up, so they are cleared to compare this case's single warning.
        boxes->clear();
        boxes->expect();
        qvtest::child<QAction>(w, "N_UpWifi")->trigger();
        EXPECT_EQ(boxes->texts(), QStringList{k.warning});
    }
    EXPECT_GE(dial.hands, 1);
    qv::history::setHandshakeRoundMs(100);
}

TEST_F(SearchHistoryWindow, UploadFromTheReminderViewReachesThePhone)
{
    PhoneTcpSim sim(u"小米"_s, qv::phonelink::tcpCommandKey());
    ASSERT_TRUE(sim.listen(QHostAddress::LocalHost));
    // Read after listen, since the simulator has its port only from then on. The phone list then
    // names the loopback address under the simulator's own phone name.
    dial.port = sim.port();
    wifi();
    dial.phones.insert(u"小米"_s, u"127.0.0.1"_s);
    open();
    qvtest::child<QRadioButton>(w, "rbNoticeList")->click();
    // In the reminder view b comes first with its next contact on 10 May; the upload must take its
    // record from the grid that is shown.
    ASSERT_EQ(shownIds().first(), b);
    noticeGrid(w)->setCurrentRow(0);
    bool sawProgress = false;
    QTimer peek;
    // The trigger below doesn't return until the upload has ended, so the progress window can be
    // caught only from a timer that fires meanwhile. The flag limits it to one screenshot; no
    // check depends on it.
    QObject::connect(&peek, &QTimer::timeout, [&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->inherits("TfrmShowProgress") && t->isVisible() && !sawProgress) {
                sawProgress = true;
                qvtest::shot(w, "searchhistory-upload", {t});
            }
    });
    peek.start(1);
    boxes->expect();
    qvtest::child<QAction>(w, "N_UpWifi")->trigger();
    EXPECT_EQ(boxes->texts(), QStringList{u"上传到手机完成。"_s});
    // The record arrives in pieces, so they are joined before its fields are read.
    const QString rec = sim.pieces().join(QString());
    EXPECT_EQ(PhoneTcpSim::calendarText(rec, u"title"_s), u"送样品"_s);
    // b's next contact is stored as 00:00:00, which goes out as an all-day entry. The editor test
    // below uses 10:00 and expects 0.
    EXPECT_EQ(PhoneTcpSim::calendarField(rec, u"allday"_s), u"1"_s);
    EXPECT_TRUE(PhoneTcpSim::calendarText(rec, u"des"_s).contains(u"客户姓名：王芳"_s));

    // a phone that answers the job with a wrong code
    sim.setCalendarReply("2");
    // The earlier success text is cleared; this time the box must name the phone and then the
    // reason.
    boxes->clear();
    boxes->expect();
    qvtest::child<QAction>(w, "N_UpWifi")->trigger();
    EXPECT_EQ(boxes->texts(), QStringList{u"上传到手机出错：小米握手失败：返回码不正确。"_s});
}

TEST_F(SearchHistoryWindow, ExportWritesTheRecordDateListToTheNamedFile)
{
    open();
    // The export is started from the reminder view on purpose: the file must still begin with the
    // record-date heading.
    qvtest::child<QRadioButton>(w, "rbNoticeList")->click();
    // The name is given without an extension; the chosen text filter supplies the .txt under which
    // the file is opened below.
    const QString path = folder() + u"contacts"_s;
    qv::setFileChooser([&](QWidget*, const qv::FileQuestion& q) {
        EXPECT_EQ(q.caption, u"导出文件"_s);
        return qv::FileChoice{path, u"文本文件(*.txt)"_s};
    });
    boxes->expect(); // 导出完成
    qvtest::child<QPushButton>(w, "BB_report")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"导出完成"_s});
    QFile f(path + u".txt"_s);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith(u"记录日期"_s)) << text.left(40).toStdString();
    // One line break for the heading and one for each of the three records.
    EXPECT_EQ(text.count(u'\n'), 4);
    // an existing file is replaced only after the question
    boxes->clear();
    // The same name now meets the file written above. After No there is just the question and no
    // box announcing a finished export.
    boxes->answer(qv::MbResult::No);
    qvtest::child<QPushButton>(w, "BB_report")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"该文件已经存在，覆盖吗？"_s});
}

TEST_F(SearchHistoryWindow, TheCountersAndTheHubOpenItQueried)
{
    struct Case {
        qv::OpenHistorySearch open;
        QString title;
        QList<qint64> rows;
    };
    // The first case gives a caption and no dates: the caption becomes the title and the three
    // records are listed. The second gives 1 May as both ends and no caption: the window keeps its
    // own title and lists b, the one record of that day.
    const Case cases[] = {
        {{.caption = u"查询客户交流记录"_s}, u"查询客户交流记录"_s, {b, a, c}},
        {{.first = QDate(2024, 5, 1), .last = QDate(2024, 5, 1)}, u"客户交流记录查询"_s, {b}},
    };
    for (const Case& k : cases) {
        QString title;
        QList<qint64> rows;
        // Queued before the window is opened, because openWindow doesn't return while the modal
        // window is up. The lambda runs inside that window's event loop, reads title and rows, and
        // ends it with reject.
        QTimer::singleShot(0, [&] {
            auto* s = qobject_cast<TFSearchHistory*>(QApplication::activeModalWidget());
            ASSERT_TRUE(s);
            // shownIds reads from w, so the window opened by the hub is put there.
            w = s;
            title = s->windowTitle();
            rows = shownIds();
            s->reject();
        });
        qv::history::registerHistoryOpeners();
        ASSERT_TRUE(qv::hasOpener<qv::OpenHistorySearch>());
        qv::openWindow(k.open);
        EXPECT_EQ(title, k.title);
        EXPECT_EQ(rows, k.rows);
    }
}

TEST_F(SearchHistoryWindow, TheMemoQueryListsMemosAndOpensOneOnDoubleClick)
{
    // Dated 3 May, later than the fixture's memo of 1 May, so it must be listed first. The file
    // path goes into NextContent, not into the memo's text.
    const qint64 memo2 = record(1, u"remark"_s, u"2024-05-03 00:00:00"_s, {}, u"C:\\合同.doc"_s, true);
    run(u"update S_CustomHistory set recContent = '合同原件' where CHistoryID = ?"_s, {memo2});
    QPointer<TFSearchRemark> r = new TFSearchRemark;
    r->show();
    EXPECT_EQ(recordGrid(r)->model()->rowCount(), 2);
    EXPECT_EQ(recordGrid(r)->model()->value(0, u"CHistoryID"_s).toLongLong(), memo2);
    EXPECT_EQ(qvtest::child<QLabel>(r, "lblCount")->text(), u"总共记录数：2"_s);
    qvtest::shot(r, "searchremark");
    // "doc" occurs in the path alone, so the empty result shows that this box does not search
    // NextContent. The next query finds the memo through recContent.
    qvtest::typeInto(qvtest::child<QLineEdit>(r, "edtContent"), u"doc"_s);
    qvtest::child<QPushButton>(r, "BB_find")->click();
    EXPECT_EQ(recordGrid(r)->model()->rowCount(), 0);
    qvtest::child<QLineEdit>(r, "edtContent")->clear();
    qvtest::child<QLineEdit>(r, "edtContent")->setText(u"合同"_s);
    qvtest::child<QPushButton>(r, "BB_find")->click();
    EXPECT_EQ(recordGrid(r)->model()->rowCount(), 1);

    std::optional<qv::OpenMemo> asked;
    qv::registerOpener<qv::OpenMemo>([&](QWidget*, const qv::OpenMemo& o) {
        asked = o;
        return false;
    });
    recordGrid(r)->setCurrentRow(0);
    r->DBGEh_hisDblClick();
    ASSERT_TRUE(asked);
    EXPECT_EQ(*asked->historyId, memo2);
    EXPECT_EQ(asked->caption, u"备忘记事编辑"_s);
    delete r.data();
}

} // namespace

namespace {

TEST_F(SearchHistoryWindow, TheEditorUploadsANewRecordAfterItsSave)
{
    PhoneTcpSim sim(u"小米"_s, qv::phonelink::tcpCommandKey());
    ASSERT_TRUE(sim.listen(QHostAddress::LocalHost));
    dial.port = sim.port();
    wifi();
    dial.phones.insert(u"小米"_s, u"127.0.0.1"_s);
    QPointer<TFEditHis> e = new TFEditHis;
    // The customer is set before the new record is started, so the record has someone to belong
    // to.
    e->setCustomId(2);
    e->BB_appendClick();
    e->show();
    EXPECT_TRUE(qvtest::child<QCheckBox>(e, "chkUpload")->isEnabled());
    EXPECT_FALSE(qvtest::child<QComboBox>(e, "cbbWifiList")->isEnabled()); // one phone: chosen, nothing to pick
    EXPECT_EQ(qvtest::child<QComboBox>(e, "cbbWifiList")->currentText(), u"小米"_s);
    qvtest::child<QCheckBox>(e, "chkUpload")->setChecked(true);
    // The date is filled in while the next-contact text stays empty, so the missing text is the
    // only reason left for the refusal.
    qvtest::child<qv::ui::DateBox>(e, "cxDBDE_next")->setDateTime(QDateTime(QDate(2024, 5, 6), QTime(10, 0)));

    // a refusal stores nothing
    const int before = count(u"select count(*) from S_CustomHistory"_s);
    boxes->expect();
    qvtest::child<QPushButton>(e, "BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"您选择了上传到手机，请填写下次联系内容。"_s});
    EXPECT_EQ(count(u"select count(*) from S_CustomHistory"_s), before);
    // The refusal comes before anything is stored and before the phone is contacted.
    EXPECT_EQ(sim.connections(), 0);

    qvtest::child<QComboBox>(e, "cbbNext")->setEditText(u"寄合同"_s);
    boxes->clear();
    boxes->expect();
    qvtest::child<QPushButton>(e, "BB_save")->click();
    // One box reports both steps, the save first and then the upload.
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成。\r\n上传到手机完成。"_s});
    EXPECT_EQ(count(u"select count(*) from S_CustomHistory"_s), before + 1);
    const QString rec = sim.pieces().join(QString());
    EXPECT_EQ(PhoneTcpSim::calendarText(rec, u"title"_s), u"寄合同"_s);
    // 10:00 is a real time of day, so the entry is not sent as all-day.
    EXPECT_EQ(PhoneTcpSim::calendarField(rec, u"allday"_s), u"0"_s);
    delete e.data();
}

} // namespace

// The contact-history query, the memo query and a customer's contact list follow
// what any window or rule saves or deletes, each keeping the record the user was on;
// a deleted one leaves the row at its place.
TEST_F(SearchHistoryWindow, OpenListsFollowSavedAndDeletedRecords)
{
    open();
    QPointer<TFSearchRemark> memos = new TFSearchRemark;
    TFCommList comm;
    comm.setCusomInf(1, u"O'Neil"_s);
    qv::grid::GridView* commGrid = qvtest::child<qv::grid::GridView>(&comm, "DBGE_slave_grid");
    qv::grid::GridView* memoGrid = qvtest::child<qv::grid::GridView>(memos.data(), "DBGEh_his_grid");
    const auto ids = [](qv::grid::GridView* g) {
        QList<qint64> out;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            out << g->model()->value(r, u"CHistoryID"_s).toLongLong();
        return out;
    };
    // -1 stands for no current row; it can't be mistaken for a record, whose ids come from the
    // database and are positive here.
    const auto currentId = [](qv::grid::GridView* g) {
        return g->currentRow() < 0 ? qint64(-1) : g->model()->value(g->currentRow(), u"CHistoryID"_s).toLongLong();
    };
    ASSERT_EQ(shownIds(), (QList<qint64>{b, a, c}));
    ASSERT_EQ(ids(commGrid), (QList<qint64>{c, a}));
    // Makes a the current record in both lists: row 1 of b, a, c and row 1 of c, a. The customer's
    // list leaves out b, which belongs to customer 2.
    recordGrid(w)->setCurrentRow(1);
    commGrid->setCurrentRow(1);

    // a new record of customer 1, saved by its rule
    qv::history::ContactRecord rec;
    rec.CustomId = 1;
    // 30 April lies between b (1 May) and a (29 April), so the new row lands above a and pushes it
    // from row 1 to row 2.
    rec.recTime = QDate(2024, 4, 30);
    rec.recSubject = u"新记录"_s;
    qv::history::SaveRequest req;
    req.isNew = true;
    req.today = QDate(2024, 5, 1);
    const qint64 added = qv::history::saveContactRecord(dm->ADOConn(), rec, req).historyId;
    qvtest::pumpEvents();
    EXPECT_EQ(shownIds(), (QList<qint64>{b, added, a, c}));
    // The lists hold on to the record, not to the row number: a is still current although it has
    // moved down a row in both.
    EXPECT_EQ(currentId(recordGrid(w)), a);
    EXPECT_EQ(count(), u"总共记录数：4"_s);
    EXPECT_EQ(ids(commGrid), (QList<qint64>{added, c, a}));
    EXPECT_EQ(currentId(commGrid), a);

    // the subject changed by the rule shows where the record is listed
    auto loaded = qv::history::loadContactRecord(dm->ADOConn(), a);
    ASSERT_TRUE(loaded);
    loaded->recSubject = u"改过的摘要"_s;
    // With a default request the loaded record is saved over itself and no new one is added; the
    // later count of three confirms it.
    qv::history::saveContactRecord(dm->ADOConn(), *loaded, {});
    qvtest::pumpEvents();
    EXPECT_EQ(recordGrid(w)->model()->value(2, u"recSubject"_s).toString(), u"改过的摘要"_s);
    EXPECT_EQ(commGrid->model()->value(2, u"recSubject"_s).toString(), u"改过的摘要"_s);

    // a memo saved by its rule
    const qint64 oldMemo = ids(memoGrid).value(0);
    ASSERT_EQ(ids(memoGrid).size(), 1);
    memoGrid->setCurrentRow(0);
    qv::history::ContactRecord memo;
    memo.CustomId = 1;
    // A day later than the fixture's memo, so the new memo goes above it and the old one has to
    // stay current at row 1.
    memo.recTime = QDate(2024, 5, 2);
    memo.recContent = u"备忘"_s;
    qv::history::saveMemo(dm->ADOConn(), memo);
    qvtest::pumpEvents();
    // saveMemo leaves the new id in the record it was given, and the expected list takes it from
    // there.
    EXPECT_EQ(ids(memoGrid), (QList<qint64>{memo.CHistoryID, oldMemo}));
    EXPECT_EQ(currentId(memoGrid), oldMemo);

    // the current record deleted elsewhere: the row at its place
    qv::calendar::deleteContactRecords(dm->ADOConn(), {a}, qv::Clock::now());
    qvtest::pumpEvents();
    EXPECT_EQ(shownIds(), (QList<qint64>{b, added, c}));
    EXPECT_EQ(currentId(recordGrid(w)), c);
    EXPECT_EQ(count(), u"总共记录数：3"_s);
    EXPECT_EQ(ids(commGrid), (QList<qint64>{added, c}));
    EXPECT_EQ(currentId(commGrid), c);
    delete memos.data();
}

// Every open list of the contact history and the notebook follows every kind of record
// it shows: one row of each kind written by SQL on the program's connection, in a
// transaction, shows on its row after the commit. A list that stopped watching a kind
// fails its row here.
TEST_F(SearchHistoryWindow, EveryOpenHistoryListFollowsEveryKindItShows)
{
    const auto insert = [this](const QString& sql, const QVariantList& p) {
        return qv::db::run(dm->ADOConn(), sql, p).lastInsertId().toLongLong();
    };
    // SetUp keeps no id for its memo, so it is looked up by the recNo that marks it.
    const qint64 memo = qv::db::scalar(dm->ADOConn(), u"select CHistoryID from S_CustomHistory where recNo = 'remark'"_s)
                            .toLongLong();
    const qint64 folder = insert(u"insert into S_NotesType (NotesTypeName) values (?)"_s, {u"客户"_s});
    const qint64 note = insert(u"insert into S_NotesDes (NotesTypeId, NotesDate, NotesSubject, NotesDes) "
                               u"values (?, '2024-04-30 00:00:00', '拜访', '带样品')"_s,
                               {folder});
    using Shown = std::function<QString(QWidget*, qint64 key, const QString& field)>;
    // the field of the row with that key in the named grid
    const auto cell = [](const char* grid) -> Shown {
        return [grid](QWidget* win, qint64 key, const QString& field) {
            const qv::grid::SqlPageModel* m = qvtest::child<qv::grid::GridView>(win, grid)->model();
            // Looks the row up by key, so a reordered list doesn't matter. A missing row gives an
            // empty text, which the loop below takes to mean that the record is not listed.
            const int r = m->findRow(key);
            return r < 0 ? QString() : m->value(r, field).toString();
        };
    };
    const auto shownNow = [](QWidget* win) {
        win->show();
        return win;
    };
    // A way to open a window in the state to be tested, together with a way to read one shown text
    // from it. Each case opens a fresh window.
    struct Window {
        const char* name;
        std::function<QWidget*()> open;
        Shown shown;
    };
    const Window contacts{"a customer's contact list",
                          [&] {
                              auto* l = new TFCommList;
                              l->setCusomInf(1, u"O'Neil"_s);
                              return shownNow(l);
                          },
                          cell("DBGE_slave_grid")};
    const Window byRecord{"history by record date",
                          [&] {
                              auto* h = shownNow(new TFSearchHistory);
                              qvtest::child<QPushButton>(h, "BB_find")->click();
                              return h;
                          },
                          cell("DBGEh_his_grid")};
    const Window byReminder{"history by reminder date",
                            [&] {
                                auto* h = shownNow(new TFSearchHistory);
                                qvtest::child<QRadioButton>(h, "rbNoticeList")->click();
                                return h;
                            },
                            cell("DBGE_NoticeList_grid")};
    const Window memos{"memo query", [&] { return shownNow(new TFSearchRemark); }, cell("DBGEh_his_grid")};
    const Window notebook{"notebook, all notes", [&] { return shownNow(new TFManNotes); }, cell("DBGE_list_grid")};
    const Window noteSearch{"notebook search",
                            [&] {
                                auto* n = shownNow(new TFManNotes);
                                // The note's text contains this word, and so does the text its
                                // case writes later; otherwise the changed note would drop out of
                                // the search instead of showing its new text.
                                qvtest::child<QLineEdit>(n, "edtText")->setText(u"样品"_s);
                                qvtest::child<QPushButton>(n, "BB_query")->click();
                                return n;
                            },
                            cell("DBGE_list_grid")};
    // the folder the user chose, by its name in the tree (none while another is chosen)
    const Window folders{"notebook folders",
                         [&] {
                             auto* n = shownNow(new TFManNotes);
                             auto* tree = qvtest::child<QTreeWidget>(n, "TV_ClassLevel");
                             QTreeWidgetItem* it = tree->topLevelItem(0)->child(0);
                             // The click goes to the item's rectangle in the viewport, which is of
                             // use only once the item has been scrolled into view.
                             tree->scrollToItem(it);
                             QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                                               tree->visualItemRect(it).center());
                             return n;
                         },
                         [](QWidget* win, qint64 key, const QString&) {
                             const QTreeWidgetItem* it = qvtest::child<QTreeWidget>(win, "TV_ClassLevel")->currentItem();
                             const bool chosen = qobject_cast<TFManNotes*>(win)->chosenFolder() == key;
                             return it && chosen ? it->text(0) : QString();
                         }};
    // param is the key of the row that is written, key that of the row where it shows. They differ
    // for customer changes: renaming customer 2 must show on record b, which belongs to that
    // customer.
    const struct {
        const Window& window;
        qv::Entity kind;
        const char16_t* sql; // one ? takes `param`
        qint64 param;
        qint64 key; // the key of the row that shows it
        const char16_t* field;
        const char16_t* shown;
    } cases[] = {
        {contacts, qv::Entity::ContactRecord, u"update S_CustomHistory set recSubject = '再报价' where CHistoryID = ?", a,
         a, u"recSubject", u"再报价"},
        {byRecord, qv::Entity::ContactRecord, u"update S_CustomHistory set recSubject = '寄样品' where CHistoryID = ?", b,
         b, u"recSubject", u"寄样品"},
        {byRecord, qv::Entity::Customer, u"update S_CustomInfo set CustomName = '王芳芳' where CustomId = ?", 2, b,
         u"CustomName", u"王芳芳"},
        {byReminder, qv::Entity::ContactRecord, u"update S_CustomHistory set NextContent = '寄合同' where CHistoryID = ?",
         a, a, u"NextContent", u"寄合同"},
        {byReminder, qv::Entity::Customer, u"update S_CustomInfo set CustomCompany = '远山商贸' where CustomId = ?", 1, a,
         u"CustomCompany", u"远山商贸"},
        {memos, qv::Entity::ContactRecord, u"update S_CustomHistory set recSubject = '合同副本' where CHistoryID = ?",
         memo, memo, u"recSubject", u"合同副本"},
        {memos, qv::Entity::Customer, u"update S_CustomInfo set mobileNo = '13900000009' where CustomId = ?", 2, memo,
         u"mobileNo", u"13900000009"},
        {notebook, qv::Entity::Notebook, u"update S_NotesDes set NotesSubject = '回访' where NotesDesId = ?", note, note,
         u"NotesSubject", u"回访"},
        {noteSearch, qv::Entity::Notebook, u"update S_NotesDes set NotesDes = '带样品和合同' where NotesDesId = ?", note,
         note, u"NotesDes", u"带样品和合同"},
        {folders, qv::Entity::Notebook, u"update S_NotesType set NotesTypeName = '大客户' where NotesTypeId = ?", folder,
         folder, u"NotesTypeName", u"大客户"},
    };
    for (const auto& one : cases) {
        const QString field = QString::fromUtf16(one.field), shown = QString::fromUtf16(one.shown);
        SCOPED_TRACE(std::string(one.window.name) + " / entity " + std::to_string(int(one.kind)) + " / " +
                     shown.toStdString());
        // Destroyed at the end of the round, so the windows of earlier cases no longer take part.
        const std::unique_ptr<QWidget> win(one.window.open());
        const QString before = one.window.shown(win.get(), one.key, field);
        // The old text must be there and must differ from the new one. Without these two checks a
        // row that was never listed, or that already held the new text, would tell nothing about
        // the refresh.
        ASSERT_FALSE(before.isEmpty()) << "the row is not listed";
        ASSERT_NE(before, shown);
        ASSERT_EQ(qvtest::writeElsewhere(dm->ADOConn(), {QString::fromUtf16(one.sql)}, {one.param}), 1);
        // No query is started again: the new text has to reach the open window through the change
        // alone.
        EXPECT_EQ(one.window.shown(win.get(), one.key, field), shown);
    }
}
