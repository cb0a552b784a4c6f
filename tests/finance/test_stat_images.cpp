// The goods and customer statistics' rows written straight into a database image on
// their worker are the rows of their statements and the same values, of the same
// kinds, as their rows read as values: text in Chinese, a customer without a company,
// one whose directory is gone, one deleted, goods deleted or without a size, sums
// that are whole numbers, reals or NULL.
#include "DatabaseTest.h"
#include "Db.h"
#include "ImageWriter.h"
#include "SaleStatSums.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <sqlite3.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace qv::finance;

namespace {

// A value with its kind: numbers to six places (sums added in another order may differ
// in the last bits), NULL apart from 0 and a whole number apart from a real.
QString kindAndValue(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return u"∅"_s;
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return u"i:"_s + QString::number(v.toLongLong());
    if (v.typeId() == QMetaType::Double)
        return u"r:"_s + QString::number(v.toDouble(), 'f', 6);
    return u"t:"_s + v.toString();
}

class StatImagesTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        const QVariant dir =
            run(u"insert into S_ClassType (prentId, nodeName) values (null, '老客户')"_s).lastInsertId();
        const auto customer = [&](const QString& name, const QVariant& company, const QVariant& node) {
            return run(u"insert into S_CustomInfo (CustomName, CustomCompany, nodeId, NowPoint, MobileNo) values "
                       u"(?, ?, ?, 5, ?)"_s,
                       {name, company, node, u"1390000"_s + name})
                .lastInsertId();
        };
        const QVariant jia = customer(u"甲"_s, u"甲公司"_s, dir), yi = customer(u"乙"_s, {}, 999),
                       bing = customer(u"丙"_s, u"丙公司"_s, dir), ding = customer(u"丁"_s, u"丁公司"_s, dir);
        const auto sale = [&](const QString& no, const QVariant& custom, const QVariant& money,
                              const QVariant& profit) {
            run(u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID, saleMoney, mrefDef1, RECIEVEMONEY, "
                u"NOTRECIEVEMONEY) values (?, '2026-03-05 10:00:00', ?, ?, ?, ?, 0)"_s,
                {no, custom, money, profit, money});
        };
        sale(u"A1"_s, jia, 100, 10);
        sale(u"A2"_s, jia, 20.05, {});
        sale(u"A3"_s, yi, 7, 1.5);
        sale(u"A4"_s, bing, 30, 3);
        sale(u"A5"_s, ding, {}, {});
        sale(u"A6"_s, {}, 9, 9); // no customer: not listed
        run(u"delete from S_CustomInfo where CustomId = ?"_s, {bing});
        const auto goods = [&](const QString& no, const QString& name, const QVariant& size) {
            return run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, StrDef1, GoodsUnit, GoodsPrice) "
                       u"values (1, ?, ?, ?, '件', 10)"_s,
                       {no, name, size})
                .lastInsertId();
        };
        const QVariant tea = goods(u"T1"_s, u"绿茶"_s, u"500g"_s), cup = goods(u"C1"_s, u"茶杯"_s, {}),
                       old = goods(u"O1"_s, u"旧货"_s, {});
        const auto line = [&](const QString& no, const QVariant& g, const QVariant& qty, const QVariant& money,
                              const QVariant& cost) {
            run(u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlaveMoney, srefDef1) values "
                u"(?, ?, ?, ?, ?)"_s,
                {no, g, qty, money, cost});
        };
        line(u"A1"_s, tea, 3, 10.005, 1.115);
        line(u"A1"_s, cup, 1, 15, {});
        line(u"A2"_s, tea, -2, -7, 2);
        line(u"A3"_s, old, 1.5, 0.015, 0);
        line(u"A4"_s, cup, {}, {}, 3);
        run(u"delete from S_GoodsLib where GoodsLibId = ?"_s, {old});
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(db(), sql, p); }
    QStringList rowsOf(const QString& sql, const QVariantList& params = {})
    {
        QStringList out;
        QSqlQuery r = run(sql, params);
        while (r.next()) {
            QStringList cells;
            for (int i = 0; i < r.record().count(); ++i)
                cells << kindAndValue(r.value(i));
            out << cells.join(u'|');
        }
        return out;
    }
};

TEST_F(StatImagesTest, EachImageHoldsItsStatementsRows)
{
    const struct {
        const char* what;
        StatQuery statement;
        QString key;
        std::function<qv::db::ReadRows(qv::db::Slices&, const QString&)> sum;
    } stats[] = {
        {"goods", goodsSaleQuery({}), u"GoodsLibId"_s,
         [](qv::db::Slices& s, const QString& image) { return sumGoodsSale(s, {}, {}, image); }},
        {"customers", customSaleQuery({}), u"CustomId"_s,
         [](qv::db::Slices& s, const QString& image) { return sumCustomSale(s, {}, image); }},
    };
    for (const auto& st : stats) {
        SCOPED_TRACE(st.what);
        const QStringList want =
            rowsOf(u"select * from ("_s + st.statement.sql + u") order by "_s + st.key, st.statement.params);
        ASSERT_EQ(want.size(), 3);
        qv::db::Slices slices(db());
        const qv::db::ReadRows image = st.sum(slices, u"Rows"_s);
        const qv::db::ReadRows values = st.sum(slices, {});
        EXPECT_TRUE(image.rows.empty());
        EXPECT_EQ(image.columns, values.columns);
        qv::db::attachImage(db(), u"img"_s, image.image);
        const QStringList got = rowsOf(u"select * from img.Rows order by "_s + st.key);
        EXPECT_EQ(got, want);
        // the same values, of the same kinds, as the rows read as values
        QStringList asValues;
        for (const auto& row : values.rows) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << kindAndValue(v);
            asValues << cells.join(u'|');
        }
        EXPECT_EQ(got, asValues);
        qv::db::detachImage(db(), u"img"_s);
    }
}

// The window reads the rows in the block its worker wrote them into, not in a copy, and
// its connection still saves (a transaction is begun on every attached schema).
TEST_F(StatImagesTest, TheWindowReadsTheRowsWhereTheWorkerWroteThem)
{
    qv::db::DbImage image;
    {
        qv::db::Slices slices(db());
        image = sumCustomSale(slices, {}, u"Rows"_s).image; // the run's rows go, the image stays
    }
    ASSERT_FALSE(image.isEmpty());
    qv::db::attachImage(db(), u"img"_s, image);
    sqlite3_int64 size = 0;
    const unsigned char* read = sqlite3_serialize(qv::db::rawHandle(db()), "img", &size, SQLITE_SERIALIZE_NOCOPY);
    EXPECT_EQ(static_cast<const void*>(read), static_cast<const void*>(image.data()));
    EXPECT_EQ(qint64(size), image.size());
    run(u"begin immediate"_s);
    run(u"insert into S_ClassType (prentId, nodeName) values (null, '新目录')"_s);
    run(u"commit"_s);
    EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_ClassType where nodeName = '新目录'"_s).toInt(), 1);
    EXPECT_EQ(rowsOf(u"select CustomName from img.Rows order by CustomId"_s).size(), 3);
    qv::db::detachImage(db(), u"img"_s);
}

// An image written value by value holds each value as it was given, a row per endRow.
TEST(ImageWriterTest, EachValueKeepsItsKind)
{
    qv::db::ImageWriter w(u"T"_s, {u"a"_s, u"b\"c"_s});
    w.add(qint64(1) << 40);
    w.addUtf8("客户");
    w.endRow();
    w.add(2.5);
    w.addNull();
    w.endRow();
    w.add(QVariant(QByteArray("\0x", 2)));
    w.add(QVariant(u"乙"_s));
    w.endRow();
    const qv::db::DbImage image = w.finish();
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"imageWriterTest"_s);
    {
        db.setDatabaseName(u":memory:"_s);
        ASSERT_TRUE(db.open());
        qv::db::attachImage(db, u"img"_s, image);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(u"select typeof(a), a, typeof(\"bc\"), \"bc\" from img.T order by rowid"_s));
        QStringList got;
        while (q.next())
            got << q.value(0).toString() + u':' + q.value(1).toString() + u'|' + q.value(2).toString() + u':' +
                       q.value(3).toString();
        EXPECT_EQ(got, (QStringList{u"integer:1099511627776|text:客户"_s, u"real:2.5|null:"_s,
                                    u"blob:"_s + QString::fromLatin1(QByteArray("\0x", 2)) + u"|text:乙"_s}));
        qv::db::detachImage(db, u"img"_s);
    }
    db.close();
    db = {};
    QSqlDatabase::removeDatabase(u"imageWriterTest"_s);
}

} // namespace
