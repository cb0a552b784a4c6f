/*
 * Reads the goods library and the goods types into a PickTable and works out filtering, ticking,
 * sorting and row colours on those rows alone. Filters, sorts and results are passed around as
 * indexes into rows, so rows must not be reordered or shortened while a caller holds such a list.
 * The usual path is loadPickTable, then setHistory, then filterRows followed by sortRows for the
 * upper list. Ticks are kept in the rows themselves, which is why they survive a change of filter,
 * and resultRows gathers them.
 */
#include "MTBatchRules.h"

#include "Db.h"
#include "Statement.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv::sales::pick {

namespace {

// loadPickTable reads these columns by position, 0 to 16, so a column added or moved here needs
// the same change there. There is no ORDER BY: table order is the order in which the database
// returns the rows.
const qv::db::Statement kPickGoods{
    "pick.goods", u"SELECT GoodsLibId, GoodsTypeId, GoodsNo, GoodsBar, GoodsName, GoodsUnit, StrDef1, StrDef2, "
                  u"GoodsRemark, GOODSPY, GoodsPoint, DaySale, BuyNowPrice, RealDef1, GoodsPrice, GoodsStock, IntDef1 "
                  u"FROM S_GoodsLib"};
const qv::db::Statement kPickTypes{"pick.types", u"SELECT GoodsTypeId, TypeName, PARENTID FROM S_GoodsType"};

QString upper(const QString& s) { return s.toUpper(); }

int compareText(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive); }

// Needs only operator<. For the ticks false comes before true, so ticked goods stand on top only
// in a descending sort.
template <class T>
int compareValues(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareField(const PickRow& a, const PickRow& b, PickField f)
{
    switch (f) {
    case PickField::Ticked: return compareValues(a.ticked, b.ticked);
    case PickField::His: return compareValues(a.his, b.his);
    case PickField::GoodsNo: return compareText(a.goodsNo, b.goodsNo);
    case PickField::GoodsName: return compareText(a.goodsName, b.goodsName);
    case PickField::GoodsSize: return compareText(a.goodsSize, b.goodsSize);
    case PickField::Amount: return compareValues(a.amount, b.amount);
    case PickField::GoodsUnit: return compareText(a.goodsUnit, b.goodsUnit);
    case PickField::GoodsPrice: return compareValues(a.goodsPrice, b.goodsPrice);
    case PickField::WholePrice: return compareValues(a.wholePrice, b.wholePrice);
    case PickField::GoodsPoint: return compareValues(a.goodsPoint, b.goodsPoint);
    // A goods without a last price counts as -1e300, below any real price: first when ascending,
    // last when descending. An empty stock is treated the same way.
    case PickField::LastPrice: return compareValues(a.lastPrice.value_or(-1e300), b.lastPrice.value_or(-1e300));
    case PickField::GoodsStock:
        return compareValues(a.goodsStock.isNull() ? -1e300 : a.goodsStock.toDouble(),
                             b.goodsStock.isNull() ? -1e300 : b.goodsStock.toDouble());
    case PickField::GoodsRemark: return compareText(a.goodsRemark, b.goodsRemark);
    case PickField::GoodsBar: return compareText(a.goodsBar, b.goodsBar);
    case PickField::GoodsPy: return compareText(a.goodsPy, b.goodsPy);
    }
    return 0;
}

} // namespace

void PickTable::reset()
{
    for (PickRow& r : rows) {
        r.ticked = false;
        r.his = false;
        r.amount = 1;
        r.tickOrder = 0;
        r.lastPrice.reset();
    }
}

void PickTable::setHistory(const QHash<int, double>& lastPrices)
{
    // Only adds marks. Goods missing from lastPrices keep what an earlier call gave them, so
    // reset() has to come first when the customer changes.
    for (PickRow& r : rows) {
        const auto it = lastPrices.constFind(r.goodsLibId);
        if (it == lastPrices.cend())
            continue;
        r.his = true;
        r.lastPrice = it.value();
    }
}

bool PickTable::hasHistory() const
{
    return std::any_of(rows.begin(), rows.end(), [](const PickRow& r) { return r.his; });
}

void PickTable::toggle(int row, double amount)
{
    PickRow& r = rows[size_t(row)];
    r.ticked = !r.ticked;
    r.amount = amount;
    // The counter also rises on an untick. Ticking A, ticking B, then unticking and reticking A
    // gives A order 4 and B order 2, so the result lists B before A.
    r.tickOrder = ++m_counter;
}

void PickTable::toggleFromResult(int row)
{
    PickRow& r = rows[size_t(row)];
    r.ticked = !r.ticked;
    r.tickOrder = 0;
}

std::vector<int> PickTable::resultRows() const
{
    std::vector<int> out;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].ticked)
            out.push_back(int(i));
    // Stable, so ticked rows with the same order, such as 0, stay in table order.
    std::stable_sort(out.begin(), out.end(),
                     [this](int a, int b) { return rows[size_t(a)].tickOrder < rows[size_t(b)].tickOrder; });
    return out;
}

int PickTable::rowOfGoods(int goodsLibId) const
{
    // The index is built on the first call and again when the number of rows differs. It relies on
    // ids that are unique and do not change after loading.
    if (m_byId.size() != qsizetype(rows.size())) {
        m_byId.clear();
        m_byId.reserve(qsizetype(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i)
            m_byId.insert(rows[i].goodsLibId, int(i));
    }
    return m_byId.value(goodsLibId, -1);
}

PickTable loadPickTable(const QSqlDatabase& db)
{
    PickTable t;
    qv::db::readRows(db, kPickGoods, {}, [&t](const qv::db::RowView& v) {
        PickRow r;
        r.goodsLibId = v.toInt(0);
        r.goodsTypeId = v.toInt(1);
        r.goodsNo = v.toString(2);
        r.goodsBar = v.toString(3);
        r.goodsName = v.toString(4);
        r.goodsUnit = v.toString(5);
        r.goodsSize = v.toString(6);
        r.saleDetailRemark = v.toString(7);
        r.goodsRemark = v.toString(8);
        r.goodsPy = v.toString(9);
        r.goodsPoint = v.toDouble(10);
        r.daySale = v.toDouble(11);
        r.buyNowPrice = v.toDouble(12);
        r.wholePrice = v.toDouble(13);
        r.goodsPrice = v.toDouble(14);
        // An empty stock stays a null QVariant instead of becoming 0, because filterRows and the
        // sort treat the two differently.
        if (!v.isNull(15))
            r.goodsStock = v.toDouble(15);
        if (!v.isNull(16))
            r.scaleLen = v.toInt(16);
        r.keyPy = upper(r.goodsPy);
        r.keyNo = upper(r.goodsNo);
        r.keyBar = upper(r.goodsBar);
        t.rows.push_back(std::move(r));
    });
    qv::db::readRows(db, kPickTypes, {}, [&t](const qv::db::RowView& v) {
        t.types.push_back({v.toInt(0), v.toString(1), v.toInt(2)});
    });
    return t;
}

QString searchKey(const QString& typed) { return typed.trimmed().toUpper(); }

bool matchesText(const PickRow& r, const QString& key)
{
    // Plain text over the upper-case keys. The search was once pasted into a LIKE
    // statement over the in-memory table: a quote broke it and '*', '%' and '_'
    // matched anything.
    if (key.isEmpty())
        return true;
    // The comparison is case-sensitive, so the key must come from searchKey. With the bar code
    // 6901234567892 the key 7892 matches its end, while 6901 does not.
    return r.keyPy.contains(key) || r.keyNo.contains(key) || r.keyBar.endsWith(key);
}

std::vector<int> filterRows(const PickTable& t, const PickFilter& f)
{
    std::vector<int> out;
    out.reserve(t.rows.size());
    const QString key = searchKey(f.text);
    for (size_t i = 0; i < t.rows.size(); ++i) {
        const PickRow& r = t.rows[i];
        if (!f.typeIds.isEmpty() && !f.typeIds.contains(r.goodsTypeId))
            continue;
        if (f.stockAboveZero && !(!r.goodsStock.isNull() && r.goodsStock.toDouble() > 0))
            continue;
        if (f.hisOnly && !r.his)
            continue;
        if (!matchesText(r, key))
            continue;
        out.push_back(int(i));
    }
    return out;
}

void sortRows(const PickTable& t, std::vector<int>& rows, const QList<PickSortKey>& keys)
{
    if (keys.isEmpty())
        return;
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        const PickRow& x = t.rows[size_t(a)];
        const PickRow& y = t.rows[size_t(b)];
        for (const PickSortKey& k : keys) {
            const int c = compareField(x, y, k.field);
            if (c != 0)
                return k.descending ? c > 0 : c < 0;
        }
        // Rows equal in every key must give false both ways, as std::stable_sort requires; they
        // then keep their earlier order.
        return false;
    });
}

QList<TypeNode> typeTree(const std::vector<PickType>& types)
{
    QList<TypeNode> top;
    for (const PickType& p : types) {
        if (p.parentId != 0)
            continue;
        TypeNode n{p.goodsTypeId, p.typeName.left(50), {}};
        // Two levels only: a type below a second-level one is not put in the tree. The second test
        // keeps a type from becoming its own child.
        for (const PickType& c : types)
            if (c.parentId == p.goodsTypeId && c.goodsTypeId != p.goodsTypeId)
                n.children.push_back({c.goodsTypeId, c.typeName.left(50), {}});
        top.push_back(n);
    }
    return top;
}

QList<int> typeIdsOf(const TypeNode& node)
{
    QList<int> ids{node.goodsTypeId};
    for (const TypeNode& c : node.children)
        ids.push_back(c.goodsTypeId);
    return ids;
}

bool stockIsOut(const PickRow& r)
{
    const double s = r.goodsStock.isNull() ? 0.0 : r.goodsStock.toDouble();
    // Rounded, not truncated: a stock of 0.4 becomes 0 and is red, 0.6 becomes 1 and is not. The
    // filter for stock above zero compares the exact number, so it still lists the 0.4.
    return std::nearbyint(s) <= 0;
}

LastPriceMark lastPriceMark(const PickRow& r, bool wholesale)
{
    if (!r.lastPrice)
        return LastPriceMark::None;
    // Cents are dropped before comparing: 12.90 now against 12.10 last gives no mark, while 13.00
    // against 12.90 gives Above.
    const double now = std::trunc(wholesale ? r.wholePrice : r.goodsPrice);
    const double last = std::trunc(*r.lastPrice);
    if (now < last)
        return LastPriceMark::Below;
    if (now > last)
        return LastPriceMark::Above;
    return LastPriceMark::None;
}

std::optional<double> readQuantity(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace qv::sales::pick
