#pragma once
// A record read and saved through a table of its fields, as the customer and goods
// records are: each field names its column (`column`) and says whether the record's
// editor writes it (`updated`); the record keeps the values of its fields as loaded
// (`loadedValues`, in the order of the fields), and a save of a loaded record writes
// only what changed since, through writeLoadedRow (LoadedRow.h).
//
//     bool found = db::loadFieldRow(db, kSelect, id, u"GoodsLibId"_s, r.goodsLibId, r, fields, setFrom, kept);
//     const QVariantList values = db::fieldValues(r, fields, valueOf);
//     const db::FieldUpdate u = db::fieldUpdate(fields, r.loadedValues, values);
//     db::writeLoadedRow(db, table, keyColumn, id, u.columns, staleText, goneText);
//     u.takeWritten(r.loadedValues);   // after the commit
#include "Db.h"
#include "LoadedRow.h"
#include "Statement.h"

#include <QList>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

namespace qv::db {

// Reads the row of the select (its one parameter the key) into the record: the key
// column into key, each field through setFrom(record, field, value), and as the
// field's loaded value kept(record, field, value). False, the record untouched, when
// there is no such row.
template <class Record, class Field, class SetFrom, class Kept>
bool loadFieldRow(const QSqlDatabase& db, const Statement& select, const QVariant& keyValue, const QString& keyColumn,
                  int& key, Record& r, const QList<Field>& fields, SetFrom setFrom, Kept kept)
{
    QSqlQuery q = run(db, select, {keyValue});
    if (!q.next())
        return false;
    const QSqlRecord rec = q.record();
    key = q.value(rec.indexOf(keyColumn)).toInt();
    for (const Field& f : fields) {
        const QVariant v = q.value(rec.indexOf(f.column));
        setFrom(r, f, v);
        r.loadedValues.append(kept(r, f, v));
    }
    return true;
}

// The values to write of the record's fields, in their order.
template <class Record, class Field, class ValueOf>
QVariantList fieldValues(const Record& r, const QList<Field>& fields, ValueOf valueOf)
{
    QVariantList values;
    values.reserve(fields.size());
    for (const Field& f : fields)
        values.append(storedValue(valueOf(r, f)));
    return values;
}

// The update of a record's row: a column for each field the editor writes, with its
// loaded value and the value to write.
struct FieldUpdate {
    QList<LoadedColumn> columns;
    QList<qsizetype> fieldOf; // the field of each column
    // False for a record built without loading: it has nothing to compare with, and
    // every column counts as changed.
    bool loaded = false;

    // After the commit: the loaded values of the fields written become the values
    // written.
    void takeWritten(QVariantList& loadedValues) const
    {
        for (qsizetype c = 0; c < columns.size(); ++c)
            if (columns[c].changed())
                loadedValues[fieldOf[c]] = columns[c].value;
    }
};

template <class Field>
FieldUpdate fieldUpdate(const QList<Field>& fields, const QVariantList& loadedValues, const QVariantList& values)
{
    FieldUpdate u;
    u.loaded = loadedValues.size() == fields.size();
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields[i].updated) {
            u.columns.append({fields[i].column, u.loaded ? loadedValues[i] : QVariant(), values[i], u.loaded});
            u.fieldOf.append(i);
        }
    return u;
}

} // namespace qv::db
