// The goods, customer and month statistics as the user meets them while they sum on
// their worker: the clerk's sale, a ring's call record and a timed send's claim
// written meanwhile go through at once, and the rows shown are those of the data
// after them; the progress box's Cancel leaves an empty, usable window.
#include "CallLog.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "Db.h"
#include "GridKit.h"
#include "SaleSave.h"
#include "SaleMonthRules.h"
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
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <condition_variable>
#include <mutex>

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

} // namespace
