/*
 * Loads, checks and saves the goods rows of S_GoodsLib. One field table ties each column to a
 * record member, and loading, length checks, insert and update all walk it in the same order. A
 * loaded record also carries loadedValues, a snapshot by field index that shows which columns the
 * user changed. saveGoods() checks first, then writes in one transaction, and finally brings
 * record and snapshot in line with the row. Stock is handled apart from the other columns, because
 * sales and purchases move it while an editor is open.
 */
#include "GoodsRecord.h"

#include "Db.h"
#include "FieldTable.h"
#include "LoadedRow.h"
#include "Money.h"
#include "Statement.h"

#include <QHash>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace qv::goods {

namespace {

// The columns of the insert appear in the order of goodsFields().
const db::Statement kSelect{"goods.select", u"select * from S_GoodsLib where GoodsLibId = ?"};
// Values are bound by position. Swapping two columns here but not in makeFields() would store each
// value in the other's column without any error.
const db::Statement kInsert{
    "goods.insert",
    u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsBar, GoodsUnit, GoodsPrice, RealDef1, DaySale, "
    u"GoodsStock, SaleAmount, LastPrice, BuyNowPrice, riskyStock, GoodsPoint, BeginUpDate, LastSaleDate, "
    u"GoodsRemark, GoodsPic, StrDef1, StrDef2, StrDef3, IntDef1, GOODSPY) "
    u"values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"};
// Sales raise the sold quantity; the editor only turns an empty one into 0.
const db::Statement kZeroSaleAmount{"goods.zeroSaleAmount",
                                    u"update S_GoodsLib set SaleAmount = 0 where GoodsLibId = ? and SaleAmount is null"};
// SQLite does not enforce declared text lengths, so the limits are read from a table and checked
// before a write.
const db::Statement kLengths{"goods.lengths",
                             u"select ColumnName, MaxLength from qv_ColumnSize where TableName = 'S_GoodsLib'"};
const db::Statement kNoExists{"goods.noExists",
                              u"select 1 from S_GoodsLib where GoodsNo = ? and GoodsLibId <> ? limit 1"};
const db::Statement kStockOf{"goods.stockOf",
                             u"select GoodsName, coalesce(GoodsStock, 0) from S_GoodsLib where GoodsLibId = ?"};
const db::Statement kStockWrite{"goods.stockWrite", u"update S_GoodsLib set GoodsStock = ? where GoodsLibId = ?"};
const db::Statement kRecordTypes{"goods.types",
                           u"select GoodsTypeId, PARENTID, TypeName from S_GoodsType order by GoodsTypeId"};

// A null string is stored as NULL, while an empty one that is not null stays an empty text.
QVariant textValue(const QString& s) { return s.isNull() ? QVariant() : QVariant(s); }

// Gives a member in the form that is bound to statements and compared with the snapshot. An
// invalid date and an unset optional become NULL; a plain int has no empty state and is passed as
// it is.
QVariant valueOf(const GoodsRecord& r, const GoodsField& f)
{
    return std::visit(
        [&r](auto m) -> QVariant {
            using T = std::remove_cvref_t<decltype(r.*m)>;
            if constexpr (std::is_same_v<T, QString>)
                return textValue(r.*m);
            else if constexpr (std::is_same_v<T, QDateTime>)
                return (r.*m).isValid() ? QVariant(db::toDbText(r.*m)) : QVariant();
            else if constexpr (std::is_same_v<T, int>)
                return QVariant(r.*m);
            else
                return (r.*m) ? QVariant(*(r.*m)) : QVariant();
        },
        f.member);
}

// The reverse of valueOf(). NULL leaves an optional number unset, but a plain int becomes 0, so an
// empty GoodsTypeId is read as type 0.
void setFrom(GoodsRecord& r, const GoodsField& f, const QVariant& v)
{
    std::visit(
        [&r, &v](auto m) {
            using T = std::remove_cvref_t<decltype(r.*m)>;
            if constexpr (std::is_same_v<T, QString>)
                r.*m = v.isNull() ? QString() : v.toString();
            else if constexpr (std::is_same_v<T, QDateTime>)
                r.*m = v.isNull() ? QDateTime() : db::parseDateTime(v);
            else if constexpr (std::is_same_v<T, int>)
                r.*m = v.toInt();
            else if constexpr (std::is_same_v<T, std::optional<double>>)
                r.*m = v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
            else
                r.*m = v.isNull() ? std::nullopt : std::optional<int>(v.toInt());
        },
        f.member);
}

// With updated false, saveGoods() takes the column's value back from the stored row after an
// update instead of keeping the editor's.
GoodsField field(const char* column, GoodsField::Member m, bool updated = true)
{
    return GoodsField{QString::fromLatin1(column), m, updated};
}

QList<GoodsField> makeFields()
{
    using R = GoodsRecord;
    return {
        field("GoodsTypeId", &R::goodsTypeId),
        field("GoodsNo", &R::goodsNo),
        field("GoodsName", &R::goodsName),
        field("GoodsBar", &R::goodsBar),
        field("GoodsUnit", &R::goodsUnit),
        field("GoodsPrice", &R::goodsPrice),
        field("RealDef1", &R::realDef1),
        field("DaySale", &R::daySale),
        field("GoodsStock", &R::goodsStock),
        field("SaleAmount", &R::saleAmount, false),
        field("LastPrice", &R::lastPrice),
        field("BuyNowPrice", &R::buyNowPrice),
        field("riskyStock", &R::riskyStock),
        field("GoodsPoint", &R::goodsPoint),
        field("BeginUpDate", &R::beginUpDate),
        field("LastSaleDate", &R::lastSaleDate, false),
        field("GoodsRemark", &R::goodsRemark),
        field("GoodsPic", &R::goodsPic),
        field("StrDef1", &R::strDef1),
        field("StrDef2", &R::strDef2),
        field("StrDef3", &R::strDef3),
        field("IntDef1", &R::intDef1),
        field("GOODSPY", &R::goodsPy),
    };
}

// The number columns the editor's boxes write, with the boxes' labels.
struct NumberColumn {
    const char16_t* column;
    const char16_t* label;
};
// The order decides which fault is reported first. Each column named here must also be in
// makeFields(), since its index is used without a test for -1.
constexpr NumberColumn kNumberColumns[] = {
    {u"GoodsPrice", u"默认零售价"}, {u"RealDef1", u"默认批发价"},   {u"DaySale", u"默认大客户价"},
    {u"LastPrice", u"进货单价"},    {u"BuyNowPrice", u"成本单价"},  {u"GoodsStock", u"目前库存"},
    {u"riskyStock", u"预警库存数"}, {u"GoodsPoint", u"每件送积分"},
};

qsizetype fieldIndex(const QString& column)
{
    const QList<GoodsField>& fields = goodsFields();
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields[i].column.compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A quantity as the user reads it: at least two decimals, more only when it has them.
QString quantityText(double v)
{
    // The C locale gives a point as the decimal sign, which the loop looks for. The 3 is the point
    // plus two digits: 1.5 goes from "1.500000" to "1.50", and 0.125 keeps its third decimal.
    QString t = QLocale::c().toString(v, 'f', 6);
    while (t.endsWith(u'0') && t.indexOf(u'.') >= 0 && t.size() - t.indexOf(u'.') > 3)
        t.chop(1);
    return t;
}

} // namespace

const QString kStaleGoodsText = u"该商品资料已被其他用户修改，请重新打开后再修改。"_s;

// A setting from 2 to 6 is used as it is; an unset one or one outside that range gives 2, so 4
// stays 4 while 1 and 7 both become 2.
int GoodsRecord::priceDecimals() const { return intDef1 && *intDef1 >= 2 && *intDef1 <= 6 ? *intDef1 : 2; }

const QList<GoodsField>& goodsFields()
{
    // Built once at first use and never changed, so an index into this list stays valid for
    // loadedValues.
    static const QList<GoodsField> fields = makeFields();
    return fields;
}

// The three selling prices stay unset, while stock, sold quantity, points and costs start at 0.
// There is no snapshot yet, so goodsNumberFault() checks all numbers that are set.
GoodsRecord newGoods(int goodsTypeId, const QDate& today)
{
    GoodsRecord r;
    r.goodsTypeId = goodsTypeId;
    r.goodsStock = 0;
    r.goodsPoint = 0;
    r.riskyStock = 1;
    r.saleAmount = 0;
    r.lastPrice = 0;
    r.buyNowPrice = 0;
    r.intDef1 = 2;
    r.beginUpDate = today.startOfDay();
    return r;
}

GoodsRecord loadGoods(const QSqlDatabase& db, int goodsLibId, bool* found)
{
    GoodsRecord r;
    // compared as the record gives it back, so an untouched column never counts as changed
    const bool has =
        db::loadFieldRow(db, kSelect, goodsLibId, u"GoodsLibId"_s, r.goodsLibId, r, goodsFields(), setFrom,
                         [](const GoodsRecord& g, const GoodsField& f, const QVariant&) { return valueOf(g, f); });
    // The caller may leave found out, as saveGoods() does when it rereads the row.
    if (found)
        *found = has;
    return r;
}

// Returns the message for the first column over its limit, or an empty text when all fit. The
// captions supply the names shown to the user.
QString tooLongText(const QSqlDatabase& db, const GoodsRecord& r, const QHash<QString, QString>& captions)
{
    QList<std::pair<QString, QVariant>> values;
    for (const GoodsField& f : goodsFields())
        values.append({f.column, valueOf(r, f)});
    return db::firstTooLong(db::columnLimits(db, kLengths), values, captions);
}

// Returns the first number outside the range that can be shown. Unset numbers are passed over, and
// so are unchanged ones: an old row with an oversized price can still have its name corrected.
// Without a complete snapshot nothing counts as unchanged.
std::optional<GoodsNumberFault> goodsNumberFault(const GoodsRecord& r)
{
    const QList<GoodsField>& fields = goodsFields();
    const bool loaded = r.loadedValues.size() == fields.size();
    for (const NumberColumn& n : kNumberColumns) {
        const QString column = QString::fromUtf16(n.column);
        const qsizetype i = fieldIndex(column);
        const QVariant v = valueOf(r, fields[i]);
        // a number left as loaded is not written
        if (v.isNull() || (loaded && !db::LoadedColumn{column, r.loadedValues[i], v}.changed()))
            continue;
        if (money::outOfShownRange(v.toDouble()))
            return GoodsNumberFault{column, money::outOfRangeText(QString::fromUtf16(n.label))};
    }
    return std::nullopt;
}

// Saves a typed stock without losing movements made meanwhile. Shown 10, typed 15 and now 8 in the
// row gives 8 + (15 - 10) = 13; had the row still held 10, exactly 15 would be stored. Read and
// write belong together, so it has to run inside the caller's transaction. A missing goods gives
// nullopt and writes nothing.
std::optional<StockMove> writeTypedStock(const QSqlDatabase& db, int goodsLibId, double shown, double typed)
{
    QSqlQuery q = db::run(db, kStockOf, {goodsLibId});
    if (!q.next())
        return std::nullopt;
    StockMove m;
    m.goodsLibId = goodsLibId;
    m.goodsName = q.value(0).toString();
    m.shown = shown;
    m.typed = typed;
    const double now = q.value(1).toDouble();
    // the stock as typed while nobody moved it; else moved by the typed difference
    m.stored = now == shown ? typed : now + (typed - shown);
    // The sum is checked as well, because a typed value within range can leave it once other
    // movements are added.
    if (money::outOfShownRange(m.stored))
        throw db::RefusedValueError(
            money::outOfRangeText(u"%1（编号 %2）的目前库存"_s.arg(m.goodsName).arg(goodsLibId)));
    db::run(db, kStockWrite, {m.stored, goodsLibId});
    return m;
}

// Lists just the goods whose stored stock differs from the typed one, and is empty when there are
// none. The leading blank line lets the text be appended to another message.
QString stockMovedText(const QList<StockMove>& moves)
{
    QStringList lines;
    for (const StockMove& m : moves)
        if (m.moved())
            lines.append(u"%1（编号 %2）：输入 %3，保存为 %4"_s.arg(m.goodsName)
                             .arg(m.goodsLibId)
                             .arg(quantityText(m.typed), quantityText(m.stored)));
    if (lines.isEmpty())
        return {};
    return u"\n\n其间其他用户的销售或进货已改动库存，目前库存按修改的差额保存：\n"_s + lines.join(u'\n');
}

// Inserts a new goods or updates a loaded one. The result is set when a typed stock was written,
// so the caller can tell the user what was really stored. Failed checks throw before the
// transaction starts.
std::optional<StockMove> saveGoods(const QSqlDatabase& db, GoodsRecord& r, const QHash<QString, QString>& captions)
{
    const QString tooLong = tooLongText(db, r, captions);
    if (!tooLong.isEmpty())
        throw db::DbError(tooLong, db::DbError::Kind::Statement, 18 /* SQLITE_TOOBIG */);
    if (const auto fault = goodsNumberFault(r))
        throw db::RefusedValueError(fault->text);
    // Unset quantities are filled in on the caller's record itself, so they remain 0 there even if
    // the write fails.
    for (std::optional<double>* v : {&r.goodsStock, &r.goodsPoint, &r.riskyStock, &r.saleAmount})
        if (!*v)
            *v = 0.0;

    db::Transaction t(db);
    const QList<GoodsField>& fields = goodsFields();
    const QVariantList values = db::fieldValues(r, fields, valueOf);
    if (r.isNew()) {
        QSqlQuery q = db::run(db, kInsert, values);
        const int id = q.lastInsertId().toInt();
        t.commit();
        // Id and snapshot are set after the commit; a failed insert leaves the record new, and it
        // can be saved again.
        r.goodsLibId = id;
        r.loadedValues = values;
        return std::nullopt;
    }
    db::FieldUpdate u = db::fieldUpdate(fields, r.loadedValues, values);
    const QString goneText = u"商品资料已不存在（编号 %1）。"_s.arg(r.goodsLibId);
    // a stock typed over the loaded one moves the stored stock by the difference
    std::optional<db::LoadedColumn> stock;
    // Left among the compared columns, the stock would make the save fail as stale after any sale
    // elsewhere. Columns and fieldOf run in parallel and must lose the same entry. Without a
    // snapshot there is no difference to work out, and the stock is written like the other
    // columns.
    for (qsizetype c = 0; c < u.columns.size(); ++c)
        if (u.loaded && u.columns[c].column == u"GoodsStock"_s) {
            if (u.columns[c].changed())
                stock = u.columns[c];
            u.columns.removeAt(c);
            u.fieldOf.removeAt(c);
            break;
        }
    db::writeLoadedRow(db, u"S_GoodsLib"_s, u"GoodsLibId"_s, r.goodsLibId, u.columns, kStaleGoodsText, goneText);
    std::optional<StockMove> move;
    if (stock) {
        // An empty loaded stock counts as 0, as it does in kStockOf. With 5 typed and the row
        // still empty, both sides are 0 and 5 is stored.
        const double shown = stock->loaded.isNull() ? 0.0 : stock->loaded.toDouble();
        move = writeTypedStock(db, r.goodsLibId, shown, stock->value.toDouble());
        // The goods vanished before its stock could be written; throwing here skips the commit.
        if (!move)
            throw db::DbError(goneText, db::DbError::Kind::Statement);
    }
    db::run(db, kZeroSaleAmount, {r.goodsLibId});
    t.commit();
    // what the row holds now: the columns others keep (sold quantity, last sale) as stored
    const GoodsRecord stored = loadGoods(db, r.goodsLibId);
    r.saleAmount = stored.saleAmount;
    r.lastSaleDate = stored.lastSaleDate;
    if (!u.loaded)
        r.loadedValues = stored.loadedValues;
    else {
        // Columns not written keep their old snapshot. If another user changed the price
        // meanwhile, a later edit of it here is still refused as stale rather than overwriting
        // that change.
        u.takeWritten(r.loadedValues);
        for (qsizetype i = 0; i < fields.size(); ++i)
            if (!fields[i].updated)
                r.loadedValues[i] = stored.loadedValues[i];
    }
    // Both take the stored stock, 13 in the example above. Otherwise the next save would see 15
    // against 10 again and add the difference of 5 a second time.
    if (move) {
        r.goodsStock = move->stored;
        r.loadedValues[fieldIndex(u"GoodsStock"_s)] = move->stored;
    }
    return move;
}

// The goods being edited is passed as exceptId, so keeping its own number is not reported as a
// duplicate.
bool goodsNoExists(const QSqlDatabase& db, const QString& goodsNo, int exceptId)
{
    return db::scalar(db, kNoExists, {goodsNo, exceptId}).isValid();
}

// A flat list in id order; the tree has to be built from the parent ids, and a parent may come
// after its child.
QList<GoodsType> loadGoodsTypes(const QSqlDatabase& db)
{
    QList<GoodsType> out;
    QSqlQuery q = db::run(db, kRecordTypes);
    while (q.next())
        out.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()});
    return out;
}

} // namespace qv::goods
