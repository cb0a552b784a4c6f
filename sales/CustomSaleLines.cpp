/*
 * Builds the statements that list what one customer bought and what one sale contains.
 * customSaleLinesQuery and saleDetailQuery only return the text together with its values and run
 * nothing, while customGoodsNames runs its statement at once and returns the names. The values of
 * a statement have to stand in the order of its question marks, because they are bound by
 * position.
 */
#include "CustomSaleLines.h"

#include "Db.h"
#include "Statement.h"

using namespace Qt::StringLiterals;

namespace qv::sales {

namespace {

// The customer's sale lines. Their name and number filters were once pasted into
// the statement, so a quote broke the list; they are bound now.
const qv::db::Statement kCustomSaleLines{
    "saleLines.ofCustomer",
    u"SELECT S_SaleMaster.SaleNo, S_SaleMaster.SaleDate, S_SaleMaster.SendDate, S_SaleSlave.SaleSlaveID, "
    u"S_SaleSlave.SaleSlaveAmount, S_SaleSlave.SaleSlavePrice, S_SaleSlave.SaleSlaveDisCount, "
    u"S_SaleSlave.SaleSlaveMoney, S_GoodsLib.GoodsNo, S_GoodsLib.GoodsName, S_GoodsLib.StrDef1 AS GoodsSize, "
    u"S_CustomInfo.CustomId "
    u"FROM S_SaleMaster "
    u"JOIN S_CustomInfo ON S_SaleMaster.CustomID = S_CustomInfo.CustomID "
    u"JOIN S_SaleSlave ON S_SaleMaster.SaleNo = S_SaleSlave.SaleNo "
    u"JOIN S_GoodsLib ON S_SaleSlave.GoodsLibId = S_GoodsLib.GoodsLibId "
    u"WHERE S_CustomInfo.CustomId = ?"};
// DISTINCT works on the name alone, so goods bought in three sales, or two goods that share a
// name, give one entry.
const qv::db::Statement kCustomGoodsNames{
    "saleLines.goodsNamesOfCustomer",
    u"SELECT DISTINCT S_GoodsLib.GoodsName FROM S_SaleMaster "
    u"JOIN S_SaleSlave ON S_SaleMaster.SaleNo = S_SaleSlave.SaleNo "
    u"JOIN S_GoodsLib ON S_SaleSlave.GoodsLibId = S_GoodsLib.GoodsLibId "
    u"WHERE S_SaleMaster.CustomID = ? ORDER BY S_GoodsLib.GoodsName"};
// The inner join leaves out a line whose GoodsLibId has no row in S_GoodsLib.
const qv::db::Statement kSaleDetail{
    "saleLines.ofSale",
    u"SELECT S_SaleSlave.SaleSlaveID, S_SaleSlave.SaleNo, S_SaleSlave.GoodsLibId, S_SaleSlave.SaleSlaveAmount, "
    u"S_SaleSlave.SaleSlavePrice, S_SaleSlave.SaleSlaveDisCount, S_SaleSlave.SaleSlaveMoney, "
    u"S_SaleSlave.SaleSlavePoint, S_SaleSlave.SaleSlaveRemark, S_SaleSlave.StrDef2 AS LastSalePrice, "
    u"S_GoodsLib.GoodsNo, S_GoodsLib.GoodsName, S_GoodsLib.StrDef1 AS GoodsSize, S_GoodsLib.GoodsUnit "
    u"FROM S_SaleSlave JOIN S_GoodsLib ON S_SaleSlave.GoodsLibId = S_GoodsLib.GoodsLibId "
    u"WHERE S_SaleSlave.SaleNo = ?"};

} // namespace

SqlWithParams customSaleLinesQuery(const CustomSaleFilter& f)
{
    // The base text ends inside its WHERE clause, so each filter below can be added as one more
    // AND.
    SqlWithParams q{kCustomSaleLines.sql(), {f.customId}};
    if (!f.goodsName.isEmpty()) {
        // Text and value are added together: with both filters set the values are customer, name,
        // number. The name "ab" is bound as %ab%, which finds it anywhere in the column.
        q.sql += u" AND S_GoodsLib.GoodsName LIKE ? ESCAPE '\\'"_s;
        q.params << u"%"_s + qv::db::likeEscape(f.goodsName) + u"%"_s;
    }
    if (!f.goodsNo.isEmpty()) {
        q.sql += u" AND S_GoodsLib.GoodsNo LIKE ? ESCAPE '\\'"_s;
        q.params << u"%"_s + qv::db::likeEscape(f.goodsNo) + u"%"_s;
    }
    return q;
}

QStringList customGoodsNames(const QSqlDatabase& db, int customId)
{
    QStringList names;
    qv::db::readRows(db, kCustomGoodsNames, {customId},
                     [&names](const qv::db::RowView& v) { names << v.toString(0); });
    return names;
}

SqlWithParams saleDetailQuery(const QString& saleNo) { return {kSaleDetail.sql(), {saleNo}}; }

} // namespace qv::sales
