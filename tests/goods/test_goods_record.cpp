// The goods row below every window: new-row values, load, insert and update,
// lengths, and an update that keeps what other counters saved meanwhile.
#include "DatabaseTest.h"
#include "Db.h"
#include "GoodsRecord.h"
#include "LoadedRow.h"
#include "Money.h"

#include <QSqlDatabase>
#include <QUuid>

using namespace Qt::StringLiterals;
using namespace qv::goods;

namespace {

// Fixture for the functions that build, load and save one goods row. Tests save through
// saveGoods() and then mostly read the table by plain SQL through column(), so a value is judged
// by what is stored and not just by what the record says.
class GoodsRecordTest : public qvtest::DatabaseTest {
protected:
    QSqlDatabase db() const { return dm->ADOConn(); }
    // A complete new row that passes the save's checks and is not stored yet. Saving the result of
    // a second call would insert a second row, so a test that counts rows has to keep one saved
    // record and load it again by its id.
    GoodsRecord filled() const
    {
        GoodsRecord r = newGoods(3, QDate(2026, 5, 6));
        r.goodsNo = u"A-001"_s;
        r.goodsName = u"绿茶"_s;
        r.goodsUnit = u"盒"_s;
        r.goodsPrice = 10;
        r.goodsPy = u"LC"_s;
        return r;
    }
    QVariant column(int id, const QString& name) const
    {
        return qv::db::scalar(db(), u"select "_s + name + u" from S_GoodsLib where GoodsLibId = ?"_s, {id});
    }
};

TEST_F(GoodsRecordTest, NewRowValues)
{
    const GoodsRecord r = newGoods(7, QDate(2026, 5, 6));
    EXPECT_TRUE(r.isNew());
    EXPECT_EQ(r.goodsTypeId, 7);
    EXPECT_EQ(r.goodsStock, 0.0);
    EXPECT_EQ(r.goodsPoint, 0.0);
    EXPECT_EQ(r.riskyStock, 1.0);
    EXPECT_EQ(r.saleAmount, 0.0);
    EXPECT_EQ(r.lastPrice, 0.0);
    EXPECT_EQ(r.buyNowPrice, 0.0);
    EXPECT_EQ(r.intDef1, 2);
    // The date handed to newGoods() comes back as the start of that day, so the expected value
    // does not depend on the day the test runs.
    EXPECT_EQ(r.beginUpDate, QDate(2026, 5, 6).startOfDay());
}

TEST_F(GoodsRecordTest, InsertThenLoadGivesEveryColumnBack)
{
    GoodsRecord r = filled();
    r.goodsBar = u"6901234567890"_s;
    r.realDef1 = 8.5;
    r.daySale = 7.25;
    r.goodsRemark = u"备注"_s;
    r.goodsPic = u"/tmp/a.jpg"_s;
    r.strDef1 = u"500g"_s;
    r.strDef2 = u"易碎"_s;
    r.strDef3 = u"A架"_s;
    r.intDef1 = 4;
    // newGoods() filled both numbers with 0; emptying them here makes sure the zeros found below
    // come from the insert itself.
    r.goodsStock.reset();
    r.goodsPoint.reset();
    // The record is passed by reference: the save writes the new id and the stored stock back into
    // it, and the checks below rely on both.
    saveGoods(db(), r);
    ASSERT_GT(r.goodsLibId, 0);
    EXPECT_EQ(r.goodsStock, 0.0) << "an empty stock is stored as 0";
    bool found = false;
    const GoodsRecord back = loadGoods(db(), r.goodsLibId, &found);
    ASSERT_TRUE(found);
    // goodsFields() and loadedValues share one index, so a difference is reported with its column
    // name. The saved record must hold the same loaded values as a fresh load, because a later
    // save compares against them.
    for (qsizetype i = 0; i < goodsFields().size(); ++i)
        EXPECT_EQ(back.loadedValues[i], r.loadedValues[i]) << goodsFields()[i].column.toStdString();
    EXPECT_EQ(back.goodsName, u"绿茶"_s);
    EXPECT_EQ(back.daySale, 7.25);
    EXPECT_EQ(back.intDef1, 4);
    EXPECT_EQ(column(r.goodsLibId, u"GoodsStock"_s).toDouble(), 0.0);
    // Asked apart from the value, since a null would also have passed as 0.0 in the line above.
    EXPECT_FALSE(column(r.goodsLibId, u"GoodsStock"_s).isNull());
    EXPECT_FALSE(column(r.goodsLibId, u"GoodsPoint"_s).isNull());
}

TEST_F(GoodsRecordTest, TooLongTextIsRefusedNamingTheColumn)
{
    // The pointer to member lets one loop put its text into a different field for each case.
    struct Case {
        const char* column;
        QString GoodsRecord::*member;
        int limit;
    };
    const Case cases[] = {
        {"GoodsNo", &GoodsRecord::goodsNo, 40},
        {"GoodsUnit", &GoodsRecord::goodsUnit, 10},
        {"StrDef3", &GoodsRecord::strDef3, 100},
    };
    for (const Case& c : cases) {
        GoodsRecord r = filled();
        // Text of exactly the limit fits and one more character does not: 10 characters pass for
        // GoodsUnit, 11 are refused.
        r.*c.member = QString(c.limit, u'x');
        EXPECT_TRUE(tooLongText(db(), r).isEmpty()) << c.column;
        r.*c.member = QString(c.limit + 1, u'x');
        try {
            saveGoods(db(), r);
            // Reached when saveGoods() returned without throwing; the loop then still goes on to
            // the next case.
            ADD_FAILURE() << c.column << " too long was saved";
        } catch (const qv::db::DbError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromLatin1(c.column))) << e.what();
        }
    }
    // The texts that fit went through tooLongText() alone and were not saved, so a row here could
    // only come from a refused save.
    EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_GoodsLib"_s).toInt(), 0);
}

TEST_F(GoodsRecordTest, UpdateKeepsASaleSavedMeanwhileOnAnotherConnection)
{
    GoodsRecord r = filled();
    r.goodsStock = 10;
    saveGoods(db(), r);
    // Loaded while the row holds stock 10 and sold quantity 0; this is the state the editor
    // compares with when it saves later.
    GoodsRecord held = loadGoods(db(), r.goodsLibId);

    // another counter sells 2 while the editor holds the row
    const QString name = QUuid::createUuid().toString();
    {
        // A second connection needs a name of its own, because addDatabase() with a name in use
        // replaces that connection. The inner block ends the life of this handle before
        // removeDatabase(), which must not run while a handle still refers to the connection.
        QSqlDatabase other = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        other.setDatabaseName(db().databaseName());
        ASSERT_TRUE(other.open());
        qv::db::run(other,
                    u"update S_GoodsLib set GoodsStock = GoodsStock - 2, SaleAmount = SaleAmount + 2, "
                    u"LastSaleDate = '2026-05-07 00:00:00' where GoodsLibId = ?"_s,
                    {r.goodsLibId});
        other.close();
    }
    QSqlDatabase::removeDatabase(name);

    // Just the price differs from what was loaded, so the save has to leave the other counter's
    // stock (10 - 2 = 8), sold quantity (0 + 2 = 2) and last sale date as they are.
    held.goodsPrice = 12;
    saveGoods(db(), held);
    EXPECT_EQ(column(r.goodsLibId, u"GoodsPrice"_s).toDouble(), 12.0);
    EXPECT_EQ(column(r.goodsLibId, u"GoodsStock"_s).toDouble(), 8.0);
    EXPECT_EQ(column(r.goodsLibId, u"SaleAmount"_s).toDouble(), 2.0);
    EXPECT_EQ(column(r.goodsLibId, u"LastSaleDate"_s).toString(), u"2026-05-07 00:00:00"_s);
    EXPECT_EQ(held.saleAmount, 2.0) << "the record shows what the row now holds";

    // a stock counted over a stock another sale moved meanwhile moves the stored stock
    // by the typed difference, as the batch grid does, and says so
    held.goodsStock = 50; // over the 10 loaded
    held.goodsName = u"红茶"_s;
    qv::db::run(db(), u"update S_GoodsLib set GoodsStock = 7 where GoodsLibId = ?"_s, {r.goodsLibId});
    const std::optional<StockMove> m = saveGoods(db(), held);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->moved());
    EXPECT_EQ(m->typed, 50.0);
    // The typed difference counts from the 10 first loaded, not from the 8 or 7 stored since: 50 -
    // 10 = 40, and 7 + 40 = 47.
    EXPECT_EQ(m->stored, 47.0);
    EXPECT_EQ(column(r.goodsLibId, u"GoodsStock"_s).toDouble(), 47.0);
    EXPECT_EQ(column(r.goodsLibId, u"GoodsName"_s).toString(), u"红茶"_s);
    EXPECT_EQ(held.goodsStock, 47.0) << "the record shows the stock stored";
    EXPECT_EQ(stockMovedText({*m}),
              u"\n\n其间其他用户的销售或进货已改动库存，目前库存按修改的差额保存：\n红茶（编号 %1）：输入 50.00，保存为 47.00"_s
                  .arg(r.goodsLibId));
    // counted again with nobody between: stored as typed, nothing to tell
    held.goodsStock = 7.125;
    // The last save made 47 both the stored stock and the one compared with, so the difference
    // leads exactly to the typed 7.125. A move is still returned because a stock was typed, but it
    // reports nothing moved.
    const std::optional<StockMove> again = saveGoods(db(), held);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->moved());
    EXPECT_EQ(column(r.goodsLibId, u"GoodsStock"_s).toDouble(), 7.125);
    EXPECT_TRUE(stockMovedText({*again}).isEmpty());
}

// Every number the editor's boxes write is bounded as the sale save is: a new row and a
// changed number beyond the bound are refused naming the box, nothing written; a stock
// the typed difference would carry beyond it too; a number left as loaded passes.
TEST_F(GoodsRecordTest, NumbersNoBoxCanShowAreRefusedNamingTheBox)
{
    const struct {
        const char* column;
        std::optional<double> GoodsRecord::*member;
        QString label;
    } cases[] = {
        {"GoodsPrice", &GoodsRecord::goodsPrice, u"默认零售价"_s}, {"RealDef1", &GoodsRecord::realDef1, u"默认批发价"_s},
        {"DaySale", &GoodsRecord::daySale, u"默认大客户价"_s},     {"LastPrice", &GoodsRecord::lastPrice, u"进货单价"_s},
        {"BuyNowPrice", &GoodsRecord::buyNowPrice, u"成本单价"_s}, {"GoodsStock", &GoodsRecord::goodsStock, u"目前库存"_s},
        {"riskyStock", &GoodsRecord::riskyStock, u"预警库存数"_s}, {"GoodsPoint", &GoodsRecord::goodsPoint, u"每件送积分"_s},
    };
    // The one row in the table. Each refused insert below must leave the count at 1, and each
    // refused update must leave this row's number alone.
    GoodsRecord stored = filled();
    saveGoods(db(), stored);
    for (const auto& c : cases) {
        for (const double v : {1e20, 1234567890123.0, -1e13, std::numeric_limits<double>::infinity()}) {
            SCOPED_TRACE(std::string(c.column) + " " + std::to_string(v));
            // The same number is tried on a new row, which takes the insert path, and on a loaded
            // row, where it counts as a changed number.
            for (const bool isNew : {true, false}) {
                GoodsRecord r = isNew ? filled() : loadGoods(db(), stored.goodsLibId);
                r.*c.member = v;
                // A picture of the column over the whole table, as id:value pairs. The coalesce is
                // needed because joining a null with || gives null, and group_concat would then
                // leave that row out.
                const QString before = qv::db::scalar(db(), u"select group_concat(GoodsLibId || ':' || "
                                                          u"coalesce(%1, ''), ',') from S_GoodsLib"_s.arg(
                                                              QLatin1StringView(c.column)))
                                           .toString();
                const auto fault = goodsNumberFault(r);
                ASSERT_TRUE(fault);
                EXPECT_EQ(fault->column, QLatin1StringView(c.column));
                EXPECT_EQ(fault->text, qv::money::outOfRangeText(c.label));
                try {
                    saveGoods(db(), r);
                    ADD_FAILURE() << "saved";
                } catch (const qv::db::RefusedValueError& e) {
                    EXPECT_EQ(e.text(), qv::money::outOfRangeText(c.label));
                }
                EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_GoodsLib"_s).toInt(), 1);
                EXPECT_EQ(qv::db::scalar(db(), u"select group_concat(GoodsLibId || ':' || coalesce(%1, ''), ',') "
                                               u"from S_GoodsLib"_s.arg(QLatin1StringView(c.column)))
                              .toString(),
                          before);
            }
        }
    }
    // the most a box shows is taken
    GoodsRecord r = loadGoods(db(), stored.goodsLibId);
    // Twelve nines pass, while the thirteen digits of 1234567890123 were refused above.
    r.goodsPrice = 999999999999.0;
    EXPECT_FALSE(goodsNumberFault(r));
    saveGoods(db(), r);
    // a number stored beyond the bound earlier, left as loaded, does not stop a save
    qv::db::run(db(), u"update S_GoodsLib set DaySale = 1e20 where GoodsLibId = ?"_s, {stored.goodsLibId});
    // Loading again makes 1e20 the loaded value, so it counts as unchanged; on the record held
    // before, the price would be compared with an older state.
    r = loadGoods(db(), stored.goodsLibId);
    r.goodsRemark = u"改"_s;
    EXPECT_FALSE(goodsNumberFault(r));
    saveGoods(db(), r);
    EXPECT_EQ(column(stored.goodsLibId, u"GoodsRemark"_s).toString(), u"改"_s);

    // the stock the typed difference makes: shown 0, typed just within, 100 taken in
    // between: refused naming the goods, nothing written
    r = loadGoods(db(), stored.goodsLibId);
    r.goodsStock = 999999999999.0;
    r.goodsRemark = u"再改"_s;
    qv::db::run(db(), u"update S_GoodsLib set GoodsStock = 100 where GoodsLibId = ?"_s, {stored.goodsLibId});
    // The typed number itself is within the bound. The fault appears in the save, which meets the
    // stored 100: 100 + (999999999999 - 0) = 1000000000099.
    EXPECT_FALSE(goodsNumberFault(r));
    try {
        saveGoods(db(), r);
        ADD_FAILURE() << "saved";
    } catch (const qv::db::RefusedValueError& e) {
        EXPECT_EQ(e.text(), qv::money::outOfRangeText(u"绿茶（编号 %1）的目前库存"_s.arg(stored.goodsLibId)));
    }
    EXPECT_EQ(column(stored.goodsLibId, u"GoodsStock"_s).toDouble(), 100.0);
    // The remark typed along with the refused stock is not stored either: the save takes the whole
    // row or nothing.
    EXPECT_EQ(column(stored.goodsLibId, u"GoodsRemark"_s).toString(), u"改"_s);
}

TEST_F(GoodsRecordTest, EmptySoldQuantityBecomesZeroButAStoredOneIsNeverWritten)
{
    // Inserted by SQL because saveGoods() would fill the empty numbers of a new row with 0, and
    // this test needs them null.
    qv::db::run(db(), u"insert into S_GoodsLib (GoodsTypeId, GoodsName, SaleAmount) values (1, 'x', null)"_s);
    const int id = qv::db::scalar(db(), u"select max(GoodsLibId) from S_GoodsLib"_s).toInt();
    GoodsRecord r = loadGoods(db(), id);
    EXPECT_FALSE(r.saleAmount);
    r.goodsName = u"y"_s;
    r.saleAmount = 99; // the editor never hands a sold quantity on
    saveGoods(db(), r);
    // A 0 here shows two things: the null was replaced, and the 99 set on the record was not
    // written.
    EXPECT_EQ(column(id, u"SaleAmount"_s).toDouble(), 0.0);
    EXPECT_FALSE(column(id, u"SaleAmount"_s).isNull());
    // an empty stock nobody typed into stays empty, so another counter's save of it is not refused
    EXPECT_TRUE(column(id, u"GoodsStock"_s).isNull());
    EXPECT_EQ(column(id, u"riskyStock"_s).toDouble(), 0.0);
}

TEST_F(GoodsRecordTest, GoodsNumberLookUp)
{
    GoodsRecord r = filled();
    r.goodsNo = u"O'Brien"_s;
    saveGoods(db(), r);
    EXPECT_TRUE(goodsNoExists(db(), u"O'Brien"_s));
    EXPECT_TRUE(goodsNoExists(db(), u"o'brien"_s)) << "numbers compare without case, as the old engine";
    // The third argument leaves the row with that id out, so a goods row being edited does not
    // collide with its own number.
    EXPECT_FALSE(goodsNoExists(db(), u"O'Brien"_s, r.goodsLibId));
    // A-001 is the number filled() gives, replaced before the save, so no row has it.
    EXPECT_FALSE(goodsNoExists(db(), u"A-001"_s));
}

} // namespace
