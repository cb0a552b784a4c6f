/*
 * Holds the rules of a sale's lines: columns, prices, amounts, discounts and the search for goods.
 * Typed text goes through lookUpNumber, lookUpName or lookUpBar, which yield one goods, a preset
 * picker or not found. The goods found are read with loadSaleGoods and put into a line by
 * setGoods, directly or through scanned and addPicked. Later edits go through the typed functions,
 * which keep amount, discount and points in step. Line amounts come from lineAmount, except where
 * the user types an amount or batchDiscount spreads a new total; there the discount is derived
 * from the amount.
 */
#include "SaleLines.h"

#include "Db.h"
#include "GoodsBuyRules.h"
#include "GoodsFilter.h"
#include "Money.h"
#include "Statement.h"

#include <cmath>

using namespace Qt::StringLiterals;
using qv::grid::LineColumn;

namespace qv::sales {

namespace {

// loadSaleGoods reads these columns by position, so a change to their order or number must be made
// there too.
const qv::db::Statement kSaleGoods{
    "sales.goods",
    u"select GoodsLibId, GoodsNo, GoodsBar, GoodsName, GoodsUnit, StrDef1, StrDef2, BuyNowPrice, IntDef1, "
    u"GoodsPrice, RealDef1, DaySale, GoodsPoint from S_GoodsLib where GoodsLibId = ?"};

// Newest sale first; among lines of one moment the later sale first.
const qv::db::Statement kLastPrices{
    "sales.lastPrices",
    u"select S_SaleSlave.GoodsLibId, S_SaleSlave.SaleSlavePrice from S_SaleMaster, S_SaleSlave "
    u"where S_SaleMaster.SaleNo = S_SaleSlave.SaleNo and S_SaleMaster.CustomID = ? "
    u"order by S_SaleMaster.SaleDate desc, S_SaleMaster.SaleMasterID desc"};

LineColumn saleColumn(const QString& f, const QString& caption, int width)
{
    LineColumn c;
    c.field = f;
    c.caption = caption;
    c.width = width;
    return c;
}

double saleNumberOr(const QVariant& v, double otherwise)
{
    const auto n = readNumber(v);
    return n ? *n : otherwise;
}

} // namespace

// The order here is the order on the screen. TfrmSaleDetail builds its preview from the same list,
// so a column added here appears there as well.
QList<LineColumn> saleColumns(int quantityDecimals, int priceDecimals)
{
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    QList<LineColumn> cols;
    // Has no field of its own: the cell shows the row's number, not a stored value.
    LineColumn no = saleColumn({}, u"序号"_s, 40);
    no.rowNumberText = true;
    no.greyed = true;
    cols << no;
    LineColumn goodsNo = saleColumn(field::goodsNo, u"货号"_s, 90);
    goodsNo.ellipsis = true;
    cols << goodsNo;
    LineColumn name = saleColumn(field::goodsName, u"产品名称"_s, 150);
    name.ellipsis = true;
    cols << name;
    LineColumn size = saleColumn(field::size, u"规格型号"_s, 80);
    size.readOnly = true;
    size.footerCaption = u"总计"_s;
    cols << size;
    LineColumn unit = saleColumn(field::unit, u"单位"_s, 45);
    unit.readOnly = true;
    cols << unit;
    LineColumn amount = saleColumn(field::amount, u"销售数量"_s, 70);
    amount.sum = true;
    amount.decimals = quantityDecimals;
    amount.align = right;
    cols << amount;
    LineColumn price = saleColumn(field::price, u"单价"_s, 75);
    price.decimals = priceDecimals;
    price.align = right;
    cols << price;
    LineColumn discount = saleColumn(field::discount, u"折扣"_s, 55);
    discount.align = right;
    cols << discount;
    LineColumn money = saleColumn(field::money, u"销售金额"_s, 85);
    money.sum = true;
    money.decimals = 2;
    money.align = right;
    cols << money;
    LineColumn point = saleColumn(field::point, u"积分"_s, 60);
    point.sum = true;
    point.decimals = 2;
    point.align = right;
    cols << point;
    cols << saleColumn(field::remark, u"备注"_s, 120);
    LineColumn last = saleColumn(field::lastPrice, u"上次单价"_s, 70);
    last.readOnly = true;
    last.align = right;
    cols << last;
    return cols;
}

// Rounds to four decimals, halves away from zero: 1.23456 becomes 1.2346.
double currency(double v) { return std::round(v * 10000.0) / 10000.0; }

// Gives nothing for null, empty or non-numeric text, so callers can tell "no number" from 0. Text
// is trimmed first: " 12.5 " reads as 12.5. Text such as "inf" converts without an error, hence
// the test for finite values.
std::optional<double> readNumber(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        return v.toDouble();
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// An empty discount counts as 1. The discount is rounded on its own before it is multiplied, price
// and quantity are taken to four decimals, and the product is rounded last: 3 pieces at 9.99 with
// 0.85 make 25.4745, stored as 25.47.
double lineAmount(double quantity, double price, const QVariant& discount)
{
    const double d = saleNumberOr(discount, 1.0);
    return money::SSWR(money::SSWR(d) * currency(price) * currency(quantity));
}

std::optional<SaleGoods> loadSaleGoods(const QSqlDatabase& db, int goodsLibId)
{
    std::optional<SaleGoods> g;
    db::readRows(db, kSaleGoods, {goodsLibId}, [&](const db::RowView& r) {
        SaleGoods s;
        s.goodsLibId = r.toInt(0);
        s.goodsNo = r.toString(1);
        s.goodsBar = r.toString(2);
        s.goodsName = r.toString(3);
        s.goodsUnit = r.toString(4);
        s.size = r.toString(5);
        s.remark = r.toString(6);
        // Cost and IntDef1 stay variants, so a NULL remains distinguishable from 0.
        s.cost = r.value(7);
        s.intDef1 = r.value(8);
        s.goodsPrice = r.toDouble(9);
        s.realDef1 = r.toDouble(10);
        s.daySale = r.toDouble(11);
        s.goodsPoint = saleNumberOr(r.value(12), 0.0);
        g = s;
    });
    return g;
}

// Levels other than 1 and 2 fall back to the ordinary goods price.
double levelPrice(const SaleGoods& g, int level)
{
    return level == 2 ? g.daySale : level == 1 ? g.realDef1 : g.goodsPrice;
}

LastPrices loadLastPrices(const QSqlDatabase& db, int customId)
{
    LastPrices out;
    db::readRows(db, kLastPrices, {customId}, [&](const db::RowView& r) {
        const int id = r.toInt(0);
        // Depends on the query's sort order. A goods sold at 10 and later at 12 is met at 12
        // first, and the older row is ignored.
        if (!out.contains(id)) // the first row of a goods is its newest sale
            out.insert(id, money::SSWR(r.toDouble(1)));
    });
    return out;
}

bool hasIdeograph(const QString& text)
{
    // One character in this range is enough. lookUpName uses the answer to choose between
    // searching by name and by pinyin initials.
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5)
            return true;
    return false;
}

namespace {

LookUp goodsOrPicker(const QList<int>& ids, const GoodsFilter& exact, const QString& failText)
{
    LookUp l;
    l.failText = failText;
    // With no ids the kind keeps its starting value; lookUpNumber relies on that being NotFound
    // when it goes on to the wider search.
    if (ids.size() == 1) {
        l.kind = LookUp::Kind::Set;
        l.goodsLibId = ids.first();
    } else if (ids.size() > 1) {
        l.kind = LookUp::Kind::Picker;
        l.picker = qv::OpenGoodsLibrary{.filter = exact, .singleRow = true};
    }
    return l;
}

// Starts without a preset; the callers add a text only when they know it finds something.
LookUp pickerSearching(const QString& failText)
{
    LookUp l;
    l.kind = LookUp::Kind::Picker;
    l.failText = failText;
    l.picker = qv::OpenGoodsLibrary{.singleRow = true, .search = true};
    return l;
}

} // namespace

LookUp lookUpNumber(const QSqlDatabase& db, const QString& text)
{
    GoodsFilter exact;
    exact.exactNo = text;
    LookUp l = goodsOrPicker(goods::goodsIds(db, exact), exact, u"该货号不存在！"_s);
    if (l.kind != LookUp::Kind::NotFound)
        return l;
    GoodsFilter contained;
    contained.goodsNo = text;
    l = pickerSearching(u"该货号不存在！"_s);
    // The text is preset only when some number contains it. Otherwise the picker opens without it,
    // rather than on an empty list.
    if (goods::goodsCount(db, contained) > 0)
        l.picker.goodsNo = text;
    return l;
}

LookUp lookUpName(const QSqlDatabase& db, const QString& text)
{
    GoodsFilter exact;
    exact.exactName = text;
    const QList<int> ids = goods::goodsIds(db, exact);
    if (ids.size() == 1)
        return goodsOrPicker(ids, exact, u"该商品不存在！"_s);
    if (ids.size() > 1) {
        // several goods of that name: the picker pickerSearching with the name
        LookUp l = pickerSearching(u"该商品不存在！"_s);
        l.picker.name = text;
        return l;
    }
    LookUp l = pickerSearching(u"该商品不存在！"_s);
    // Text with an ideograph cannot be pinyin initials, so it is searched as part of a name and
    // the pinyin steps are skipped.
    if (hasIdeograph(text)) {
        GoodsFilter contained;
        contained.name = text;
        if (goods::goodsCount(db, contained) > 0)
            l.picker.name = text;
        return l;
    }
    // pinyin initials: exact, then contained
    GoodsFilter py;
    py.exactPy = text;
    const QList<int> pyIds = goods::goodsIds(db, py);
    if (pyIds.size() == 1)
        return goodsOrPicker(pyIds, py, u"该商品不存在！"_s);
    // Several exact matches already prove that the preset will find something, so the second query
    // runs only when there was none.
    bool preset = pyIds.size() > 1;
    if (!preset) {
        GoodsFilter contained;
        contained.py = text;
        preset = goods::goodsCount(db, contained) > 0;
    }
    if (preset)
        l.picker.py = text;
    return l;
}

// Bar codes must match exactly: there is no search for a part, and an unknown code does not open
// the picker.
LookUp lookUpBar(const QSqlDatabase& db, const QString& code)
{
    GoodsFilter exact;
    exact.exactBar = code;
    return goodsOrPicker(goods::goodsIds(db, exact), exact, u"该商品不存在！"_s);
}

QString discountRangeText() { return u"折扣必须是0和1之间的小数！"_s; }
QString impliedDiscountText()
{
    return u"根据您输入的金额计算的折扣已超出范围。\r\n\r\n折扣必须是0和1之间的小数。"_s;
}

// ---- SaleLines ----

bool SaleLines::hasGoods(int row) const
{
    // A row outside the grid counts as one without goods, so callers may pass -1.
    return row >= 0 && row < m->lineCount() && m->value(row, field::goodsId).isValid()
           && !m->value(row, field::goodsId).isNull();
}

int SaleLines::lineOf(int goodsLibId) const
{
    for (int r = 0; r < m->lineCount(); ++r)
        if (hasGoods(r) && m->value(r, field::goodsId).toInt() == goodsLibId)
            return r;
    return -1;
}

bool SaleLines::setGoods(int row, const SaleGoods& g, double q)
{
    m->setValue(row, field::goodsId, g.goodsLibId);
    m->setValue(row, field::goodsNo, g.goodsNo);
    m->setValue(row, field::goodsBar, g.goodsBar);
    m->setValue(row, field::goodsName, g.goodsName);
    m->setValue(row, field::unit, g.goodsUnit);
    // The number of decimals is shared by all lines and carried on: the next goods starts from the
    // value this one left. The return value says whether it changed, since the price column's
    // format depends on it.
    const int widened = goods::widenedPriceDecimals(priceDecimals, g.intDef1);
    const bool changed = widened != priceDecimals;
    priceDecimals = widened;
    m->setValue(row, field::goodsPoint, g.goodsPoint);
    const double price = levelPrice(g, level);
    m->setValue(row, field::price, price);
    m->setValue(row, field::amount, q);
    // A discount left from earlier goods in this line is cleared, so the new amount is simply
    // quantity times price.
    m->setValue(row, field::discount, {});
    // the one line rule (the old code took SSWR(q × p) here, without the discount)
    m->setValue(row, field::money, lineAmount(q, price, {}));
    m->setValue(row, field::point, money::SSWR(g.goodsPoint * q));
    m->setValue(row, field::size, g.size);
    m->setValue(row, field::remark, g.remark.isEmpty() ? QVariant() : QVariant(g.remark));
    m->setValue(row, field::cost, g.cost);
    QVariant last;
    // The last price is shown only for a named customer; with an empty text or one containing "散客"
    // the cell is emptied.
    if (!customerText.trimmed().isEmpty() && !customerText.contains(u"散客"_s)) {
        const auto it = lastPrices.constFind(g.goodsLibId);
        if (it != lastPrices.constEnd())
            last = QString::number(*it);
    }
    m->setValue(row, field::lastPrice, last);
    return changed;
}

void SaleLines::recompute(int row)
{
    // A missing quantity or price counts as 0 and makes the amount 0. Points are left alone;
    // quantityTyped sets them.
    m->setValue(row, field::money,
                lineAmount(saleNumberOr(m->value(row, field::amount), 0), saleNumberOr(m->value(row, field::price), 0),
                           m->value(row, field::discount)));
}

void SaleLines::quantityTyped(int row)
{
    recompute(row);
    const double q = saleNumberOr(m->value(row, field::amount), 0);
    m->setValue(row, field::point, money::SSWR(saleNumberOr(m->value(row, field::goodsPoint), 0) * currency(q)));
}

// Points depend on the goods' points and the quantity, not on the price, so only the amount is
// renewed.
void SaleLines::priceTyped(int row) { recompute(row); }

Edit SaleLines::typeDiscount(int row, const QString& text)
{
    const QString t = text.trimmed();
    double d = 1;
    if (!t.isEmpty()) {
        const auto n = readNumber(t);
        // -1 stands for text that is not a number, so the range test below refuses it too. Nothing
        // has been written to the line by then.
        d = n ? *n : -1;
    }
    if (d < 0 || d > 1)
        return Edit::DiscountOutOfRange;
    // Emptying the cell removes the discount, and lineAmount then uses 1.
    m->setValue(row, field::discount, t.isEmpty() ? QVariant() : QVariant(d));
    recompute(row);
    return Edit::Done;
}

Edit SaleLines::typeAmount(int row, const QString& text)
{
    const auto amount = readNumber(text.trimmed());
    if (!amount)
        return Edit::Unchanged;
    // The amount is stored before the discount is worked out, so it stays in the line on the later
    // returns as well, while the discount keeps its old value there.
    m->setValue(row, field::money, money::SSWR(*amount));
    const auto q = readNumber(m->value(row, field::amount));
    const auto p = readNumber(m->value(row, field::price));
    // Without a quantity and a price there is nothing to divide by, so no discount can be derived.
    if (!q || !p || currency(*q) * currency(*p) == 0)
        return Edit::Unchanged;
    // 2 pieces at 50 with 80 typed give 0.8; 120 typed gives 1.2, which is out of range.
    const double d = *amount / (currency(*q) * currency(*p));
    if (d < 0 || d > 1)
        return Edit::ImpliedDiscountOutOfRange;
    // Only the discount is rounded, and recompute is deliberately not called: 33.33 typed for 2 ×
    // 50 stores 0.33, from which lineAmount would make 33.00 and overwrite the typed amount. A
    // discount of exactly 1 is stored as empty.
    if (d != 1)
        m->setValue(row, field::discount, money::SSWR(d));
    else
        m->setValue(row, field::discount, {});
    return Edit::Done;
}

int SaleLines::scanned(const SaleGoods& g, int currentRow)
{
    const int existing = lineOf(g.goodsLibId);
    // Goods already in the sale gain one piece in their first line instead of a new line;
    // quantityTyped then renews amount and points, while price and discount stay as they are.
    if (existing >= 0) {
        m->setValue(existing, field::amount, saleNumberOr(m->value(existing, field::amount), 0) + 1);
        quantityTyped(existing);
        return existing;
    }
    int row = currentRow;
    // The current line is filled only if it exists and is still without goods; otherwise a line is
    // appended, so nothing entered is overwritten.
    if (row < 0 || row >= m->lineCount() || hasGoods(row))
        row = m->appendLine();
    setGoods(row, g, 1);
    return row;
}

int SaleLines::addPicked(const std::vector<std::pair<SaleGoods, double>>& picked, int currentRow)
{
    int row = -1;
    for (const auto& [g, q] : picked) {
        row = (row < 0 && currentRow >= 0 && currentRow < m->lineCount() && !hasGoods(currentRow))
                  ? currentRow
                  : m->appendLine();
        setGoods(row, g, q);
        currentRow = -1;
    }
    return row;
}

double SaleLines::total() const { return money::SSWR(m->sum(field::money)); }

bool SaleLines::batchDiscount(double newTotal)
{
    const double old = total();
    // There is no factor to scale from a total of 0, so the lines stay untouched and the caller is
    // told.
    if (old == 0)
        return false;
    const double factor = newTotal / old;
    // each amount to the cent; the rounding's remainder on the last line with an
    // amount (amounts kept to four decimals made three lines of 33.33 → 100 sum to
    // 99.9999 and failed the save's check)
    double made = 0;
    int last = -1;
    for (int r = 0; r < m->lineCount(); ++r) {
        const auto a = readNumber(m->value(r, field::money));
        // Lines without an amount take no share and cannot become the line that absorbs the
        // remainder.
        if (!a || *a == 0)
            continue;
        const double scaled = money::SSWR(*a * factor);
        m->setValue(r, field::money, scaled);
        made += scaled;
        last = r;
    }
    if (last >= 0) {
        // Three lines of 40 brought to 100 become 33.33 each, 99.99 in all, so the last line gets
        // the missing 0.01 and ends at 33.34.
        const double fixed = money::SSWR(*readNumber(m->value(last, field::money)) + (newTotal - made));
        m->setValue(last, field::money, fixed);
    }
    for (int r = 0; r < m->lineCount(); ++r) {
        const auto a = readNumber(m->value(r, field::money));
        const double pq = currency(saleNumberOr(m->value(r, field::price), 0)) * currency(saleNumberOr(m->value(r, field::amount), 0));
        // Derived from the final amounts, after the remainder is placed, and written directly so
        // that the amounts are not recomputed: 33.34 on 1 × 40 gives 0.8335. Lines whose price or
        // quantity is 0 keep their discount.
        if (a && pq != 0)
            m->setValue(r, field::discount, currency(*a / pq));
    }
    return true;
}

} // namespace qv::sales
