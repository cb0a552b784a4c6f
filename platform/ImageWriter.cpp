/*
 * Builds a one-table SQLite database in memory and hands it on as an image. The constructor
 * creates the table, opens one transaction and prepares a single insert; the add methods bind
 * values to it from left to right and endRow() runs it. orderBy() and read() work on the same
 * connection, so they see the rows before finish() commits them. finish() gives up the connection,
 * so nothing may be written or read after it.
 */
#include "ImageWriter.h"

#include <sqlite3.h>

#include <atomic>
#include <utility>

using namespace Qt::StringLiterals;

namespace qv::db {

namespace {

// Reads the message from the connection, so it must be called before the handle is closed and
// before another call on it replaces the error.
[[noreturn]] void failOnImage(sqlite3* h, const QString& what)
{
    throw DbError(h ? QString::fromUtf8(sqlite3_errmsg(h)) : u"out of memory"_s, DbError::Kind::Statement,
                  h ? sqlite3_extended_errcode(h) : SQLITE_NOMEM, what);
}

// Drops quotes inside the name so that they cannot end the quoted identifier early: a"b becomes
// "ab".
QString imageName(const QString& name) { return u'"' + QString(name).remove(u'"') + u'"'; }

// Numbers the databases so that each writer gets its own name. Atomic, because writers may be made
// on several threads at once.
std::atomic<int> g_images{0};

} // namespace

ImageWriter::ImageWriter(const QString& table, const QStringList& columns) : m_table(table)
{
    // a database of the memdb kind, private to this connection: its pages lie in one
    // block, which finish() hands on as the image without copying it
    const QByteArray name = "file:qvimage" + QByteArray::number(++g_images) + "?vfs=memdb";
    if (sqlite3_open_v2(name.constData(), &m_handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite can leave a handle behind even when opening fails. Its message is copied first,
        // as closing the handle frees it.
        const QString why = m_handle ? QString::fromUtf8(sqlite3_errmsg(m_handle)) : u"out of memory"_s;
        sqlite3_close(m_handle);
        m_handle = nullptr;
        throw DbError(why, DbError::Kind::Connection);
    }
    QStringList names, marks;
    for (const QString& c : columns) {
        names << imageName(c);
        marks << u"?"_s;
    }
    // For table StatRows with Id and Name this gives create table "StatRows" ("Id", "Name") and,
    // below, insert into "StatRows" values (?, ?). The columns have no type, so SQLite stores each
    // value in the kind it was bound as.
    const QString create = u"create table "_s + imageName(table) + u" ("_s + names.join(u", "_s) + u')';
    const QString insert = u"insert into "_s + imageName(table) + u" values ("_s + marks.join(u", "_s) + u')';
    // the rows' pages go on into the block as they fill rather than wait in a cache as
    // well (the index's sort gets the usual room: orderBy)
    if (sqlite3_exec(m_handle, "pragma journal_mode = off", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(m_handle, "pragma cache_size = -256", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(m_handle, create.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(m_handle, "begin", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare16_v2(m_handle, insert.utf16(), int(insert.size() * 2), &m_insert, nullptr) != SQLITE_OK) {
        // The destructor does not run when the constructor throws, so the handle is closed here,
        // after the error has been copied out of it.
        const DbError e(QString::fromUtf8(sqlite3_errmsg(m_handle)), DbError::Kind::Statement,
                        sqlite3_extended_errcode(m_handle), create);
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
        throw e;
    }
}

ImageWriter::~ImageWriter()
{
    // Both calls accept null, which is what finish() leaves behind.
    sqlite3_finalize(m_insert);
    sqlite3_close_v2(m_handle);
}

// Moves on only after a successful bind. m_column counts from 0 and SQLite's parameters from 1,
// hence the + 1 in the bind calls.
void ImageWriter::next(int rc)
{
    if (rc != SQLITE_OK)
        failOnImage(m_handle, u"image row"_s);
    ++m_column;
}

void ImageWriter::addNull() { next(sqlite3_bind_null(m_insert, m_column + 1)); }

void ImageWriter::add(qint64 v) { next(sqlite3_bind_int64(m_insert, m_column + 1, v)); }

void ImageWriter::add(double v) { next(sqlite3_bind_double(m_insert, m_column + 1, v)); }

void ImageWriter::addUtf8(std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's text need not
    // live until endRow().
    next(sqlite3_bind_text64(m_insert, m_column + 1, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void ImageWriter::add(const SliceRow& r, int column)
{
    switch (r.kind(column)) {
    case SliceRow::Kind::Null:
        return addNull();
    case SliceRow::Kind::Whole:
        return add(r.toInt64(column));
    case SliceRow::Kind::Real:
        return add(r.toDouble(column));
    case SliceRow::Kind::Text:
        return addUtf8(r.utf8(column));
    case SliceRow::Kind::Blob:
        // Goes through the QVariant overload, which binds a byte array as a blob.
        return add(r.value(column));
    }
}

void ImageWriter::add(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return addNull();
    switch (v.typeId()) {
    case QMetaType::Double:
        return add(v.toDouble());
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool:
        // Whole numbers and truth values share one form; true is stored as 1.
        return add(qint64(v.toLongLong()));
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return next(sqlite3_bind_blob64(m_insert, m_column + 1, b.constData(), sqlite3_uint64(b.size()),
                                        SQLITE_TRANSIENT));
    }
    // Other types, dates among them, are stored as the text QVariant makes of them.
    default: {
        const QByteArray t = v.toString().toUtf8();
        return addUtf8(std::string_view(t.constData(), size_t(t.size())));
    }
    }
}

void ImageWriter::endRow()
{
    const int rc = sqlite3_step(m_insert);
    // Reset before the result is checked, so the statement is ready again either way. Clearing the
    // bindings means a column given no value in the next row becomes NULL instead of repeating
    // this row's value.
    sqlite3_reset(m_insert);
    sqlite3_clear_bindings(m_insert);
    m_column = 0;
    if (rc != SQLITE_DONE)
        failOnImage(m_handle, u"image row"_s);
}

void ImageWriter::orderBy(const QString& columns)
{
    // A negative cache_size counts KiB: the 256 KiB used while writing rows becomes 2000 KiB for
    // the sort.
    if (sqlite3_exec(m_handle, "pragma cache_size = -2000", nullptr, nullptr, nullptr) != SQLITE_OK)
        failOnImage(m_handle, u"cache_size"_s);
    // The table StatRows gets the index "StatRowsOrder". columns goes in unquoted, because it may
    // hold words such as desc as well as names.
    const QString sql = u"create index "_s + imageName(m_table + u"Order"_s) + u" on "_s + imageName(m_table) +
                        u" ("_s + columns + u')';
    if (sqlite3_exec(m_handle, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        failOnImage(m_handle, sql);
}

void ImageWriter::read(const QString& sql, const std::function<void(const SliceRow&)>& onRow)
{
    Slices s(m_handle);
    s.read(sql, {}, onRow);
}

DbImage ImageWriter::finish()
{
    // The insert is finished with before the commit. Setting the pointer to null keeps the
    // destructor from finalizing it twice.
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    if (sqlite3_exec(m_handle, "commit", nullptr, nullptr, nullptr) != SQLITE_OK)
        failOnImage(m_handle, u"commit"_s);
    sqlite3_int64 size = 0;
    // With NOCOPY SQLite returns a pointer into the database's own memory, or null when it has no
    // single block to point to. The pointer holds only while that database stays open and
    // unchanged.
    const unsigned char* pages = sqlite3_serialize(m_handle, "main", &size, SQLITE_SERIALIZE_NOCOPY);
    if (!pages) { // not in one block after all: a copy of SQLite's
        unsigned char* copy = sqlite3_serialize(m_handle, "main", &size, 0);
        if (!copy)
            failOnImage(m_handle, u"serialize"_s);
        // QByteArray makes its own copy, so SQLite's buffer and the database can both go.
        QByteArray out(reinterpret_cast<const char*>(copy), qsizetype(size));
        sqlite3_free(copy);
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
        return out;
    }
    // the block itself goes on, held by its database, which the image closes at the end;
    // the pages it still keeps in its cache go now
    sqlite3_db_release_memory(m_handle);
    // std::exchange leaves m_handle null, so the destructor does not close the database whose
    // memory the image is using.
    return DbImage::ofMemoryDatabase(std::exchange(m_handle, nullptr), reinterpret_cast<const char*>(pages),
                                     qint64(size));
}

} // namespace qv::db
