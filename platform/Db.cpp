#include "Db.h"
#include "BusyWait.h"
#include "DbCheck.h"
#include "Savepoint.h"
#include "WriteLengths.h"

#include "Clock.h"
#include "JetFunctions.h"
#include "LoadedRow.h"
#include "Report.h"
#include "WorkSteps.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QAbstractEventDispatcher>
#include <QAtomicInt>
#include <QMutex>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringDecoder>
#include <QSqlRecord>
#include <QUrl>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace qv::db {

namespace {
// Statements running under this, on this thread, deliver what their commit stored
// themselves (after resolving the ids that need a look-up); other commits deliver
// from the commit hook.
thread_local int t_holdingDelivery = 0;
struct HoldDelivery {
    HoldDelivery() { ++t_holdingDelivery; }
    ~HoldDelivery() { --t_holdingDelivery; }
    HoldDelivery(const HoldDelivery&) = delete;
    HoldDelivery& operator=(const HoldDelivery&) = delete;
};
// What a statement that was its own transaction stored, told (defined with the hooks).
void deliverStored(sqlite3* h);
// Registers the hooks on a connection.
void hearWrites(sqlite3* h);
// Reads the tables again when the map changed since they were read.
void refreshHeardMap(sqlite3* h);


QVariant argValue(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return QVariant(static_cast<qlonglong>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return QVariant(sqlite3_value_double(v));
    case SQLITE_NULL: return QVariant();
    default: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return QVariant(QString::fromUtf8(t, sqlite3_value_bytes(v)));
    }
    }
}

QString argText(sqlite3_value* v) { return argValue(v).toString(); }
bool argNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

void resultText(sqlite3_context* ctx, const QString& s)
{
    const QByteArray b = s.toUtf8();
    sqlite3_result_text(ctx, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
}

void resultDate(sqlite3_context* ctx, const std::optional<QDateTime>& dt)
{
    if (!dt || !dt->isValid())
        sqlite3_result_null(ctx);
    else
        resultText(ctx, toDbText(*dt));
}

void fnCdate(sqlite3_context* ctx, int, sqlite3_value** a) { resultDate(ctx, jet::cdate(argValue(a[0]))); }

void fnFormat(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    if (argNull(a[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString s = jet::format(argValue(a[0]), n > 1 ? argText(a[1]) : QString());
    if (s.isNull())
        sqlite3_result_null(ctx);
    else
        resultText(ctx, s);
}

void fnDateDiff(sqlite3_context* ctx, int, sqlite3_value** a)
{
    const auto x = jet::cdate(argValue(a[1]));
    const auto y = jet::cdate(argValue(a[2]));
    if (!x || !y) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto d = jet::dateDiff(argText(a[0]), *x, *y);
    if (!d)
        sqlite3_result_error(ctx, "DateDiff: unknown interval", -1);
    else
        sqlite3_result_int64(ctx, *d);
}

void fnDateAdd(sqlite3_context* ctx, int, sqlite3_value** a)
{
    const auto x = jet::cdate(argValue(a[2]));
    if (!x || argNull(a[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto r = jet::dateAdd(argText(a[0]), sqlite3_value_double(a[1]), *x);
    if (!r)
        sqlite3_result_error(ctx, "DateAdd: unknown interval", -1);
    else
        resultDate(ctx, r);
}

void fnDate(sqlite3_context* ctx, int, sqlite3_value**) { resultText(ctx, toDbText(Clock::today())); }
void fnNow(sqlite3_context* ctx, int, sqlite3_value**) { resultText(ctx, toDbText(Clock::now())); }

template <int Part>
void fnDatePart(sqlite3_context* ctx, int, sqlite3_value** a)
{
    const auto d = jet::cdate(argValue(a[0]));
    if (!d) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int(ctx, Part == 0 ? d->date().year() : Part == 1 ? d->date().month() : d->date().day());
}

void fnIsNumeric(sqlite3_context* ctx, int, sqlite3_value** a)
{
    sqlite3_result_int(ctx, jet::isNumeric(argValue(a[0])) ? 1 : 0);
}

void fnLen(sqlite3_context* ctx, int, sqlite3_value** a)
{
    if (argNull(a[0]))
        sqlite3_result_null(ctx);
    else
        sqlite3_result_int(ctx, static_cast<int>(argText(a[0]).size()));
}

void fnLeft(sqlite3_context* ctx, int, sqlite3_value** a)
{
    if (argNull(a[0]))
        sqlite3_result_null(ctx);
    else
        resultText(ctx, argText(a[0]).left(std::max(0, sqlite3_value_int(a[1]))));
}

void fnRight(sqlite3_context* ctx, int, sqlite3_value** a)
{
    if (argNull(a[0]))
        sqlite3_result_null(ctx);
    else
        resultText(ctx, argText(a[0]).right(std::max(0, sqlite3_value_int(a[1]))));
}

void fnMid(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    if (argNull(a[0]))
        sqlite3_result_null(ctx);
    else
        resultText(ctx, jet::mid(argText(a[0]), sqlite3_value_int(a[1]), n > 2 ? sqlite3_value_int(a[2]) : -1));
}

void fnVal(sqlite3_context* ctx, int, sqlite3_value** a)
{
    const auto d = jet::val(argText(a[0]));
    if (!d)
        sqlite3_result_null(ctx);
    else if (std::abs(*d) < 9e15 && *d == std::trunc(*d))
        sqlite3_result_int64(ctx, static_cast<qint64>(*d));
    else
        sqlite3_result_double(ctx, *d);
}

// jet::instr on two plain ASCII texts, searched in their bytes without decoding either
// (a byte is a character there, and ignoring case folds A-Z only); nullopt when either
// is not ASCII text. Statements call instr once per row of a list.
std::optional<int> asciiInstr(int start, sqlite3_value* text, sqlite3_value* what, int compare)
{
    if (sqlite3_value_type(text) != SQLITE_TEXT || sqlite3_value_type(what) != SQLITE_TEXT)
        return std::nullopt;
    const auto* t = sqlite3_value_text(text);
    const int tn = sqlite3_value_bytes(text);
    const auto* w = sqlite3_value_text(what);
    const int wn = sqlite3_value_bytes(what);
    const auto ascii = [](const unsigned char* p, int n) {
        return std::all_of(p, p + n, [](unsigned char c) { return c < 0x80; });
    };
    if (!t || !w || !ascii(t, tn) || !ascii(w, wn))
        return std::nullopt;
    if (start < 1)
        start = 1;
    if (start > tn + 1)
        return 0;
    if (wn == 0)
        return start;
    const auto fold = [compare](unsigned char c) {
        return compare != 0 && c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
    };
    for (int i = start - 1; i + wn <= tn; ++i) {
        int k = 0;
        while (k < wn && fold(t[i + k]) == fold(w[k]))
            ++k;
        if (k == wn)
            return i + 1;
    }
    return 0;
}

void fnInstr(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    int start = 1, compare = 1;
    sqlite3_value* text = a[0];
    sqlite3_value* what = a[1];
    if (n >= 3) {
        start = sqlite3_value_int(a[0]);
        text = a[1];
        what = a[2];
    }
    if (n == 4)
        compare = sqlite3_value_int(a[3]);
    if (argNull(text) || argNull(what)) {
        sqlite3_result_null(ctx);
        return;
    }
    if (const std::optional<int> at = asciiInstr(start, text, what, compare)) {
        sqlite3_result_int(ctx, *at);
        return;
    }
    sqlite3_result_int(ctx, jet::instr(start, argText(text), argText(what), compare));
}

void fnRound(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    if (argNull(a[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_double(ctx, jet::round(sqlite3_value_double(a[0]), n > 1 ? sqlite3_value_int(a[1]) : 0));
}

void fnIif(sqlite3_context* ctx, int, sqlite3_value** a)
{
    const bool cond = !argNull(a[0]) && sqlite3_value_double(a[0]) != 0.0;
    sqlite3_result_value(ctx, cond ? a[1] : a[2]);
}

// SQLite's cast of a text to an integer: leading blanks, a sign, the longest run
// of digits (none is 0), beyond the range the nearest end of it.
qint64 castInteger(const unsigned char* p, const unsigned char* end)
{
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    quint64 v = 0;
    bool over = false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        if (v > (std::numeric_limits<quint64>::max() - 9) / 10)
            over = true;
        else
            v = v * 10 + (*p - '0');
    }
    if (negative)
        return over || v > (quint64(1) << 63) ? std::numeric_limits<qint64>::min() : qint64(0 - v);
    return over || v > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(v);
}

// hmsSeconds(t): the seconds of a duration text "h:mm:ss" (the stored talk time of a
// call): the hours before the first colon, the minutes before the second and the
// seconds after it, each as cast to an integer; 0 for a text with fewer than two
// colons, a number or null. One pass over the bytes, called once per call summed.
void fnHmsSeconds(sqlite3_context* ctx, int, sqlite3_value** a)
{
    const int type = sqlite3_value_type(a[0]);
    if (type != SQLITE_TEXT && type != SQLITE_BLOB) {
        sqlite3_result_int(ctx, 0); // a number or null holds no colon
        return;
    }
    const auto* t = sqlite3_value_text(a[0]);
    const int n = sqlite3_value_bytes(a[0]);
    const unsigned char* end = t ? t + n : nullptr;
    const unsigned char* c1 = t ? std::find(t, end, ':') : nullptr;
    const unsigned char* c2 = c1 && c1 != end ? std::find(c1 + 1, end, ':') : end;
    if (!t || c1 == end || c2 == end) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const qint64 h = castInteger(t, c1), m = castInteger(c1 + 1, c2), sec = castInteger(c2 + 1, end);
    qint64 hs = 0, ms = 0, sum = 0;
    if (__builtin_mul_overflow(h, qint64(3600), &hs) || __builtin_mul_overflow(m, qint64(60), &ms) ||
        __builtin_add_overflow(hs, ms, &sum) || __builtin_add_overflow(sum, sec, &sum))
        sqlite3_result_double(ctx, double(h) * 3600 + double(m) * 60 + double(sec)); // as SQLite overflows
    else
        sqlite3_result_int64(ctx, sum);
}

struct Fn {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
    bool deterministic;
};

const Fn kFunctions[] = {
    {"cdate", 1, fnCdate, false},
    {"format", 1, fnFormat, false},
    {"format", 2, fnFormat, false},
    {"datediff", 3, fnDateDiff, true},
    {"dateadd", 3, fnDateAdd, true},
    {"date", 0, fnDate, false},
    {"now", 0, fnNow, false},
    {"year", 1, fnDatePart<0>, true},
    {"month", 1, fnDatePart<1>, true},
    {"day", 1, fnDatePart<2>, true},
    {"isnumeric", 1, fnIsNumeric, true},
    {"len", 1, fnLen, true},
    {"left", 2, fnLeft, true},
    {"right", 2, fnRight, true},
    {"mid", 2, fnMid, true},
    {"mid", 3, fnMid, true},
    {"val", 1, fnVal, true},
    {"instr", 2, fnInstr, true},
    {"instr", 3, fnInstr, true},
    {"instr", 4, fnInstr, true},
    {"round", 1, fnRound, true},
    {"round", 2, fnRound, true},
    {"iif", 3, fnIif, true},
    {"hmsseconds", 1, fnHmsSeconds, true},
};

} // namespace

void registerJetFunctions(sqlite3* handle)
{
    for (const Fn& f : kFunctions)
        sqlite3_create_function_v2(handle, f.name, f.args,
                                   SQLITE_UTF8 | SQLITE_INNOCUOUS | (f.deterministic ? SQLITE_DETERMINISTIC : 0),
                                   nullptr, f.fn, nullptr, nullptr, nullptr);
}

sqlite3* rawHandle(const QSqlDatabase& db)
{
    const QVariant v = db.driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(v.data());
    return nullptr;
}

namespace {
// What a failed opening tells the user: a file another counter holds past the busy
// time-out gets the program's busy text, SQLite's own words go to the log.
QString openingFailureText(const QSqlError& e)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    const int primary = ok ? (code & 0xFF) : 0;
    if (primary != SQLITE_BUSY && primary != SQLITE_LOCKED)
        return e.text();
    qCWarning(lcDb).noquote() << "busy while opening:" << e.text() << "code:" << code;
    return busyText();
}
} // namespace

namespace {
// How one connection waits for the file: the clock of a wait runs from the first
// refusal of a statement (of a whole transaction begun by Transaction) to its end,
// over every lock it asks for on the way (SQLite counts each lock's refusals afresh).
struct BusyWait {
    int ms = kBusyWaitMs; // the limit; kWaitUntilCancelled: none
    const std::atomic<bool>* cancelled = nullptr;
    std::chrono::steady_clock::time_point since;
    bool inTransaction = false, waitedInTransaction = false;
};

constexpr const char* kBusyWaitFunction = "qv_busy_wait";

QMutex& busyWaitsMutex()
{
    static QMutex m;
    return m;
}
QHash<sqlite3*, BusyWait*>& busyWaits()
{
    static QHash<sqlite3*, BusyWait*> waits;
    return waits;
}

void busyWaitFunction(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_null(ctx); }

// SQLite closes the connection: its wait goes with it.
void forgetBusyWait(void* p)
{
    auto* w = static_cast<BusyWait*>(p);
    {
        QMutexLocker lock(&busyWaitsMutex());
        for (auto it = busyWaits().begin(); it != busyWaits().end();)
            it = it.value() == w ? busyWaits().erase(it) : std::next(it);
    }
    delete w;
}

BusyWait* busyWaitOf(sqlite3* h)
{
    QMutexLocker lock(&busyWaitsMutex());
    return busyWaits().value(h);
}

int tryAgainSoon(void* p, int count)
{
    auto* w = static_cast<BusyWait*>(p);
    if (w->cancelled && w->cancelled->load())
        return 0; // the read was given up: nobody waits for its wait
    const auto now = std::chrono::steady_clock::now();
    if (w->inTransaction ? !std::exchange(w->waitedInTransaction, true) : count == 0)
        w->since = now;
    if (w->ms != kWaitUntilCancelled && now - w->since >= std::chrono::milliseconds(w->ms))
        return 0;
    steps::step("db.busy");
    sqlite3_sleep(1);
    return 1;
}

// The connection's transaction begins (true) or ends: its waits count as one.
void waitAsOne(sqlite3* h, bool inTransaction)
{
    if (BusyWait* w = h ? busyWaitOf(h) : nullptr) {
        w->inTransaction = inTransaction;
        w->waitedInTransaction = false;
    }
}
} // namespace

void waitWhileBusy(sqlite3* handle, int ms, const std::atomic<bool>* cancelled)
{
    BusyWait* w = busyWaitOf(handle);
    if (!w) {
        w = new BusyWait;
        // freed by SQLite with the connection (at once when it cannot register it)
        if (sqlite3_create_function_v2(handle, kBusyWaitFunction, 0, SQLITE_UTF8 | SQLITE_DIRECTONLY, w,
                                       &busyWaitFunction, nullptr, nullptr, &forgetBusyWait) != SQLITE_OK) {
            sqlite3_busy_timeout(handle, ms == kWaitUntilCancelled ? kBusyWaitMs : ms);
            return;
        }
        QMutexLocker lock(&busyWaitsMutex());
        busyWaits().insert(handle, w);
    }
    w->ms = ms;
    w->cancelled = cancelled;
    sqlite3_busy_handler(handle, tryAgainSoon, w);
}

bool setupConnection(QSqlDatabase& db, QString* error)
{
    sqlite3* h = rawHandle(db);
    if (!h) {
        if (error)
            *error = QStringLiteral("no SQLite handle");
        return false;
    }
    registerJetFunctions(h);
    sqlite3_extended_result_codes(h, 1);
    waitWhileBusy(h, kBusyWaitMs);
    QSqlQuery q(db);
    // the probe also proves that the file is a database
    if (!q.exec(QStringLiteral("select count(*) from sqlite_master"))) {
        if (error)
            *error = openingFailureText(q.lastError());
        return false;
    }
    // The rollback journal always: any program folder may be shared over the
    // network later, where WAL's shared memory does not work and corrupts.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=DELETE")) || !q.next() ||
        q.value(0).toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0) {
        if (error) {
            const QString failure = q.lastError().isValid() ? openingFailureText(q.lastError()) : QString();
            *error = failure == busyText() ? failure
                                           : QStringLiteral("journal_mode=DELETE: ") +
                                                 (q.lastError().isValid() ? failure : q.value(0).toString());
        }
        return false;
    }
    q.finish();
    q.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    setUpConnectionExtras(db);
    hearWrites(h);
    return true;
}

namespace {
std::vector<ConnectionExtra>& connectionExtras()
{
    static std::vector<ConnectionExtra> extras;
    return extras;
}
} // namespace

void addConnectionExtra(ConnectionExtra extra) { connectionExtras().push_back(std::move(extra)); }

void setUpConnectionExtras(const QSqlDatabase& db)
{
    for (const ConnectionExtra& e : connectionExtras())
        if (e.setUp)
            e.setUp(db);
    holdTextLengths(rawHandle(db)); // the layer's own, on every connection, its own tables too
}

void takeDownConnectionExtras(const QSqlDatabase& db)
{
    dropTextLengths(rawHandle(db));
    for (const ConnectionExtra& e : connectionExtras())
        if (e.takeDown)
            e.takeDown(db);
}

namespace {
// The named connection, closed, ready to be pointed at a file.
QSqlDatabase closedConnection(const QString& connectionName)
{
    QSqlDatabase db = QSqlDatabase::contains(connectionName)
                          ? QSqlDatabase::database(connectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.close();
    return db;
}

// Points the connection at an existing file through a URI of the given mode
// ("rw": a missing file is an error, never a new empty database; "ro").
void useExistingFile(QSqlDatabase& db, const QString& path, const QString& mode, const QString& options)
{
    db.setConnectOptions(options);
    db.setDatabaseName(QStringLiteral("file:") + QString::fromUtf8(QUrl::toPercentEncoding(path, "/")) +
                       QStringLiteral("?mode=") + mode);
}
} // namespace

bool openFile(const QString& connectionName, const QString& path, bool create, QString* error)
{
    QSqlDatabase db = closedConnection(connectionName);
    if (create) {
        db.setConnectOptions();
        db.setDatabaseName(path);
    } else {
        useExistingFile(db, path, QStringLiteral("rw"), QStringLiteral("QSQLITE_OPEN_URI"));
    }
    QString why;
    if (!db.open())
        why = openingFailureText(db.lastError());
    else if (!setupConnection(db, &why))
        db.close();
    if (error && !why.isEmpty())
        *error = why;
    return why.isEmpty();
}

bool rollBackInterruptedWrite(const QString& path, QString* error)
{
    if (!QFile::exists(path + QStringLiteral("-journal")))
        return true;
    sqlite3* h = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(h, 5000);
        // the first read of a writable connection finds the journal hot and rolls it back
        rc = sqlite3_exec(h, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK && error)
        *error = QString::fromUtf8(h ? sqlite3_errmsg(h) : sqlite3_errstr(rc));
    sqlite3_close(h);
    return rc == SQLITE_OK;
}

bool openForCheck(const QString& connectionName, const QString& path, QString* error)
{
    QSqlDatabase db = closedConnection(connectionName);
    QString why;
    if (!QFile::exists(path)) {
        why = QStringLiteral("找不到文件 ") + path;
    } else {
        useExistingFile(db, path, QStringLiteral("ro"), QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            why = openingFailureText(db.lastError());
        } else if (sqlite3* h = rawHandle(db)) {
            registerJetFunctions(h);
            // another counter's write is waited for as on every connection
            sqlite3_busy_timeout(h, 5000);
            // reading the schema proves the file is a database
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("select count(*) from sqlite_master")))
                why = openingFailureText(q.lastError());
        } else {
            why = QStringLiteral("no SQLite handle");
        }
        if (!why.isEmpty())
            db.close();
    }
    if (error && !why.isEmpty())
        *error = why;
    return why.isEmpty();
}

QString checkDatabaseFile(const QString& path, qint64 quickCheckBytes)
{
    return checkDatabaseFile(path, quickCheckBytes, {});
}

// A file another counter holds past the busy time-out is no fault of the file: the
// reason is then exactly busyText(), as it is for every opening here.
QString checkDatabaseFile(const QString& path, qint64 quickCheckBytes,
                          const std::function<bool(const QSqlDatabase&)>& look)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return f.errorString();
    if (f.size() == 0)
        return QStringLiteral("数据库文件是空的（0 字节）。");
    if (f.read(16) != QByteArray("SQLite format 3", 16))
        return QStringLiteral("文件不是数据库，或者文件头已经损坏。");
    f.close();

    const QString name = QStringLiteral("qv_check_") + QString::number(reinterpret_cast<quintptr>(&f), 16);
    QString why;
    if (!openForCheck(name, path, &why)) {
        // a file another counter holds is not a damaged one
        if (why != busyText())
            why = QStringLiteral("数据库结构无法读取：") + why;
    } else {
        // the schema was read when the file opened
        QSqlDatabase db = QSqlDatabase::database(name, false);
        const bool goOn = !look || look(db);
        QSqlQuery q(db);
        if (goOn && QFileInfo(path).size() <= quickCheckBytes) {
            if (!q.exec(QStringLiteral("pragma quick_check"))) {
                why = openingFailureText(q.lastError());
                if (why != busyText())
                    why = QStringLiteral("数据库检查失败：") + why;
            } else {
                QStringList problems;
                while (q.next() && problems.size() < 5)
                    problems << q.value(0).toString();
                if (problems != QStringList{QStringLiteral("ok")})
                    why = QStringLiteral("数据库文件已经损坏：") + problems.join(QStringLiteral("; "));
            }
        }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return why;
}

bool isWritable(const QSqlDatabase& db)
{
    sqlite3* h = rawHandle(db);
    return h && sqlite3_db_readonly(h, "main") == 0;
}

bool openExisting(const QString& connectionName, const QString& path, QString* error)
{
    if (!QFile::exists(path)) {
        if (error)
            *error = QStringLiteral("找不到文件 ") + path;
        if (QSqlDatabase::contains(connectionName))
            QSqlDatabase::database(connectionName, false).close();
        return false;
    }
    return openFile(connectionName, path, false, error);
}

QSqlQuery run(const QSqlDatabase& db, const QString& sql, const QVariantList& params)
{
    sqlite3* h = rawHandle(db);
    checkTextLengths(db, sql, params); // an INSERT's text past its column, before it runs
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DbError::fromQuery(q, sql);
    for (const QVariant& p : params)
        q.addBindValue(p);
    refreshHeardMap(h);
    const InsertRefusals* refusals = insertRefusalsOf(h);
    const quint64 refusedBefore = refusals ? refusals->count : 0;
    {
        const HoldDelivery hold; // a write that was its own transaction is told below, with its ids
        const bool ran = q.exec();
        throwIfRefusedSince(refusals, refusedBefore); // a row past its column: its transaction cannot commit
        if (!ran)
            throw DbError::fromQuery(q, sql);
    }
    renewTextLengths(h); // a write to the declared lengths holds from the next statement
    if (Transaction::depth(db) == 0)
        deliverStored(h);
    return q;
}

QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantList& params)
{
    QSqlQuery q = run(db, sql, params);
    if (q.next())
        return q.value(0);
    return {};
}

namespace {

// SQLite's error of the handle as a DbError of the statement.
DbError rawError(sqlite3* h, const QString& sql)
{
    throwIfPastColumn(QString::fromUtf8(sqlite3_errmsg(h)));
    return DbError(QString::fromUtf8(sqlite3_errmsg(h)), DbError::Kind::Statement, sqlite3_extended_errcode(h), sql);
}

void bindRaw(sqlite3_stmt* st, int index, const QVariant& v)
{
    if (v.isNull()) {
        sqlite3_bind_null(st, index);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        sqlite3_bind_int64(st, index, v.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(st, index, v.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(st, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
    }
}

struct Finalizer {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};

} // namespace

int RowView::toInt(int column) const { return m_st ? sqlite3_column_int(m_st, column) : m_q->value(column).toInt(); }

qint64 RowView::toInt64(int column) const
{
    return m_st ? sqlite3_column_int64(m_st, column) : m_q->value(column).toLongLong();
}

double RowView::toDouble(int column) const
{
    return m_st ? sqlite3_column_double(m_st, column) : m_q->value(column).toDouble();
}

QString RowView::toString(int column) const
{
    if (!m_st)
        return m_q->value(column).toString();
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_st, column));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(m_st, column)) : QString();
}

void RowView::appendText(int column, QString& out) const
{
    if (!m_st) {
        out.append(m_q->value(column).toString());
        return;
    }
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_st, column));
    if (!t)
        return;
    const QByteArrayView bytes(t, sqlite3_column_bytes(m_st, column));
    // UTF-8 never takes fewer bytes than UTF-16 code units
    const qsizetype at = out.size();
    out.resize(at + bytes.size());
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QChar* end = utf8.appendToBuffer(out.data() + at, bytes);
    out.resize(end - out.constData());
}

bool RowView::isNull(int column) const
{
    return m_st ? sqlite3_column_type(m_st, column) == SQLITE_NULL : m_q->value(column).isNull();
}

QVariant RowView::value(int column) const
{
    if (!m_st) {
        const QVariant v = m_q->value(column);
        return v.isNull() ? QVariant() : v;
    }
    switch (sqlite3_column_type(m_st, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_st, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_st, column));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_st, column)),
                                   sqlite3_column_bytes(m_st, column)));
    default:
        return QVariant(toString(column));
    }
}

int RowView::columnCount() const { return m_st ? sqlite3_column_count(m_st) : m_q->record().count(); }

void readRows(const QSqlDatabase& db, const QString& sql, const QVariantList& params,
              const std::function<void(const RowView&)>& onRow)
{
    sqlite3* h = rawHandle(db);
    if (!h) {
        QSqlQuery q = run(db, sql, params);
        const RowView row(nullptr, &q);
        while (q.next())
            onRow(row);
        return;
    }
    checkTextLengths(db, sql, params); // an INSERT's text past its column, before it runs
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        throw rawError(h, sql);
    }
    const std::unique_ptr<sqlite3_stmt, Finalizer> st(raw);
    if (sqlite3_bind_parameter_count(raw) != params.size())
        throw DbError(QStringLiteral("parameter count mismatch"), DbError::Kind::Statement, SQLITE_RANGE, sql);
    for (int i = 0; i < params.size(); ++i)
        bindRaw(raw, i + 1, params.at(i));
    const RowView row(raw, nullptr);
    const InsertRefusals* refusals = insertRefusalsOf(h);
    const quint64 refusedBefore = refusals ? refusals->count : 0;
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
        onRow(row);
    throwIfRefusedSince(refusals, refusedBefore); // a row past its column: its transaction cannot commit
    if (rc != SQLITE_DONE)
        throw rawError(h, sql);
}

QString likeEscape(const QString& text)
{
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString toDbText(const QDateTime& dt) { return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
QString toDbText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"); }

QDateTime parseDateTime(const QVariant& v, bool* ok)
{
    const auto d = jet::cdate(v);
    if (ok)
        *ok = d.has_value();
    return d ? QDateTime(d->date(), d->time()) : QDateTime();
}


namespace {

// ---- Changes heard from SQLite's pre-update hook ----

// How a table's rows are read on one connection: the column of the id (kRowid: the
// row id itself) and how many columns the table had when that was worked out.
constexpr int kRowid = -2;
struct HeardTable {
    int entity = -1;
    int column = -1;
    int columns = 0;
    int lookup = -1; // index into the connection's lookups; -1: the column is the id
    bool ofParent = false;
};
// One row written: its id, or the key text a lookup turns into the id.
struct HeardRow {
    int entity;
    int kind;
    int lookup;    // -1: id is the id
    bool known;    // false: the row's table was not known when it was written
    qint64 id;
    QString key;
};
// A statement that writes, while it runs: how many rows were heard when it began, and
// whether a row of its own (not a trigger's) was heard since.
struct RunningWrite {
    sqlite3_stmt* statement;
    size_t heardBefore;
    bool ownRow;
    quint64 mark; // HeardState::marks as it began
    bool checked; // its inserted texts checked by the layer before it ran (checkedBeforeItRuns)
};
// A savepoint of the open transaction, named as SQL named it, and the rows heard
// before it.
struct HeardSavepoint {
    QByteArray name;
    size_t heardBefore;
    quint64 mark; // HeardState::marks as it was opened
};
struct HeardState {
    sqlite3* handle = nullptr;
    int generation = -1;   // of the map when the tables were read
    int schemaVersion = -1;
    QHash<QByteArray, HeardTable> main, temp;
    QStringList lookups;
    std::vector<HeardRow> pending;   // written in the open transaction
    std::vector<HeardRow> committed; // stored, not yet delivered
    QSet<QByteArray> misses;         // tables written that were not read (made since)
    QByteArray lastMiss;             // the last of them
    bool lastMissTemp = false;
    std::vector<RunningWrite> running;        // the writing statements begun and not ended
    std::vector<HeardSavepoint> savepoints;   // the open transaction's, outermost first
    std::function<void(sqlite3_stmt*)> onStatement; // a test's or benchmark's look at each statement
    // The declared lengths an inserted row is held to, and the texts found past them.
    // refusing: a row holding one is written in the open transaction (or the statement
    // that is its own), which therefore may not commit; refusedAt: the mark then.
    LengthState* lengths = nullptr;
    QSet<sqlite3_stmt*> checkedStatements; // markCheckedBeforeItRuns
    InsertRefusals refusals;
    bool refusing = false;
    quint64 refusedAt = 0;
    quint64 marks = 0; // counts savepoints, writing statements and refusals, in order
};

QMutex& noticeMapMutex()
{
    static QMutex m;
    return m;
}
QHash<QString, TableNotice>& noticeMap() // keys in lower case
{
    static QHash<QString, TableNotice> map;
    return map;
}
QAtomicInt g_noticeGeneration{0};
QAtomicInt g_hearing{1};

QMutex& heardMutex()
{
    static QMutex m;
    return m;
}
QHash<sqlite3*, HeardState*>& heardStates()
{
    static QHash<sqlite3*, HeardState*> states;
    return states;
}
HeardState* heardState(sqlite3* h)
{
    if (!h)
        return nullptr;
    QMutexLocker lock(&heardMutex());
    return heardStates().value(h);
}


int rawScalarInt(sqlite3* h, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    int v = -1;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return v;
}

// Reads which column of each mapped table names its record (statements only; never
// from inside a hook).
void readHeardTables(HeardState& s)
{
    QHash<QString, TableNotice> map;
    {
        QMutexLocker lock(&noticeMapMutex());
        map = noticeMap();
        s.generation = g_noticeGeneration.loadRelaxed();
    }
    s.main.clear();
    s.temp.clear();
    s.lookups.clear();
    s.misses.clear();
    s.schemaVersion = rawScalarInt(s.handle, "PRAGMA schema_version");
    static const char* kColumns =
        "select m.s, m.name, p.cid, p.name, p.type, p.pk, "
        "(select count(*) from pragma_table_info(m.name, m.s) c where c.pk > 0), "
        "(select count(*) from pragma_table_info(m.name, m.s)), "
        "m.sql like '%without rowid%' "
        "from (select 'main' as s, name, sql from main.sqlite_master where type = 'table' "
        "      union all select 'temp', name, sql from temp.sqlite_master where type = 'table') m "
        "join pragma_table_info(m.name, m.s) p";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(s.handle, kColumns, -1, &st, nullptr) != SQLITE_OK) {
        qCWarning(lcDb) << "the tables' columns could not be read:" << sqlite3_errmsg(s.handle);
        sqlite3_finalize(st);
        return;
    }
    const auto text = [st](int c) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
        const QString table = text(1);
        const auto found = map.constFind(table.toLower());
        QHash<QByteArray, HeardTable>& into = text(0) == QLatin1String("temp") ? s.temp : s.main;
        const QByteArray key = table.toUtf8();
        HeardTable& t = into[key];
        t.columns = sqlite3_column_int(st, 7);
        if (found == map.constEnd() || found->entity < 0)
            continue; // t.entity stays -1: heard, and nothing to tell
        t.entity = found->entity;
        t.ofParent = found->ofParent;
        if (text(3).compare(found->idColumn, Qt::CaseInsensitive) != 0)
            continue;
        const bool rowidAlias = sqlite3_column_int(st, 5) == 1 && sqlite3_column_int(st, 6) == 1 &&
                                text(4).compare(QLatin1String("integer"), Qt::CaseInsensitive) == 0 &&
                                sqlite3_column_int(st, 8) == 0;
        t.column = rowidAlias ? kRowid : sqlite3_column_int(st, 2);
        if (!found->idLookup.isEmpty()) {
            t.lookup = int(s.lookups.indexOf(found->idLookup));
            if (t.lookup < 0) {
                t.lookup = int(s.lookups.size());
                s.lookups.append(found->idLookup);
            }
        }
    }
    sqlite3_finalize(st);
    // a mapped table whose id column is missing names no ids (an old database mid-upgrade)
}

void hearRow(HeardState& s, const HeardTable& t, int kind, bool isNew, qint64 rowid)
{
    if (t.column == kRowid) {
        s.pending.push_back({t.entity, kind, -1, true, rowid, {}});
        return;
    }
    sqlite3_value* v = nullptr;
    const int rc = isNew ? sqlite3_preupdate_new(s.handle, t.column, &v) : sqlite3_preupdate_old(s.handle, t.column, &v);
    if (rc != SQLITE_OK || !v || sqlite3_value_type(v) == SQLITE_NULL)
        return; // a row of no record (a line whose parent is not set): nobody to tell
    if (t.lookup < 0) {
        s.pending.push_back({t.entity, kind, -1, true, sqlite3_value_int64(v), {}});
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    s.pending.push_back({t.entity, kind, t.lookup, true, 0, QString::fromUtf8(text, sqlite3_value_bytes(v))});
}

void onPreUpdate(void* context, sqlite3* h, int op, const char* database, const char* table, sqlite3_int64 key1,
                 sqlite3_int64 key2)
{
    if ((table[0] == 'q' || table[0] == 'Q') && qstricmp(table, "qv_ColumnSize") == 0)
        forgetColumnLengths(h); // the declared lengths are read again at the next write
    auto& s = *static_cast<HeardState*>(context);
    const bool temp = database[0] == 't' && qstrcmp(database, "temp") == 0;
    // a text past its column: the row cannot be stopped here, its transaction is (onCommit)
    const bool checkedBefore =
        !s.running.empty() && s.running.back().checked && sqlite3_preupdate_depth(h) == 0;
    if (op == SQLITE_INSERT && !checkedBefore)
        if (std::optional<TextPastColumn> past = insertedPastColumn(s.lengths, h, temp, table)) {
            s.refusals.last = std::move(past);
            ++s.refusals.count;
            s.refusing = true;
            s.refusedAt = ++s.marks;
        }
    if (!g_hearing.loadRelaxed() || qstrncmp(table, "sqlite_", 7) == 0)
        return; // SQLite's own tables (the schema written by a VACUUM INTO) are no entity's
    if (!s.running.empty() && sqlite3_preupdate_depth(h) == 0)
        s.running.back().ownRow = true;
    const QHash<QByteArray, HeardTable>& tables = temp ? s.temp : s.main;
    const auto found = tables.constFind(QByteArray::fromRawData(table, qsizetype(qstrlen(table))));
    if (found == tables.constEnd() || found->columns != sqlite3_preupdate_count(h)) {
        // made (or changed) since the tables were read: told without ids at the flush
        // (the name is copied once per table, not per row)
        if (s.lastMissTemp != temp || s.lastMiss != table) {
            s.lastMiss = table;
            s.lastMissTemp = temp;
            s.misses.insert((temp ? QByteArrayLiteral("temp.") : QByteArray()) + table);
        }
        return;
    }
    const HeardTable& t = *found;
    if (t.entity < 0)
        return;
    if (t.column == -1) {
        s.pending.push_back({t.entity, int(RowChange::Changed), -1, false, 0, {}});
        return;
    }
    switch (op) {
    case SQLITE_INSERT:
        hearRow(s, t, t.ofParent ? int(RowChange::Changed) : int(RowChange::Added), true, key2);
        break;
    case SQLITE_DELETE:
        hearRow(s, t, t.ofParent ? int(RowChange::Changed) : int(RowChange::Removed), false, key1);
        break;
    default: // an update names the record it left and the one it went to
        hearRow(s, t, int(RowChange::Changed), false, key1);
        if (t.column == kRowid ? key1 != key2 : true)
            hearRow(s, t, int(RowChange::Changed), true, key2);
        break;
    }
}


int onCommit(void* context)
{
    auto& s = *static_cast<HeardState*>(context);
    s.savepoints.clear();
    if (s.refusing) {
        // a text past its column was written: the commit becomes a rollback
        s.refusing = false;
        s.pending.clear();
        return 1;
    }
    if (s.committed.empty())
        s.committed.swap(s.pending);
    else {
        s.committed.insert(s.committed.end(), s.pending.begin(), s.pending.end());
        s.pending.clear();
    }
    if (t_holdingDelivery == 0 && !s.committed.empty()) {
        // a statement of no one here who waits for it (a query run straight on the
        // driver): told once the commit is over, never from inside this hook, where a
        // receiver that reads the database would use the connection in the middle of
        // its commit. Without an event loop on this thread the next statement through
        // run() or the next transaction tells it.
        if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance()) {
            sqlite3* h = s.handle;
            QMetaObject::invokeMethod(loop, [h] { deliverStored(h); }, Qt::QueuedConnection);
        }
    }
    return 0;
}

void onRollback(void* context)
{
    auto& s = *static_cast<HeardState*>(context);
    s.pending.clear();
    s.savepoints.clear();
    s.refusing = false;
}

// The words of a statement's text, skipping blanks and comments; a quoted name as
// its name (for SAVEPOINT, RELEASE and ROLLBACK TO, whose names SQLite compares
// without regard to case).
QList<QByteArray> leadingWords(const char* sql, int count)
{
    QList<QByteArray> out;
    const char* p = sql;
    while (*p && out.size() < count) {
        if (std::isspace(static_cast<unsigned char>(*p))) {
            ++p;
        } else if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            p = end ? end + 2 : p + std::strlen(p);
        } else if (*p == '"' || *p == '\'' || *p == '`' || *p == '[') {
            const char close = *p == '[' ? ']' : *p;
            QByteArray word;
            for (++p; *p; ++p) {
                if (*p == close && p[1] == close && close != ']') {
                    word += close;
                    ++p;
                } else if (*p == close) {
                    ++p;
                    break;
                } else {
                    word += *p;
                }
            }
            out << word.toLower();
        } else {
            const char* start = p;
            while (*p && (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_' || static_cast<unsigned char>(*p) >= 0x80))
                ++p;
            if (p == start)
                break; // a sign (a ';'): the words end here
            out << QByteArray(start, p - start).toLower();
        }
    }
    return out;
}

// A savepoint statement written as SQL text (the Savepoint class's and any other):
// SAVEPOINT notes where the rows heard stand; ROLLBACK TO drops the rows heard since
// its savepoint, which stays open; RELEASE closes it and those inside it. A name not
// open is an error of SQLite's, which changes nothing here either.
void takeSavepointStatement(HeardState& s, const char* sql)
{
    // most statements are reads: told by their first sign without reading words
    const char* first = sql;
    while (std::isspace(static_cast<unsigned char>(*first)))
        ++first;
    if (!std::strchr("sSrRbB-/", *first) || !*first)
        return;
    const QList<QByteArray> w = leadingWords(sql, 5);
    if (w.isEmpty())
        return;
    if (w[0] == "begin") {
        s.savepoints.clear(); // none can be open where a transaction begins
        return;
    }
    const auto find = [&](const QByteArray& name) {
        for (size_t i = s.savepoints.size(); i-- > 0;)
            if (s.savepoints[i].name == name)
                return qsizetype(i);
        return qsizetype(-1);
    };
    if (w[0] == "savepoint" && w.size() >= 2) {
        s.savepoints.push_back({w[1], s.pending.size(), ++s.marks});
    } else if (w[0] == "release") {
        const QByteArray name = w.size() >= 3 && w[1] == "savepoint" ? w[2] : w.value(1);
        if (const qsizetype at = find(name); at >= 0)
            s.savepoints.resize(size_t(at));
    } else if (w[0] == "rollback") {
        qsizetype i = 1;
        if (w.value(i) == "transaction")
            ++i;
        if (w.value(i) != "to")
            return; // the whole transaction: the rollback hook drops its rows
        ++i;
        if (w.value(i) == "savepoint")
            ++i;
        if (const qsizetype at = find(w.value(i)); at >= 0) {
            if (s.pending.size() > s.savepoints[size_t(at)].heardBefore)
                s.pending.resize(s.savepoints[size_t(at)].heardBefore, HeardRow{});
            if (s.refusing && s.refusedAt > s.savepoints[size_t(at)].mark)
                s.refusing = false; // the row past its column went with it
            s.savepoints.resize(size_t(at) + 1);
        }
    }
}

// Each statement as it begins and ends. SQLite undoes what a statement wrote when the
// statement fails inside a transaction that goes on (a constraint refusing the second
// row of a multi-row insert): the rows heard from it are dropped with it. Such a
// statement wrote a row of its own and ends with no change counted (SQLite counts none
// for a statement it undid); a statement that ends counting none while only triggers
// wrote (an INSTEAD OF trigger of a view) keeps its rows.
int onTrace(unsigned type, void* context, void* p, void* x)
{
    auto& s = *static_cast<HeardState*>(context);
    auto* st = static_cast<sqlite3_stmt*>(p);
    if (type == SQLITE_TRACE_STMT) {
        const char* text = static_cast<const char*>(x);
        if (text != sqlite3_sql(st))
            return 0; // a trigger's statement (told by a comment), part of the one that fired it
        if (s.onStatement)
            s.onStatement(st);
        if (!sqlite3_stmt_readonly(st)) {
            if (s.running.size() >= 64) // statements begun and never ended (none known)
                s.running.erase(s.running.begin());
            s.running.push_back({st, s.pending.size(), false, ++s.marks,
                                 !s.checkedStatements.isEmpty() && s.checkedStatements.contains(st)});
        } else if (text) {
            takeSavepointStatement(s, text);
        }
        return 0;
    }
    if (type != SQLITE_TRACE_PROFILE)
        return 0;
    for (size_t i = s.running.size(); i-- > 0;) {
        if (s.running[i].statement != st)
            continue;
        const RunningWrite w = s.running[i];
        s.running.resize(i);
        // a statement ended by a reset before it ran to its end is not judged: its
        // count is not set yet, and SQLite undoes nothing of it
        if (w.ownRow && !sqlite3_stmt_busy(st) && sqlite3_changes64(s.handle) == 0) {
            if (s.pending.size() > w.heardBefore)
                s.pending.resize(w.heardBefore, HeardRow{});
            if (s.refusing && s.refusedAt > w.mark)
                s.refusing = false; // undone with its row past its column
        }
        break;
    }
    return 0;
}

// Turns the key texts of rows into their ids (a statement per look-up, on the
// connection; never from inside a hook). A key whose record is gone is dropped: the
// record's own row told of it.
void resolveLookups(HeardState& s, std::vector<HeardRow>& rows)
{
    std::vector<sqlite3_stmt*> prepared(size_t(s.lookups.size()), nullptr);
    QHash<QString, qint64> seen;
    std::vector<HeardRow> out;
    out.reserve(rows.size());
    for (HeardRow& r : rows) {
        if (r.lookup < 0 || !r.known) {
            out.push_back(std::move(r));
            continue;
        }
        const QString cacheKey = QString::number(r.lookup) + QLatin1Char('\x1f') + r.key;
        auto hit = seen.constFind(cacheKey);
        if (hit == seen.constEnd()) {
            qint64 id = -1;
            if (r.lookup < int(prepared.size())) {
                sqlite3_stmt*& st = prepared[size_t(r.lookup)];
                if (!st) {
                    const QByteArray sql = s.lookups.at(r.lookup).toUtf8();
                    if (sqlite3_prepare_v2(s.handle, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
                        qCWarning(lcDb) << "id look-up:" << sqlite3_errmsg(s.handle);
                        sqlite3_finalize(st);
                        st = nullptr;
                    }
                }
                if (st) {
                    const QByteArray k = r.key.toUtf8();
                    sqlite3_bind_text(st, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
                    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
                        id = sqlite3_column_int64(st, 0);
                    sqlite3_reset(st);
                    sqlite3_clear_bindings(st);
                }
            }
            hit = seen.insert(cacheKey, id);
        }
        if (*hit < 0)
            continue;
        r.lookup = -1;
        r.id = *hit;
        r.key.clear();
        out.push_back(std::move(r));
    }
    for (sqlite3_stmt* st : prepared)
        sqlite3_finalize(st);
    rows.swap(out);
}

// The rows of tables made since the tables were read: their entities, without ids.
void takeMisses(HeardState& s, std::vector<HeardRow>& rows)
{
    if (s.misses.isEmpty())
        return;
    const QSet<QByteArray> misses = std::exchange(s.misses, {});
    s.lastMiss.clear();
    readHeardTables(s);
    for (const QByteArray& m : misses) {
        const bool temp = m.startsWith("temp.");
        const QHash<QByteArray, HeardTable>& tables = temp ? s.temp : s.main;
        const HeardTable t = tables.value(temp ? m.mid(5) : m);
        if (t.entity >= 0)
            rows.push_back({t.entity, int(RowChange::Changed), -1, false, 0, {}});
        else if (!tables.contains(temp ? m.mid(5) : m))
            qCWarning(lcDb) << "rows written to a table no longer there:" << m;
    }
}

// The rows as notices: one per entity and kind, in the order first written, with
// their ids (none when a row of it could not be read). A record added or removed in
// the same commit is told so, not changed as well (a new sale and its lines: one
// notice, Added).
QList<PendingChange> asChanges(const std::vector<HeardRow>& rows)
{
    QSet<std::pair<int, qint64>> addedOrRemoved; // entity, id
    for (const HeardRow& r : rows)
        if (r.known && r.lookup < 0 && r.kind != int(RowChange::Changed))
            addedOrRemoved.insert({r.entity, r.id});
    QList<PendingChange> out;
    QHash<int, qsizetype> at;            // entity * 8 + kind -> index in out
    QHash<qsizetype, QSet<qint64>> ids;  // per index
    QSet<qsizetype> unknown;
    for (const HeardRow& r : rows) {
        if (r.kind == int(RowChange::Changed) && r.known && r.lookup < 0 &&
            addedOrRemoved.contains({r.entity, r.id}))
            continue;
        const int key = r.entity * 8 + r.kind;
        auto it = at.constFind(key);
        if (it == at.constEnd()) {
            it = at.insert(key, out.size());
            out.append(PendingChange{r.entity, {}, r.kind});
        }
        if (!r.known || r.lookup >= 0) {
            unknown.insert(*it);
            continue;
        }
        if (ids[*it].contains(r.id))
            continue;
        ids[*it].insert(r.id);
        out[*it].ids.append(r.id);
    }
    for (qsizetype i : unknown)
        out[i].ids.clear();
    return out;
}

void deliver(const QList<PendingChange>& changes);

// After a statement that may have been its own transaction: what it stored, told.
void deliverStored(sqlite3* h)
{
    HeardState* s = heardState(h);
    if (!s || (s->committed.empty() && s->misses.isEmpty()) || !sqlite3_get_autocommit(h))
        return;
    std::vector<HeardRow> rows = std::exchange(s->committed, {});
    resolveLookups(*s, rows);
    takeMisses(*s, rows);
    if (!rows.empty())
        deliver(asChanges(rows));
}

// A connection's state lives as long as the connection: it is the user data of a
// function registered for that alone, whose destructor SQLite calls as it closes the
// connection (QSqlDatabase::close, removeDatabase, a driver going away), after the
// last rollback hook and when no hook can run any more. A state registered on a
// connection set up again is the same one, read again.
constexpr const char* kHeardStateFunction = "qv_heard_state";

void heardStateFunction(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_null(ctx); }

void forgetHeardState(void* p)
{
    auto* s = static_cast<HeardState*>(p);
    {
        QMutexLocker lock(&heardMutex());
        const auto it = heardStates().constFind(s->handle);
        if (it != heardStates().cend() && *it == s)
            heardStates().erase(it);
    }
    delete s;
}

// Registers the hooks on a connection (again when it is set up again).
void hearWrites(sqlite3* h)
{
    HeardState* s = heardState(h);
    if (s) {
        s->pending.clear();
        s->committed.clear();
        s->running.clear();
        s->savepoints.clear();
        s->refusing = false;
    } else {
        s = new HeardState;
        s->handle = h;
        // on a failure SQLite has called the destructor: the connection is not heard
        if (sqlite3_create_function_v2(h, kHeardStateFunction, 0, SQLITE_UTF8 | SQLITE_DIRECTONLY, s,
                                       &heardStateFunction, nullptr, nullptr, &forgetHeardState) != SQLITE_OK) {
            qCWarning(lcDb) << "the connection's writes cannot be heard:" << sqlite3_errmsg(h);
            return;
        }
        QMutexLocker lock(&heardMutex());
        heardStates().insert(h, s);
    }
    readHeardTables(*s);
    s->lengths = lengthStateFor(h);
    sqlite3_preupdate_hook(h, &onPreUpdate, s);
    sqlite3_commit_hook(h, &onCommit, s);
    sqlite3_rollback_hook(h, &onRollback, s);
    sqlite3_trace_v2(h, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, &onTrace, s);
}

// Reads the tables again when the map or the schema changed since (at the start of
// a transaction, where statements may run).
void refreshHeardTables(HeardState& s)
{
    if (s.generation != g_noticeGeneration.loadRelaxed() ||
        s.schemaVersion != rawScalarInt(s.handle, "PRAGMA schema_version"))
        readHeardTables(s);
}

void refreshHeardMap(sqlite3* h)
{
    HeardState* s = heardState(h);
    if (s && s->generation != g_noticeGeneration.loadRelaxed())
        readHeardTables(*s);
}

} // namespace

void setTableNotices(const QHash<QString, TableNotice>& notices)
{
    QMutexLocker lock(&noticeMapMutex());
    noticeMap().clear();
    for (auto it = notices.cbegin(); it != notices.cend(); ++it)
        noticeMap().insert(it.key().toLower(), it.value());
    g_noticeGeneration.fetchAndAddRelaxed(1);
}

QStringList tablesWithoutNotice(const QSqlDatabase& db)
{
    QSet<QString> known;
    {
        QMutexLocker lock(&noticeMapMutex());
        for (auto it = noticeMap().cbegin(); it != noticeMap().cend(); ++it)
            known.insert(it.key());
    }
    QStringList out;
    readRows(db,
             QStringLiteral("select name from main.sqlite_master where type = 'table' and name not like 'sqlite\\_%' "
                            "escape '\\' union select name from temp.sqlite_master where type = 'table' and name not like "
                            "'sqlite\\_%' escape '\\'"),
             {}, [&](const RowView& r) {
                 const QString name = r.toString(0);
                 if (!known.contains(name.toLower()))
                     out << name;
             });
    out.sort(Qt::CaseInsensitive);
    return out;
}

bool hearsWrites(const QSqlDatabase& db) { return heardState(rawHandle(db)) != nullptr; }

const InsertRefusals* insertRefusalsOf(sqlite3* handle)
{
    const HeardState* s = heardState(handle);
    return s ? &s->refusals : nullptr;
}

void markCheckedBeforeItRuns(sqlite3* handle, sqlite3_stmt* statement, bool on)
{
    if (HeardState* s = heardState(handle)) {
        if (on)
            s->checkedStatements.insert(statement);
        else
            s->checkedStatements.remove(statement);
    }
}

void throwIfRefusedSince(const InsertRefusals* r, quint64 before)
{
    if (r && r->count > before && r->last)
        throw TooLongError(*r->last);
}

void watchStatements(const QSqlDatabase& db, std::function<void(sqlite3_stmt*)> onStatement)
{
    if (HeardState* s = heardState(rawHandle(db)))
        s->onStatement = std::move(onStatement);
}

int heardStatesForTest()
{
    QMutexLocker lock(&heardMutex());
    return int(heardStates().size());
}

void setHearingWrites(bool on) { g_hearing.storeRelaxed(on ? 1 : 0); }

namespace {
// A statement or COMMIT the commit hook refused (the one refusal the layer's commit hook
// makes): a text past its column was written in its transaction.
void throwIfRefusedCommit(const QSqlQuery& q)
{
    if (q.lastError().nativeErrorCode().toInt() != SQLITE_CONSTRAINT_COMMITHOOK || !q.driver())
        return;
    const QVariant handle = q.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    if (const InsertRefusals* r = insertRefusalsOf(*static_cast<sqlite3* const*>(handle.constData())); r && r->last)
        throw TooLongError(*r->last);
}

// Open transactions per connection of this thread (connections belong to the
// thread that opened them).
struct TxState {
    int depth = 0;
    bool doomed = false;
    int savepoints = 0; // open savepoints, naming the next one
    QList<PendingChange> changes; // sent after the outermost commit
};
TxState& txState(const QSqlDatabase& db)
{
    thread_local QHash<QString, TxState> states;
    return states[db.connectionName()];
}

void rollback(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("ROLLBACK"));
}

QMutex& sinkMutex()
{
    static QMutex m;
    return m;
}
ChangeSink& sinkSlot()
{
    static ChangeSink sink;
    return sink;
}

void deliver(const QList<PendingChange>& changes)
{
    if (changes.isEmpty())
        return;
    ChangeSink sink;
    {
        QMutexLocker lock(&sinkMutex());
        sink = sinkSlot();
    }
    if (sink)
        sink(changes);
}
} // namespace

void setChangeSink(ChangeSink sink)
{
    QMutexLocker lock(&sinkMutex());
    sinkSlot() = std::move(sink);
}

void recordChange(const QSqlDatabase& db, PendingChange change)
{
    TxState& st = txState(db);
    if (st.depth == 0) {
        deliver({std::move(change)});
        return;
    }
    st.changes.append(std::move(change));
}

Transaction::Transaction(const QSqlDatabase& db) : m_db(db)
{
    TxState& st = txState(m_db);
    if (st.depth == 0) {
        QSqlQuery q(m_db);
        waitAsOne(rawHandle(m_db), true); // from its first refusal to its end, one limit
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            waitAsOne(rawHandle(m_db), false);
            throw DbError::fromError(q.lastError(), DbError::Kind::Transaction, QStringLiteral("BEGIN IMMEDIATE"));
        }
        st.doomed = false;
        m_outermost = true;
        if (HeardState* heard = heardState(rawHandle(m_db))) {
            heard->pending.clear();
            heard->savepoints.clear();
            refreshHeardTables(*heard);
        }
    }
    ++st.depth;
    m_open = true;
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    TxState& st = txState(m_db);
    --st.depth;
    if (m_outermost) {
        rollback(m_db);
        waitAsOne(rawHandle(m_db), false);
        st = TxState{};
    } else {
        st.doomed = true;
    }
}

void Transaction::commit()
{
    if (!m_open)
        throw DbError(QStringLiteral("transaction already ended"), DbError::Kind::Transaction);
    TxState& st = txState(m_db);
    m_open = false;
    --st.depth;
    if (!m_outermost)
        return;
    if (st.doomed) {
        rollback(m_db);
        waitAsOne(rawHandle(m_db), false);
        st = TxState{};
        throw DbError(QStringLiteral("an inner part of the save failed; nothing was saved"),
                      DbError::Kind::Transaction);
    }
    QList<PendingChange> changes = std::move(st.changes);
    st = TxState{};
    HeardState* heard = heardState(rawHandle(m_db));
    if (heard) {
        // the ids that need a look-up are read while the rows are still there
        resolveLookups(*heard, heard->pending);
        takeMisses(*heard, heard->pending);
    }
    QSqlQuery q(m_db);
    bool committed;
    {
        const HoldDelivery hold;
        committed = q.exec(QStringLiteral("COMMIT"));
    }
    waitAsOne(rawHandle(m_db), false);
    if (!committed) {
        std::optional<TooLongError> past;
        try {
            throwIfRefusedCommit(q); // a row past its column was written: nothing was stored
        } catch (const TooLongError& refused) {
            past = refused;
        }
        const DbError e = DbError::fromError(q.lastError(), DbError::Kind::Transaction, QStringLiteral("COMMIT"));
        rollback(m_db);
        if (heard) {
            heard->pending.clear();
            heard->committed.clear();
        }
        if (past)
            throw *past;
        throw e;
    }
    if (heard && !heard->committed.empty())
        changes = asChanges(std::exchange(heard->committed, {})) + changes;
    deliver(changes);
}

int Transaction::depth(const QSqlDatabase& db) { return txState(db).depth; }

Savepoint::Savepoint(const QSqlDatabase& db) : m_db(db)
{
    TxState& st = txState(m_db);
    if (st.depth == 0)
        throw DbError(QStringLiteral("a savepoint needs an open transaction"), DbError::Kind::Transaction);
    m_name = QStringLiteral("qv_part%1").arg(st.savepoints + 1);
    QSqlQuery q(m_db);
    const QString sql = QStringLiteral("SAVEPOINT ") + m_name;
    if (!q.exec(sql))
        throw DbError::fromError(q.lastError(), DbError::Kind::Transaction, sql);
    ++st.savepoints;
    m_doomedBefore = st.doomed;
    m_changesBefore = st.changes.size();
    m_open = true;
}

Savepoint::~Savepoint()
{
    if (!m_open)
        return;
    TxState& st = txState(m_db);
    --st.savepoints;
    QSqlQuery q(m_db);
    // a statement that failed left the transaction open; what it and the part wrote goes
    if (q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_name)) {
        q.exec(QStringLiteral("RELEASE SAVEPOINT ") + m_name);
        st.doomed = m_doomedBefore;
        if (st.changes.size() > m_changesBefore)
            st.changes.resize(m_changesBefore);
        // the rows heard under it went with the ROLLBACK TO (the statement is heard)
    } else {
        // the transaction itself is gone (SQLite rolled it back): nothing may commit
        st.doomed = true;
    }
}

void Savepoint::release()
{
    if (!m_open)
        throw DbError(QStringLiteral("savepoint already ended"), DbError::Kind::Transaction);
    m_open = false;
    TxState& st = txState(m_db);
    --st.savepoints;
    QSqlQuery q(m_db);
    const QString sql = QStringLiteral("RELEASE SAVEPOINT ") + m_name;
    if (!q.exec(sql)) {
        st.doomed = true;
        throw DbError::fromError(q.lastError(), DbError::Kind::Transaction, sql);
    }
}

namespace {

// The text a user sees: a file another counter holds past the busy time-out gets
// the program's own words; SQLite's goes to the log only.
QString shownErrorText(const QString& text, int sqliteCode, const QString& statement)
{
    if (const std::optional<TextPastColumn> past = textPastColumn(text))
        return pastColumnText(*past);
    const int primary = sqliteCode & 0xFF;
    if (primary != SQLITE_BUSY && primary != SQLITE_LOCKED)
        return text;
    qCWarning(lcDb).noquote() << "busy:" << text << "code:" << sqliteCode << "statement:" << statement;
    return busyText();
}

} // namespace

DbError::DbError(const QString& text, Kind kind, int sqliteCode, const QString& statement)
    : std::runtime_error(shownErrorText(text, sqliteCode, statement).toStdString()),
      m_pastColumn(textPastColumn(text)), m_text(QString::fromStdString(what())), m_kind(kind), m_code(sqliteCode),
      m_statement(statement)
{
}

DbError DbError::fromError(const QSqlError& e, Kind kind, const QString& statement)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    QString text = e.text();
    if (text.trimmed().isEmpty())
        text = QStringLiteral("database error");
    throwIfPastColumn(text);
    return DbError(text, kind, ok ? code : 0, statement);
}

DbError DbError::fromQuery(const QSqlQuery& q, const QString& statement)
{
    throwIfRefusedCommit(q);
    return fromError(q.lastError(), Kind::Statement, statement);
}

bool DbError::isBusy() const { return primaryCode() == SQLITE_BUSY || primaryCode() == SQLITE_LOCKED; }
bool DbError::isConstraint() const { return primaryCode() == SQLITE_CONSTRAINT; }
bool DbError::isCorrupt() const { return primaryCode() == SQLITE_CORRUPT || primaryCode() == SQLITE_NOTADB; }
bool DbError::isFull() const { return primaryCode() == SQLITE_FULL; }

} // namespace qv::db
