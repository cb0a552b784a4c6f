#include "LoadedRow.h"

#include "Db.h"
#include "Statement.h"

#include <QMetaType>

using namespace Qt::StringLiterals;

namespace qv::db {

namespace {

QString quoted(const QString& name) { return u'"' + QString(name).replace(u'"', u"\"\""_s) + u'"'; }

// Values as SQLite compares them: NULL, a whole number, a real, or text.
bool sameStored(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    const auto kind = [](const QVariant& v) {
        switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return 1;
        case QMetaType::Double:
        case QMetaType::Float:
            return 2;
        default:
            return 3;
        }
    };
    const int ka = kind(a), kb = kind(b);
    if (ka == 3 || kb == 3)
        return ka == kb && a.toString() == b.toString();
    if (ka == 1 && kb == 1)
        return a.toLongLong() == b.toLongLong();
    return a.toDouble() == b.toDouble();
}

// NULL, an empty text and a number 0: what a window shows for an empty column.
bool shownEmpty(const QVariant& v)
{
    if (v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString().isEmpty();
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble() == 0;
    default:
        return false;
    }
}

} // namespace

bool LoadedColumn::changed() const
{
    return !checked || (!sameStored(loaded, value) && !(shownEmpty(loaded) && shownEmpty(value)));
}

LoadedRowUpdate updateLoadedRow(const QSqlDatabase& db, const QString& table, const QString& keyColumn,
                                const QVariant& key, const QList<LoadedColumn>& columns)
{
    QStringList sets, checks;
    QVariantList setValues, checkValues;
    for (const LoadedColumn& c : columns) {
        if (!c.changed())
            continue;
        sets << quoted(c.column) + u" = ?"_s;
        setValues << storedValue(c.value);
        if (!c.checked)
            continue;
        // the standard form of a comparison in which NULL equals NULL
        if (!shownEmpty(c.loaded)) {
            checks << quoted(c.column) + u" is not distinct from ?"_s;
            checkValues << c.loaded;
        } else {
            // empty as the window showed it: NULL, "" or 0 stored
            checks << u"coalesce("_s + quoted(c.column) + u", '') in ('', 0)"_s;
        }
    }
    const QString where = quoted(keyColumn) + u" = ?"_s;
    const auto exists = [&] {
        return scalar(db, u"select 1 from "_s + quoted(table) + u" where "_s + where, {key}).isValid();
    };
    if (sets.isEmpty())
        return exists() ? LoadedRowUpdate::Unchanged : LoadedRowUpdate::Gone;
    const QString sql = u"update "_s + quoted(table) + u" set "_s + sets.join(u", "_s) + u" where "_s +
                        QStringList(QStringList{where} + checks).join(u" and "_s);
    QSqlQuery q = run(db, sql, setValues + QVariantList{key} + checkValues);
    if (q.numRowsAffected() == 1)
        return LoadedRowUpdate::Written;
    return exists() ? LoadedRowUpdate::Stale : LoadedRowUpdate::Gone;
}

LoadedRowUpdate updateLoadedRow(const QSqlDatabase& db, const QString& table, const QString& keyColumn,
                                const QVariant& key, const QList<LoadedColumn>& columns, const QString& staleText)
{
    const LoadedRowUpdate r = updateLoadedRow(db, table, keyColumn, key, columns);
    if (r == LoadedRowUpdate::Stale)
        throw StaleRowError(staleText);
    return r;
}

void writeLoadedRow(const QSqlDatabase& db, const QString& table, const QString& keyColumn, const QVariant& key,
                    const QList<LoadedColumn>& columns, const QString& staleText, const QString& goneText)
{
    if (updateLoadedRow(db, table, keyColumn, key, columns, staleText) == LoadedRowUpdate::Gone)
        throw DbError(goneText, DbError::Kind::Statement);
}

QList<LoadedColumn> loadedColumns(const QStringList& names, const QVariantList& loaded, const QVariantList& values)
{
    QList<LoadedColumn> out;
    for (qsizetype i = 0; i < names.size(); ++i)
        out.append({names[i], loaded.value(i), values.value(i)});
    return out;
}

QString busyText() { return QStringLiteral("请稍候，如果多次出现该提示，请重新登录或者联系软件供应商。"); }

QString saveFailureText(const std::exception& e, const QString& otherwise)
{
    if (dynamic_cast<const StaleRowError*>(&e))
        return static_cast<const StaleRowError&>(e).text();
    if (dynamic_cast<const RefusedValueError*>(&e))
        return static_cast<const RefusedValueError&>(e).text();
    if (const auto* db = dynamic_cast<const DbError*>(&e); db && (db->isBusy() || db->pastColumn()))
        return db->text();
    return otherwise;
}

QHash<QString, int> columnLimits(const QSqlDatabase& db, const Statement& sizes)
{
    QHash<QString, int> limits;
    QSqlQuery q = run(db, sizes);
    while (q.next())
        limits.insert(q.value(0).toString().toLower(), q.value(1).toInt());
    return limits;
}

QVariant storedValue(const QVariant& v)
{
    if (v.typeId() != QMetaType::QString)
        return v;
    QString t = v.toString();
    if (!t.contains(QChar(u'\0')))
        return v;
    t.remove(QChar(u'\0'));
    return t;
}

QString firstTooLong(const QHash<QString, int>& limits, const QList<std::pair<QString, QVariant>>& values,
                     const QHash<QString, QString>& captions)
{
    for (const auto& [column, v] : values) {
        if (v.typeId() != QMetaType::QString)
            continue;
        const auto it = limits.constFind(column.toLower());
        if (it == limits.cend())
            continue;
        const int length = int(storedValue(v).toString().size());
        if (length > *it)
            return QStringLiteral("字段 %1 的内容太长：最多 %2 个字符，输入了 %3 个字符。")
                .arg(captions.value(column.toLower(), column))
                .arg(*it)
                .arg(length);
    }
    return {};
}

} // namespace qv::db
