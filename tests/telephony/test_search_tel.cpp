// The call-record window, the download from the phone through it, the outgoing-call
// statistics and the number-origin search, driven by objectName with scripted boxes.
#include "DatabaseTest.h"
#include "TopLevels.h"
#include "PdfText.h"

#include "CallDownload.h"
#include "CallLog.h"
#include "CallQuery.h"
#include "SearchTel.h"
#include "StatTel.h"
#include "TelephonyOpeners.h"

#include "Browser.h"
#include "CallerNumber.h"
#include "Clock.h"
#include "DateBox.h"
#include "DateRange.h"
#include "Db.h"
#include "DialServices.h"
#include "GridKit.h"
#include "IncomingCall.h"
#include "IniFile.h"
#include "InputBox.h"
#include "PhoneCipher.h"
#include "PhoneTcpSim.h"
#include "ShowProgress.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The phones on the WLAN as the download asks them: hello, request, answer flags.
class PhonesOnWlan : public qv::devicelink::DialServices {
public:
    // The three answers map onto the two flags the download polls: Ready raises `ready`, Refuse
    // raises `refused`, and Silent raises neither, so the download waits until it gives up and
    // reports a timeout.
    enum class Answer { Ready, Refuse, Silent };
    bool handOk = true;
    Answer answer = Answer::Ready;
    QString ip = u"127.0.0.1"_s;
    // Stays 0 until the fixture copies in the port the simulator was given when it began to
    // listen.
    quint16 port = 0;
    // Each message handed to the phone in order, so a test can check what was asked as well as
    // what came of it.
    QStringList sent;
    bool ready = false, refused = false;

    bool GetMobileHandOk() override { return handOk; }
    void HandToMobile() override { sent << u"hello"_s; }
    // Drops the answer of an earlier request. BroadToMobile then sets both flags anew, so a
    // refusal in one download can't leak into the next.
    void setReadCallsFalse() override { ready = refused = false; }
    void BroadToMobile(int command, const QString& text) override
    {
        // With an empty text the entry ends in a colon, as in "broad:9:" for command 9.
        sent << u"broad:%1:%2"_s.arg(command).arg(text);
        ready = answer == Answer::Ready;
        refused = answer == Answer::Refuse;
    }
    bool getEnreadCalls() override { return ready; }
    bool getDisreadCalls() override { return refused; }
    QString GetLastIp() override { return ip; }
    quint16 phoneTcpPort() override { return port; }
};

// One call as the simulated phone sends it. The four values go in through a single arg call, which
// fills all places in one pass, so a percent sign inside a value would not be taken for a place
// marker.
QString record(const QString& date, const QString& number, const QString& type, const QString& duration)
{
    return u"<date=%1/><number=%2/><type=%3/><duration=%4/>"_s.arg(date, number, type, duration);
}

// Gives each test a database with one customer in one class, a fixed clock and short waits. The
// windows are built by the tests themselves, after the rows or rights they need are in place.
class SearchTelTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        // The base comes first because the inserts below go through `dm`, which it provides.
        DatabaseTest::SetUp();
        // Every date range counts from this moment: today is 6 March, yesterday 5 March, and this
        // month 1 to 31 March. The fixture rows are dated to match.
        qv::Clock::setFixed(QDateTime(QDate(2024, 3, 6), QTime(15, 0)));
        qv::tel::registerTelephonyOpeners();
        // The wait between two looks at the phone's answer is static, so it holds for every window
        // until TearDown puts it back to 100. At that length the timeout case would be slow.
        TFSearchTel::setWaitRoundMs(1);
        // Class 2 and customer 1 belong together through nodeId. The lists show the customer's
        // name and the class name, and the statistics group the calls under that class.
        qv::db::run(db(), u"insert into S_ClassType (ClassId, nodeName) values (2, '老客户')"_s);
        qv::db::run(db(), u"insert into S_CustomInfo (CustomId, nodeId, CustomName, CustomCompany, mobileNo) "
                          u"values (1, 2, '张三', '远山贸易', '13800000001')"_s);
    }
    // Undoes the settings that outlive a test: the wait, the input box responder, the openers and
    // the clock. The base goes last, since it was set up first.
    void TearDown() override
    {
        TFSearchTel::setWaitRoundMs(100);
        qv::clearInputBoxResponder();
        qv::clearOpeners();
        qv::Clock::reset();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    // Writes one call straight into the table, bypassing the program's own logging. RecordTime
    // takes the duration as text, not a moment; the start goes into UserDefField10. A customId of
    // -1 stands for a caller who is no customer.
    void call(int customId, const QString& number, const QString& direction, const QString& start,
              const QString& recordTime, const QString& file = {}, const QString& field7 = {})
    {
        qv::db::run(db(), u"insert into s_telRecord (customId, userDefField1, userDefField2, UserDefField10, "
                          u"RecordTime, FileName, userDefField7) values (?, ?, ?, ?, ?, ?, ?)"_s,
                    {customId, number, direction, start, recordTime, file, field7});
    }
    // Three calls today and one yesterday, with the durations written in different shapes
    // ("00:02:00", "0", "1:00:00"). Only the first has a recording, and only the missed one has
    // userDefField7 set. They go in out of time order, while the list shows the newest first, so
    // row numbers in the tests differ from the order here.
    void fixture()
    {
        call(1, u"13800000001"_s, u"手机来电"_s, u"2024-03-06 08:00:00"_s, u"00:02:00"_s, u"/rec/a.ogg"_s);
        call(-1, u"13900000002"_s, u"未接手机来电"_s, u"2024-03-06 09:00:00"_s, u"0"_s, {}, u"1"_s);
        call(1, u"13800000001"_s, u"手机去电"_s, u"2024-03-06 10:00:00"_s, u"1:00:00"_s);
        call(1, u"13800000001"_s, u"手机去电"_s, u"2024-03-05 10:00:00"_s, u"00:00:10"_s); // yesterday
    }
    // Reads the numbers in row order, so a comparison checks the sorting as well as the content.
    // Calls of the same number can't be told apart this way.
    QStringList shownNumbers(TFSearchTel* w)
    {
        QStringList out;
        const auto* m = qvtest::child<qv::grid::GridView>(w, "DBGE_tel_grid")->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->value(r, u"userDefField1"_s).toString();
        return out;
    }
};

TEST_F(SearchTelTest, TodayAndDirectionListTheCalls)
{
    fixture();
    QPointer<TFSearchTel> w = new TFSearchTel;
    qvtest::child<qv::ui::DateRangeButtons>(w, "P_dates")->pick(qv::dates::Range::Today);
    // Newest first: the 10:00 outgoing call, the missed one at 09:00, the recorded one at 08:00.
    EXPECT_EQ(shownNumbers(w), (QStringList{u"13800000001"_s, u"13900000002"_s, u"13800000001"_s}));
    EXPECT_EQ(qvtest::child<QLabel>(w, "lblCount")->text(), u"记录数：3（未接通：1，已接通：2）"_s);
    // 00:02:00 and 1:00:00 added up; the missed call's "0" adds nothing.
    EXPECT_EQ(qvtest::child<QLabel>(w, "lblKeepTime")->text(), u"通话时长：1:02:00"_s);
    // choosing a direction runs the query
    qvtest::child<QComboBox>(w, "cbbFromTo")->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
    // signal is sent by hand to start the query.
    emit qvtest::child<QComboBox>(w, "cbbFromTo")->activated(1);
    // Incoming covers both the answered call and the missed one, though their direction texts
    // differ.
    EXPECT_EQ(qvtest::child<QLabel>(w, "lblCount")->text(), u"记录数：2（未接通：1，已接通：1）"_s);
    // 昨天
    auto* yesterday = qvtest::child<qv::ui::DateRangeButtons>(w, "P_dates")->findChild<QPushButton*>(u"LB_1"_s);
    ASSERT_TRUE(yesterday);
    // The button is found by its object name, so its caption is checked to be sure that it is the
    // one for yesterday.
    EXPECT_EQ(yesterday->text(), u"昨天"_s);
    // Yesterday's only call is outgoing, so the incoming filter would hide it. No signal is sent
    // here; the click that follows reads the new choice.
    qvtest::child<QComboBox>(w, "cbbFromTo")->setCurrentIndex(0);
    yesterday->click();
    EXPECT_EQ(qvtest::child<qv::ui::DateBox>(w, "DE_Begin")->date(), QDate(2024, 3, 5));
    EXPECT_EQ(qvtest::child<QLabel>(w, "lblCount")->text(), u"记录数：1（未接通：0，已接通：1）"_s);
    // 清除 empties the dates and the query then lists all
    qvtest::child<QPushButton>(w, "BB_clear")->click();
    qvtest::child<QPushButton>(w, "BB_query")->click();
    EXPECT_EQ(qvtest::child<QLabel>(w, "lblCount")->text(), u"记录数：4（未接通：1，已接通：3）"_s);
    // the row colours: recording dark red, downloaded missed call bold red
    const auto* m = qvtest::child<qv::grid::GridView>(w, "DBGE_tel_grid")->model();
    // Rows of the full list, newest first: 0 is the 10:00 call, 1 the missed one, 2 the one with a
    // recording, 3 yesterday's.
    const int recorded = 2, missed = 1;
    EXPECT_EQ(m->data(m->index(recorded, 0), Qt::ForegroundRole).value<QColor>(), QColor(0x80, 0, 0));
    EXPECT_EQ(m->data(m->index(missed, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_TRUE(m->data(m->index(missed, 0), Qt::FontRole).value<QFont>().bold());
    qvtest::shot(w, "search_tel");
    // The QPointer is null if the window has already deleted itself, and deleting null does
    // nothing.
    delete w.data();
}

// The menu actions are enabled by PM_listPopup from the current row, so the test calls it again
// after each move to another row.
TEST_F(SearchTelTest, MenuEnablingDeleteAndSummary)
{
    fixture();
    QPointer<TFSearchTel> w = new TFSearchTel;
    // nothing listed yet: no current row
    w->PM_listPopup();
    EXPECT_FALSE(qvtest::child<QAction>(w, "N_delete")->isEnabled());
    EXPECT_FALSE(qvtest::child<QAction>(w, "N_view")->isEnabled());
    EXPECT_FALSE(qvtest::child<QAction>(w, "N_play")->isEnabled());
    qvtest::child<QPushButton>(w, "BB_query")->click();
    // Row 1 is the missed call: it can be deleted or added as a customer, but there is no customer
    // to view and no recording to play.
    qvtest::child<qv::grid::GridView>(w, "DBGE_tel_grid")->setCurrentRow(1); // 13900000002: no customer, no file
    w->PM_listPopup();
    EXPECT_TRUE(qvtest::child<QAction>(w, "N_delete")->isEnabled());
    EXPECT_FALSE(qvtest::child<QAction>(w, "N_view")->isEnabled());
    EXPECT_TRUE(qvtest::child<QAction>(w, "N_add")->isEnabled());
    EXPECT_FALSE(qvtest::child<QAction>(w, "N_play")->isEnabled());
    qvtest::child<qv::grid::GridView>(w, "DBGE_tel_grid")->setCurrentRow(2); // recorded, with customer
    w->PM_listPopup();
    EXPECT_TRUE(qvtest::child<QAction>(w, "N_view")->isEnabled());
    EXPECT_FALSE(qvtest::child<QAction>(w, "N_add")->isEnabled());
    EXPECT_TRUE(qvtest::child<QAction>(w, "N_play")->isEnabled());

    // the summary through the input box
    qv::setInputBoxResponder([](const qv::InputBoxCall& c) -> std::optional<QString> {
        // The responder plays the user: it checks which box was opened and returns the text as if
        // typed and confirmed.
        EXPECT_EQ(c.caption, u"修改通话摘要"_s);
        return u"已回访"_s;
    });
    boxes->expect();
    qvtest::child<QAction>(w, "N_summary")->trigger();
    EXPECT_TRUE(boxes->saw(u"保存完成。"_s));
    // Row 2 is still the current one, and the new summary shows there without another query.
    EXPECT_EQ(qvtest::child<qv::grid::GridView>(w, "DBGE_tel_grid")->model()->value(2, u"userDefField6"_s).toString(),
              u"已回访"_s);

    // delete two selected rows after the question
    qvtest::child<qv::grid::GridView>(w, "DBGE_tel_grid")->view()->clearSelection();
    // Rows widens the index to its whole row. Select without Clear adds to the selection, so the
    // second call keeps the first row. The old selection is cleared beforehand, or row 2 might be
    // deleted along with them.
    qvtest::child<qv::grid::GridView>(w, "DBGE_tel_grid")
        ->view()
        ->selectionModel()
        ->select(qvtest::child<qv::grid::GridView>(w, "DBGE_tel_grid")->model()->index(0, 0),
                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    qvtest::child<qv::grid::GridView>(w, "DBGE_tel_grid")
        ->view()
        ->selectionModel()
        ->select(qvtest::child<qv::grid::GridView>(w, "DBGE_tel_grid")->model()->index(1, 0),
                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    boxes->answer(qv::MbResult::No);
    qvtest::child<QAction>(w, "N_delete")->trigger();
    // After a No all four rows remain, and the same selection serves for the second try.
    EXPECT_EQ(qvtest::child<qv::grid::GridView>(w, "DBGE_tel_grid")->model()->rowCount(), 4);
    boxes->answer(qv::MbResult::Yes);
    qvtest::child<QAction>(w, "N_delete")->trigger();
    EXPECT_EQ(boxes->calls().back().caption, u"警告"_s);
    // Rows 0 and 1, the 10:00 call and the missed one, are gone. The recorded call and yesterday's
    // remain, both answered, hence the 0 and 2 in the count.
    EXPECT_EQ(shownNumbers(w), (QStringList{u"13800000001"_s, u"13800000001"_s}));
    EXPECT_EQ(qvtest::child<QLabel>(w, "lblCount")->text(), u"记录数：2（未接通：0，已接通：2）"_s);
    delete w.data();
}

TEST_F(SearchTelTest, RightL1HidesDeleteAndOnlyAChangedLayoutIsOfferedAtClose)
{
    fixture();
    // The right is set before the window is built, and the action is hidden as soon as the window
    // exists.
    dm->L[1] = true;
    {
        // a query is no layout change: closing asks nothing
        QPointer<TFSearchTel> w = new TFSearchTel;
        EXPECT_FALSE(qvtest::child<QAction>(w, "N_delete")->isVisible());
        qvtest::child<QPushButton>(w, "BB_query")->click();
        qvtest::child<QPushButton>(w, "BB_close")->click();
        // Without a changed layout no question may appear, and none was announced to the scripted
        // boxes.
        EXPECT_TRUE(boxes->calls().empty());
        delete w.data();
    }
    QPointer<TFSearchTel> w = new TFSearchTel;
    qvtest::child<QPushButton>(w, "BB_query")->click();
    // Changed after the query, so this width is the one in force when the window closes.
    qvtest::child<qv::grid::GridView>(w, "DBGE_tel_grid")->view()->horizontalHeader()->resizeSection(2, 155);
    boxes->answer(qv::MbResult::Yes);
    qvtest::child<QPushButton>(w, "BB_close")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"列表布局已经改变，保存当前布局吗？"_s});
    EXPECT_TRUE(qv::IniFile(path(u"GLTelList.ini"_s)).sectionExists(u"Sec_tel"_s));
    delete w.data();
    // the next window takes the saved width
    QPointer<TFSearchTel> again = new TFSearchTel;
    // No query is run here: the width comes back when the window is built.
    EXPECT_EQ(qvtest::child<qv::grid::GridView>(again, "DBGE_tel_grid")->view()->horizontalHeader()->sectionSize(2),
              155);
    delete again.data();
}

TEST_F(SearchTelTest, ShowSomeoneHidesTheFilter)
{
    fixture();
    QPointer<TFSearchTel> w = new TFSearchTel;
    // Customer 1 has three of the four calls, one of them yesterday's, so the list is not held to
    // today.
    w->showSomeone(u"1"_s);
    // The window is never shown, so isVisible would be false in either case. isVisibleTo tells
    // whether the panel itself was hidden.
    EXPECT_FALSE(qvtest::child<QWidget>(w, "P_filter")->isVisibleTo(w));
    EXPECT_EQ(shownNumbers(w).size(), 3);
    delete w.data();
}

// Adds a phone in two halves: PhonesOnWlan answers the request, and PhoneTcpSim then delivers the
// calls over TCP on the local host.
class CallDownloadWindowTest : public SearchTelTest {
protected:
    void SetUp() override
    {
        SearchTelTest::SetUp();
        qv::db::run(db(), u"update S_ComSetup set userDefField2 = ?"_s, {u"安卓(Wifi)"_s});
        // The setup is read again because the phone kind was changed in the table behind the
        // program's back. The download starts only for this kind.
        ASSERT_TRUE(dm->SelectComSetup());
        sim = std::make_unique<PhoneTcpSim>(u"小米"_s, qv::phonelink::tcpCommandKey());
        ASSERT_TRUE(sim->listen(QHostAddress::LocalHost));
        // The port is known only once the simulator listens, so it is copied after that and before
        // the phones are installed.
        phones.port = sim->port();
        // Only the address is handed over, and `phones` is a member of the fixture, so TearDown
        // must uninstall it before the fixture goes.
        qv::devicelink::install(&phones);
    }
    void TearDown() override
    {
        // Undone in reverse order: first the phones, so nothing is sent to a simulator that is
        // gone, then the simulator, then the database.
        qv::devicelink::uninstall(&phones);
        sim.reset();
        SearchTelTest::TearDown();
    }
    // Runs the download; the date dialog answered by pressing the named button.
    void download(TFSearchTel* w, const char* dateButton)
    {
        // the dialog comes after the first waits: looked for until it is there
        QTimer answer;
        // N_downloadClick returns only when the download is over, so the dialog has to be answered
        // from a timer that fires inside its event loop. If the download fails before the dialog,
        // the timer finds nothing and ends with this function.
        QObject::connect(&answer, &QTimer::timeout, [&answer, dateButton] {
            for (QWidget* t : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<TFSelectDownDate*>(t); d && d->isVisible()) {
                    // Stopped before the click, so that no later tick presses the button a second
                    // time.
                    answer.stop();
                    d->findChild<QPushButton*>(QLatin1StringView(dateButton))->click();
                    return;
                }
        });
        answer.start(1);
        w->N_downloadClick();
    }
    std::unique_ptr<PhoneTcpSim> sim;
    PhonesOnWlan phones;
};

TEST_F(CallDownloadWindowTest, DownloadStoresAndShowsTheCalls)
{
    // An outgoing call, a record with an unreadable date, and an incoming call of no duration. The
    // bad one stands in the middle to show that the record after it is still stored.
    sim->setCalls({record(u"2024-03-06 11:00:00"_s, u"13800000001"_s, u"2"_s, u"30"_s),
                   record(u"bad"_s, u"1"_s, u"1"_s, u"1"_s),
                   record(u"2024-03-06 12:00:00"_s, u"13900000002"_s, u"1"_s, u"0"_s)});
    QPointer<TFSearchTel> w = new TFSearchTel;
    boxes->expect(); // the bad record
    download(w, "SB_Month");
    ASSERT_EQ(sim->jobs().size(), 1);
    // The month button covers the whole month, up to 31 March, although today is the 6th.
    const QString month = qv::calls::callFilterText(QDate(2024, 3, 1), QDate(2024, 3, 31));
    EXPECT_EQ(sim->jobs().first(), u"<TSCMD=9/><WHERE=%1/>"_s.arg(month));
    EXPECT_TRUE(phones.sent.contains(u"broad:9:"_s));
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_TRUE(boxes->calls()[0].text.startsWith(u"处理数据出错：Error Code:401:"_s));
    // the filters cleared and the list read again
    EXPECT_EQ(shownNumbers(w), (QStringList{u"13900000002"_s, u"13800000001"_s}));
    // Type 1 with a duration of 0 is stored as a missed incoming call.
    EXPECT_EQ(qvtest::child<qv::grid::GridView>(w, "DBGE_tel_grid")->model()->value(0, u"userDefField2"_s).toString(),
              u"未接手机来电"_s);
    // The download found the customer by the number, which is the mobile number of customer 1 from
    // SetUp.
    EXPECT_EQ(qvtest::child<qv::grid::GridView>(w, "DBGE_tel_grid")->model()->value(1, u"customId"_s).toInt(), 1);
    delete w.data();
}

// One table covers the ways a download can end early. The job count shows how far it got: 0 if it
// stopped before the request for calls, 1 if the simulator was asked.
TEST_F(CallDownloadWindowTest, RefusalsAndFailures)
{
    struct Case {
        const char* name;
        std::function<void()> script;
        QString box; // empty: none
        int jobs;
    };
    const std::vector<Case> cases{
        {"cancelled date dialog: the whole log", [] {}, {}, 1},
        {"no phone", [&] { phones.handOk = false; }, u"没有查找到手机。"_s, 0},
        {"the phone refuses", [&] { phones.answer = PhonesOnWlan::Answer::Refuse; }, u"手机端拒绝了下载通话记录。"_s, 0},
        {"the phone does not answer", [&] { phones.answer = PhonesOnWlan::Answer::Silent; }, u"手机端应答超时。"_s, 0},
        {"a count that is not a number", [&] { sim->setCalls({}, QByteArray("x1")); }, u"返回码错误：x1"_s, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The phone and simulator are shared by the cases, so both go back to a willing phone with
        // an empty log before the case's script spoils one thing.
        phones.handOk = true;
        phones.answer = PhonesOnWlan::Answer::Ready;
        sim->clear();
        sim->setCalls({});
        c.script();
        boxes->clear();
        if (!c.box.isEmpty())
            boxes->expect();
        QPointer<TFSearchTel> w = new TFSearchTel;
        // Cancelling the date dialog doesn't stop the download; it only leaves out the dates,
        // hence the empty WHERE below.
        download(w, "BB_Cancel");
        EXPECT_EQ(sim->jobs().size(), c.jobs);
        if (c.jobs) {
            EXPECT_EQ(sim->jobs().first(), u"<TSCMD=9/><WHERE=/>"_s);
        }
        if (c.box.isEmpty()) {
            EXPECT_TRUE(boxes->calls().empty());
        } else {
            // On failure the texts of the boxes that did appear are printed.
            EXPECT_TRUE(boxes->saw(c.box)) << boxes->texts().join(u'|').toStdString();
        }
        delete w.data();
    }
    // another phone kind
    qv::db::run(db(), u"update S_ComSetup set userDefField2 = ?"_s, {u"GSM手机"_s});
    ASSERT_TRUE(dm->SelectComSetup());
    boxes->clear();
    boxes->expect();
    QPointer<TFSearchTel> w = new TFSearchTel;
    // Called directly, without the timer for the date dialog, because the wrong phone kind is
    // turned down before any dialog.
    w->N_downloadClick();
    EXPECT_TRUE(boxes->saw(u"安卓Wifi连接才可以直接拨号。"_s));
    delete w.data();
}

// The statistic's run on its worker, waited for while the event loop turns.
void settled(TFStatTel* s)
{
    // The result reaches the window through the event loop, so a plain sleep would not do. A run
    // that doesn't end in time fails the test but doesn't stop it.
    EXPECT_TRUE(qvtest::pumpUntil([s] { return !s->isRunning(); })) << "the statistic never ended";
}

TEST_F(SearchTelTest, StatisticsOfAnEmptyPeriodAndOfCalls)
{
    QPointer<TFStatTel> s = new TFStatTel;
    qvtest::child<qv::ui::DateRangeButtons>(s, "P_dates")->pick(qv::dates::Range::Today);
    settled(s);
    EXPECT_EQ(qvtest::child<qv::grid::GridView>(s, "DBGE_stat_grid")->model()->rowCount(), 0);
    EXPECT_EQ(qvtest::child<QLabel>(s, "lblCount")->text(), u"未接通：0，已接通：0"_s);
    // An empty period shows a plain "0" in the footer, not a time such as 0:00:00.
    EXPECT_EQ(qvtest::child<qv::grid::GridView>(s, "DBGE_stat_grid")->footerText(u"THEKEEPTIME"_s), u"0"_s);
    fixture();
    // The calls were added after the first run, so the statistic is started again. The period is
    // still today.
    qvtest::child<QPushButton>(s, "BB_stat")->click();
    settled(s);
    ASSERT_EQ(qvtest::child<qv::grid::GridView>(s, "DBGE_stat_grid")->model()->rowCount(), 1);
    EXPECT_EQ(qvtest::child<qv::grid::GridView>(s, "DBGE_stat_grid")->model()->value(0, u"NODENAME"_s).toString(), u"老客户"_s);
    // Of the two outgoing calls only the one at 10:00 today counts; the other was yesterday.
    EXPECT_EQ(qvtest::child<qv::grid::GridView>(s, "DBGE_stat_grid")->model()->value(0, u"RECNUM"_s).toInt(), 1); // incoming and missed never count
    EXPECT_EQ(qvtest::child<qv::grid::GridView>(s, "DBGE_stat_grid")->footerText(u"THEKEEPTIME"_s), u"1:00:00"_s);
    EXPECT_EQ(qvtest::child<QLabel>(s, "lblCount")->text(), u"未接通：0，已接通：1"_s);
    qvtest::shot(s, "stat_tel");
    delete s.data();
}

TEST_F(SearchTelTest, NumberSearchEngineChoiceReachesTheScreenPop)
{
    QList<QUrl> opened;
    // Catches the addresses instead of opening a browser; returning true reports success. It holds
    // a reference to the local list, so it is taken out again before the test ends.
    qv::setBrowser([&](const QUrl& u) {
        opened << u;
        return true;
    });
    {
        QPointer<TFTELFrom> t = new TFTELFrom;
        EXPECT_EQ(qvtest::child<QComboBox>(t, "cbbEngine")->currentText(), u"百度"_s);
        boxes->expect();
        // With no number only the message appears. That `opened` holds a single address further
        // down proves that no search went out here.
        qvtest::child<QPushButton>(t, "BB_search")->click();
        EXPECT_TRUE(boxes->saw(u"请填写电话或者手机号码！"_s));
        qvtest::child<QComboBox>(t, "cbbEngine")->setCurrentIndex(1);
        // Sent by hand, since setCurrentIndex alone doesn't count as the user's choice. This is
        // what stores the engine.
        emit qvtest::child<QComboBox>(t, "cbbEngine")->activated(1);
        qvtest::child<QLineEdit>(t, "edtTel")->setText(u" 0571 8800&1234 "_s);
        qvtest::child<QPushButton>(t, "BB_search")->click();
        delete t.data();
    }
    ASSERT_EQ(opened.size(), 1);
    // The outer blanks are trimmed, the inner one becomes %20 and the ampersand %26. Left as it
    // is, the ampersand would end the search text and begin another parameter.
    EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), u"https://www.google.com/search?q=0571%208800%261234"_s);
    EXPECT_TRUE(QFile::exists(path(u"GoogleFlag.txt"_s)));
    {
        QPointer<TFTELFrom> t = new TFTELFrom;
        // A new window starts with the second engine, so the choice outlived the first one.
        EXPECT_EQ(qvtest::child<QComboBox>(t, "cbbEngine")->currentText(), u"谷歌（目前不可用）"_s);
        delete t.data();
    }
    // the screen pop's search of an unknown caller takes the same engine
    qv::device::ScreenPopSettings settings;
    settings.searchWebForUnknown = true;
    settings.secondSearchEngine = qv::numbers::secondSearchEngineChosen();
    // The number belongs to no customer in the table, so the plan treats the caller as unknown and
    // offers the web search.
    const qv::device::ScreenPopPlan plan = qv::device::planScreenPop(db(), u"13912345678"_s, {}, settings, {});
    EXPECT_EQ(plan.webSearchUrl, u"https://www.google.com/search?q=13912345678"_s);
    qv::setBrowser({});
}

} // namespace

// Every open call list follows the calls logged, changed and deleted by the rules or
// another list: the totals too, the call the user was on kept current, a deleted one
// leaving the row at its place.
TEST_F(SearchTelTest, OpenListsFollowLoggedChangedAndDeletedCalls)
{
    fixture();
    QPointer<TFSearchTel> mine = new TFSearchTel;
    QPointer<TFSearchTel> other = new TFSearchTel;
    for (TFSearchTel* w : {mine.data(), other.data()})
        qvtest::child<QPushButton>(w, "BB_query")->click();
    qv::grid::GridView* g = qvtest::child<qv::grid::GridView>(mine, "DBGE_tel_grid");
    const auto currentNumber = [g] { return g->model()->value(g->currentRow(), u"userDefField1"_s).toString(); };
    const QStringList before{u"13800000001"_s, u"13900000002"_s, u"13800000001"_s, u"13800000001"_s};
    ASSERT_EQ(shownNumbers(mine), before);
    // The user stands on the missed call. The test then follows this call, not the row number,
    // through the changes.
    g->setCurrentRow(1);

    qv::calls::CallFields f;
    f.customId = u"-1"_s;
    f.incall = u"13700000007"_s;
    f.mobileNo = u"13700000007"_s;
    f.fromTo = u"手机来电"_s;
    // 11:00 is later than the other calls, so the new one becomes row 0 and pushes the rest down
    // by one.
    qv::calls::appendCall(db(), f, QDateTime(QDate(2024, 3, 6), QTime(11, 0)));
    // Events are run before looking, as an open list may refresh from the event loop and not
    // within the call that writes.
    qvtest::pumpEvents();
    const QStringList logged = QStringList{u"13700000007"_s} + before;
    EXPECT_EQ(shownNumbers(mine), logged);
    EXPECT_EQ(shownNumbers(other), logged);
    EXPECT_EQ(g->currentRow(), 2);
    EXPECT_EQ(currentNumber(), u"13900000002"_s);
    // The new call was given no duration and counts as not connected although its direction is a
    // plain incoming one, so that count goes from 1 to 2.
    EXPECT_EQ(qvtest::child<QLabel>(mine, "lblCount")->text(), u"记录数：5（未接通：2，已接通：3）"_s);

    // With the new call on top, row 3 is the 08:00 call. Its id is kept because several rows share
    // the same number.
    const qint64 earliestToday = g->model()->value(3, u"TelRecordID"_s).toLongLong();
    qv::calls::setCallSummary(db(), earliestToday, u"报价"_s);
    qvtest::pumpEvents();
    EXPECT_EQ(g->model()->value(3, u"userDefField6"_s).toString(), u"报价"_s);
    EXPECT_EQ(currentNumber(), u"13900000002"_s);

    // the call the user is on deleted in the other list
    qv::grid::GridView* og = qvtest::child<qv::grid::GridView>(other, "DBGE_tel_grid");
    // Row 2 is the missed call in this list too, the one that is current in the other window.
    og->setCurrentRow(2);
    boxes->answer(qv::MbResult::Yes);
    qvtest::child<QAction>(other, "N_delete")->trigger();
    // The list that deletes is up to date at once; the other one is checked only after events have
    // run.
    EXPECT_EQ(shownNumbers(other).size(), 4);
    qvtest::pumpEvents();
    EXPECT_EQ(shownNumbers(mine), (QStringList{u"13700000007"_s, u"13800000001"_s, u"13800000001"_s,
                                               u"13800000001"_s}));
    // The row number stays 2, and the 08:00 call has moved up from row 3 into that place.
    EXPECT_EQ(g->currentRow(), 2);
    EXPECT_EQ(g->model()->value(2, u"TelRecordID"_s).toLongLong(), earliestToday);
    EXPECT_EQ(qvtest::child<QLabel>(mine, "lblCount")->text(), u"记录数：4（未接通：1，已接通：3）"_s);
    delete mine.data();
    delete other.data();
}

// Every open list of calls follows every kind of record it shows: one row of each kind
// written by SQL on the program's connection, in a transaction, shows in the list after
// the commit. A list that stopped watching a kind fails its row here.
TEST_F(SearchTelTest, EveryOpenCallListFollowsEveryKindItShows)
{
    fixture();
    // How to open a filled list and which grid to read. It is a function so that each case gets a
    // new window and none is left over from the case before.
    struct Window {
        const char* name;
        std::function<QWidget*()> open;
        const char* grid;
    };
    const Window records{"call records", [] {
                             auto* w = new TFSearchTel;
                             qvtest::child<QPushButton>(w, "BB_query")->click();
                             return w;
                         },
                         "DBGE_tel_grid"};
    const Window statistics{"call statistics", [] {
                                auto* w = new TFStatTel;
                                qvtest::child<QPushButton>(w, "BB_stat")->click();
                                settled(w);
                                return w;
                            },
                            "DBGE_stat_grid"};
    // The cases run in order on one database and their changes add up, so a new case must allow
    // for what the earlier ones have written. "3" is the two outgoing calls plus the 08:00 one
    // turned from incoming to outgoing. Class 99 doesn't exist, so that group's name becomes
    // empty.
    const struct {
        const Window& window;
        qv::Entity kind;
        const char16_t* sql;
        const char16_t* field;
        const char16_t* shown; // what the field then shows on a row
    } cases[] = {
        {records, qv::Entity::Call, u"update s_telRecord set userDefField6 = '报价单' where userDefField1 = '13900000002'",
         u"userDefField6", u"报价单"},
        {records, qv::Entity::Customer, u"update S_CustomInfo set CustomName = '张三丰' where CustomId = 1",
         u"CustomName", u"张三丰"},
        {records, qv::Entity::Directory, u"update S_ClassType set nodeName = '大客户' where ClassId = 2", u"nodeName",
         u"大客户"},
        {statistics, qv::Entity::Call, u"update s_telRecord set userDefField2 = '手机去电' where userDefField2 = '手机来电'",
         u"RECNUM", u"3"},
        {statistics, qv::Entity::Directory, u"update S_ClassType set nodeName = '老朋友' where ClassId = 2", u"NODENAME",
         u"老朋友"},
        {statistics, qv::Entity::Customer, u"update S_CustomInfo set nodeId = 99 where CustomId = 1", u"NODENAME", u""},
    };
    for (const auto& c : cases) {
        const QString shown = QString::fromUtf16(c.shown);
        SCOPED_TRACE(std::string(c.window.name) + " / entity " + std::to_string(int(c.kind)) + " / " +
                     shown.toStdString());
        const std::unique_ptr<QWidget> w(c.window.open());
        const auto* m = qvtest::child<qv::grid::GridView>(w.get(), c.window.grid)->model();
        const auto column = [&] {
            QStringList out;
            for (int r = 0; r < m->rowCount(); ++r)
                out << m->value(r, QString::fromUtf16(c.field)).toString();
            return out;
        };
        ASSERT_GT(m->rowCount(), 0);
        // If the value were there already, the check after the write would pass without any
        // refresh.
        ASSERT_FALSE(column().contains(shown)) << column().join(u'|').toStdString();
        // At least one row must really change, or the list would have nothing to follow.
        ASSERT_GE(qvtest::writeElsewhere(db(), {QString::fromUtf16(c.sql)}), 1);
        if (auto* stat = qobject_cast<TFStatTel*>(w.get()))
            settled(stat); // summed again on its worker
        EXPECT_TRUE(column().contains(shown)) << column().join(u'|').toStdString();
    }
}

// "汇总" of the call records, which run modally, opens the statistics in front of them, and
// the statistics take the user's clicks while the call records stay open.
TEST_F(SearchTelTest, SummaryOpensInFrontOfTheCallRecordsAndTakesClicks)
{
    fixture();
    bool ran = false;
    // openWindow returns only when the call records close, so the steps are queued first and run
    // inside its modal event loop.
    QTimer::singleShot(0, [&] {
        auto* list = qobject_cast<TFSearchTel*>(QApplication::activeModalWidget());
        ASSERT_TRUE(list);
        QTest::mouseClick(qvtest::child<QPushButton>(list, "BB_stat"), Qt::LeftButton);
        QPointer<TFStatTel> stat;
        EXPECT_TRUE(qvtest::pumpUntil([&] {
            // The statistics are looked for among the children of the call records, so they must
            // have been opened with that list as parent.
            stat = list->findChild<TFStatTel*>();
            return stat && stat->isVisible() && QApplication::activeWindow() == stat;
        })) << "the statistics are not in front";
        if (stat) {
            QPushButton* today = nullptr;
            // The button is picked by its caption, as a user would.
            for (QPushButton* b : qvtest::child<qv::ui::DateRangeButtons>(stat, "P_dates")->findChildren<QPushButton*>())
                if (b->text() == u"今天"_s)
                    today = b;
            ASSERT_TRUE(today);
            QTest::mouseClick(today, Qt::LeftButton);
            settled(stat);
            // One outgoing call today, so the count changes only if the click got through.
            EXPECT_EQ(qvtest::child<QLabel>(stat, "lblCount")->text(), u"未接通：0，已接通：1"_s)
                << "the click did not reach the statistics";
            QTest::mouseClick(qvtest::child<QPushButton>(stat, "BB_close"), Qt::LeftButton);
            // Closing may hide the window or delete it; the QPointer covers both.
            EXPECT_TRUE(qvtest::pumpUntil([&] { return stat.isNull() || !stat->isVisible(); }));
        }
        EXPECT_TRUE(list->isVisible());
        ran = true;
        // Ends the modal loop. Without it openWindow would not return.
        list->reject();
    });
    qv::openWindow(qv::OpenCallList{.direction = 2, .period = u"today"_s});
    // A failed ASSERT leaves only the queued function, not the test, so this shows that the steps
    // ran to their end.
    EXPECT_TRUE(ran);
}

// A column the clerk hid in the list stays off the paper, as in every other printed list.
TEST_F(SearchTelTest, PrintLeavesOutTheColumnsTheListHides)
{
    fixture();
    QPointer<TFSearchTel> w = new TFSearchTel;
    w->show();
    // Empties the dates, so that the calls of both days are listed for printing.
    qvtest::child<QPushButton>(w, "BB_clear")->click();
    qvtest::child<QPushButton>(w, "BB_query")->click();
    auto* grid = qvtest::child<qv::grid::GridView>(w, "DBGE_tel_grid");
    // Looked up by field name, so the test doesn't depend on the order of the columns.
    const int number = grid->model()->columnOf(u"userDefField1"_s);
    ASSERT_GE(number, 0);
    // Hidden in the view only; the model still has the column and its values, so printing has to
    // ask the view.
    grid->view()->horizontalHeader()->hideSection(number);
    const qvtest::PdfText pdf = qvtest::printedPreview(
        [&] { qvtest::child<QPushButton>(w, "BB_print")->click(); }, path(u"calls.pdf"_s));
    ASSERT_FALSE(pdf.pages.isEmpty());
    // The pages are joined because the number must be missing from all of them.
    QString text;
    for (int page = 0; page < pdf.pages.size(); ++page)
        text += pdf.lines(page).join(u"\n"_s);
    EXPECT_TRUE(text.contains(u"来去电列表"_s));
    // The title and a direction text prove that the list and its rows were printed. Without them,
    // an empty page would pass the two checks below for the heading and the number.
    EXPECT_TRUE(text.contains(u"手机去电"_s));
    EXPECT_FALSE(text.contains(u"电话号码"_s));
    EXPECT_FALSE(text.contains(u"13800000001"_s));
    delete w.data();
}
