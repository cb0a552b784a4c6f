#pragma once
// Rows written straight into a database image in memory, value by value, on the
// thread that reads them (a statistic's worker): one table of the given columns,
// then serialized in the form attachImage takes (BackgroundRead.h). Unlike rowsImage,
// no copy of the rows as Qt values is ever made, so a statistic of 100,000 rows costs
// the image and little besides.
//
//     qv::db::ImageWriter w(u"StatRows"_s, {u"Id"_s, u"Name"_s});
//     s.read(sql, params, [&w](const qv::db::SliceRow& r) { w.add(r, 0); w.add(r, 1); w.endRow(); });
//     qv::db::DbImage image = w.finish();
//
// Used by one thread at a time. Throws DbError.
#include "BackgroundRead.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace qv::db {

class ImageWriter {
public:
    ImageWriter(const QString& table, const QStringList& columns);
    ~ImageWriter();
    ImageWriter(const ImageWriter&) = delete;
    ImageWriter& operator=(const ImageWriter&) = delete;

    // The next value of the row being written, column by column.
    void addNull();
    void add(qint64 v);
    void add(double v);
    void addUtf8(std::string_view text);
    // A slice row's value as it lies (whole number, real, text, blob or NULL).
    void add(const SliceRow& r, int column);
    // A value as rowsImage writes it.
    void add(const QVariant& v);
    // Stores the row; the next value starts the next row.
    void endRow();
    // After the last row: an index of the rows in the order a grid shows them
    // (`columns` as an index names them, "saleNum desc, GoodsLibId"), so that the grid
    // reads them in that order without sorting them.
    void orderBy(const QString& columns);
    // Reads the rows written, a statement over the table (a statistic's first places).
    void read(const QString& sql, const std::function<void(const SliceRow&)>& onRow);
    // The image of the rows written: the database's own block, not a copy; the writer
    // holds nothing afterwards.
    DbImage finish();

private:
    void next(int rc);
    sqlite3* m_handle = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    QString m_table;
    int m_column = 0;
};

} // namespace qv::db
