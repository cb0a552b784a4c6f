// The profit analysis: its figures over a table of periods and shops (an empty
// period, the worked example, the day bounds, only finished sales, returns, a line
// of deleted goods, a line without cost), the same added up over slices of every
// budget, and the window opening on today, its figures summed on a worker while the
// window answers; a second counter's change between two of its slices neither waits
// nor is counted half.
#include "Changes.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "Db.h"
#include "FinanceOpeners.h"
#include "GainStat.h"
#include "GainStatRules.h"
#include "ShowProgress.h"
#include "StatRunWait.h"
#include "WindowKit.h"
#include "WorkSteps.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace Qt::StringLiterals;
using namespace qv::finance;
using qvtest::child;

namespace {

// The profit analysis's worker held once at a step, until the test lets it go. The
// step reached on the UI thread is only noted (holding there would hold the test).
struct GainWorkerHold {
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    static inline const char* where = nullptr;
    static inline bool reached = false, released = false, onUiThread = false;
    static void atStep(const char* what)
    {
        std::unique_lock g(lock);
        if (!where || qstrcmp(what, where) != 0 || reached)
            return;
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            onUiThread = true;
            return;
        }
        reached = true;
        changed.notify_all();
        changed.wait(g, [] { return released; });
    }
    explicit GainWorkerHold(const char* step)
    {
        const std::lock_guard g(lock);
        where = step;
        reached = released = onUiThread = false;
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
    ~GainWorkerHold()
    {
        release();
        qv::steps::listener = nullptr;
        const std::lock_guard g(lock);
        where = nullptr;
    }
};

// The window's progress box that is up (an ended run's box may linger hidden until it goes).
TfrmShowProgress* shownProgress(QWidget* w)
{
    for (auto* b : w->findChildren<TfrmShowProgress*>())
        if (b->isVisible())
            return b;
    return nullptr;
}

class GainStatTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(11, 30)));
        // stock value 10 × 3 + 2 × 5 = 40, whatever the dates
        run(u"insert into S_GoodsLib (GoodsLibId, GoodsTypeId, GoodsName, GoodsStock, LastPrice) values (1, 1, '茶', 10, 3), "
            u"(2, 1, '杯', 2, 5)"_s);
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    void run(const QString& sql, const QVariantList& p = {}) { qv::db::run(db(), sql, p); }
    // a sale of one line: amount, money and cost price (null: none), finished or not
    void sale(const QString& no, const QString& at, double amount, double money, const QVariant& cost, bool finished,
              int goods = 1)
    {
        run(u"insert into S_SaleMaster (SaleNo, SaleDate, SendDate) values (?, ?, ?)"_s,
            {no, at, finished ? QVariant(at) : QVariant()});
        run(u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlaveMoney, srefDef1) "
            u"values (?, ?, ?, ?, ?)"_s,
            {no, goods, amount, money, cost});
    }
};

TEST_F(GainStatTest, TheFiguresFollowTheArithmetic)
{
    const QDate first(2026, 12, 1), last(2026, 12, 14);
    // an empty period: all 0, rate "0", the stock value still there
    EXPECT_EQ(gainFigures(db(), first, last, false),
              (GainFigures{0, 0, 0, 0, 0, 0, 0, 0, u"0"_s, 40}));

    sale(u"S1"_s, u"2026-12-14 10:00:00"_s, 10, 1000, 60, true); // end day at 10:00 counts
    sale(u"S0"_s, u"2026-11-30 23:59:59"_s, 1, 999, 1, true);    // the day before: not
    run(u"insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY) values ('S1', '2026-12-14 23:59:59', 800), "
        u"('S0', '2026-11-30 12:00:00', 999)"_s);
    run(u"insert into S_IncomeList (IncomeDate, IncomeName, IncomeMoney) values ('2026-12-14 22:00:00', '租金', 50)"_s);
    run(u"insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) values ('2026-12-01 00:00:00', '房租', 150)"_s);
    const GainFigures worked{800, 1000, 600, 400, 50, 150, 700, 300, u"30%"_s, 40};
    EXPECT_EQ(gainFigures(db(), first, last, false), worked);
    EXPECT_EQ(gainFigures(db(), first, last, true), worked); // S1 is finished

    struct Case {
        const char* what;
        std::function<void()> add;
        bool onlyFinished;
        GainFigures want;
    };
    const Case cases[] = {
        {"an unfinished sale counts unless the box is ticked",
         [&] { sale(u"S2"_s, u"2026-12-05 09:00:00"_s, 1, 200, 100, false); }, false,
         {800, 1200, 700, 500, 50, 150, 700, 400, u"33.33%"_s, 40}},
        {"ticked: not in sales, cost, profit or rate; received and balance unchanged",
         [&] { sale(u"S2"_s, u"2026-12-05 09:00:00"_s, 1, 200, 100, false); }, true, worked},
        {"a line of deleted goods still counts", [&] { sale(u"S3"_s, u"2026-12-05 09:00:00"_s, 1, 100, 40, true, 99); },
         false, {800, 1100, 640, 460, 50, 150, 700, 360, u"32.73%"_s, 40}},
        {"a line without cost counts its whole amount",
         [&] { sale(u"S4"_s, u"2026-12-05 09:00:00"_s, 2, 100, QVariant(), true); }, false,
         {800, 1100, 600, 500, 50, 150, 700, 400, u"36.36%"_s, 40}},
        {"returns outweighing sales give rate 0",
         [&] { sale(u"S5"_s, u"2026-12-05 09:00:00"_s, -20, -2000, 60, true); }, false,
         {800, -1000, -600, -400, 50, 150, 700, -500, u"0"_s, 40}},
    };
    for (const Case& c : cases) {
        run(u"savepoint t"_s);
        c.add();
        EXPECT_EQ(gainFigures(db(), first, last, c.onlyFinished), c.want) << c.what;
        run(u"rollback to t"_s);
        run(u"release t"_s);
    }
    // no dates: every row
    EXPECT_DOUBLE_EQ(gainFigures(db(), {}, {}, false).sales, 1999);
}

TEST_F(GainStatTest, TheWindowOpensOnTodayAndTheBoxRunsItAgain)
{
    sale(u"S1"_s, u"2026-12-14 10:00:00"_s, 10, 1000, 60, true);
    sale(u"S2"_s, u"2026-12-14 11:00:00"_s, 1, 250, QVariant(), false);
    registerFinanceOpeners();
    qv::ui::Modal<TFGainStat> w(nullptr);
    qvtest::waitForStatRun(w.get());
    EXPECT_EQ(child<QLineEdit>(w.get(), "E_sale")->text(), u"1250.00"_s);
    EXPECT_EQ(child<QLineEdit>(w.get(), "E_rate")->text(), u"52%"_s);
    EXPECT_EQ(child<QLineEdit>(w.get(), "E_stock")->text(), u"40.00"_s);
    child<QCheckBox>(w.get(), "CB_finished")->click();
    qvtest::waitForStatRun(w.get());
    EXPECT_EQ(child<QLineEdit>(w.get(), "E_sale")->text(), u"1000.00"_s);
    EXPECT_EQ(child<QLineEdit>(w.get(), "E_profit")->text(), u"400.00"_s);
    EXPECT_EQ(child<QLineEdit>(w.get(), "E_rate")->text(), u"40%"_s);
    w->show();
    qvtest::shot(w.get(), "gain_stat");
}

// The figures follow every kind of record they are made of, written by SQL on the
// program's connection (another window, a worker), each in a transaction: the period
// the user ran is computed again after the commit. A kind no longer watched fails here.
TEST_F(GainStatTest, TheFiguresFollowEveryKindTheyAreMadeOf)
{
    sale(u"S1"_s, u"2026-12-14 10:00:00"_s, 10, 1000, 60, true);
    registerFinanceOpeners();
    qv::ui::Modal<TFGainStat> w(nullptr);
    qvtest::waitForStatRun(w.get());
    ASSERT_EQ(child<QLineEdit>(w.get(), "E_sale")->text(), u"1000.00"_s);
    const struct {
        qv::Entity kind;
        QStringList sql;
        const char* box;
        QString shown;
    } writes[] = {
        {qv::Entity::Sale,
         {u"insert into S_SaleMaster (SaleNo, SaleDate, SendDate) values ('S2', '2026-12-14 11:00:00', "
          u"'2026-12-14 11:00:00')"_s,
          u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlaveMoney, srefDef1) "
          u"values ('S2', 2, 1, 250, 100)"_s},
         "E_sale", u"1250.00"_s},
        {qv::Entity::Income,
         {u"insert into S_IncomeList (IncomeDate, IncomeName, IncomeMoney) values ('2026-12-14 09:00:00', '利息', 80)"_s},
         "E_income", u"80.00"_s},
        {qv::Entity::Payout,
         {u"insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) values ('2026-12-14 09:00:00', '房租', 30)"_s},
         "E_payout", u"30.00"_s},
        {qv::Entity::Goods, {u"update S_GoodsLib set GoodsStock = 20 where GoodsLibId = 1"_s}, "E_stock", u"70.00"_s},
    };
    for (const auto& c : writes) {
        SCOPED_TRACE(c.box);
        ASSERT_NE(child<QLineEdit>(w.get(), c.box)->text(), c.shown);
        qvtest::writeElsewhere(db(), c.sql);
        qvtest::waitForStatRun(w.get());
        EXPECT_EQ(child<QLineEdit>(w.get(), c.box)->text(), c.shown) << "entity " << int(c.kind);
    }
}

// The sums read in slices of any budget of rows add up to the plain statements over
// the same rows: the sales by sale date for a period and by line id for every sale,
// the received money, incomes and payouts by date or by row, the stock by goods.
// Sales and records sharing the second a slice ends on, a sale or a record without a
// date, lines and records of ids 0 and below, a line whose sale is gone, an unfinished
// sale.
TEST_F(GainStatTest, TheSlicesOfEveryBudgetAddUpToTheWhole)
{
    for (int i = 0; i < 9; ++i) // three sales in each of three seconds, on three days
        sale(u"A"_s + QString::number(i), u"2026-12-%1 10:00:0%2"_s.arg(10 + i / 3).arg(i % 3 == 2 ? 1 : 0),
             1 + i, 100 + 10 * i, i % 4 ? QVariant(20 + i) : QVariant(), i % 2 == 0);
    sale(u"N1"_s, QString(), 2, 70, 30, true); // no date: in no period
    run(u"update S_SaleMaster set SaleDate = null where SaleNo = 'N1'"_s);
    run(u"insert into S_SaleSlave (SaleSlaveID, SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlaveMoney, srefDef1) "
        u"values (0, 'A1', 1, 1, 11, 3), (-4, 'A4', 2, 2, 13, 5), (-9, 'GONE', 1, 1, 500, 1)"_s);
    run(u"insert into S_RECIEVELIST (RECIEVELISTID, SaleNo, RECIEVEDATE, RECIEVEMONEY) values "
        u"(1, 'A0', '2026-12-11 00:00:00', 50), (2, 'A1', '2026-12-11 00:00:00', 60.5), "
        u"(3, 'A2', '2026-12-12 23:59:59', 70), (-3, 'A3', null, 80), (0, 'A4', '2026-12-10 23:59:59', 90)"_s);
    for (const QString& table : {u"S_IncomeList"_s, u"S_PayoutList"_s}) {
        const QString prefix = table.mid(2, table.size() - 6); // Income, Payout
        run(u"insert into %1 (%2ListId, %2Date, %2Name, %2Money) values (1, '2026-12-11 00:00:00', 'a', 5), "
            u"(2, '2026-12-11 00:00:00', 'b', 7.25), (3, '2026-12-12 12:00:00', 'c', 9), (0, null, 'd', 11), "
            u"(-2, '2026-12-13 00:00:00', 'e', 13)"_s.arg(table, prefix));
    }
    run(u"insert into S_GoodsLib (GoodsLibId, GoodsTypeId, GoodsName, GoodsStock, LastPrice) values "
        u"(0, 1, '壶', 3, 7), (-1, 1, '盘', 1, 2.5), (3, 1, '勺', 4, null)"_s);
    const struct {
        const char* what;
        QDate first, last;
    } periods[] = {{"every sale", {}, {}},
                   {"both ends", QDate(2026, 12, 11), QDate(2026, 12, 12)},
                   {"only the first day", QDate(2026, 12, 11), {}},
                   {"only the last day", {}, QDate(2026, 12, 11)}};
    // the whole of one column in one plain statement over the period's rows
    const auto whole = [this](const QString& money, const QString& from, const QString& date, const QDate& first,
                              const QDate& last, const QString& more = {}) {
        QString where = more;
        QVariantList params;
        if (first.isValid()) {
            where += u" and "_s + date + u" >= ?"_s;
            params << first.toString(u"yyyy-MM-dd 00:00:00"_s);
        }
        if (last.isValid()) {
            where += u" and "_s + date + u" <= ?"_s;
            params << last.toString(u"yyyy-MM-dd 23:59:59"_s);
        }
        QSqlQuery q = qv::db::run(db(), u"select total("_s + money + u") from "_s + from + u" where 1"_s + where,
                                  params);
        EXPECT_TRUE(q.next());
        return q.value(0).toDouble();
    };
    const QString lines = u"S_SaleSlave join S_SaleMaster on S_SaleSlave.SaleNo = S_SaleMaster.SaleNo"_s;
    for (const auto& p : periods)
        for (const bool finished : {false, true}) {
            SCOPED_TRACE(p.what);
            SCOPED_TRACE(finished ? "only finished sales" : "every sale");
            const QString onlyFinished = finished ? u" and coalesce(S_SaleMaster.SendDate, '') <> ''"_s : QString();
            const double cost = whole(u"S_SaleSlave.srefDef1 * S_SaleSlave.SaleSlaveAmount"_s, lines,
                                      u"S_SaleMaster.SaleDate"_s, p.first, p.last, onlyFinished);
            const double sales =
                whole(u"S_SaleSlave.SaleSlaveMoney"_s, lines, u"S_SaleMaster.SaleDate"_s, p.first, p.last, onlyFinished);
            const double received = whole(u"RECIEVEMONEY"_s, u"S_RECIEVELIST"_s, u"RECIEVEDATE"_s, p.first, p.last);
            const double incomes = whole(u"IncomeMoney"_s, u"S_IncomeList"_s, u"IncomeDate"_s, p.first, p.last);
            const double payouts = whole(u"PayoutMoney"_s, u"S_PayoutList"_s, u"PayoutDate"_s, p.first, p.last);
            const double stock = whole(u"GoodsStock * LastPrice"_s, u"S_GoodsLib"_s, {}, {}, {});
            ASSERT_GT(sales, 0);
            ASSERT_GT(incomes, 0);
            for (const int rows : {1, 2, 3, 7, 4000}) {
                SCOPED_TRACE(rows);
                qv::db::Slices slices(db());
                slices.setBudget({rows, 1'000'000}); // the rows end each slice: the clock stands still
                const GainFigures g = gainFigures(slices, p.first, p.last, finished);
                EXPECT_DOUBLE_EQ(g.sales, sales);
                EXPECT_DOUBLE_EQ(g.cost, cost);
                EXPECT_DOUBLE_EQ(g.gross, sales - cost);
                EXPECT_DOUBLE_EQ(g.received, received);
                EXPECT_DOUBLE_EQ(g.incomes, incomes);
                EXPECT_DOUBLE_EQ(g.payouts, payouts);
                EXPECT_DOUBLE_EQ(g.stock, stock);
                EXPECT_DOUBLE_EQ(g.balance, received + incomes - payouts);
                EXPECT_EQ(g, gainFigures(db(), p.first, p.last, finished));
            }
        }
}

// A run of the window sums on its worker: the click returns at once with the figures
// of the last run still shown and the progress box up, the UI thread turning its loop
// while the worker is held in the middle of its sums; the figures come when it ends,
// the same as the rules give. Cancel leaves every figure 0 and the window usable.
TEST_F(GainStatTest, TheWindowSumsOnItsWorkerWhileItsUIThreadAnswers)
{
    sale(u"S1"_s, u"2026-12-14 10:00:00"_s, 10, 1000, 60, true);
    sale(u"S2"_s, u"2026-12-14 11:00:00"_s, 1, 250, QVariant(), false);
    registerFinanceOpeners();
    qv::ui::Modal<TFGainStat> w(nullptr);
    qvtest::waitForStatRun(w.get());
    w->show();
    auto* sale = child<QLineEdit>(w.get(), "E_sale");
    ASSERT_EQ(sale->text(), u"1250.00"_s);
    {
        GainWorkerHold hold("backgroundRead.slice");
        child<QCheckBox>(w.get(), "CB_finished")->click();
        // the click has returned: nothing summed yet, the old figures still shown
        EXPECT_FALSE(GainWorkerHold::onUiThread) << "the figures were summed on the UI thread";
        EXPECT_EQ(sale->text(), u"1250.00"_s);
        ASSERT_TRUE(w->isRunning());
        ASSERT_TRUE(hold.waitReached()) << "the worker never ended a slice";
        // the worker is held in the middle of its sums: the UI thread turns its loop
        bool turned = false;
        QMetaObject::invokeMethod(w.get(), [&turned] { turned = true; }, Qt::QueuedConnection);
        qvtest::pumpEvents();
        EXPECT_TRUE(turned);
        auto* box = shownProgress(w.get());
        ASSERT_TRUE(box);
        EXPECT_EQ(box->windowTitle(), u"利润分析"_s);
        EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
                  Qt::WaitCursor);
        EXPECT_EQ(sale->text(), u"1250.00"_s);
        hold.release();
        qvtest::waitForStatRun(w.get());
    }
    const GainFigures want = gainFigures(db(), QDate(2026, 12, 14), QDate(2026, 12, 14), true);
    EXPECT_EQ(want.sales, 1000);
    const struct {
        const char* box;
        QString shown;
    } shown[] = {{"E_recieve", gainMoneyText(want.received)}, {"E_sale", gainMoneyText(want.sales)},
                 {"E_gross", gainMoneyText(want.gross)},      {"E_income", gainMoneyText(want.incomes)},
                 {"E_payout", gainMoneyText(want.payouts)},   {"E_balance", gainMoneyText(want.balance)},
                 {"E_profit", gainMoneyText(want.profit)},    {"E_rate", want.rate},
                 {"E_stock", gainMoneyText(want.stock)},      {"E_buy", gainMoneyText(want.cost)}};
    for (const auto& f : shown)
        EXPECT_EQ(child<QLineEdit>(w.get(), f.box)->text(), f.shown) << f.box;
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Cancel from the progress box: no figures of an older run stay
    {
        GainWorkerHold hold("backgroundRead.opened");
        QTest::mouseClick(child<QPushButton>(w.get(), "BB_stat"), Qt::LeftButton);
        auto* box = shownProgress(w.get());
        ASSERT_TRUE(box);
        QTest::mouseClick(child<QPushButton>(box, "Bcancel"), Qt::LeftButton);
        hold.release();
        qvtest::waitForStatRun(w.get());
    }
    EXPECT_EQ(sale->text(), u"0.00"_s);
    EXPECT_EQ(child<QLineEdit>(w.get(), "E_stock")->text(), u"0.00"_s);
    EXPECT_EQ(child<QLineEdit>(w.get(), "E_rate")->text(), u"0"_s);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QTest::mouseClick(child<QPushButton>(w.get(), "BB_stat"), Qt::LeftButton);
    qvtest::waitForStatRun(w.get());
    EXPECT_EQ(sale->text(), u"1000.00"_s);
    EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
}

// A second counter on the same file, writing from the profit analysis's worker thread
// between two slices: at the middle slice of the first run or of every run, on a
// connection of this process that waits for no lock (a write that finds the file held
// fails at once), or as a program of its own. Its change moves 1000 of money and 10 of
// amount from the first sale's line to the last's, so the figures of the data stay the
// same and a run that saw half of it shows figures the data never held.
struct GainCounter {
    static inline sqlite3* handle = nullptr;
    static inline QString file, child; // as a program of its own when child is set
    static inline std::atomic<int> steps{0};
    static inline int runSteps = 0; // the slices of one undisturbed run (0: only count)
    static inline bool everyRun = false;
    static inline std::atomic<int> writes{0};
    static inline int sign = 1;
    static void atStep(const char* what)
    {
        if (qstrcmp(what, "backgroundRead.slice") != 0 ||
            QThread::currentThread() == QCoreApplication::instance()->thread())
            return;
        const int n = ++steps;
        if (runSteps == 0 || (everyRun ? n % runSteps : n) != runSteps / 2)
            return;
        const QString sql = QStringLiteral("update S_SaleSlave set SaleSlaveMoney = SaleSlaveMoney - %1, "
                                           "SaleSlaveAmount = SaleSlaveAmount - %2 where SaleNo = 'G01';"
                                           "update S_SaleSlave set SaleSlaveMoney = SaleSlaveMoney + %1, "
                                           "SaleSlaveAmount = SaleSlaveAmount + %2 where SaleNo = 'G30';")
                                .arg(1000 * sign)
                                .arg(10 * sign);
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

// Every figure as the window shows it.
QStringList shownFigures(QWidget* w)
{
    QStringList out;
    for (const char* box : {"E_recieve", "E_sale", "E_gross", "E_income", "E_payout", "E_balance", "E_profit",
                            "E_rate", "E_stock", "E_buy"})
        out << child<QLineEdit>(w, box)->text();
    return out;
}

QStringList figureTexts(const GainFigures& g)
{
    return {gainMoneyText(g.received), gainMoneyText(g.sales),   gainMoneyText(g.gross),   gainMoneyText(g.incomes),
            gainMoneyText(g.payouts),  gainMoneyText(g.balance), gainMoneyText(g.profit),  g.rate,
            gainMoneyText(g.stock),    gainMoneyText(g.cost)};
}

// The profit analysis reads its sums in slices of the standard budget (here a row
// each, the clock standing still), by date for a period and by row for every date:
// a second counter's change written between two of them goes through at once, and the
// run that saw it go by runs again, so the figures are those of one state of the data;
// when every run sees a change, the last run's figures come with the note under them,
// and 统计 with the data at rest takes it away.
TEST_F(GainStatTest, ASecondCountersChangeBetweenSlicesNeitherWaitsNorIsCountedHalf)
{
    constexpr int kSales = 30;
    for (int i = 1; i <= kSales; ++i) // the first sale earliest by date and by line, the last latest
        sale(u"G%1"_s.arg(i, 2, 10, QChar(u'0')),
             QDateTime(QDate(2026, 1, 1).addDays(10 * i), QTime(9, 0)).toString(u"yyyy-MM-dd HH:mm:ss"_s), 20,
             2000 + i, 50, true);
    run(u"insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY) select SaleNo, SaleDate, 1500 "
        u"from S_SaleMaster"_s);
    run(u"insert into S_IncomeList (IncomeDate, IncomeName, IncomeMoney) values ('2026-06-01 10:00:00', '租金', 300)"_s);
    run(u"with recursive n(i) as (select 1 union all select i + 1 from n where i < 10) insert into S_PayoutList "
        u"(PayoutDate, PayoutName, PayoutMoney) select '2026-07-' || (10 + i) || ' 08:00:00', '房租', 40 + i from n"_s);
    // every sale line, receipt, income, payout and goods item is a row of a slice
    constexpr int kRows = kSales + kSales + 1 + 10 + 2;
    const QByteArray file = QByteArray(sqlite3_db_filename(qv::db::rawHandle(db()), "main"));
    ASSERT_EQ(sqlite3_open(file.constData(), &GainCounter::handle), SQLITE_OK);
    sqlite3_busy_timeout(GainCounter::handle, 0);
    GainCounter::file = QString::fromUtf8(file);
    const qv::db::SliceBudget standard = qv::db::Slices::standardBudget();
    qv::db::Slices::setStandardBudget({1, standard.ms});
    registerFinanceOpeners();
    qv::ui::Modal<TFGainStat> w(nullptr);
    qvtest::waitForStatRun(w.get());
    w->show();
    auto* stat = child<QPushButton>(w.get(), "BB_stat");
    auto* note = child<QLabel>(w.get(), "L_dataChanged");
    const struct {
        const char* name;
        QDate first, last;
    } periods[] = {{"a year", QDate(2026, 1, 1), QDate(2026, 12, 31)}, {"every date", {}, {}}};
    const struct {
        const char* name;
        bool everyRun, process;
    } changes[] = {{"changed once", false, false},
                   {"changed during every run", true, false},
                   {"changed once by a second program", false, true}};
    for (const auto& p : periods) {
        child<qv::ui::DateBox>(w.get(), "DTP_begin")->setDate(p.first);
        child<qv::ui::DateBox>(w.get(), "DTP_end")->setDate(p.last);
        const QStringList want = figureTexts(gainFigures(db(), p.first, p.last, false));
        ASSERT_NE(want[1], u"0.00"_s);
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(p.name) + ", " + change.name);
            GainCounter::child = change.process ? qvtest::binDir() + u"/second_counter_child"_s : QString();
            // an undisturbed run, its slices counted
            GainCounter::steps = 0;
            GainCounter::runSteps = 0;
            qv::steps::listener = &GainCounter::atStep;
            QTest::mouseClick(stat, Qt::LeftButton);
            qvtest::waitForStatRun(w.get());
            const int runSteps = GainCounter::steps;
            EXPECT_GT(runSteps, kRows) << "the sums were not read in slices of the budget";
            EXPECT_EQ(shownFigures(w.get()), want);
            EXPECT_FALSE(note->isVisible());
            // the same run with the second counter's change in the middle
            GainCounter::steps = 0;
            GainCounter::writes = 0;
            GainCounter::everyRun = change.everyRun;
            GainCounter::runSteps = runSteps;
            QTest::mouseClick(stat, Qt::LeftButton);
            qvtest::waitForStatRun(w.get());
            qv::steps::listener = nullptr;
            GainCounter::runSteps = 0;
            if (!change.everyRun) {
                EXPECT_EQ(GainCounter::writes, 1);
                EXPECT_EQ(shownFigures(w.get()), want);
                EXPECT_FALSE(note->isVisible());
            } else {
                EXPECT_EQ(GainCounter::writes, qv::db::kReadAttempts);
                EXPECT_TRUE(note->isVisible());
                EXPECT_EQ(note->text(), u"统计期间数据有变动，以上数字可能不准确，请重新统计。"_s);
                // 统计 again with the data at rest: the figures of the data, no note
                QTest::mouseClick(stat, Qt::LeftButton);
                qvtest::waitForStatRun(w.get());
                EXPECT_EQ(shownFigures(w.get()), want);
                EXPECT_FALSE(note->isVisible());
            }
            EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
        }
    }
    qv::db::Slices::setStandardBudget(standard);
    GainCounter::child.clear();
    sqlite3_close(GainCounter::handle);
    GainCounter::handle = nullptr;
}

} // namespace
