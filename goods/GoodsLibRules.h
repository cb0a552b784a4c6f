#pragma once
// The goods library below its window: the type tree with its goods counts, adding,
// changing and deleting goods types, deleting and moving goods, the pinyin fill,
// and the small counts the window asks for.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>
#include <QVariant>
#include <vector>

namespace qv::goods {

// One node of the type tree: level-1 types (parent 0) in type-number order, each with
// its level-2 types. Types nested deeper are not shown.
struct TypeNode {
    int id = 0;
    int parentId = 0;
    QString name;
    QString typeNo;
    int count = 0; // goods of the type; a level-1 type adds its children's
    std::vector<TypeNode> children;
};
struct TypeTree {
    int rootCount = 0; // goods whose type exists
    std::vector<TypeNode> top;
    const TypeNode* find(int id) const;
};
// The tree and its counts (one read of the types, one grouped count). Throws DbError.
TypeTree loadTypeTree(const QSqlDatabase& db);
// The node text: name and count, "名称(3)".
QString nodeText(const TypeNode& n);

struct TypeRecord {
    int id = -1; // -1: a new one
    int parentId = 0;
    QString name;
    QString typeNo;
};
// The parents the type dialog offers: "根目录" (0) and every level-1 type but the type
// being edited (editId, -1 for a new one).
struct ParentChoice {
    int id = 0;
    QString name;
};
QList<ParentChoice> parentChoices(const QSqlDatabase& db, int editId = -1);

// Adds a type (its id set) or changes one. Refused with a DbError carrying the text for
// the user: a parent that is neither 0 nor a level-1 type other than the type itself,
// another parent for a type with children, a name or number longer than its field.
// An update of a type the window loaded (loaded) writes only the columns changed
// since, each while it still holds its loaded value; another save's change of one
// of them refuses it (DbError of kind Stale, kStaleGoodsTypeText).
void saveGoodsType(const QSqlDatabase& db, TypeRecord& t, const std::optional<TypeRecord>& loaded = std::nullopt);
extern const QString kStaleGoodsTypeText;
// The text refusing t's parent, empty when the parent may be taken.
QString typeParentRefusal(const QSqlDatabase& db, const TypeRecord& t);
inline constexpr char16_t kTypeHasChildrenMove[] = u"该商品类别下有子类别，不能移到其它类别下！";

enum class TypeDelete { Deleted, HasChildren, HasGoods };
// Checks and deletes in one transaction. Throws DbError.
TypeDelete deleteGoodsType(const QSqlDatabase& db, int typeId);
QString typeDeleteMessage(TypeDelete r);

// Deletes goods in turn; each goods' checks and its delete run in one transaction, so
// a line saved meanwhile on another counter cannot point at a deleted goods. Goods with
// sale or stock-in lines stay; their warnings are in the order of the ids.
struct GoodsDelete {
    QList<int> deleted;
    QStringList refusals; // name + " 已经有销售记录，不能删除！" / " 已经有入库记录，不能删除！"
};
GoodsDelete deleteGoods(const QSqlDatabase& db, const QList<int>& ids);
// Why a goods may not be deleted (its sale or stock-in lines, the texts above); empty
// when it may.
QString goodsDeleteRefusal(const QSqlDatabase& db, int goodsLibId);

// Moves the goods to a type, in one transaction. Throws DbError.
void moveGoods(const QSqlDatabase& db, const QList<int>& ids, int typeId);
// Sets the pinyin initials of every goods without them, in one transaction; the count.
int fillPinyin(const QSqlDatabase& db);
// An empty stock becomes 0 (after an import).
void zeroEmptyStock(const QSqlDatabase& db);
// Goods without a cost price (0 or empty).
int countWithoutCost(const QSqlDatabase& db);
QString noCostQuestion(int n);

// The colour of a goods row's text: red when a warning level above 0 is not below the
// stock (both rounded to whole numbers), else green without a cost price (SSWR 0,
// empty counting as 0).
enum class RowColour { Plain, Green, Red };
RowColour goodsRowColour(const QVariant& buyNowPrice, const QVariant& riskyStock, const QVariant& stock);

// The pinyin drop-down's rows: initials, name, size, by initials.
struct PinyinRow {
    QString py, name, size;
};
std::vector<PinyinRow> pinyinRows(const QSqlDatabase& db);

} // namespace qv::goods
