/*
 * Builds one SELECT from a goods filter and runs it in three ways: as ids, as a count and as the
 * pick of a scanned code. Conditions and bound values are collected side by side. The other
 * functions wrap the finished text in a subquery and pass its values on unchanged.
 */
#include "GoodsFilter.h"

#include "Db.h"

#include <QSqlQuery>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace qv::goods {

namespace {

QString contains(const QString& t) { return u"%"_s + db::likeEscape(t) + u"%"_s; }

} // namespace

GoodsQuery goodsListQuery(const GoodsFilter& f)
{
    GoodsQuery q;
    QStringList conds;
    // Placeholders are positional, so a condition and its value are appended together. A blank
    // text adds neither. "123" binds "%123" as a suffix, otherwise "%123%".
    auto like = [&](const QString& text, const QString& column, bool suffix) {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return;
        conds.append(column + u" like ? escape '\\'"_s);
        q.params.append(suffix ? u"%"_s + db::likeEscape(t) : contains(t));
    };
    // Not trimmed: a text of spaces still becomes a condition.
    auto exact = [&](const QString& text, const QString& column) {
        if (text.isEmpty())
            return;
        conds.append(column + u" = ?"_s);
        q.params.append(text);
    };
    like(f.name, u"GoodsName"_s, false);
    like(f.goodsNo, u"GoodsNo"_s, false);
    like(f.py, u"GOODSPY"_s, false);
    like(f.size, u"StrDef1"_s, false);
    like(f.barSuffix, u"GoodsBar"_s, true);
    if (f.onlyRisky)
        conds.append(u"(GoodsStock <= RiskyStock or GoodsStock is null) and RiskyStock > 0"_s);
    if (f.onlyInStock)
        conds.append(u"GoodsStock > 0"_s);
    if (f.onlyNoCost)
        conds.append(u"((BuyNowPrice = 0) or (BuyNowPrice is null))"_s);
    // Type 0 filters too; only a negative id means no type. The id fills two placeholders, hence
    // the two appends.
    if (f.typeId >= 0) {
        conds.append(u"(GoodsTypeId = ? or GoodsTypeId in (select GoodsTypeId from S_GoodsType where PARENTID = ?))"_s);
        q.params.append(f.typeId);
        q.params.append(f.typeId);
    }
    exact(f.exactNo, u"GoodsNo"_s);
    exact(f.exactName, u"GoodsName"_s);
    exact(f.exactPy, u"GOODSPY"_s);
    exact(f.exactBar, u"GoodsBar"_s);
    q.conditions = int(conds.size());
    q.sql = u"select *, (LastPrice * GoodsStock) as stockMoney from S_GoodsLib"_s;
    if (!conds.isEmpty())
        q.sql += u" where "_s + conds.join(u" and "_s);
    return q;
}

QString goodsSortText() { return u"GoodsNo ASC,GoodsName ASC"_s; }

QList<int> goodsIds(const QSqlDatabase& db, const GoodsFilter& f)
{
    const GoodsQuery g = goodsListQuery(f);
    QList<int> ids;
    db::readRows(db, u"select GoodsLibId from ("_s + g.sql + u") order by GoodsNo, GoodsName, GoodsLibId"_s, g.params,
                 [&](const db::RowView& r) { ids.append(r.toInt(0)); });
    return ids;
}

int goodsCount(const QSqlDatabase& db, const GoodsFilter& f)
{
    const GoodsQuery g = goodsListQuery(f);
    return db::scalar(db, u"select count(*) from ("_s + g.sql + u")"_s, g.params).toInt();
}

ScanPick scanPick(const QSqlDatabase& db, const GoodsFilter& f)
{
    ScanPick p;
    const QList<int> ids = goodsIds(db, f);
    p.rows = int(ids.size());
    if (p.rows == 1) {
        p.goodsLibId = ids.front();
    } else if (p.rows > 1) {
        // longer codes ending with the scanned one do not hide the goods it names
        GoodsFilter exact = f;
        // The filter's other conditions stay in force. With bar codes "123" and "9123", scanning
        // "123" finds two rows, and the exact look-up then leaves one goods; rows stays 2.
        exact.exactBar = f.barSuffix.trimmed();
        const QList<int> same = goodsIds(db, exact);
        if (same.size() == 1)
            p.goodsLibId = same.front();
    }
    return p;
}

} // namespace qv::goods
