#include "BatchGoodsRules.h"
#include "WriteLengths.h"

#include "Db.h"
#include "GoodsBuyRules.h"
#include "GoodsLibRules.h"
#include "GoodsRecord.h"
#include "LoadedRow.h"
#include "Statement.h"

#include <QSqlQuery>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv::goods {

namespace {
const db::Statement kBatchAll{"goods.batch.all", u"select * from S_GoodsLib"};
const db::Statement kBatchType{"goods.batch.type", u"select * from S_GoodsLib where GoodsTypeId = ?"};
const db::Statement kBatchDelete{"goods.batch.delete", u"delete from S_GoodsLib where GoodsLibId = ?"};
const db::Statement kBatchStaleName{"goods.batch.staleName", u"select GoodsName from S_GoodsLib where GoodsLibId = ?"};

const grid::Column* batchColumn(const QString& field)
{
    static const QList<grid::Column> cols = batchGoodsColumns();
    for (const grid::Column& c : cols)
        if (c.field.compare(field, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// The value to store for a typed cell: numbers as numbers, an empty cell NULL.
QVariant batchValue(const grid::Column& c, const QVariant& typed)
{
    const QString t = typed.toString().trimmed();
    if (t.isEmpty())
        return QVariant(QMetaType::fromType<QString>());
    if (c.decimals < 0)
        return typed.toString();
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        throw db::DbError(c.caption + u"不是数字:"_s + t);
    // a number no box can show is refused with the column named
    refuseOutOfShownRange(d, c.caption);
    return d;
}

void bindRow(QSqlQuery& q, const QString& sql, const QVariantList& values)
{
    if (!q.prepare(sql))
        throw db::DbError::fromQuery(q, sql);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    qv::db::checkTextLengths(q); // an INSERT's texts, as run() checks them
    if (!q.exec())
        throw db::DbError::fromQuery(q, sql);
}

// Whether a value the grid showed was empty: NULL, "" and 0 stored count as one.
bool shownEmpty(const QVariant& shown)
{
    return shown.isNull() || !shown.isValid() || shown.toString().isEmpty() ||
           (shown.typeId() != QMetaType::QString && shown.toDouble() == 0);
}

// Writes one edited cell of a stored goods while the cell still holds what the grid
// showed; a stock moves by the typed difference instead (writeTypedStock), so a sale
// or a stock-in bill another counter saved meanwhile stays counted, and is added to
// moves. False when the goods no longer holds the shown value or is gone: nothing
// written.
bool writeShownCell(const QSqlDatabase& db, QSqlQuery& q, const grid::Column& c, const QVariant& value,
                    const QVariant& key, const QVariant& shown, QList<StockMove>& moves)
{
    const QString col = c.field;
    if (col.compare(u"GoodsStock"_s, Qt::CaseInsensitive) == 0 && !value.isNull()) {
        const double from = shownEmpty(shown) ? 0.0 : shown.toDouble();
        const std::optional<StockMove> m = writeTypedStock(db, key.toInt(), from, value.toDouble());
        if (m)
            moves.append(*m);
        return m.has_value();
    }
    bindRow(q,
            u"update S_GoodsLib set %1 = ? where GoodsLibId = ? and "
            u"(%1 = ? or (? = 1 and (%1 is null or %1 = '' or %1 = 0)))"_s.arg(col),
            {value, key, shown, shownEmpty(shown) ? 1 : 0});
    return q.numRowsAffected() == 1;
}

// The goods' refusal followed by the goods another counter changed: "name（编号 id）"
// each, "、" between.
QString staleGoodsBatchText(const QSqlDatabase& db, const QVariantList& ids)
{
    return grid::refusedRowsText(kStaleGoodsText, ids,
                                 [&db](const QVariant& id) { return db::scalar(db, kBatchStaleName, {id}); });
}
} // namespace

BatchGoodsQuery batchGoodsQuery(int typeId)
{
    if (typeId < 0)
        return {kBatchAll.sql(), {}};
    return {kBatchType.sql(), {typeId}};
}

QList<grid::Column> batchGoodsColumns()
{
    const auto num = [](const QString& f, const QString& caption) {
        return grid::Column{f, caption, 70, Qt::AlignRight | Qt::AlignVCenter, 2};
    };
    return {{u"GoodsNo"_s, u"货号"_s, 80},
            {u"GoodsName"_s, u"产品名称"_s, 140},
            {u"StrDef1"_s, u"规格型号"_s, 80},
            {u"GoodsUnit"_s, u"单位"_s, 50},
            num(u"GoodsPrice"_s, u"零售单价"_s),
            num(u"RealDef1"_s, u"批发单价"_s),
            num(u"LastPrice"_s, u"进货单价"_s),
            num(u"GoodsStock"_s, u"目前库存"_s),
            num(u"GoodsPoint"_s, u"积分"_s),
            num(u"BuyNowPrice"_s, u"成本单价"_s),
            num(u"riskyStock"_s, u"预警库存"_s),
            {u"GoodsBar"_s, u"条码"_s, 110},
            {u"GoodsRemark"_s, u"备注"_s, 120},
            {u"StrDef3"_s, u"陈列位置"_s, 80},
            num(u"SaleAmount"_s, u"已销数量"_s),
            {u"LastSaleDate"_s, u"最后销售日期"_s, 120},
            {u"BeginUpDate"_s, u"上架日期"_s, 120},
            {u"GOODSPY"_s, u"拼音简称"_s, 80},
            num(u"DaySale"_s, u"大客户价"_s)};
}

QStringList batchReadOnlyFields() { return {u"SaleAmount"_s, u"LastSaleDate"_s, u"BeginUpDate"_s}; }

QStringList batchL6Fields() { return {u"LastPrice"_s, u"BuyNowPrice"_s, u"GoodsStock"_s}; }

QString saveGoodsBatch(const QSqlDatabase& db, const grid::GridEdits& edits, int typeId, QList<StockMove>* stocks)
{
    QList<StockMove> moves;
    const QStringList readOnly = batchReadOnlyFields();
    // the columns a cell may write: the grid's editable columns only
    const auto writable = [&](const QString& field) -> const grid::Column* {
        const grid::Column* c = batchColumn(field);
        return c && !readOnly.contains(c->field, Qt::CaseInsensitive) ? c : nullptr;
    };
    QList<const QHash<QString, QVariant>*> added;
    for (const auto& row : edits.added) {
        bool any = false;
        for (auto it = row.constBegin(); it != row.constEnd(); ++it)
            any = any || !it.value().toString().trimmed().isEmpty();
        if (any)
            added.append(&row);
    }
    if (!added.isEmpty() && typeId < 0)
        return u"请选择商品类别！"_s;

    db::Transaction t(db);
    for (const QVariant& key : edits.deleted) {
        const QString refusal = goodsDeleteRefusal(db, key.toInt());
        if (!refusal.isEmpty())
            return refusal; // the transaction ends unwritten
    }
    QSqlQuery q(db);
    // a cell another counter changed since the grid read it is refused: nothing is
    // written and the goods are named
    QVariantList staleRows;
    for (const auto& row : edits.changed) {
        QStringList sets;
        QVariantList values;
        for (auto it = row.fields.constBegin(); it != row.fields.constEnd(); ++it) {
            const grid::Column* c = writable(it.key());
            if (!c)
                continue;
            const QVariant value = batchValue(*c, it.value());
            const auto shown = row.loaded.constFind(it.key());
            if (shown == row.loaded.cend()) {
                sets.append(c->field + u" = ?"_s);
                values.append(value);
            } else if (!writeShownCell(db, q, *c, value, row.key, *shown, moves) && !staleRows.contains(row.key)) {
                staleRows.append(row.key);
            }
        }
        if (sets.isEmpty())
            continue;
        values.append(row.key);
        bindRow(q, u"update S_GoodsLib set "_s + sets.join(u", "_s) + u" where GoodsLibId = ?"_s, values);
    }
    if (!staleRows.isEmpty())
        throw db::StaleRowError(staleGoodsBatchText(db, staleRows));
    for (const auto* row : added) {
        QStringList names{u"GoodsTypeId"_s}, marks{u"?"_s};
        QVariantList values{typeId};
        for (auto it = row->constBegin(); it != row->constEnd(); ++it) {
            const grid::Column* c = writable(it.key());
            if (!c)
                continue;
            names.append(c->field);
            marks.append(u"?"_s);
            values.append(batchValue(*c, it.value()));
        }
        bindRow(q, u"insert into S_GoodsLib ("_s + names.join(u',') + u") values ("_s + marks.join(u',') + u")"_s,
                values);
    }
    for (const QVariant& key : edits.deleted)
        db::run(db, kBatchDelete, {key});
    t.commit();
    if (stocks)
        *stocks = moves;
    return {};
}

} // namespace qv::goods
