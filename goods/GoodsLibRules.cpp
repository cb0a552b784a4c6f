/*
 * Reads and maintains the two-level tree of goods types and holds the rules for deleting, moving
 * and completing goods. The statements stand together as constants, and the functions bind their
 * values. Where a change depends on a check, both run in one transaction, so the check still holds
 * when the row is written. Deletions hand refusals back as values or texts for the window to show,
 * while saveGoodsType throws them as DbError.
 */
#include "GoodsLibRules.h"

#include "Db.h"
#include "LoadedRow.h"
#include "Money.h"
#include "Statement.h"
#include "UnitDM.h"

#include <QHash>
#include <QSqlQuery>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv::goods {

namespace {

// The tree keeps the order of these rows and is not sorted again, so this ORDER BY is the order on
// screen.
const db::Statement kTypes{"goods.lib.types",
                           u"select GoodsTypeId, TypeName, PARENTID, TypeNo from S_GoodsType order by TypeNo, GoodsTypeId"};
// over the type index alone; the counts of types that no longer exist are left out by the reader
const db::Statement kTypeCounts{"goods.lib.typeCounts",
                                u"select GoodsTypeId, count(*) from S_GoodsLib group by GoodsTypeId"};
const db::Statement kTopTypes{"goods.lib.topTypes",
                              u"select GoodsTypeId, TypeName from S_GoodsType where PARENTID = 0 order by TypeNo, GoodsTypeId"};
const db::Statement kTypeParent{"goods.lib.typeParent", u"select PARENTID from S_GoodsType where GoodsTypeId = ?"};
// The second condition leaves out a type that names itself as its parent, so it doesn't count as
// its own child; callers bind the id twice.
const db::Statement kTypeChildren{"goods.lib.typeChildren",
                                  u"select count(*) from S_GoodsType where PARENTID = ? and GoodsTypeId <> ?"};
const db::Statement kTypeInsert{"goods.lib.typeInsert",
                                u"insert into S_GoodsType (PARENTID, TypeName, TypeNo) values (?, ?, ?)"};
const db::Statement kTypeGoods{"goods.lib.typeGoods", u"select count(*) from S_GoodsLib where GoodsTypeId = ?"};
const db::Statement kTypeDelete{"goods.lib.typeDelete", u"delete from S_GoodsType where GoodsTypeId = ?"};
const db::Statement kGoodsName{"goods.lib.goodsName", u"select GoodsName from S_GoodsLib where GoodsLibId = ?"};
// Only the existence of a row matters: the caller tests whether any value came back.
const db::Statement kGoodsSold{"goods.lib.goodsSold", u"select 1 from S_SaleSlave where GoodsLibId = ? limit 1"};
const db::Statement kGoodsBought{"goods.lib.goodsBought", u"select 1 from S_BuySlave where GoodsLibId = ? limit 1"};
const db::Statement kGoodsDelete{"goods.lib.goodsDelete", u"delete from S_GoodsLib where GoodsLibId = ?"};
const db::Statement kGoodsMove{"goods.lib.goodsMove", u"update S_GoodsLib set GoodsTypeId = ? where GoodsLibId = ?"};
const db::Statement kNoPinyin{"goods.lib.noPinyin",
                              u"select GoodsLibId, GoodsName from S_GoodsLib where GOODSPY is null or GOODSPY = ''"};
const db::Statement kSetPinyin{"goods.lib.setPinyin", u"update S_GoodsLib set GOODSPY = ? where GoodsLibId = ?"};
const db::Statement kZeroStock{"goods.lib.zeroStock", u"update S_GoodsLib set GoodsStock = 0 where GoodsStock is null"};
const db::Statement kNoCost{"goods.lib.noCost",
                            u"select count(GoodsLibId) from S_GoodsLib where (BuyNowPrice = 0) or (BuyNowPrice is null)"};
const db::Statement kPinyinList{"goods.lib.pinyinList",
                                u"select GOODSPY, GoodsName, StrDef1 from S_GoodsLib order by GOODSPY"};

// Counted in UTF-16 units; holds for a type's name and for its number.
constexpr int kTypeTextMax = 20;

} // namespace

// The pointer leads into the tree itself and is good only while the tree lives unchanged.
const TypeNode* TypeTree::find(int id) const
{
    for (const TypeNode& t : top) {
        if (t.id == id)
            return &t;
        for (const TypeNode& c : t.children)
            if (c.id == id)
                return &c;
    }
    return nullptr;
}

// Types and counts are read apart and joined in memory; then level 1 is built, and the children
// are hung below it.
TypeTree loadTypeTree(const QSqlDatabase& db)
{
    struct Row {
        int id, parent;
        QString name, no;
        int count = 0;
    };
    std::vector<Row> rows;
    // Holds positions, not pointers, because the vector moves its elements as it grows.
    QHash<int, std::size_t> rowAt;
    db::readRows(db, kTypes, {}, [&](const db::RowView& r) {
        rowAt.insert(r.toInt(0), rows.size());
        rows.push_back({r.toInt(0), r.toInt(2), r.toString(1), r.toString(3)});
    });
    TypeTree tree;
    db::readRows(db, kTypeCounts, {}, [&](const db::RowView& r) {
        // Goods without a type, like those of a vanished type, enter neither a node's count nor
        // rootCount, which can therefore be less than the number of goods.
        if (r.isNull(0))
            return;
        const auto it = rowAt.constFind(r.toInt(0));
        if (it == rowAt.cend())
            return; // goods of a type that no longer exists
        rows[*it].count = r.toInt(1);
        tree.rootCount += rows[*it].count;
    });

    // Level 1 is completed first, since in TypeNo order a child may come before its parent.
    QHash<int, std::size_t> topAt;
    for (const Row& r : rows) {
        if (r.parent != 0)
            continue;
        topAt.insert(r.id, tree.top.size());
        tree.top.push_back({r.id, 0, r.name, r.no, r.count, {}});
    }
    // A type whose parent is not on level 1 gets no node, though its goods are already in
    // rootCount. A child's goods count for the parent too: 3 of its own and children with 2 and 5
    // make 10.
    for (const Row& r : rows) {
        const auto it = topAt.constFind(r.parent);
        if (r.parent == 0 || it == topAt.cend() || r.id == r.parent)
            continue;
        TypeNode& parent = tree.top[*it];
        parent.children.push_back({r.id, r.parent, r.name, r.no, r.count, {}});
        parent.count += r.count;
    }
    return tree;
}

QString nodeText(const TypeNode& n) { return n.name + u"("_s + QString::number(n.count) + u")"_s; }

// The root comes first with id 0, the value stored as PARENTID of a level-1 type. The type being
// edited is left out, as it can't be its own parent.
QList<ParentChoice> parentChoices(const QSqlDatabase& db, int editId)
{
    QList<ParentChoice> list{{0, u"根目录"_s}};
    db::readRows(db, kTopTypes, {}, [&](const db::RowView& r) {
        if (r.toInt(0) != editId)
            list.append({r.toInt(0), r.toString(1)});
    });
    return list;
}

// An empty text means the parent is allowed. The root always is; below it both ends of the move
// are checked, the new parent's level and the type's own children.
QString typeParentRefusal(const QSqlDatabase& db, const TypeRecord& t)
{
    // Reads the parent's own parent. 0 means level 1 and is accepted; another id would make a
    // third level, and an invalid value means the parent no longer exists.
    if (t.parentId != 0) {
        // only the root or a level-1 type other than the type itself: the tree has two levels
        const QVariant grand = db::scalar(db, kTypeParent, {t.parentId});
        if (t.parentId == t.id || !grand.isValid() || grand.toInt() != 0)
            return u"请选择根目录或一级商品类别。"_s;
        // A type with children may not go below another, or its children would land on a third
        // level. A new type has a negative id and needs no such look-up.
        if (t.id >= 0 && db::scalar(db, kTypeChildren, {t.id, t.id}).toInt() > 0)
            return QString::fromUtf16(kTypeHasChildrenMove);
    }
    return {};
}

const QString kStaleGoodsTypeText = u"该商品类别已被其他用户修改，请重新打开后再修改。"_s;

// Inserts when the id is negative and stores the new id in t; otherwise updates the row. loaded
// holds the values as they were when the type was opened, against which a change by another user
// is noticed.
void saveGoodsType(const QSqlDatabase& db, TypeRecord& t, const std::optional<TypeRecord>& loaded)
{
    if (t.name.size() > kTypeTextMax)
        throw db::DbError(u"名称超过长度："_s + QString::number(kTypeTextMax));
    if (t.typeNo.size() > kTypeTextMax)
        throw db::DbError(u"编号超过长度："_s + QString::number(kTypeTextMax));
    db::Transaction tx(db);
    const QString refusal = typeParentRefusal(db, t);
    if (!refusal.isEmpty())
        throw db::DbError(refusal);
    if (t.id < 0) {
        QSqlQuery q = db::run(db, kTypeInsert, {t.parentId, t.name, t.typeNo});
        t.id = q.lastInsertId().toInt();
    } else {
        // The order of these values must match the column names in the next statement.
        const auto values = [](const TypeRecord& x) { return QVariantList{x.name, x.typeNo, x.parentId}; };
        QList<db::LoadedColumn> cols = db::loadedColumns({u"TypeName"_s, u"TypeNo"_s, u"PARENTID"_s},
                                                         loaded ? values(*loaded) : QVariantList(), values(t));
        // Without the loaded values there is nothing to compare with, so the check is switched off
        // for each column.
        if (!loaded)
            for (db::LoadedColumn& c : cols)
                c.checked = false;
        db::writeLoadedRow(db, u"S_GoodsType"_s, u"GoodsTypeId"_s, t.id, cols, kStaleGoodsTypeText,
                           u"该商品类别已不存在！"_s);
    }
    tx.commit();
}

// Children are tested before goods, so a type with both answers HasChildren. A refusal also ends
// in commit, with nothing written.
TypeDelete deleteGoodsType(const QSqlDatabase& db, int typeId)
{
    db::Transaction tx(db);
    TypeDelete r = TypeDelete::Deleted;
    if (db::scalar(db, kTypeChildren, {typeId, typeId}).toInt() > 0)
        r = TypeDelete::HasChildren;
    else if (db::scalar(db, kTypeGoods, {typeId}).toInt() > 0)
        r = TypeDelete::HasGoods;
    else
        db::run(db, kTypeDelete, {typeId});
    tx.commit();
    return r;
}

QString typeDeleteMessage(TypeDelete r)
{
    switch (r) {
    case TypeDelete::HasChildren: return u"该商品类别下有子类别，不能删除！"_s;
    case TypeDelete::HasGoods: return u"该商品类别下已经录入商品，不能删除！"_s;
    case TypeDelete::Deleted: break;
    }
    return u"删除完成。"_s;
}

// Sales are tested before purchases, so goods with both report the sale. The name is read only
// once a refusal is certain.
QString goodsDeleteRefusal(const QSqlDatabase& db, int goodsLibId)
{
    if (db::scalar(db, kGoodsSold, {goodsLibId}).isValid())
        return db::scalar(db, kGoodsName, {goodsLibId}).toString() + u" 已经有销售记录，不能删除！"_s;
    if (db::scalar(db, kGoodsBought, {goodsLibId}).isValid())
        return db::scalar(db, kGoodsName, {goodsLibId}).toString() + u" 已经有入库记录，不能删除！"_s;
    return {};
}

// Each goods has its own transaction, so one refusal doesn't hold up the others: of ids 1, 2 and 3
// with 2 sold, deleted is 1 and 3, and refusals has one text.
GoodsDelete deleteGoods(const QSqlDatabase& db, const QList<int>& ids)
{
    GoodsDelete out;
    for (int id : ids) {
        db::Transaction tx(db);
        const QString refusal = goodsDeleteRefusal(db, id);
        if (!refusal.isEmpty()) {
            out.refusals.append(refusal);
            tx.commit();
            continue;
        }
        db::run(db, kGoodsDelete, {id});
        tx.commit();
        out.deleted.append(id);
    }
    return out;
}

// Unlike deleteGoods, one transaction covers all ids: they move together or not at all.
void moveGoods(const QSqlDatabase& db, const QList<int>& ids, int typeId)
{
    db::Transaction tx(db);
    for (int id : ids)
        db::run(db, kGoodsMove, {typeId, id});
    tx.commit();
}

int fillPinyin(const QSqlDatabase& db)
{
    db::Transaction tx(db);
    // The rows are collected before the first update, as the updates change the very column the
    // SELECT filters on.
    std::vector<std::pair<int, QString>> rows;
    db::readRows(db, kNoPinyin, {}, [&](const db::RowView& r) { rows.emplace_back(r.toInt(0), r.toString(1)); });
    int n = 0;
    for (const auto& [id, name] : rows) {
        const QString py = TDM_ADOConn::transGB2PY(name).left(100);
        // A name that yields no text stays as it is, is not counted in the result and will be
        // found again by the next run.
        if (py.isEmpty())
            continue;
        db::run(db, kSetPinyin, {py, id});
        ++n;
    }
    tx.commit();
    return n;
}

void zeroEmptyStock(const QSqlDatabase& db)
{
    db::run(db, kZeroStock);
}

int countWithoutCost(const QSqlDatabase& db) { return db::scalar(db, kNoCost).toInt(); }

QString noCostQuestion(int n)
{
    return u"有"_s + QString::number(n) + u"种商品没有填写成本价，将影响利润统计数据的准确。"_s + u"\r\n\r\n"_s
           + u"是否取消该提示？"_s;
}

// Red goes before green, so goods short in stock and without a cost are red. Null values count as
// 0: a null stock with a risky stock of 1 is red.
RowColour goodsRowColour(const QVariant& buyNowPrice, const QVariant& riskyStock, const QVariant& stock)
{
    // Both sides are rounded to whole numbers first: a risky stock of 5 and a stock of 5.4 compare
    // as 5 >= 5 and give red, while a risky stock of 0.4 becomes 0 and never does.
    const double r = std::rint(riskyStock.toDouble());
    if (r > 0 && r >= std::rint(stock.toDouble()))
        return RowColour::Red;
    if (money::SSWR(buyNowPrice.toDouble()) == 0)
        return RowColour::Green;
    return RowColour::Plain;
}

// Goods without pinyin are included, as the statement has no condition.
std::vector<PinyinRow> pinyinRows(const QSqlDatabase& db)
{
    std::vector<PinyinRow> rows;
    db::readRows(db, kPinyinList, {},
                 [&](const db::RowView& r) { rows.push_back({r.toString(0), r.toString(1), r.toString(2)}); });
    return rows;
}

} // namespace qv::goods
