#include "RawStatement.h"

#include "Db.h"

#include <QStringEncoder>

#include <sqlite3.h>

#include <cstring>

using namespace Qt::StringLiterals;

namespace qv::db {

RawStatement::RawStatement(const QSqlDatabase& db, const QString& sql) : m_sql(sql)
{
    m_handle = rawHandle(db);
    if (!m_handle)
        throw DbError(u"no SQLite connection"_s, DbError::Kind::Connection, 0, sql);
    if (sqlite3_prepare16_v2(m_handle, sql.utf16(), int(sql.size() * 2), &m_stmt, nullptr) != SQLITE_OK)
        fail();
    // one buffer per parameter, made now and never moved: a bound text is read where it lies
    m_text.resize(size_t(sqlite3_bind_parameter_count(m_stmt)) + 1);
    m_lengths = parameterLengths(m_handle, sql);
    m_refusals = insertRefusalsOf(m_handle);
    // every text it writes into a sized column is checked as it is bound: SQLite's hook
    // need not count its rows again
    m_checked = checkedBeforeItRuns(m_handle, sql);
    if (m_checked)
        markCheckedBeforeItRuns(m_handle, m_stmt, true);
}

void RawStatement::checkLength(int i, qsizetype length) const
{
    if (i > 0 && size_t(i) < m_lengths.size() && m_lengths[size_t(i)].limit > 0 &&
        length > m_lengths[size_t(i)].limit) {
        const ParamLength& p = m_lengths[size_t(i)];
        throw TooLongError({p.table, p.column, p.limit, int(length)});
    }
}

RawStatement::~RawStatement()
{
    if (m_checked)
        markCheckedBeforeItRuns(m_handle, m_stmt, false);
    sqlite3_finalize(m_stmt);
}


void RawStatement::bind(int i, const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        bindNull(i);
    else if (v.typeId() == QMetaType::Double)
        bindDouble(i, v.toDouble());
    else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Bool)
        bindInt64(i, v.toLongLong());
    else
        bindText(i, v.toString());
}

void RawStatement::bindNull(int i)
{
    if (sqlite3_bind_null(m_stmt, i) != SQLITE_OK)
        fail();
}

// A number bound for a sized column is stored as its text: a real as SQLite writes it
// (at most 24 characters), a whole number at most 20. Counted only for a column that short.
void RawStatement::bindDouble(int i, double v)
{
    if (i > 0 && size_t(i) < m_lengths.size() && m_lengths[size_t(i)].limit > 0 && m_lengths[size_t(i)].limit < 24) {
        char text[40];
        sqlite3_snprintf(int(sizeof text), text, "%!.15g", v);
        checkLength(i, qsizetype(std::strlen(text)));
    }
    if (sqlite3_bind_double(m_stmt, i, v) != SQLITE_OK)
        fail();
}

void RawStatement::bindInt64(int i, qint64 v)
{
    if (i > 0 && size_t(i) < m_lengths.size() && m_lengths[size_t(i)].limit > 0 && m_lengths[size_t(i)].limit < 20)
        checkLength(i, QByteArray::number(v).size());
    if (sqlite3_bind_int64(m_stmt, i, v) != SQLITE_OK)
        fail();
}

void RawStatement::bindText(int i, QStringView s)
{
    if (i < 1 || i > sqlite3_bind_parameter_count(m_stmt)) {
        // SQLite's own refusal, with its message
        if (sqlite3_bind_null(m_stmt, i) != SQLITE_OK)
            fail();
        return;
    }
    checkLength(i, s.size());
    std::string& buffer = m_text[size_t(i)];
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    buffer.resize(size_t(utf8.requiredSpace(s.size())));
    const char* end = utf8.appendToBuffer(buffer.data(), s);
    // the buffer stays as it is until this parameter is bound again or the statement
    // goes, so SQLite reads it where it is (SQLITE_STATIC) instead of copying it
    if (sqlite3_bind_text(m_stmt, i, buffer.data(), int(end - buffer.data()), SQLITE_STATIC) != SQLITE_OK)
        fail();
}

void RawStatement::bindUtf8(int i, const char* bytes, qsizetype size)
{
    if (i > 0 && size_t(i) < m_lengths.size() && m_lengths[size_t(i)].limit > 0 && size > m_lengths[size_t(i)].limit)
        checkLength(i, QString::fromUtf8(bytes, size).size()); // more bytes than characters allowed: counted
    if (sqlite3_bind_text(m_stmt, i, bytes, int(size), SQLITE_STATIC) != SQLITE_OK)
        fail();
}

bool RawStatement::step()
{
    const quint64 refusedBefore = m_refusals ? m_refusals->count : 0;
    const int rc = sqlite3_step(m_stmt);
    throwIfRefusedSince(m_refusals, refusedBefore); // a row past its column: its transaction cannot commit
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail();
    return false;
}

void RawStatement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

qint64 RawStatement::int64At(int column) const { return sqlite3_column_int64(m_stmt, column); }

qint64 RawStatement::lastInsertId() const { return sqlite3_last_insert_rowid(m_handle); }

void RawStatement::fail() const
{
    throwIfPastColumn(QString::fromUtf8(sqlite3_errmsg(m_handle)));
    throw DbError(QString::fromUtf8(sqlite3_errmsg(m_handle)), DbError::Kind::Statement,
                  sqlite3_extended_errcode(m_handle), m_sql);
}

} // namespace qv::db
