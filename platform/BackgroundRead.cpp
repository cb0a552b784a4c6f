#include "BackgroundRead.h"

#include "BusyWait.h"
#include "Clock.h"
#include "WorkSteps.h"

#include <QFile>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sqlite3.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace qv::db {

// The worker's share: what it reads and how it ends, behind the lock; the read
// takes them once the worker is done.
struct BackgroundRead::Job {
    std::mutex lock;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> progressPending{false};
    sqlite3* handle = nullptr; // the worker's connection while its statement runs
    Outcome outcome = Outcome::Running;
    QStringList columns;
    std::vector<std::vector<QVariant>> rows;
    DbImage image;
    int runs = 0;
    bool unsteady = false;
    std::optional<DbError> error;
    std::thread thread;
};

bool BackgroundRead::canRunBeside(const QSqlDatabase& db)
{
    sqlite3* h = rawHandle(db);
    const char* file = h ? sqlite3_db_filename(h, "main") : nullptr;
    return file && *file;
}

// ---- slices ----

SliceRow::Kind SliceRow::kind(int column) const { return m_values[column].kind; }

bool SliceRow::isNull(int column) const { return m_values[column].kind == Kind::Null; }

bool SliceRow::isInteger(int column) const { return m_values[column].kind == Kind::Whole; }

// Numbers from a text as SQLite takes them (its leading number, else 0).
qint64 SliceRow::toInt64(int column) const
{
    const Value& v = m_values[column];
    switch (v.kind) {
    case Kind::Whole:
        return v.whole;
    case Kind::Real:
        return qint64(v.real);
    case Kind::Text:
        return std::strtoll(m_bytes + v.at, nullptr, 10);
    default:
        return 0;
    }
}

double SliceRow::toDouble(int column) const
{
    const Value& v = m_values[column];
    switch (v.kind) {
    case Kind::Whole:
        return double(v.whole);
    case Kind::Real:
        return v.real;
    case Kind::Text:
        return std::strtod(m_bytes + v.at, nullptr);
    default:
        return 0;
    }
}

std::string_view SliceRow::utf8(int column) const
{
    const Value& v = m_values[column];
    return v.kind == Kind::Text || v.kind == Kind::Blob ? std::string_view(m_bytes + v.at, v.size)
                                                        : std::string_view();
}

QString SliceRow::toString(int column) const
{
    const Value& v = m_values[column];
    switch (v.kind) {
    case Kind::Null:
        return {};
    case Kind::Whole:
        return QString::number(v.whole);
    case Kind::Real:
        return QString::number(v.real, 'g', 15);
    default: {
        const std::string_view t = utf8(column);
        return QString::fromUtf8(t.data(), qsizetype(t.size()));
    }
    }
}

QVariant SliceRow::value(int column) const
{
    const Value& v = m_values[column];
    switch (v.kind) {
    case Kind::Whole:
        return QVariant(qlonglong(v.whole));
    case Kind::Real:
        return QVariant(v.real);
    case Kind::Blob:
        return QVariant(QByteArray(m_bytes + v.at, qsizetype(v.size)));
    case Kind::Null:
        return {};
    default:
        return QVariant(toString(column));
    }
}

// A slice's rows as they were stepped: every value of a row in turn, the texts' bytes
// (each followed by a zero) in one block.
struct Slices::Buffer {
    int columns = 0;
    std::vector<SliceRow::Value> values;
    std::string bytes;

    size_t rows() const { return columns ? values.size() / size_t(columns) : 0; }
    const SliceRow::Value* row(size_t r) const { return values.data() + r * size_t(columns); }
    void clear()
    {
        values.clear();
        bytes.clear();
    }
    static SliceRow::Value valueOf(sqlite3_stmt* st, int c, std::string& bytes)
    {
        SliceRow::Value v;
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER:
            v.kind = SliceRow::Kind::Whole;
            v.whole = sqlite3_column_int64(st, c);
            break;
        case SQLITE_FLOAT:
            v.kind = SliceRow::Kind::Real;
            v.real = sqlite3_column_double(st, c);
            break;
        case SQLITE_NULL:
            break;
        default: {
            const bool blob = sqlite3_column_type(st, c) == SQLITE_BLOB;
            const char* p = blob ? static_cast<const char*>(sqlite3_column_blob(st, c))
                                 : reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            v.kind = blob ? SliceRow::Kind::Blob : SliceRow::Kind::Text;
            v.size = quint32(sqlite3_column_bytes(st, c));
            v.at = bytes.size();
            if (p)
                bytes.append(p, v.size);
            else
                v.size = 0;
            bytes.push_back('\0');
        }
        }
        return v;
    }
    void add(sqlite3_stmt* st)
    {
        for (int c = 0; c < columns; ++c)
            values.push_back(valueOf(st, c, bytes));
    }
    // The row on st has the key of the last row kept (numbers by value, texts by bytes).
    bool sameKey(sqlite3_stmt* st, int column) const
    {
        if (values.empty())
            return false;
        const SliceRow::Value& last = row(rows() - 1)[column];
        std::string scratch;
        const SliceRow::Value now = valueOf(st, column, scratch);
        using K = SliceRow::Kind;
        if (now.kind == K::Whole && last.kind == K::Whole)
            return now.whole == last.whole;
        if ((now.kind == K::Whole || now.kind == K::Real) && (last.kind == K::Whole || last.kind == K::Real))
            return (now.kind == K::Whole ? double(now.whole) : now.real) ==
                   (last.kind == K::Whole ? double(last.whole) : last.real);
        if (now.kind != last.kind)
            return false;
        if (now.kind == K::Null)
            return true;
        return now.size == last.size && memcmp(scratch.data(), bytes.data() + last.at, now.size) == 0;
    }
};

namespace {
std::atomic<int> g_budgetRows{SliceBudget{}.rows};
std::atomic<int> g_budgetMs{SliceBudget{}.ms};

void bindValue(sqlite3_stmt* st, int i, const QVariant& v, std::vector<QByteArray>& texts, int& rc)
{
    if (rc != SQLITE_OK)
        return;
    if (v.isNull() || !v.isValid())
        rc = sqlite3_bind_null(st, i);
    else if (v.typeId() == QMetaType::Double)
        rc = sqlite3_bind_double(st, i, v.toDouble());
    else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Bool)
        rc = sqlite3_bind_int64(st, i, v.toLongLong());
    else if (v.typeId() == QMetaType::QByteArray) {
        texts.push_back(v.toByteArray());
        rc = sqlite3_bind_blob(st, i, texts.back().constData(), int(texts.back().size()), SQLITE_STATIC);
    } else {
        texts.push_back(v.toString().toUtf8());
        rc = sqlite3_bind_text(st, i, texts.back().constData(), int(texts.back().size()), SQLITE_STATIC);
    }
}
} // namespace

SliceBudget Slices::standardBudget() { return {g_budgetRows.load(), g_budgetMs.load()}; }

void Slices::setStandardBudget(const SliceBudget& b)
{
    g_budgetRows = b.rows;
    g_budgetMs = b.ms;
}

Slices::Slices(const QSqlDatabase& db, const std::atomic<bool>* cancelled) : Slices(rawHandle(db), cancelled) {}

Slices::Slices(sqlite3* handle, const std::atomic<bool>* cancelled)
    : m_handle(handle), m_cancelled(cancelled), m_budget(standardBudget())
{
    if (!m_handle)
        throw DbError(u"no SQLite connection"_s, DbError::Kind::Connection);
}

Slices::Slices(sqlite3* handle, const std::atomic<bool>* cancelled, Owned) : Slices(handle, cancelled)
{
    m_owned = true;
}

Slices::~Slices()
{
    for (auto& [sql, st] : m_prepared)
        sqlite3_finalize(st);
    if (m_owned)
        sqlite3_close_v2(m_handle);
}

std::unique_ptr<Slices> Slices::beside() const
{
    const char* file = sqlite3_db_filename(m_handle, "main");
    if (!file || !*file)
        return nullptr;
    sqlite3* h = nullptr;
    // used by its own thread alone, as the worker's connection
    if (sqlite3_open_v2(file, &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const QString why = h ? QString::fromUtf8(sqlite3_errmsg(h)) : u"out of memory"_s;
        sqlite3_close(h);
        throw DbError(why, DbError::Kind::Connection);
    }
    registerJetFunctions(h);
    sqlite3_extended_result_codes(h, 1);
    // it holds nothing while it waits for a slice: it waits until cancelled
    waitWhileBusy(h, m_cancelled ? kWaitUntilCancelled : kBusyWaitMs, m_cancelled);
    if (m_cancelled)
        sqlite3_progress_handler(
            h, 20000, [](void* p) -> int { return static_cast<const std::atomic<bool>*>(p)->load() ? 1 : 0; },
            const_cast<std::atomic<bool>*>(m_cancelled));
    // it reads a part of a table once in key order: beside the path down the tree no
    // page is read again, so a cache of SQLite's default (2 MB) would only be memory
    if (sqlite3_exec(h, "pragma cache_size = -256", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(h);
        const QString why = QString::fromUtf8(sqlite3_errmsg(h));
        sqlite3_close(h);
        throw DbError(why, DbError::Kind::Connection, code);
    }
    auto out = std::unique_ptr<Slices>(new Slices(h, m_cancelled, Owned{}));
    out->m_budget = m_budget;
    return out;
}

sqlite3_stmt* Slices::prepared(const QString& sql)
{
    if (cancelled())
        throw DbError(u"interrupted"_s, DbError::Kind::Statement, SQLITE_INTERRUPT, sql);
    sqlite3_stmt*& st = m_prepared[sql];
    if (!st && sqlite3_prepare16_v2(m_handle, sql.utf16(), int(sql.size() * 2), &st, nullptr) != SQLITE_OK) {
        st = nullptr;
        m_prepared.erase(sql);
        throw DbError(QString::fromUtf8(sqlite3_errmsg(m_handle)), DbError::Kind::Statement,
                      sqlite3_extended_errcode(m_handle), sql);
    }
    return st;
}

bool Slices::slice(sqlite3_stmt* st, const QString& sql, Buffer& buf, const KeyedRead* keyed)
{
    buf.clear();
    buf.columns = sqlite3_column_count(st);
    const qint64 started = Clock::monotonicMs();
    int rc = SQLITE_OK, rows = 0;
    bool over = false, more = false;
    try {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (over && !buf.sameKey(st, keyed->keyColumn)) {
                more = true; // the next key: the next slice begins with it
                break;
            }
            buf.add(st);
            ++rows;
            if (keyed && !over &&
                (rows >= m_budget.rows || (rows % 8 == 0 && Clock::monotonicMs() - started >= m_budget.ms))) {
                over = true;
                if (keyed->unique) {
                    more = true;
                    break;
                }
            }
        }
    } catch (...) {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        throw;
    }
    // the statement's read of the file ends here, before its rows are taken
    const int code = more || rc == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(m_handle);
    const QString text = code == SQLITE_OK ? QString() : QString::fromUtf8(sqlite3_errmsg(m_handle));
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (code != SQLITE_OK)
        throw DbError(text, DbError::Kind::Statement, code, sql);
    return more;
}

void Slices::deliver(const Buffer& buf, const std::function<void(const SliceRow&)>& onRow)
{
    for (size_t r = 0; r < buf.rows(); ++r)
        onRow(SliceRow(buf.row(r), buf.bytes.data()));
}

void Slices::read(const QString& sql, const QVariantList& params, const std::function<void(const SliceRow&)>& onRow)
{
    sqlite3_stmt* st = prepared(sql);
    std::vector<QByteArray> texts; // the bound texts live until the slice ends
    texts.reserve(size_t(params.size()));
    int rc = SQLITE_OK;
    for (int i = 0; i < params.size(); ++i)
        bindValue(st, i + 1, params[i], texts, rc);
    if (rc != SQLITE_OK) {
        sqlite3_clear_bindings(st);
        throw DbError(QString::fromUtf8(sqlite3_errmsg(m_handle)), DbError::Kind::Statement, rc, sql);
    }
    Buffer buf;
    slice(st, sql, buf, nullptr);
    deliver(buf, onRow);
    steps::step("backgroundRead.slice");
}

void Slices::readKeyed(const KeyedRead& q, const std::function<void(const SliceRow&)>& onRow)
{
    Buffer buf;
    QVariant after; // the last key read
    for (bool first = true;; first = false) {
        const QString& sql = first ? q.first : q.next;
        sqlite3_stmt* st = prepared(sql);
        std::vector<QByteArray> texts;
        int rc = SQLITE_OK;
        if (first) {
            for (int i = 0; i < q.firstParams.size(); ++i)
                bindValue(st, i + 1, q.firstParams[i], texts, rc);
        } else {
            const int key = sqlite3_bind_parameter_index(st, ":after");
            for (int i = 1, p = 0; i <= sqlite3_bind_parameter_count(st); ++i)
                bindValue(st, i, i == key ? after : q.nextParams.value(p++), texts, rc);
        }
        if (rc != SQLITE_OK) {
            sqlite3_clear_bindings(st);
            throw DbError(QString::fromUtf8(sqlite3_errmsg(m_handle)), DbError::Kind::Statement, rc, sql);
        }
        const bool more = slice(st, sql, buf, &q);
        if (buf.rows() > 0)
            after = SliceRow(buf.row(buf.rows() - 1), buf.bytes.data()).value(q.keyColumn);
        deliver(buf, onRow);
        steps::step("backgroundRead.slice");
        if (!more || buf.rows() == 0 || after.isNull())
            return;
    }
}

qint64 Slices::dataVersion()
{
    qint64 out = 0;
    read(u"pragma data_version"_s, {}, [&out](const SliceRow& r) { out = r.toInt64(0); });
    return out;
}

namespace {

quint32 bigEndian32(const unsigned char* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }
quint32 bigEndian16(const unsigned char* p) { return quint32(p[0]) << 8 | p[1]; }

// SQLite's variable-length integer at p (at most 9 bytes, none past end); its length in n.
quint64 varint(const unsigned char* p, const unsigned char* end, int& n)
{
    quint64 v = 0;
    for (n = 0; n < 9 && p + n < end; ++n) {
        if (n == 8)
            return v << 8 | p[n];
        v = v << 7 | (p[n] & 0x7f);
        if (!(p[n] & 0x80)) {
            ++n;
            return v;
        }
    }
    return v;
}

// The read lock of a print's part: a read transaction on the connection, over sqlite_master.
void holdForRead(sqlite3* h, bool hold)
{
    const char* sql = hold ? "begin; select count(*) from sqlite_master;" : "commit";
    if (sqlite3_exec(h, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        const DbError e(QString::fromUtf8(sqlite3_errmsg(h)), DbError::Kind::Statement, sqlite3_extended_errcode(h),
                        QString::fromLatin1(sql));
        if (hold)
            sqlite3_exec(h, "rollback", nullptr, nullptr, nullptr);
        throw e;
    }
}

} // namespace

quint64 Slices::tablesPrint(const QStringList& tables)
{
    std::vector<quint32> pages; // still to read, from the roots down
    read(u"select name, rootpage from sqlite_master where type = 'table'"_s, {}, [&](const SliceRow& r) {
        if (tables.contains(r.toString(0), Qt::CaseInsensitive) && r.toInt64(1) > 0)
            pages.push_back(quint32(r.toInt64(1)));
    });
    qint64 pageSize = 0, pageCount = 0;
    read(u"pragma page_size"_s, {}, [&](const SliceRow& r) { pageSize = r.toInt64(0); });
    read(u"pragma page_count"_s, {}, [&](const SliceRow& r) { pageCount = r.toInt64(0); });
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(m_handle, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods || pageSize < 512)
        throw DbError(u"the database file cannot be read"_s, DbError::Kind::Statement);
    std::vector<unsigned char> page(size_t(pageSize) + 8, 0);
    quint64 print = qHash(tables.join(u'\n').toLower());
    // a part of a few hundred pages under one read lock; a write between two parts makes
    // the print differ, and a tree changed meanwhile is walked no further than the file
    constexpr int kPart = 256;
    qint64 visited = 0;
    int usable = int(pageSize);
    holdForRead(m_handle, true);
    try {
        {
            unsigned char head[100] = {};
            if (file->pMethods->xRead(file, head, 100, 0) == SQLITE_OK)
                usable = int(pageSize) - head[20]; // the bytes each page keeps for itself
        }
        const int maxLocal = usable - 35, minLocal = (usable - 12) * 32 / 255 - 23;
        for (int inPart = 0; !pages.empty() && visited <= 2 * pageCount + 2; ++visited) {
            if (++inPart > kPart) {
                holdForRead(m_handle, false);
                if (cancelled())
                    throw DbError(u"interrupted"_s, DbError::Kind::Statement, SQLITE_INTERRUPT);
                holdForRead(m_handle, true);
                inPart = 1;
            }
            const quint32 no = pages.back();
            pages.pop_back();
            print = qHash(no, print);
            if (no == 0 || qint64(no) > pageCount ||
                file->pMethods->xRead(file, page.data(), int(pageSize), (qint64(no) - 1) * pageSize) != SQLITE_OK) {
                print = qHash(quint64(0xbad), print);
                continue;
            }
            print = qHash(QByteArrayView(page.data(), qsizetype(pageSize)), print);
            const unsigned char* p = page.data() + (no == 1 ? 100 : 0);
            const unsigned char* end = page.data() + pageSize;
            const int cells = int(bigEndian16(p + 3));
            if (p[0] == 0x05) { // an interior page of a table: its children
                pages.push_back(bigEndian32(p + 8));
                for (int c = 0; c < cells && p + 12 + 2 * c + 2 <= end; ++c) {
                    const quint32 at = bigEndian16(p + 12 + 2 * c);
                    if (at + 4 <= quint32(pageSize))
                        pages.push_back(bigEndian32(page.data() + at));
                }
            } else if (p[0] == 0x0d) { // a leaf: the overflow pages of its rows
                for (int c = 0; c < cells && p + 8 + 2 * c + 2 <= end; ++c) {
                    const unsigned char* cell = page.data() + bigEndian16(p + 8 + 2 * c);
                    if (cell >= end)
                        continue;
                    int n1 = 0, n2 = 0;
                    const quint64 payload = varint(cell, end, n1);
                    varint(cell + n1, end, n2);
                    if (payload <= quint64(maxLocal))
                        continue;
                    const quint64 k = quint64(minLocal) + (payload - quint64(minLocal)) % quint64(usable - 4);
                    const quint64 local = k <= quint64(maxLocal) ? k : quint64(minLocal);
                    const unsigned char* over = cell + n1 + n2 + local;
                    if (over + 4 > end)
                        continue;
                    // the chain, page by page (each begins with the next one's number)
                    std::vector<unsigned char> chain(static_cast<size_t>(pageSize));
                    for (quint32 o = bigEndian32(over); o != 0 && qint64(o) <= pageCount && visited <= 2 * pageCount + 2;
                         ++visited) {
                        if (file->pMethods->xRead(file, chain.data(), int(pageSize), (qint64(o) - 1) * pageSize) !=
                            SQLITE_OK)
                            break;
                        print = qHash(QByteArrayView(chain.data(), qsizetype(pageSize)), qHash(o, print));
                        o = bigEndian32(chain.data());
                    }
                }
            }
        }
    } catch (...) {
        sqlite3_exec(m_handle, "rollback", nullptr, nullptr, nullptr);
        throw;
    }
    holdForRead(m_handle, false);
    return print;
}

// ---- images of rows ----

namespace {

[[noreturn]] void failOn(sqlite3* h, const QString& statement)
{
    throw DbError(QString::fromUtf8(sqlite3_errmsg(h)), DbError::Kind::Statement, sqlite3_extended_errcode(h),
                  statement);
}

void execOn(sqlite3* h, const QString& sql)
{
    if (sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        failOn(h, sql);
}

} // namespace

QByteArray rowsImage(const ReadRows& rows, const QString& table)
{
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(":memory:", &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(h);
        throw DbError(u"out of memory"_s, DbError::Kind::Connection);
    }
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> own(h, sqlite3_close);
    QStringList names, marks;
    for (const QString& c : rows.columns) {
        names << u'"' + QString(c).remove(u'"') + u'"';
        marks << u"?"_s;
    }
    execOn(h, u"create table \""_s + QString(table).remove(u'"') + u"\" ("_s + names.join(u", "_s) + u')');
    execOn(h, u"begin"_s);
    const QString insert = u"insert into \""_s + QString(table).remove(u'"') + u"\" values ("_s + marks.join(u", "_s) + u')';
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare16_v2(h, insert.utf16(), int(insert.size() * 2), &st, nullptr) != SQLITE_OK)
        failOn(h, insert);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(st, sqlite3_finalize);
    QByteArray text;
    for (const auto& row : rows.rows) {
        for (int c = 0; c < int(row.size()); ++c) {
            const QVariant& v = row[size_t(c)];
            int rc = SQLITE_OK;
            if (v.isNull() || !v.isValid())
                rc = sqlite3_bind_null(st, c + 1);
            else if (v.typeId() == QMetaType::Double)
                rc = sqlite3_bind_double(st, c + 1, v.toDouble());
            else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Bool)
                rc = sqlite3_bind_int64(st, c + 1, v.toLongLong());
            else if (v.typeId() == QMetaType::QByteArray) {
                text = v.toByteArray();
                rc = sqlite3_bind_blob(st, c + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            } else {
                text = v.toString().toUtf8();
                rc = sqlite3_bind_text(st, c + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK)
                failOn(h, insert);
        }
        if (sqlite3_step(st) != SQLITE_DONE)
            failOn(h, insert);
        sqlite3_reset(st);
    }
    execOn(h, u"commit"_s);
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(h, "main", &size, 0);
    if (!bytes)
        throw DbError(u"out of memory"_s, DbError::Kind::Statement);
    QByteArray out(reinterpret_cast<const char*>(bytes), qsizetype(size));
    sqlite3_free(bytes);
    return out;
}

// What an image's holders share: the bytes of a serialized image, or the connection
// of a database in memory whose block the image is.
struct DbImage::Held {
    QByteArray bytes;
    sqlite3* memory = nullptr;
    const char* pages = nullptr;
    qint64 size = 0;
    ~Held() { sqlite3_close_v2(memory); }
};

DbImage::DbImage(QByteArray bytes)
{
    if (bytes.isEmpty())
        return;
    auto held = std::make_shared<Held>();
    held->bytes = std::move(bytes);
    held->pages = held->bytes.constData();
    held->size = held->bytes.size();
    m_held = std::move(held);
}

DbImage DbImage::ofMemoryDatabase(sqlite3* handle, const char* pages, qint64 size)
{
    DbImage out;
    auto held = std::make_shared<Held>();
    held->memory = handle; // closed with the last holder, also when the block is empty
    held->pages = pages;
    held->size = size;
    out.m_held = std::move(held);
    return out;
}

const char* DbImage::data() const { return m_held ? m_held->pages : nullptr; }

qint64 DbImage::size() const { return m_held ? m_held->size : 0; }

void attachImage(const QSqlDatabase& db, const QString& schema, const DbImage& image)
{
    sqlite3* h = rawHandle(db);
    if (!h)
        throw DbError(u"no SQLite connection"_s, DbError::Kind::Connection);
    const QByteArray name = schema.toUtf8();
    bool attached = false;
    for (int i = 0; const char* n = sqlite3_db_name(h, i); ++i)
        attached = attached || name == n;
    if (!attached)
        execOn(h, u"attach ':memory:' as \""_s + QString(schema).remove(u'"') + u'"');
    // read where it lies: SQLite neither copies, grows nor frees the block, which the
    // caller's image keeps (no image: an empty database). Not marked read only, which
    // would refuse the connection's every write transaction (a transaction begun on
    // every schema): nothing writes to the rows, so no page of the block changes.
    static unsigned char none = 0;
    auto* pages = image.isEmpty() ? &none : reinterpret_cast<unsigned char*>(const_cast<char*>(image.data()));
    if (sqlite3_deserialize(h, name.constData(), pages, image.size(), image.size(), 0) != SQLITE_OK)
        failOn(h, u"deserialize "_s + schema);
}

void detachImage(const QSqlDatabase& db, const QString& schema)
{
    sqlite3* h = rawHandle(db);
    if (!h)
        return;
    const QByteArray name = schema.toUtf8();
    for (int i = 0; const char* n = sqlite3_db_name(h, i); ++i)
        if (name == n) {
            sqlite3_exec(h, (u"detach \""_s + QString(schema).remove(u'"') + u'"').toUtf8().constData(), nullptr,
                         nullptr, nullptr);
            return;
        }
}

// ---- the read ----

namespace {
// The tables a connection's statements read (sqlite_ tables left out), as the
// statements are prepared.
struct TablesRead {
    QStringList names;
    static int note(void* p, int action, const char* table, const char*, const char*, const char*)
    {
        if (action == SQLITE_READ && table && qstrnicmp(table, "sqlite_", 7) != 0) {
            auto* self = static_cast<TablesRead*>(p);
            const QString name = QString::fromUtf8(table);
            if (!self->names.contains(name, Qt::CaseInsensitive))
                self->names << name;
        }
        return SQLITE_OK;
    }
    bool within(const QStringList& tables) const
    {
        return std::all_of(names.begin(), names.end(),
                           [&](const QString& n) { return tables.contains(n, Qt::CaseInsensitive); });
    }
};
} // namespace

BackgroundRead::BackgroundRead(const QSqlDatabase& db, SlicedJob job, QObject* parent, QStringList tables)
    : QObject(parent), m_job(std::make_shared<Job>())
{
    sqlite3* h = rawHandle(db);
    const QString path = QString::fromUtf8(h ? sqlite3_db_filename(h, "main") : "");
    auto shared = m_job;
    shared->thread = std::thread([this, shared, path, job = std::move(job), tables = std::move(tables)] {
        Outcome outcome = Outcome::Failed;
        ReadRows rows;
        std::optional<DbError> error;
        // A connection of the worker's own, used by this thread alone: without SQLite's
        // lock around every call, which reading a column at a time would pay per value.
        sqlite3* wh = nullptr;
        const QByteArray file = QFile::encodeName(path);
        int rc = sqlite3_open_v2(file.constData(), &wh, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc == SQLITE_OK) {
            registerJetFunctions(wh);
            sqlite3_extended_result_codes(wh, 1);
            // another counter's write is waited for, however long, until the read is cancelled:
            // between two slices the worker holds nothing, so no writer waits for it meanwhile
            waitWhileBusy(wh, kWaitUntilCancelled, &shared->cancelled);
            // reading the schema proves the file is a database
            rc = sqlite3_exec(wh, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
        }
        if (rc != SQLITE_OK) {
            error = DbError(wh ? QString::fromUtf8(sqlite3_errmsg(wh)) : u"out of memory"_s, DbError::Kind::Connection,
                            wh ? sqlite3_extended_errcode(wh) : rc);
        } else {
            steps::step("backgroundRead.opened");
            {
                const std::lock_guard g(shared->lock);
                shared->handle = wh;
            }
            // every few thousand steps: stop when cancelled, else say it still runs
            sqlite3_progress_handler(
                wh, 20000,
                [](void* p) -> int {
                    auto* self = static_cast<BackgroundRead*>(p);
                    Job& j = *self->m_job;
                    if (j.cancelled.load())
                        return 1;
                    if (!j.progressPending.exchange(true))
                        QMetaObject::invokeMethod(self, [self] {
                            self->m_job->progressPending = false;
                            emit self->progressed();
                        }, Qt::QueuedConnection);
                    return 0;
                },
                this);
            if (shared->cancelled.load()) {
                outcome = Outcome::Cancelled;
            } else {
                TablesRead read;
                try {
                    Slices slices(wh, &shared->cancelled);
                    if (!tables.isEmpty())
                        sqlite3_set_authorizer(wh, &TablesRead::note, &read);
                    // another connection's commit between the data versions read before
                    // and after a run: its slices may have seen two states, it runs again
                    // (with the tables it reads named: when one of them changed)
                    std::optional<quint64> print;
                    for (int run = 1;; ++run) {
                        const qint64 before = slices.dataVersion();
                        if (!tables.isEmpty() && !print)
                            print = slices.tablesPrint(tables);
                        rows = job(slices);
                        rows.runs = run;
                        if (slices.dataVersion() == before)
                            break;
                        if (print) {
                            const quint64 after = slices.tablesPrint(tables);
                            if (after == *print && read.within(tables))
                                break; // the commits were to other tables
                            print = after;
                        }
                        if (run >= kReadAttempts || shared->cancelled.load()) {
                            rows.unsteady = true;
                            break;
                        }
                        rows = {};
                    }
                    outcome = shared->cancelled.load() ? Outcome::Cancelled : Outcome::Done;
                } catch (const DbError& e) {
                    if (shared->cancelled.load())
                        outcome = Outcome::Cancelled;
                    else
                        error = e;
                }
                if (outcome != Outcome::Done)
                    rows = {};
            }
            sqlite3_progress_handler(wh, 0, nullptr, nullptr);
            sqlite3_set_authorizer(wh, nullptr, nullptr);
            const std::lock_guard g(shared->lock);
            shared->handle = nullptr;
        }
        sqlite3_close_v2(wh);
        const std::lock_guard g(shared->lock);
        shared->outcome = outcome;
        shared->columns = std::move(rows.columns);
        shared->rows = std::move(rows.rows);
        shared->image = std::move(rows.image);
        shared->runs = rows.runs;
        shared->unsteady = rows.unsteady;
        shared->error = std::move(error);
        QMetaObject::invokeMethod(this, [this] { take(); }, Qt::QueuedConnection);
    });
}

BackgroundRead::~BackgroundRead()
{
    cancel();
    if (m_job->thread.joinable())
        m_job->thread.join();
}

void BackgroundRead::cancel()
{
    const std::lock_guard g(m_job->lock);
    m_job->cancelled = true;
    if (m_job->handle)
        sqlite3_interrupt(m_job->handle);
}

void BackgroundRead::take()
{
    if (m_outcome != Outcome::Running)
        return;
    if (m_job->thread.joinable())
        m_job->thread.join(); // it has handed over: it ends at once
    {
        const std::lock_guard g(m_job->lock);
        m_outcome = m_job->outcome;
        m_columns = std::move(m_job->columns);
        m_rows = std::move(m_job->rows);
        m_image = std::move(m_job->image);
        m_runs = m_job->runs;
        m_unsteady = m_job->unsteady;
        m_error = std::move(m_job->error);
    }
    emit finished();
}

} // namespace qv::db
