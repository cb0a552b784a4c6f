// The goods, customer and month statistics read in slices: their rows are the rows of
// their statements whatever the slices' size and the period (ties of sale dates at
// a slice's end, sales without a date or a customer, lines of a sale that is gone, a
// line whose sale number differs in case, deleted goods and customers, missing
// amounts); a sale, a call's record and a claimed message written between two slices
// neither wait nor fail, as the same write inside one statement's read does.
#include "CallLog.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "SaleSave.h"
#include "SaleStatSums.h"
#include "SmsOutbox.h"
#include "WorkSteps.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace qv::finance;

namespace {

// A value as a test compares it: numbers to six places (sums added in another order
// may differ in the last bits), NULL apart from 0.
QString cell(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return u"∅"_s;
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return QString::number(v.toDouble(), 'f', 6);
    return v.toString();
}

QStringList lines(const qv::db::ReadRows& r)
{
    QStringList out;
    for (const auto& row : r.rows) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << cell(v);
        out << cells.join(u'|');
    }
    return out;
}

class StatSlicesTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        const QString dir = run(u"insert into S_ClassType (prentId, nodeName) values (null, '老客户')"_s)
                                .lastInsertId()
                                .toString();
        const auto customer = [&](const QString& name, const QVariant& node) {
            return run(u"insert into S_CustomInfo (CustomName, CustomCompany, nodeId, NowPoint, MobileNo) values "
                       u"(?, ?, ?, 5, ?)"_s,
                       {name, name + u"公司"_s, node, u"1390000"_s + name})
                .lastInsertId()
                .toInt();
        };
        jia = customer(u"甲"_s, dir);
        yi = customer(u"乙"_s, 999); // its directory is gone
        const int gone = customer(u"丙"_s, dir);
        const auto goods = [&](const QString& no, const QString& name, const QString& size) {
            return run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, StrDef1, GoodsUnit, GoodsPrice) "
                       u"values (1, ?, ?, ?, '件', 10)"_s,
                       {no, name, size})
                .lastInsertId()
                .toInt();
        };
        tea = goods(u"T1"_s, u"绿茶"_s, u"500g"_s);
        cup = goods(u"C1"_s, u"茶杯"_s, QString());
        const int old = goods(u"O1"_s, u"旧货"_s, QString());
        const auto sale = [&](const QString& no, const QVariant& date, const QVariant& custom, const QVariant& money) {
            run(u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID, saleMoney, mrefDef1, RECIEVEMONEY, "
                u"NOTRECIEVEMONEY) values (?, ?, ?, ?, 1.5, ?, 0.25)"_s,
                {no, date, custom, money, money});
        };
        const auto line = [&](const QString& no, int g, const QVariant& qty, const QVariant& money,
                              const QVariant& cost) {
            run(u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlaveMoney, srefDef1) values "
                u"(?, ?, ?, ?, ?)"_s,
                {no, g, qty, money, cost});
        };
        // three sales in one second: a slice's end falls among them
        sale(u"A1"_s, u"2026-03-05 10:00:00"_s, jia, 100);
        sale(u"A2"_s, u"2026-03-05 10:00:00"_s, yi, 20.05);
        sale(u"A3"_s, u"2026-03-05 10:00:00"_s, {}, 7);
        sale(u"B1"_s, u"2026-01-31 23:59:59"_s, jia, {});
        sale(u"B2"_s, u"2026-02-01 00:00:00"_s, gone, 30);
        sale(u"B3"_s, {}, jia, 40); // no date: in no period
        sale(u"B4"_s, u"2025-12-31 12:00:00"_s, yi, -12.5);
        sale(u"b5"_s, u"2026-04-30 18:00:00"_s, jia, 9.99);
        line(u"A1"_s, tea, 3, 10.005, 1.115);
        line(u"A1"_s, cup, 1, 15, {});
        line(u"A2"_s, tea, -2, -7.125, 2.005);
        line(u"A3"_s, old, 1.5, 0.015, 0);
        line(u"B1"_s, cup, {}, {}, 3);
        line(u"B2"_s, tea, 0.333, 1, 2.675);
        line(u"B3"_s, cup, 7, 70, 5);
        line(u"B4"_s, old, 2, 20, 6);
        line(u"B5"_s, tea, 1, 8.8, 4); // its sale is "b5": one sale, as the join compares
        line(u"B5"_s, cup, 2, 3.3, 1);
        line(u"GONE"_s, tea, 5, 50, 1); // a line of no sale
        // rows whose id is 0 or below, as old files and other tools hold them
        run(u"insert into S_SaleMaster (SaleMasterID, SaleNo, SaleDate, CustomID, saleMoney, mrefDef1, RECIEVEMONEY, "
            u"NOTRECIEVEMONEY) values (0, 'Z0', '2026-03-05 09:00:00', ?, 1000, 2, 1000, 0), "
            u"(-7, 'Z7', '2025-12-31 23:00:00', ?, 887887, 3, 0, 887887)"_s,
            {jia, jia});
        run(u"insert into S_SaleSlave (SaleSlaveID, SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlaveMoney, srefDef1) "
            u"values (-5, 'A1', ?, 1000, 1000000, 0.5), (0, 'Z7', ?, 2, 4, 1)"_s,
            {tea, cup});
        run(u"insert into S_GoodsLib (GoodsLibId, GoodsTypeId, GoodsNo, GoodsName, GoodsUnit, GoodsPrice) "
            u"values (-3, 1, 'N3', '负号货', '件', 1)"_s);
        run(u"insert into S_CustomInfo (CustomId, CustomName, nodeId, NowPoint) values (0, '零', ?, 1)"_s, {dir});
        run(u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID, saleMoney) values ('Z9', '2026-02-02 08:00:00', "
            u"0, 33)"_s);
        line(u"Z9"_s, -3, 3, 33, 2);
        run(u"delete from S_GoodsLib where GoodsLibId = ?"_s, {old});
        run(u"delete from S_CustomInfo where CustomId = ?"_s, {gone});
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(db(), sql, p); }
    // The statement's rows, read whole, in the order of the given column.
    QStringList reference(const StatQuery& q, const QString& order)
    {
        QStringList out;
        QSqlQuery r = run(u"select * from ("_s + q.sql + u") order by "_s + order, q.params);
        while (r.next()) {
            QStringList cells;
            for (int i = 0; i < r.record().count(); ++i)
                cells << cell(r.value(i));
            out << cells.join(u'|');
        }
        return out;
    }
    int jia = 0, yi = 0, tea = 0, cup = 0;
};

// Slices of a few rows each (the time budget out of reach: the rows end them), and the
// goods statistic's lines also read in parts on more connections at once.
const struct {
    int rows;
    int readers;
} kSlicings[] = {{1, 1}, {1, 3}, {2, 2}, {3, 1}, {4000, 3}};

TEST_F(StatSlicesTest, SlicedSumsAreTheStatementsRows)
{
    const StatPeriod periods[] = {{},
                                  {QDate(2026, 3, 5), {}},
                                  {{}, QDate(2026, 3, 5)},
                                  {QDate(2026, 2, 1), QDate(2026, 3, 5)},
                                  {QDate(2026, 1, 31), QDate(2026, 1, 31)},
                                  {QDate(2027, 1, 1), QDate(2027, 12, 31)}};
    qv::db::Slices slices(db());
    for (const auto& slicing : kSlicings) {
        slices.setBudget({slicing.rows, 1'000'000});
        for (const StatPeriod& p : periods) {
            SCOPED_TRACE(QStringLiteral("slices of %1 rows on %4, %2 to %3")
                             .arg(slicing.rows)
                             .arg(p.from.toString(Qt::ISODate), p.to.toString(Qt::ISODate))
                             .arg(slicing.readers)
                             .toStdString());
            const qv::db::ReadRows goods = sumGoodsSale(slices, p, {slicing.readers});
            EXPECT_EQ(lines(goods), reference(goodsSaleQuery(p), u"GoodsLibId"_s));
            EXPECT_EQ(lines(sumCustomSale(slices, p)), reference(customSaleQuery(p), u"CustomId"_s));
        }
        const struct {
            QDate first, last;
            SaleMonthGoods goods;
        } months[] = {{QDate(2025, 12, 1), QDate(2026, 12, 31), {}},
                      {QDate(2026, 1, 1), QDate(2026, 4, 30), {u"绿茶"_s, {}, {}}},
                      {QDate(2026, 1, 1), QDate(2026, 4, 30), {u"绿茶"_s, u"T1"_s, u"500g"_s}},
                      {QDate(2026, 3, 5), QDate(2026, 3, 5), {}},
                      {QDate(2026, 1, 1), QDate(2026, 12, 31), {{}, u"X9"_s, {}}}};
        for (const auto& m : months) {
            SCOPED_TRACE(QStringLiteral("months %1 to %2 of %3")
                             .arg(m.first.toString(Qt::ISODate), m.last.toString(Qt::ISODate), m.goods.name)
                             .toStdString());
            EXPECT_EQ(lines(sumSaleMonth(slices, m.first, m.last, m.goods)).join(u'\n').toStdString(),
                      reference(saleMonthQuery(m.first, m.last, m.goods), u"TempMonthId"_s).join(u'\n').toStdString());
        }
    }
}

// The columns are the statements' own, so the window's table and its grid read them by name.
TEST_F(StatSlicesTest, TheColumnsAreTheStatementsColumns)
{
    qv::db::Slices slices(db());
    const auto names = [this](const StatQuery& q) {
        QStringList out;
        QSqlQuery r = run(u"select * from ("_s + q.sql + u") limit 0"_s, q.params);
        for (int i = 0; i < r.record().count(); ++i)
            out << r.record().fieldName(i);
        return out;
    };
    EXPECT_EQ(sumGoodsSale(slices, {}).columns, names(goodsSaleQuery({})));
    EXPECT_EQ(sumCustomSale(slices, {}).columns, names(customSaleQuery({})));
    const QDate first(2026, 1, 1), last(2026, 12, 31);
    EXPECT_EQ(sumSaleMonth(slices, first, last, {}).columns, names(saleMonthQuery(first, last, {})));
}

// What the clerk's connection writes while a statistic reads on a connection of its
// own: a sale, a ring's call record and a timed send's claim of a waiting message.
// The clerk's connection waits for no lock here: a write that finds the file held
// fails at once instead of after the busy time-out.
struct ClerkWrites {
    QSqlDatabase db;
    int goodsLibId = 0;
    int done = 0, failed = 0;
    QStringList errors;

    void writeAll()
    {
        qv::sales::SaleDraft d;
        d.saleDate = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
        qv::sales::SaleLineDraft l;
        l.goodsLibId = goodsLibId;
        l.amount = 4;
        l.price = 2.5;
        l.money = 10;
        l.cost = 1;
        d.lines.push_back(l);
        try {
            qv::sales::saveNewSale(db, d, d.saleDate).saved() ? ++done : ++failed;
        } catch (const qv::db::DbError& e) {
            ++failed;
            errors << e.text();
        }
        try {
            qv::calls::appendCall(db, {u"-1"_s, {}, {}, u"13900000009"_s, u"13900000009"_s, u"手机来电"_s},
                                  QDateTime(QDate(2026, 3, 5), QTime(10, 1)));
            ++done;
        } catch (const qv::db::DbError& e) {
            ++failed;
            errors << e.text();
        }
        try {
            qv::sms::claimNext(db, u"全部"_s, qv::sms::newRunMark(QDateTime(QDate(2026, 3, 5), QTime(10, 2)))) ? ++done
                                                                                                             : ++failed;
        } catch (const qv::db::DbError& e) {
            ++failed;
            errors << e.text();
        }
    }
};

ClerkWrites* g_writes = nullptr;
void writeBetweenSlices(const char* what)
{
    if (g_writes && qstrcmp(what, "backgroundRead.slice") == 0)
        g_writes->writeAll();
}

TEST_F(StatSlicesTest, TheClerksWritesBetweenSlicesNeitherWaitNorFail)
{
    // a message waiting for every claim
    run(u"with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) insert into Ready_sms "
        u"(SmsInfo, MobileNo, MobileType) select '到货通知', '139' || (10000000 + i), '移动' from n"_s);
    // the statistic reads on a connection of its own, as its worker does
    QString why;
    const QString reader = u"statSlicesReader"_s;
    const QString file = QString::fromUtf8(sqlite3_db_filename(qv::db::rawHandle(db()), "main"));
    ASSERT_TRUE(qv::db::openExisting(reader, file, &why)) << why.toStdString();
    {
        const QSqlDatabase own = QSqlDatabase::database(reader, false);
        run(u"pragma busy_timeout = 0"_s);
        ClerkWrites writes{db(), cup, 0, 0, {}};

        // the fault this guards against: a statement read whole holds the file, and a
        // write inside it fails
        qv::db::readRows(own, goodsSaleQuery({}).sql, goodsSaleQuery({}).params, [&](const qv::db::RowView&) {
            if (writes.done + writes.failed == 0)
                writes.writeAll();
        });
        EXPECT_GT(writes.failed, 0) << "a write inside one statement's read";

        const struct {
            const char* name;
            std::function<void(qv::db::Slices&)> read;
        } stats[] = {
            // one reader: the clerk's writes come between its slices
            {"goods", [](qv::db::Slices& s) { sumGoodsSale(s, {}, {1}); }},
            {"goods of a period", [](qv::db::Slices& s) { sumGoodsSale(s, {QDate(2026, 1, 1), {}}, {1}); }},
            {"customers", [](qv::db::Slices& s) { sumCustomSale(s, {}); }},
            {"customers of a period", [](qv::db::Slices& s) { sumCustomSale(s, {QDate(2026, 1, 1), {}}); }},
            {"months", [](qv::db::Slices& s) {
                 sumSaleMonth(s, QDate(2026, 1, 1), QDate(2026, 12, 31), {u"绿茶"_s, {}, {}});
             }},
        };
        for (const auto& stat : stats) {
            SCOPED_TRACE(stat.name);
            ClerkWrites between{db(), cup, 0, 0, {}};
            g_writes = &between;
            qv::steps::listener = &writeBetweenSlices;
            {
                qv::db::Slices slices(own);
                slices.setBudget({2, 1'000'000});
                stat.read(slices);
            }
            qv::steps::listener = nullptr;
            g_writes = nullptr;
            EXPECT_GT(between.done, 6); // written between several slices
            EXPECT_EQ(between.failed, 0) << between.errors.join(u'|').toStdString();
        }
        // read again after the writes: the statements' rows of the data as it is now
        qv::db::Slices slices(own);
        EXPECT_EQ(lines(sumGoodsSale(slices, {})), reference(goodsSaleQuery({}), u"GoodsLibId"_s));
        EXPECT_EQ(lines(sumCustomSale(slices, {})), reference(customSaleQuery({}), u"CustomId"_s));
        run(u"pragma busy_timeout = 5000"_s);
    }
    QSqlDatabase::removeDatabase(reader);
}

// A slice's rows are taken after its statement has ended its read of the file: the
// clerk's writes made while the job takes them go through at once, whether the rows
// came from one statement read whole or from slices of a budget.
TEST_F(StatSlicesTest, ASlicesRowsAreTakenAfterItsReadOfTheFileEnds)
{
    run(u"with recursive n(i) as (select 1 union all select i + 1 from n where i < 50) insert into Ready_sms "
        u"(SmsInfo, MobileNo, MobileType) select '到货通知', '139' || (10000000 + i), '移动' from n"_s);
    QString why;
    const QString reader = u"statSlicesTaker"_s;
    const QString file = QString::fromUtf8(sqlite3_db_filename(qv::db::rawHandle(db()), "main"));
    ASSERT_TRUE(qv::db::openExisting(reader, file, &why)) << why.toStdString();
    {
        const QSqlDatabase own = QSqlDatabase::database(reader, false);
        run(u"pragma busy_timeout = 0"_s);
        const QString lines = u"select SaleSlaveID, SaleNo, SaleSlaveMoney from S_SaleSlave"_s;
        const struct {
            const char* name;
            std::function<void(qv::db::Slices&, const std::function<void(const qv::db::SliceRow&)>&)> read;
        } reads[] = {
            {"read whole", [&](qv::db::Slices& s, const auto& onRow) { s.read(lines, {}, onRow); }},
            {"read by key", [&](qv::db::Slices& s, const auto& onRow) {
                 s.readKeyed({lines + u" order by SaleSlaveID"_s, {},
                              lines + u" where SaleSlaveID > :after order by SaleSlaveID"_s, {}, 0, true},
                             onRow);
             }},
        };
        for (const auto& r : reads) {
            SCOPED_TRACE(r.name);
            ClerkWrites writes{db(), cup, 0, 0, {}};
            int rows = 0;
            const int before = qv::db::scalar(db(), u"select count(*) from ("_s + lines + u")"_s).toInt();
            qv::db::Slices slices(own);
            slices.setBudget({5, 1'000'000});
            r.read(slices, [&](const qv::db::SliceRow& row) {
                ++rows;
                if (row.toInt64(0) % 4 == 0)
                    writes.writeAll();
            });
            EXPECT_GE(rows, before); // the lines written by key order come in the later slices
            EXPECT_GT(writes.done, 0);
            EXPECT_EQ(writes.failed, 0) << writes.errors.join(u'|').toStdString();
        }
        run(u"pragma busy_timeout = 5000"_s);
    }
    QSqlDatabase::removeDatabase(reader);
}

// A slice reads for its time on the program's clock: it ends when the clock has gone
// on by its budget (looked at every eight rows), with rows of its budget to spare, and
// the next slice goes on from the next key; every row is read once, in key order.
int g_slices = 0;
void countSlices(const char* what)
{
    if (qstrcmp(what, "backgroundRead.slice") == 0)
        ++g_slices;
}

TEST_F(StatSlicesTest, ASliceEndsWhenItsTimeOnTheProgramsClockIsUp)
{
    run(u"create table Keys (k integer primary key)"_s);
    run(u"with recursive n(i) as (select 1 union all select i + 1 from n where i < 100) insert into Keys select i "
        u"from n"_s);
    QString why;
    const QString reader = u"statSlicesClock"_s;
    const QString file = QString::fromUtf8(sqlite3_db_filename(qv::db::rawHandle(db()), "main"));
    ASSERT_TRUE(qv::db::openExisting(reader, file, &why)) << why.toStdString();
    {
        const QSqlDatabase own = QSqlDatabase::database(reader, false);
        // each row read moves the program's clock on by the milliseconds given
        static int msPerRow = 0;
        sqlite3_create_function(
            qv::db::rawHandle(own), "tick", 0, SQLITE_UTF8, nullptr,
            [](sqlite3_context* c, int, sqlite3_value**) {
                qv::Clock::advance(msPerRow);
                sqlite3_result_int(c, 1);
            },
            nullptr, nullptr);
        qv::Clock::setFixed(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
        const struct {
            int msPerRow, budgetMs, rowsPerSlice;
        } cases[] = {{0, 20, 100}, {5, 20, 8}, {1, 20, 24}, {3, 20, 8}, {2, 40, 24}, {30, 20, 8}};
        for (const auto& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 ms a row, %2 ms a slice").arg(c.msPerRow).arg(c.budgetMs).toStdString());
            msPerRow = c.msPerRow;
            qv::db::Slices slices(own);
            slices.setBudget({1000, c.budgetMs});
            QList<qint64> keys;
            g_slices = 0;
            qv::steps::listener = &countSlices;
            slices.readKeyed({u"select k, tick() from Keys order by k"_s, {},
                              u"select k, tick() from Keys where k > :after order by k"_s, {}, 0, true},
                             [&keys](const qv::db::SliceRow& r) { keys << r.toInt64(0); });
            qv::steps::listener = nullptr;
            QList<qint64> all;
            for (int k = 1; k <= 100; ++k)
                all << k;
            EXPECT_EQ(keys, all);
            EXPECT_EQ(g_slices, (100 + c.rowsPerSlice - 1) / c.rowsPerSlice);
        }
        qv::Clock::reset();
    }
    QSqlDatabase::removeDatabase(reader);
}

} // namespace
