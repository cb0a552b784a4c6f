#pragma once
// The goods multi-pick below its window (TFNewMTBatch): the goods library and the
// goods types read once per opening into memory, and every filter, tick and sort
// of the two lists worked out over those rows in C++, so that a keystroke or a tick
// never goes to the database.
//
//     PickTable t = loadPickTable(db);          // one read of S_GoodsLib and S_GoodsType
//     t.setHistory(lastPrices);                 // the customer's earlier purchases
//     auto rows = filterRows(t, {.text = u"12"_s});
//     sortRows(t, rows, {{PickField::GoodsName, false}});
//     t.toggle(rows[0], 3);                     // ticked with quantity 3
//     for (int i : t.resultRows()) ...          // ticked goods in the order of ticking
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace qv::sales::pick {

// One goods of the in-memory table (MT_GOODSLIB).
struct PickRow {
    int goodsLibId = 0;
    int goodsTypeId = 0;
    QString goodsNo, goodsBar, goodsName, goodsUnit;
    QString goodsSize;        // StrDef1
    QString saleDetailRemark; // StrDef2
    QString goodsRemark, goodsPy;
    double goodsPoint = 0, daySale = 0, buyNowPrice = 0, wholePrice = 0, goodsPrice = 0;
    QVariant goodsStock;      // null when the goods has no stock entered
    QVariant scaleLen;        // IntDef1, the price decimals
    // the state of the pick
    bool ticked = false;
    bool his = false;         // "历销": the customer bought it before
    double amount = 1;        // the quantity to sell
    qint64 tickOrder = 0;     // when last ticked or unticked (a counter); 0 none
    std::optional<double> lastPrice; // the customer's last price
    // search keys made once at load: upper case
    QString keyPy, keyNo, keyBar;
};

struct PickType {
    int goodsTypeId = 0;
    QString typeName;
    int parentId = 0;
};

// The columns of the two lists, in their order.
enum class PickField {
    Ticked, His, GoodsNo, GoodsName, GoodsSize, Amount, GoodsUnit, GoodsPrice, WholePrice, GoodsPoint,
    LastPrice, GoodsStock, GoodsRemark, GoodsBar, GoodsPy
};
inline constexpr int kPickFieldCount = 15;

class PickTable {
public:
    std::vector<PickRow> rows;
    std::vector<PickType> types;

    // Every goods reset: not ticked, no history, quantity 1, no order, no last price.
    void reset();
    // Marks the goods the customer bought before with "历销" and its last price.
    void setHistory(const QHash<int, double>& lastPrices);
    bool hasHistory() const;
    // A tick or untick of the row with the quantity; the row goes behind every goods
    // ticked before it (a counter, never the clock, so two ticks in one millisecond
    // keep their order).
    void toggle(int row, double amount);
    // The lower list's untick: the tick toggled and the order cleared.
    void toggleFromResult(int row);
    // The ticked goods in the order they were ticked.
    std::vector<int> resultRows() const;
    int rowOfGoods(int goodsLibId) const;

private:
    qint64 m_counter = 0;
    mutable QHash<int, int> m_byId;
};

// Reads the goods and the types (throws db::DbError); every goods reset.
PickTable loadPickTable(const QSqlDatabase& db);

// The filter of the upper list.
struct PickFilter {
    // a type chosen in the tree: its goods types (itself and, for a first level, its
    // children); empty for the root
    QList<int> typeIds{};
    bool stockAboveZero = false; // "只显示库存大于0的商品"
    bool hisOnly = false;        // "只显示历销商品" shown and ticked
    QString text{};              // the search box
};

// The search key of a typed text: trimmed, upper case.
QString searchKey(const QString& typed);
// Whether a goods matches a search key: its pinyin initials or its number contain
// the key, or its bar code ends with it, without regard to case; plain text, so
// quotes, '*', '%' and '_' are only characters. An empty key matches every goods.
bool matchesText(const PickRow& r, const QString& key);
// The rows of the filter in table order.
std::vector<int> filterRows(const PickTable& t, const PickFilter& f);

struct PickSortKey {
    PickField field = PickField::GoodsName;
    bool descending = false;
};
// Sorts the rows by the keys in turn (stable; text without regard to case).
void sortRows(const PickTable& t, std::vector<int>& rows, const QList<PickSortKey>& keys);

// The type tree: first-level types (PARENTID 0) in load order, each with its
// children; names cut to 50 characters.
struct TypeNode {
    int goodsTypeId = 0;
    QString name;
    QList<TypeNode> children;
};
QList<TypeNode> typeTree(const std::vector<PickType>& types);
// The goods types a tree node covers: a first-level type itself and its children,
// a second-level type itself.
QList<int> typeIdsOf(const TypeNode& node);

// Colours of a row.
// Red text: the stock read as a whole number is 0 or less (an empty stock reads 0).
bool stockIsOut(const PickRow& r);
// The last price cell: green when the current price is below the last price,
// fuchsia when above, compared in whole currency units (truncated); none when
// equal or without a last price.
enum class LastPriceMark { None, Below, Above };
LastPriceMark lastPriceMark(const PickRow& r, bool wholesale);

// A typed quantity: the number, or nothing when the text is not one.
std::optional<double> readQuantity(const QString& text);

} // namespace qv::sales::pick
