// The goods, customer and month statistics as the user meets them while they sum on
// their worker: the clerk's sale, a ring's call record and a timed send's claim
// written meanwhile go through at once, and the rows shown are those of the data
// after them; a second counter's change in the middle of a run is counted once (the
// run goes again), and changes during every run are shown with a note; the progress
// box's Cancel leaves an empty, usable window.
#include "CallLog.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "GainStat.h"
#include "Db.h"
#include "GridKit.h"
#include "SaleSave.h"
#include "SaleMonthRules.h"
#include "SaleStatSums.h"
#include "SecondCounter.h"
#include "SaleStatRules.h"
#include "ShowProgress.h"
#include "SmsOutbox.h"
#include "StatCustomSale.h"
#include "StatGoodsSale.h"
#include "StatRunWait.h"
#include "StatSaleMonth.h"
#include "WorkSteps.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sched.h>
#include <set>
#include <thread>

using namespace Qt::StringLiterals;
using qvtest::child;

namespace {

// The worker held once, where the test says (between two slices, or as it opens),
// until the test lets it go; the test learns when it got there.
struct SliceHold {
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    static inline const char* where = nullptr;
    static inline bool reached = false, released = false;
    static void atStep(const char* what)
    {
        std::unique_lock g(lock);
        if (!where || qstrcmp(what, where) != 0 || reached)
            return;
        reached = true;
        changed.notify_all();
        changed.wait(g, [] { return released; });
    }
    explicit SliceHold(const char* step)
    {
        const std::lock_guard g(lock);
        where = step;
        reached = released = false;
        qv::steps::listener = &atStep;
    }
    // Waits until the worker is held (the guard ends a test whose worker never comes).
    bool waitReached()
    {
        std::unique_lock g(lock);
        return changed.wait_for(g, std::chrono::seconds(60), [] { return reached; });
    }
    void release()
    {
        {
            const std::lock_guard g(lock);
            released = true;
        }
        changed.notify_all();
    }
    ~SliceHold()
    {
        release();
        qv::steps::listener = nullptr;
        const std::lock_guard g(lock);
        where = nullptr;
    }
};

// A window's statistic as its grid shows it, row by row in its key's order, and the
// same from the statistic's statement over the data as it is.
QString text(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return u"∅"_s;
    bool number = false;
    const double d = v.toDouble(&number);
    return number && v.typeId() != QMetaType::QString ? QString::number(d, 'f', 6) : v.toString();
}

QStringList gridRows(qv::grid::GridView* g, const QStringList& columns, const QString& key)
{
    auto* m = g->model();
    m->waitForCount();
    QMap<QString, QString> byKey;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (const QString& c : columns)
            cells << text(m->value(r, c));
        byKey.insert(m->value(r, key).toString().rightJustified(12, u'0'), cells.join(u'|'));
    }
    return byKey.values();
}

QStringList statementRows(const QSqlDatabase& db, const qv::finance::StatQuery& q, const QStringList& columns,
                          const QString& key)
{
    QStringList out;
    QSqlQuery r = qv::db::run(db, u"select "_s + columns.join(u", "_s) + u" from ("_s + q.sql + u") order by "_s + key,
                              q.params);
    while (r.next()) {
        QStringList cells;
        for (int i = 0; i < columns.size(); ++i)
            cells << text(r.value(i));
        out << cells.join(u'|');
    }
    return out;
}

class StatRunsTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2026, 3, 20), QTime(11, 30)));
        customer = run(u"insert into S_CustomInfo (CustomName, CustomCompany, nodeId) values ('甲', '甲公司', 1)"_s)
                       .lastInsertId()
                       .toInt();
        tea = goods(u"T1"_s, u"绿茶"_s);
        cup = goods(u"C1"_s, u"茶杯"_s);
        for (int i = 0; i < 30; ++i) {
            const QString no = u"S"_s + QString::number(i);
            run(u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID, saleMoney) values (?, ?, ?, ?)"_s,
                {no, QDateTime(QDate(2026, 1 + i % 3, 1 + i), QTime(10, 0)).toString(u"yyyy-MM-dd HH:mm:ss"_s),
                 i % 2 ? QVariant(customer) : QVariant(), 10 + i});
            run(u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlaveMoney, srefDef1) values "
                u"(?, ?, ?, ?, 1)"_s,
                {no, i % 2 ? tea : cup, 1 + i % 4, 10 + i});
        }
        run(u"insert into Ready_sms (SmsInfo, MobileNo, MobileType) values ('到货通知', '13900000001', '移动')"_s);
    }
    void TearDown() override
    {
        delete w.data();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(db(), sql, p); }
    int goods(const QString& no, const QString& name)
    {
        return run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsUnit, GoodsPrice) values "
                   u"(1, ?, ?, '件', 10)"_s,
                   {no, name})
            .lastInsertId()
            .toInt();
    }
    int customer = 0, tea = 0, cup = 0;
    QPointer<QDialog> w;
};

struct StatWindow {
    const char* name;
    std::function<QDialog*()> open;
    std::function<bool(QDialog*)> running;
    std::function<void(QDialog*)> settled; // every run the notices started has ended
    const char* grid;
    QStringList columns;
    QString key;
    std::function<qv::finance::StatQuery()> statement; // the statistic of the window's period
};

template <class W>
StatWindow statWindow(const char* name, const char* grid, QStringList columns, QString key,
                      std::function<qv::finance::StatQuery()> statement, std::function<void(W*)> prepare = {})
{
    return {name,
            [prepare] {
                auto* win = new W;
                if (prepare)
                    prepare(win);
                return win;
            },
            [](QDialog* d) { return static_cast<W*>(d)->isRunning(); },
            [](QDialog* d) {
                auto* win = static_cast<W*>(d);
                do {
                    qvtest::pumpEvents();
                    qvtest::waitForStatRun(win);
                    qvtest::pumpEvents();
                } while (win->isRunning());
            },
            grid,
            std::move(columns),
            std::move(key),
            std::move(statement)};
}

std::vector<StatWindow> statWindows()
{
    return {statWindow<TFStatGoodsSale>("goods", "DBG_list_grid",
                                        {u"GoodsLibId"_s, u"GoodsName"_s, u"saleNum"_s, u"SaleSumMoney"_s,
                                         u"BenMoney"_s},
                                        u"GoodsLibId"_s, [] { return qv::finance::goodsSaleQuery({}); }),
            statWindow<TFStatCustomSale>("customers", "DBG_list_grid",
                                         {u"CustomId"_s, u"CustomName"_s, u"totalCount"_s, u"SaleSumMoney"_s,
                                          u"sumNotRecieve"_s},
                                         u"CustomId"_s, [] { return qv::finance::customSaleQuery({}); }),
            statWindow<TFStatSaleMonth>("months", "DBGE_list_grid",
                                        {u"TempMonthId"_s, u"totoalMoney1"_s, u"totalCount"_s}, u"TempMonthId"_s,
                                        [] {
                                            return qv::finance::saleMonthQuery(QDate(2026, 1, 1),
                                                                               QDate(2026, 12, 31), {});
                                        })};
}

// The clerk's connection is the program's own, with its own busy time-out: a write
// that found the file held would wait for it and then fail with the busy text.
TEST_F(StatRunsTest, WritesDuringARunGoThroughAtOnceAndTheRowsFollowThem)
{
    for (const StatWindow& sw : statWindows()) {
        SCOPED_TRACE(sw.name);
        int sales = 0, calls = 0;
        {
            SliceHold hold("backgroundRead.slice");
            w = sw.open();
            w->show();
            ASSERT_TRUE(sw.running(w));
            ASSERT_TRUE(hold.waitReached()) << "the worker never ended a slice";
            // the worker holds between two slices: the clerk writes
            qv::sales::SaleDraft d;
            d.saleDate = QDateTime(QDate(2026, 3, 20), QTime(11, 0));
            d.customId = customer;
            qv::sales::SaleLineDraft l;
            l.goodsLibId = cup;
            l.amount = 5;
            l.price = 8;
            l.money = 40;
            l.cost = 5;
            d.lines.push_back(l);
            EXPECT_TRUE(qv::sales::saveNewSale(db(), d, d.saleDate).saved());
            qv::calls::appendCall(db(), {u"-1"_s, {}, {}, u"13900000002"_s, u"13900000002"_s, u"手机来电"_s},
                                  qv::Clock::now());
            const auto claimed = qv::sms::claimNext(db(), u"全部"_s, qv::sms::newRunMark(qv::Clock::now()));
            EXPECT_TRUE(claimed.has_value());
            EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
            sales = qv::db::scalar(db(), u"select count(*) from S_SaleMaster"_s).toInt();
            calls = qv::db::scalar(db(), u"select count(*) from s_telRecord"_s).toInt();
            hold.release();
            sw.settled(w);
        }
        EXPECT_EQ(sales, 31 + 0);
        EXPECT_GE(calls, 1);
        // the rows are those of the data after the writes, the new sale's included
        auto* g = child<qv::grid::GridView>(w.data(), sw.grid);
        EXPECT_EQ(gridRows(g, sw.columns, sw.key), statementRows(db(), sw.statement(), sw.columns, sw.key));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        delete w.data();
        run(u"delete from S_SaleMaster where SaleDate = '2026-03-20 11:00:00'"_s);
        run(u"delete from S_SaleSlave where SaleNo not in (select SaleNo from S_SaleMaster)"_s);
        run(u"update Ready_sms set sendMark = null"_s);
    }
}

// Each window sums under a modal progress box over it, the hourglass up; Cancel ends
// the run with no rows, and the user's next run brings them.
TEST_F(StatRunsTest, CancelledFromTheProgressBoxEachWindowStaysUsable)
{
    for (const StatWindow& sw : statWindows()) {
        SCOPED_TRACE(sw.name);
        SliceHold hold("backgroundRead.opened");
        w = sw.open();
        w->show();
        ASSERT_TRUE(sw.running(w));
        QPointer<TfrmShowProgress> box = w->findChild<TfrmShowProgress*>();
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(box->isModal());
        EXPECT_EQ(box->windowTitle(), w->windowTitle());
        EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
                  Qt::WaitCursor);
        QTest::mouseClick(child<QPushButton>(box, "Bcancel"), Qt::LeftButton);
        hold.release();
        sw.settled(w);
        EXPECT_TRUE(!box || !box->isVisible());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        auto* g = child<qv::grid::GridView>(w.data(), sw.grid);
        EXPECT_EQ(g->model()->rowCount(), 0);
        QTest::mouseClick(child<QPushButton>(w.data(), "BB_stat"), Qt::LeftButton);
        sw.settled(w);
        EXPECT_EQ(gridRows(g, sw.columns, sw.key), statementRows(db(), sw.statement(), sw.columns, sw.key));
        EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
        delete w.data();
    }
}

// A second counter on the same file, writing from the worker's thread between two
// slices: at the middle slice of a run, of the first run only or of every run, on a
// connection of this process or as a program of its own. Its change moves 1000 of
// money from one sale to another (the lines' amounts with it), so that a run that saw
// half of it counts figures the data never held.
struct SecondCounter {
    static inline sqlite3* handle = nullptr;
    static inline QString file, child; // as a program of its own when child is set
    static inline std::atomic<int> steps{0};
    static inline int runSteps = 0; // the slices of one undisturbed run (0: only count)
    static inline bool everyRun = false;
    static inline std::atomic<int> writes{0};
    static inline int sign = 1;
    static inline bool calls = false; // a call's record logged instead, which no statistic reads
    static void atStep(const char* what)
    {
        if (qstrcmp(what, "backgroundRead.slice") != 0)
            return;
        const int n = ++steps;
        if (runSteps == 0 || (everyRun ? n % runSteps : n) != runSteps / 2)
            return;
        const QString sql = calls ? QStringLiteral("insert into s_telRecord (customId, userDefField1, userDefField2) "
                                                   "values (-1, '13900000004', '手机来电');")
                                  : QStringLiteral(
                                "update S_SaleMaster set saleMoney = saleMoney - %1 where SaleNo = 'S1';"
                                "update S_SaleSlave set SaleSlaveMoney = SaleSlaveMoney - %1 where SaleNo = 'S1';"
                                "update S_SaleMaster set saleMoney = saleMoney + %1 where SaleNo = 'S29';"
                                "update S_SaleSlave set SaleSlaveMoney = SaleSlaveMoney + %1 where SaleNo = 'S29';")
                                .arg(1000 * sign);
        sign = -sign;
        if (!child.isEmpty()) {
            if (QProcess::execute(child, {file, sql}) == 0)
                ++writes;
            return;
        }
        const QByteArray text = "begin immediate;" + sql.toUtf8() + "commit;";
        if (sqlite3_exec(handle, text.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
            ++writes;
        else
            sqlite3_exec(handle, "rollback", nullptr, nullptr, nullptr);
    }
};

// A second counter changes the data while a statistic counts: a run that saw the change
// go by runs again, so the window's figures are those of one state of the data; when
// every run sees a change, the last run's figures come with the note under the grid.
// A second counter that logs a call during every run changes nothing the statistic
// reads: the run stands, once, with no note.
TEST_F(StatRunsTest, ASecondCountersChangeDuringARunIsCountedOnceOrNoted)
{
    const QByteArray file = QByteArray(sqlite3_db_filename(qv::db::rawHandle(db()), "main"));
    ASSERT_EQ(sqlite3_open(file.constData(), &SecondCounter::handle), SQLITE_OK);
    SecondCounter::file = QString::fromUtf8(file);
    sqlite3_busy_timeout(SecondCounter::handle, 5000);
    const qv::db::SliceBudget standard = qv::db::Slices::standardBudget();
    qv::db::Slices::setStandardBudget({1, standard.ms}); // a slice per row: the clock stands still
    const qv::finance::StatPeriod year{QDate(2026, 1, 1), QDate(2026, 12, 31)};
    const struct {
        StatWindow window;
        std::function<void(QDialog*)> prepare; // before the counted runs
    } windows[] = {
        {statWindow<TFStatGoodsSale>(
             "goods of a period", "DBG_list_grid",
             {u"GoodsLibId"_s, u"GoodsName"_s, u"saleNum"_s, u"SaleSumMoney"_s, u"BenMoney"_s}, u"GoodsLibId"_s,
             [year] { return qv::finance::goodsSaleQuery(year); }),
         [year](QDialog* d) {
             child<qv::ui::DateBox>(d, "DTP_begin")->setDate(year.from);
             child<qv::ui::DateBox>(d, "DTP_end")->setDate(year.to);
         }},
        {statWindows()[1], {}},
        {statWindows()[2], {}},
    };
    const struct {
        const char* name;
        bool everyRun, process, calls;
    } changes[] = {{"changed once", false, false, false},
                   {"changed during every run", true, false, false},
                   {"changed once by a second program", false, true, false},
                   {"a call logged by a second program during every run", true, true, true}};
    for (const auto& [sw, prepare] : windows) {
        for (const auto& change : changes) {
            const bool everyRun = change.everyRun && !change.calls;
            SecondCounter::calls = change.calls;
            SecondCounter::child = change.process ? qvtest::binDir() + u"/second_counter_child"_s : QString();
            SCOPED_TRACE(std::string(sw.name) + ", " + change.name);
            w = sw.open();
            w->show();
            sw.settled(w);
            if (prepare)
                prepare(w);
            auto* stat = child<QPushButton>(w.data(), "BB_stat");
            auto* note = child<QLabel>(w.data(), "L_dataChanged");
            // an undisturbed run, its slices counted
            SecondCounter::steps = 0;
            SecondCounter::runSteps = 0;
            qv::steps::listener = &SecondCounter::atStep;
            QTest::mouseClick(stat, Qt::LeftButton);
            sw.settled(w);
            const int runSteps = SecondCounter::steps;
            ASSERT_GT(runSteps, 8);
            EXPECT_FALSE(note->isVisible());
            // the same run with a second counter's change in the middle
            SecondCounter::steps = 0;
            SecondCounter::writes = 0;
            SecondCounter::everyRun = change.everyRun;
            SecondCounter::runSteps = runSteps;
            QTest::mouseClick(stat, Qt::LeftButton);
            sw.settled(w);
            qv::steps::listener = nullptr;
            SecondCounter::runSteps = 0;
            auto* g = child<qv::grid::GridView>(w.data(), sw.grid);
            if (!everyRun) {
                EXPECT_EQ(SecondCounter::writes, 1); // one run: one write, even of every run's
                EXPECT_EQ(gridRows(g, sw.columns, sw.key), statementRows(db(), sw.statement(), sw.columns, sw.key));
                EXPECT_FALSE(note->isVisible());
            } else {
                EXPECT_EQ(SecondCounter::writes, qv::db::kReadAttempts);
                EXPECT_TRUE(note->isVisible());
                EXPECT_EQ(note->text(), u"统计期间数据有变动，以上数字可能不准确，请重新统计。"_s);
                // 统计 again with the data at rest: the figures of the data, no note
                QTest::mouseClick(stat, Qt::LeftButton);
                sw.settled(w);
                EXPECT_EQ(gridRows(g, sw.columns, sw.key), statementRows(db(), sw.statement(), sw.columns, sw.key));
                EXPECT_FALSE(note->isVisible());
            }
            EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
            delete w.data();
        }
    }
    qv::db::Slices::setStandardBudget(standard);
    SecondCounter::calls = false;
    SecondCounter::child.clear();
    sqlite3_close(SecondCounter::handle);
    SecondCounter::handle = nullptr;
}

// The steps of a run as a test drives them: the worker held between two slices until
// let go, and the first retry of a wait for the file on the worker's thread and on the
// UI thread each told (the wait goes on meanwhile).
struct Steps {
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    static inline bool holdSlice = false, held = false, workerWaits = false;
    static inline std::thread::id ui;
    static inline std::function<void()> onClerkWait; // called on the UI thread's first retry
    static void atStep(const char* what)
    {
        if (qstrcmp(what, "db.busy") == 0) {
            if (std::this_thread::get_id() == ui) {
                if (auto f = std::exchange(onClerkWait, {}))
                    f();
                return;
            }
            const std::lock_guard g(lock);
            workerWaits = true;
            changed.notify_all();
            return;
        }
        if (qstrcmp(what, "backgroundRead.slice") != 0)
            return;
        std::unique_lock g(lock);
        if (!holdSlice)
            return;
        held = true;
        changed.notify_all();
        changed.wait(g, [] { return !holdSlice; });
    }
    static bool waitFor(const bool& flag)
    {
        std::unique_lock g(lock);
        return changed.wait_for(g, std::chrono::seconds(60), [&flag] { return flag; });
    }
    static void letGo()
    {
        {
            const std::lock_guard g(lock);
            holdSlice = false;
        }
        changed.notify_all();
    }
    Steps()
    {
        ui = std::this_thread::get_id();
        holdSlice = held = workerWaits = false;
        qv::steps::listener = &atStep;
    }
    ~Steps()
    {
        letGo();
        qv::steps::listener = nullptr;
        onClerkWait = {};
    }
};

// The month statistic and the clerk's saves beside a second program that holds the file
// in steps: all of it (no read either) while the worker waits for its next slice and
// the clerk saves, then its write lock while the clerk saves again. The worker waits
// for as long as the file is held and sums on; each save waits until the file is let
// go and is saved; the figures are those of the data after the saves, and no box says
// anything failed.
TEST_F(StatRunsTest, TheMonthStatisticAndSavesGoOnBesideASecondProgramHoldingTheFile)
{
    const QString file = QString::fromUtf8(sqlite3_db_filename(qv::db::rawHandle(db()), "main"));
    qvtest::SecondCounter second(file);
    ASSERT_TRUE(second.started());
    const StatWindow months = statWindows()[2];
    const auto sale = [this](int day) {
        qv::sales::SaleDraft d;
        d.saleDate = QDateTime(QDate(2026, 3, day), QTime(11, 0));
        d.customId = customer;
        qv::sales::SaleLineDraft l;
        l.goodsLibId = cup;
        l.amount = 2;
        l.price = 8;
        l.money = 16;
        l.cost = 5;
        d.lines.push_back(l);
        return qv::sales::saveNewSale(db(), d, d.saleDate).saved();
    };
    {
        Steps steps;
        Steps::holdSlice = true;
        w = months.open();
        w->show();
        ASSERT_TRUE(Steps::waitFor(Steps::held)) << "the worker never ended a slice";
        ASSERT_EQ(second.lockExclusive(), u""_s);
        Steps::letGo(); // its next slice finds the file held
        ASSERT_TRUE(Steps::waitFor(Steps::workerWaits)) << "the worker did not wait for the file";
        // the clerk saves meanwhile: the second program lets the file go while the save waits
        QString released = u"not asked"_s;
        Steps::onClerkWait = [&] { released = second.release(); };
        EXPECT_TRUE(sale(21));
        EXPECT_EQ(released, u""_s);
        months.settled(w);
        // the second program's write lock, taken while the statistic runs again
        Steps::holdSlice = true;
        Steps::held = false;
        QTest::mouseClick(child<QPushButton>(w.data(), "BB_stat"), Qt::LeftButton);
        ASSERT_TRUE(Steps::waitFor(Steps::held));
        ASSERT_EQ(second.lock(), u""_s);
        Steps::letGo(); // slices read beside the write lock
        released = u"not asked"_s;
        Steps::onClerkWait = [&] { released = second.release(); };
        EXPECT_TRUE(sale(22));
        EXPECT_EQ(released, u""_s);
        months.settled(w);
    }
    auto* g = child<qv::grid::GridView>(w.data(), months.grid);
    EXPECT_EQ(gridRows(g, months.columns, months.key), statementRows(db(), months.statement(), months.columns, months.key));
    EXPECT_FALSE(child<QLabel>(w.data(), "L_dataChanged")->isVisible());
    EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
}

// A run given up while its worker waits for a file another program holds ends at once:
// 统计 pressed again and the window closed return while the file is still held, and the
// next run sums once the file is let go. (The goods statistic first writes the costs
// its lines lack, a save of its own on the UI thread, and is left out.)
TEST_F(StatRunsTest, ARunGivenUpWhileItWaitsForTheFileEndsAtOnce)
{
    const QString file = QString::fromUtf8(sqlite3_db_filename(qv::db::rawHandle(db()), "main"));
    qvtest::SecondCounter second(file);
    ASSERT_TRUE(second.started());
    for (const StatWindow& sw : {statWindows()[1], statWindows()[2]}) {
        SCOPED_TRACE(sw.name);
        Steps steps;
        Steps::holdSlice = true;
        w = sw.open();
        w->show();
        ASSERT_TRUE(Steps::waitFor(Steps::held));
        ASSERT_EQ(second.lockExclusive(), u""_s);
        Steps::letGo();
        ASSERT_TRUE(Steps::waitFor(Steps::workerWaits));
        // 统计 again: the waiting run is replaced at once, the new one waits in its turn
        Steps::workerWaits = false;
        QTest::mouseClick(child<QPushButton>(w.data(), "BB_stat"), Qt::LeftButton);
        ASSERT_TRUE(Steps::waitFor(Steps::workerWaits));
        EXPECT_TRUE(sw.running(w));
        EXPECT_EQ(second.release(), u""_s);
        sw.settled(w);
        auto* g = child<qv::grid::GridView>(w.data(), sw.grid);
        EXPECT_EQ(gridRows(g, sw.columns, sw.key), statementRows(db(), sw.statement(), sw.columns, sw.key));
        // closed while it waits
        ASSERT_EQ(second.lockExclusive(), u""_s);
        Steps::workerWaits = false;
        QTest::mouseClick(child<QPushButton>(w.data(), "BB_stat"), Qt::LeftButton);
        ASSERT_TRUE(Steps::waitFor(Steps::workerWaits));
        delete w.data();
        EXPECT_EQ(second.release(), u""_s);
        EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
    }
}

// The process held to two cores, as a shop's PC: the goods statistic over every sale
// reads on one connection, and a second counter that never retries a refused write,
// writing a call's record at every step between two slices, is never refused; nor
// during the profit analysis over all dates. Then on four cores the goods statistic
// reads beside itself again.
TEST_F(StatRunsTest, OnTwoCoresAWriterBetweenTwoSlicesIsNeverRefused)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const auto firstCores = [&all](int n) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int c = 0; c < CPU_SETSIZE && CPU_COUNT(&some) < n; ++c)
            if (CPU_ISSET(c, &all))
                CPU_SET(c, &some);
        return some;
    };
    if (CPU_COUNT(&all) < 4)
        GTEST_SKIP() << "fewer than four cores to choose from";
    static sqlite3* writer = nullptr;
    static std::atomic<int> refused{0}, written{0};
    static std::mutex writing;
    static std::set<std::thread::id> readers;
    const QByteArray file = QByteArray(sqlite3_db_filename(qv::db::rawHandle(db()), "main"));
    ASSERT_EQ(sqlite3_open(file.constData(), &writer), SQLITE_OK);
    sqlite3_busy_timeout(writer, 0); // never retries
    qv::db::Slices::setStandardBudget({1, 1'000'000}); // a slice per row
    const auto run = [this](std::function<QDialog*()> open, auto settled) {
        refused = 0;
        written = 0;
        readers.clear();
        qv::steps::listener = [](const char* what) {
            if (qstrcmp(what, "backgroundRead.slice") != 0)
                return;
            const std::lock_guard g(writing);
            readers.insert(std::this_thread::get_id());
            if (sqlite3_exec(writer,
                             "insert into s_telRecord (customId, userDefField1, userDefField2) "
                             "values (-1, '13900000003', '手机来电')",
                             nullptr, nullptr, nullptr) == SQLITE_OK)
                ++written;
            else
                ++refused;
        };
        w = open();
        w->show();
        settled(w.data());
        qv::steps::listener = nullptr;
    };
    const StatWindow goods = statWindows()[0];
    for (int cores : {2, 4}) {
        SCOPED_TRACE(cores);
        cpu_set_t some = firstCores(cores);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(qv::finance::readersBeside(), cores == 2 ? 1 : 3);
        run(goods.open, goods.settled);
        EXPECT_GT(written.load(), 30);
        if (cores == 2) {
            EXPECT_EQ(refused.load(), 0);
            EXPECT_EQ(readers.size(), 1u);
        } else {
            EXPECT_EQ(readers.size(), 3u);
        }
        auto* g = child<qv::grid::GridView>(w.data(), goods.grid);
        EXPECT_EQ(gridRows(g, goods.columns, goods.key), statementRows(db(), goods.statement(), goods.columns, goods.key));
        delete w.data();
        if (cores == 2) {
            run([] {
                auto* gain = new TFGainStat;
                for (const char* box : {"DTP_begin", "DTP_end"})
                    child<qv::ui::DateBox>(gain, box)->setDate({});
                return gain;
            }, [](QDialog* d) {
                auto* gain = static_cast<TFGainStat*>(d);
                qvtest::waitForStatRun(gain);
                QTest::mouseClick(child<QPushButton>(gain, "BB_stat"), Qt::LeftButton);
                qvtest::waitForStatRun(gain);
            });
            EXPECT_GT(written.load(), 30);
            EXPECT_EQ(refused.load(), 0);
            delete w.data();
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    qv::db::Slices::setStandardBudget({});
    sqlite3_close(writer);
    writer = nullptr;
    EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
}

// The goods and customer statistics hand their rows in the grid's order: the grid
// pages them without sorting them on the UI thread.
TEST_F(StatRunsTest, TheRowsComeInTheGridsOrder)
{
    const struct {
        StatWindow window;
        QString order;
    } windows[] = {{statWindows()[0], qv::finance::goodsSaleSortText() + u", GoodsLibId"_s},
                   {statWindows()[1], qv::finance::customSaleSortText() + u", CustomId"_s}};
    for (const auto& [sw, order] : windows) {
        SCOPED_TRACE(sw.name);
        w = sw.open();
        w->show();
        sw.settled(w);
        auto* m = child<qv::grid::GridView>(w.data(), sw.grid)->model();
        QStringList plan;
        qv::db::readRows(db(), u"explain query plan select * from ("_s + m->sql() + u") order by "_s + order, {},
                         [&plan](const qv::db::RowView& r) { plan << r.toString(3); });
        EXPECT_FALSE(plan.join(u'|').contains(u"TEMP B-TREE"_s)) << plan.join(u'|').toStdString();
        EXPECT_EQ(gridRows(child<qv::grid::GridView>(w.data(), sw.grid), sw.columns, sw.key),
                  statementRows(db(), sw.statement(), sw.columns, sw.key));
        delete w.data();
    }
}

} // namespace
