/*
 * Builds the SQL that finds customers sharing a value, and rewrites the carrier and area columns
 * of listed customers. The duplicate side keeps one fixed statement per kind, which repeatIds and
 * duplicateMobileIds wrap as a subquery to read only the ids. Both fills follow one path:
 * listedColumns wraps the caller's list statement, the rows that need a change are collected in a
 * vector, and one prepared update runs per collected change before the commit.
 */
#include "CustomerMaintenance.h"

#include "Db.h"
#include "Statement.h"
#include "TextOps.h"

#include <QSqlQuery>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace qv::customers {

namespace {

// One column shared by several customers, empty texts left out.
#define QV_REPEAT_ONE(col)                                                                                            \
    u"select * from S_CustomInfo where " col u" in (select " col u" from S_CustomInfo group by " col                 \
    u" having count(" col u") > 1) and length(" col u") > 0"

// The macro joins adjacent literals, so the column must be given as a u"" literal, not as a
// variable. The length test stands in the outer select, so customers with an empty value are
// dropped even though they form a group of their own.
const db::Statement kRepeatMobile{"maintenance.repeatMobile", QV_REPEAT_ONE(u"mobileNo")};
// the pair compares column by column: a Null in either never equals anything
const db::Statement kRepeatNameTel{
    "maintenance.repeatNameTel",
    u"select * from S_CustomInfo where (CustomName, ContactTel) in (select CustomName, ContactTel from S_CustomInfo "
    u"group by CustomName, ContactTel having count(*) > 1)"};
const db::Statement kRepeatName{"maintenance.repeatName", QV_REPEAT_ONE(u"CustomName")};
const db::Statement kRepeatTel{"maintenance.repeatTel", QV_REPEAT_ONE(u"ContactTel")};
const db::Statement kRepeatEmail{"maintenance.repeatEmail", QV_REPEAT_ONE(u"ContactEmail")};
#undef QV_REPEAT_ONE

// json_each unpacks the one bound text into rows, so the statement stays the same for any number
// of ids.
const db::Statement kIdList{"maintenance.idList",
                            u"select * from S_CustomInfo where CustomId in (select value from json_each(?))"};
const db::Statement kSetCarrier{"maintenance.setCarrier", u"update S_CustomInfo set MobileType = ? where CustomId = ?"};
// The placeholders are positional: fillAreas must bind area code, city, province, post code and
// then the id.
const db::Statement kSetArea{"maintenance.setArea",
                             u"update S_CustomInfo set userDefField3 = ?, CustomCity = ?, CustomProvince = ?, "
                             u"postCode = ? where CustomId = ?"};

// The listed customers' id and the columns a fill looks at.
SqlText listedColumns(const CustomerFilter& list, const DirectoryTree& tree, const QString& columns)
{
    // The list statement is wrapped whole, so its parameters keep their number and order. CustomId
    // is put first: callers find it at index 0 and their own columns from index 1.
    SqlText s = listStatement(list, tree);
    s.sql = u"select CustomId, "_s + columns + u" from ("_s + s.sql + u") order by CustomId"_s;
    return s;
}

QSqlQuery preparedFill(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw db::DbError::fromQuery(q, sql);
    return q;
}

void execFill(QSqlQuery& q, std::initializer_list<QVariant> values)
{
    int i = 0;
    for (const QVariant& v : values)
        q.bindValue(i++, v);
    // A failed row throws out of the fill's loop before its commit is reached.
    if (!q.exec())
        throw db::DbError::fromQuery(q, q.lastQuery());
}

} // namespace

QString repeatStatement(RepeatKind kind)
{
    switch (kind) {
    case RepeatKind::Mobile: return kRepeatMobile.sql();
    case RepeatKind::NameAndTel: return kRepeatNameTel.sql();
    case RepeatKind::Name: return kRepeatName.sql();
    case RepeatKind::Tel: return kRepeatTel.sql();
    case RepeatKind::Email: return kRepeatEmail.sql();
    }
    // Reached only with a value outside the enumerators.
    return kRepeatMobile.sql();
}

QString repeatSortText(RepeatKind kind)
{
    switch (kind) {
    case RepeatKind::Mobile: return u"mobileNo"_s;
    case RepeatKind::NameAndTel: return u"CustomName,ContactTel"_s;
    case RepeatKind::Name: return u"CustomName"_s;
    case RepeatKind::Tel: return u"ContactTel"_s;
    case RepeatKind::Email: return u"ContactEmail"_s;
    }
    return {};
}

QList<int> repeatIds(const QSqlDatabase& db, RepeatKind kind)
{
    // CustomId makes the order of equal values definite: NameAndTel ends in "order by
    // CustomName,ContactTel,CustomId".
    const QString sql = u"select CustomId from ("_s + repeatStatement(kind) + u") order by "_s +
                        repeatSortText(kind) + u",CustomId"_s;
    QList<int> ids;
    db::readRows(db, sql, {}, [&ids](const db::RowView& r) { ids.append(r.toInt(0)); });
    return ids;
}

QSet<int> duplicateMobileIds(const QSqlDatabase& db)
{
    QSet<int> ids;
    db::readRows(db, u"select CustomId from ("_s + kRepeatMobile.sql() + u')', {},
                 [&ids](const db::RowView& r) { ids.insert(r.toInt(0)); });
    return ids;
}

QString idListStatement() { return kIdList.sql(); }

QString idListParam(const QList<int>& customIds)
{
    // Ids 3 and 7 give "[3,7]"; no ids give "[]", which json_each turns into no rows, so the list
    // is empty.
    QStringList ids;
    ids.reserve(customIds.size());
    for (int id : customIds)
        ids.append(QString::number(id));
    return u'[' + ids.join(u',') + u']';
}

int fillCarriers(const QSqlDatabase& db, const CustomerFilter& list, const DirectoryTree& tree)
{
    db::Transaction t(db);
    // read first, then write: no statement reads the table while it changes
    struct Change {
        int id;
        QString carrier;
    };
    std::vector<Change> changes;
    const SqlText s = listedColumns(list, tree, u"mobileNo, MobileType"_s);
    db::readRows(db, s.sql, s.params, [&changes](const db::RowView& r) {
        const QString mobile = r.toString(1);
        if (mobile.size() <= 6)
            return;
        QString carrier = GetMobileCarrier(mobile);
        // Null is tested apart from the text, so a customer whose MobileType is Null is queued
        // even when the carrier found is empty.
        if (r.isNull(2) || r.toString(2) != carrier)
            changes.push_back({r.toInt(0), std::move(carrier)});
    });
    QSqlQuery q = preparedFill(db, kSetCarrier);
    for (const Change& c : changes)
        execFill(q, {c.carrier, c.id});
    t.commit();
    // Every queued change was executed or an exception left the function, so the size is the
    // number of updates run.
    return int(changes.size());
}

int fillAreas(const QSqlDatabase& db, const CustomerFilter& list, const DirectoryTree& tree,
              const MobilePlaceLookup& lookup)
{
    db::Transaction t(db);
    struct Change {
        int id;
        MobilePlace place;
    };
    std::vector<Change> changes;
    const SqlText s = listedColumns(list, tree, u"mobileNo, userDefField3"_s);
    db::readRows(db, s.sql, s.params, [&](const db::RowView& r) {
        const QString mobile = r.toString(1);
        // Only the area code decides whether a place is missing: "010" has 3 characters and is
        // kept, "10" is filled. The 11 counts characters and does not test for digits.
        if (r.toString(2).size() >= 3 || mobile.size() != 11)
            return;
        MobilePlace place;
        // An empty look-up function is tested before it is called; without one nothing is queued.
        // For 13812345678 the look-up gets "1381234".
        if (lookup && lookup(mobile.left(7), place))
            changes.push_back({r.toInt(0), place});
    });
    QSqlQuery q = preparedFill(db, kSetArea);
    // All four columns are overwritten, including a city, province or post code the customer
    // already had.
    for (const Change& c : changes)
        execFill(q, {c.place.areaCode, c.place.city, c.place.province, c.place.postCode, c.id});
    t.commit();
    return int(changes.size());
}

} // namespace qv::customers
