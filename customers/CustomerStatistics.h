#pragma once
// Customers counted by type, trade, city or province, optionally only those
// registered within a date range: one row per value with its count, the largest
// count first. Customers without a value (Null or an empty text) are counted in
// one row with an empty name, so the counts add up to the customers counted.
//
// Plain functions on a QSqlDatabase; failures throw qv::db::DbError.
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace qv::customers {

enum class StatKind { CustomType, Trade, City, Province };

struct StatKindInfo {
    StatKind kind;
    QString radioCaption; // the radio button
    QString column;       // the S_CustomInfo column grouped
    QString groupCaption; // the caption of the group column
};
// The four kinds in the order of their radio buttons.
const QList<StatKindInfo>& statKinds();
const StatKindInfo& statKindInfo(StatKind kind);

struct StatRow {
    int number = 0; // from 1
    QString name;   // the grouped value; empty for customers without one
    qint64 count = 0;
};
struct StatResult {
    QList<StatRow> rows;
    qint64 total = 0; // the sum of the counts
};

// An invalid date leaves that end of the range open. The range runs from the first
// second of `from` to the last second of `to`; an end before the start counts
// nobody.
StatResult customerStatistic(const QSqlDatabase& db, StatKind kind, const QDate& from = {}, const QDate& to = {});

} // namespace qv::customers
