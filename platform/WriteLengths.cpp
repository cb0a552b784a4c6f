#include "WriteLengths.h"

#include "Db.h"
#include "Report.h"

#include <QAtomicInt>
#include <QHash>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringList>

#include <sqlite3.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace qv::db {

TooLongError::TooLongError(const TextPastColumn& past) : RefusedValueError(pastColumnText(past))
{
    setPastColumn(past);
}

// ---- the shape of a write statement ----

namespace {

struct SqlToken {
    enum Kind { Word, Quoted, Text, Number, Param, Punct } kind;
    QStringView text; // a quoted name without its quotes
    qsizetype begin;
    qsizetype end;
    int param = 0; // Param: its number
    bool plain = false; // Param: a bare ?
    bool is(const char* word) const
    {
        return kind == Word && text.compare(QLatin1StringView(word), Qt::CaseInsensitive) == 0;
    }
    bool isPunct(char16_t c) const { return kind == Punct && text.size() == 1 && text.at(0) == QChar(c); }
};

bool sqlIdentStart(QChar c) { return c.isLetter() || c == u'_' || c.unicode() >= 0x80; }
bool sqlIdentPart(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80; }

// The sqlTokens of a statement, comments left out, parameters numbered as SQLite numbers them.
std::vector<SqlToken> sqlTokens(QStringView s)
{
    std::vector<SqlToken> out;
    QHash<QStringView, int> named;
    int maxParam = 0;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && s.at(i + 1) == u'-') {
            while (i < n && s.at(i) != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && s.at(i + 1) == u'*') {
            const qsizetype e = s.indexOf(u"*/", i + 2);
            i = e < 0 ? n : e + 2;
        } else if (c == u'\'') {
            qsizetype j = i + 1;
            while (j < n && !(s.at(j) == u'\'' && !(j + 1 < n && s.at(j + 1) == u'\'')))
                j += s.at(j) == u'\'' ? 2 : 1;
            out.push_back({SqlToken::Text, s.mid(i + 1, j - i - 1), i, std::min(n, j + 1)});
            i = j + 1;
        } else if (c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            qsizetype j = i + 1;
            while (j < n && s.at(j) != close)
                ++j;
            out.push_back({SqlToken::Quoted, s.mid(i + 1, j - i - 1), i, std::min(n, j + 1)});
            i = j + 1;
        } else if (c == u'?' || ((c == u':' || c == u'@' || c == u'$') && i + 1 < n && sqlIdentStart(s.at(i + 1)))) {
            qsizetype j = i + 1;
            while (j < n && (c == u'?' ? s.at(j).isDigit() : sqlIdentPart(s.at(j))))
                ++j;
            SqlToken t{SqlToken::Param, s.mid(i, j - i), i, j};
            if (c == u'?' && j == i + 1) {
                t.param = ++maxParam;
                t.plain = true;
            } else if (c == u'?') {
                t.param = s.mid(i + 1, j - i - 1).toInt();
                maxParam = std::max(maxParam, t.param);
            } else {
                const auto found = named.constFind(t.text);
                t.param = found != named.cend() ? *found : ++maxParam;
                named.insert(t.text, t.param);
            }
            out.push_back(t);
            i = j;
        } else if (sqlIdentStart(c)) {
            qsizetype j = i + 1;
            while (j < n && sqlIdentPart(s.at(j)))
                ++j;
            out.push_back({SqlToken::Word, s.mid(i, j - i), i, j});
            i = j;
        } else if (c.isDigit()) {
            qsizetype j = i + 1;
            while (j < n && (s.at(j).isLetterOrNumber() || s.at(j) == u'.'))
                ++j;
            out.push_back({SqlToken::Number, s.mid(i, j - i), i, j});
            i = j;
        } else {
            out.push_back({SqlToken::Punct, s.mid(i, 1), i, i + 1});
            ++i;
        }
    }
    return out;
}

bool isNameToken(const SqlToken& t) { return t.kind == SqlToken::Word || t.kind == SqlToken::Quoted; }

// The listItems of a list up to the closing parenthesis or a word that ends it at depth 0,
// each a range of sqlTokens; at returns the token after the list.
std::vector<std::pair<size_t, size_t>> listItems(const std::vector<SqlToken>& t, size_t& at,
                                             std::initializer_list<const char*> endWords = {})
{
    std::vector<std::pair<size_t, size_t>> out;
    int depth = 0;
    size_t start = at;
    for (; at < t.size(); ++at) {
        const SqlToken& k = t[at];
        if (k.isPunct(u'(')) {
            ++depth;
        } else if (k.isPunct(u')')) {
            if (depth == 0)
                break;
            --depth;
        } else if (depth == 0 && k.isPunct(u',')) {
            out.emplace_back(start, at);
            start = at + 1;
        } else if (depth == 0 && k.isPunct(u';')) {
            break;
        } else if (depth == 0) {
            bool ends = false;
            for (const char* w : endWords)
                ends = ends || k.is(w);
            if (ends)
                break;
        }
    }
    out.emplace_back(start, at);
    return out;
}

} // namespace

std::optional<WriteShape> writeShape(QStringView sql)
{
    const std::vector<SqlToken> t = sqlTokens(sql);
    size_t i = 0;
    const auto word = [&](const char* w) { return i < t.size() && t[i].is(w); };
    WriteShape shape;
    if (word("insert")) {
        ++i;
        if (word("or"))
            i += 2;
        if (!word("into"))
            return std::nullopt;
        ++i;
    } else if (word("replace")) {
        ++i;
        if (!word("into"))
            return std::nullopt;
        ++i;
    } else if (word("update")) {
        shape.isUpdate = true;
        ++i;
        if (word("or"))
            i += 2;
    } else {
        return std::nullopt;
    }
    // [schema.]table
    if (i >= t.size() || !isNameToken(t[i]))
        return std::nullopt;
    shape.table = t[i].text.toString();
    ++i;
    if (i + 1 < t.size() && t[i].isPunct(u'.') && isNameToken(t[i + 1])) {
        shape.table = t[i + 1].text.toString();
        i += 2;
    }
    if (word("as"))
        i += 2;
    const auto lone = [&](const std::pair<size_t, size_t>& r) -> const SqlToken* {
        return r.second == r.first + 1 && t[r.first].kind == SqlToken::Param ? &t[r.first] : nullptr;
    };
    if (!shape.isUpdate) {
        QStringList columns;
        if (i < t.size() && t[i].isPunct(u'(')) {
            ++i;
            for (const auto& r : listItems(t, i))
                columns << (r.second > r.first ? t[r.first].text.toString() : QString());
            ++i; // )
        }
        const auto take = [&](const std::vector<std::pair<size_t, size_t>>& values) {
            for (size_t k = 0; k < values.size(); ++k)
                if (const SqlToken* p = lone(values[k]))
                    shape.places.push_back({p->param, columns.value(qsizetype(k)), int(k)});
                else
                    shape.others.push_back({0, columns.value(qsizetype(k)), int(k)});
        };
        if (word("values")) {
            shape.fromValues = true;
            ++i;
            while (i < t.size() && t[i].isPunct(u'(')) {
                ++i;
                take(listItems(t, i));
                ++i; // )
                if (i < t.size() && t[i].isPunct(u','))
                    ++i;
                else
                    break;
            }
        } else if (word("select")) {
            ++i;
            if (word("distinct") || word("all"))
                ++i;
            take(listItems(t, i, {"from", "where", "group", "order", "limit", "union", "except", "intersect"}));
        }
        return shape;
    }
    // UPDATE ... SET a = ?, ... [FROM ...] [WHERE ...]
    if (word("indexed"))
        i += 3;
    else if (word("not"))
        i += 2;
    if (!word("set"))
        return std::nullopt;
    ++i;
    for (const auto& r : listItems(t, i, {"from", "where", "returning", "order", "limit"})) {
        // name = value: the value alone a parameter
        if (r.second == r.first + 3 && isNameToken(t[r.first]) && t[r.first + 1].isPunct(u'='))
            if (const SqlToken* p = lone({r.first + 2, r.second}))
                shape.places.push_back({p->param, t[r.first].text.toString(), 0});
    }
    if (word("from"))
        return shape; // rows of a join: no condition of its own to ask
    if (!word("where")) {
        shape.where = QString();
        return shape;
    }
    ++i;
    const size_t whereBegin = i;
    size_t whereEnd = i;
    listItems(t, whereEnd, {"returning", "order", "limit"});
    // the condition's parameters must be plain ? after every SET parameter
    int setMax = 0;
    for (size_t k = 0; k < whereBegin; ++k)
        if (t[k].kind == SqlToken::Param)
            setMax = std::max(setMax, t[k].param);
    for (size_t k = whereBegin; k < whereEnd; ++k) {
        if (t[k].kind != SqlToken::Param)
            continue;
        if (!t[k].plain || t[k].param <= setMax)
            return shape;
        shape.whereParams.push_back(t[k].param);
    }
    if (whereEnd == whereBegin)
        return shape;
    const qsizetype from = t[whereBegin].begin;
    const qsizetype to = t[whereEnd - 1].end;
    shape.where = sql.mid(from, to - from).toString();
    return shape;
}

namespace {

// How a length trigger's refusal reads in SQLite's message (the driver may add words of
// its own around it): the marker, then table, column, limit and length, each after a
// unit separator, and a record separator at the end.
constexpr QStringView kMarker = u"\x1eqv-text-past-column";
constexpr QChar kField = u'\x1f';
constexpr QChar kEnd = u'\x1e';
// The name every length trigger's name begins with.
constexpr char kTriggerPrefix[] = "qv_length_";

// An INSERT's checks: for each parameter standing alone as a sized column's value, the
// column and its length.
struct LengthCheck {
    int param;
    QString column;
    int limit;
};
struct LengthPlan {
    QString table;
    std::vector<LengthCheck> checks;
    bool whole = false; // an INSERT ... VALUES whose every sized column is a checked parameter
};

} // namespace

// A table's sized columns as the pre-update hook reads an inserted row: each column's
// number in the row, its length and its name as the table declares it.
struct InsertedColumn {
    int column;
    int limit;
    QString name;
};
struct InsertedTable {
    QString name;
    std::vector<InsertedColumn> columns;
};

struct LengthState {
    sqlite3* handle = nullptr;
    bool stale = false;  // qv_ColumnSize written since the triggers were made
    bool holding = true; // false only for a benchmark's measure
    // read with the triggers: table → column → length, names in lower case
    QHash<QString, QHash<QString, int>> lengths;
    QHash<QString, QStringList> tableColumnsOf; // table → its columns in order (lower case)
    QHash<QString, std::shared_ptr<const LengthPlan>> plans;
    // the same lengths for the pre-update hook, by the table's name as SQLite gives it
    // (made and read on the connection's own thread)
    QHash<QByteArray, InsertedTable> insertedMain, insertedTemp;
};

namespace {

QMutex& lengthMutex()
{
    static QMutex m;
    return m;
}
QHash<sqlite3*, LengthState*>& lengthStates()
{
    static QHash<sqlite3*, LengthState*> states;
    return states;
}
// How many connections have a stale state: none (nearly always) spares each call the lock.
QAtomicInt g_stale{0};

// The UTF-16 units of UTF-8 text: a character of four bytes counts two, any other one.
qsizetype utf16Units(const unsigned char* p, int bytes)
{
    qsizetype units = 0;
    for (int i = 0; i < bytes; ++i) {
        const unsigned char b = p[i];
        units += (b & 0xC0) != 0x80 ? 1 : 0;
        units += b >= 0xF0 ? 1 : 0;
    }
    return units;
}

QString argText(sqlite3_value* v)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

// qv_text_past_column(table, column, limit, value): 0 while the text fits its column; else
// the statement fails with the refusal (see kMarker). The triggers call it only for a text
// whose characters may pass the limit, so the count in UTF-16 units is made here.
void textPastColumnFunction(sqlite3_context* ctx, int, sqlite3_value** a)
{
    if (sqlite3_value_type(a[3]) != SQLITE_TEXT) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const auto* text = sqlite3_value_text(a[3]);
    const qsizetype units = utf16Units(text, sqlite3_value_bytes(a[3]));
    const int limit = sqlite3_value_int(a[2]);
    if (units <= limit) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const QString message = kMarker.toString() + kField + argText(a[0]) + kField + argText(a[1]) + kField +
                            QString::number(limit) + kField + QString::number(units) + kEnd;
    const QByteArray utf8 = message.toUtf8();
    sqlite3_result_error(ctx, utf8.constData(), int(utf8.size()));
}

// Freed by SQLite as it closes the connection (the destructor of the function it holds).
void forgetLengthState(void* p)
{
    auto* s = static_cast<LengthState*>(p);
    {
        QMutexLocker lock(&lengthMutex());
        if (lengthStates().value(s->handle) == s)
            lengthStates().remove(s->handle);
        if (s->stale)
            g_stale.deref();
    }
    delete s;
}

LengthState* lengthStateOf(sqlite3* h)
{
    {
        QMutexLocker lock(&lengthMutex());
        if (LengthState* s = lengthStates().value(h))
            return s;
    }
    auto* s = new LengthState;
    s->handle = h;
    {
        QMutexLocker lock(&lengthMutex());
        lengthStates().insert(h, s);
    }
    if (sqlite3_create_function_v2(h, "qv_text_past_column", 4, SQLITE_UTF8 | SQLITE_INNOCUOUS, s,
                                   textPastColumnFunction, nullptr, nullptr, forgetLengthState) != SQLITE_OK)
        return nullptr; // SQLite has called the destructor: the state is gone
    return s;
}

void markFresh(LengthState& s)
{
    QMutexLocker lock(&lengthMutex());
    if (s.stale)
        g_stale.deref();
    s.stale = false;
}

QString columnText(sqlite3_stmt* st, int c)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
}

QString quotedName(QString name) { return u'"' + name.replace(u'"', u"\"\""_s) + u'"'; }
QString quotedText(QString text) { return u'\'' + text.replace(u'\'', u"''"_s) + u'\''; }

void execDdl(sqlite3* h, const QString& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK)
        qCWarning(lcDb).noquote() << "the declared lengths:" << (error ? error : "?") << "in:" << sql.left(200);
    sqlite3_free(error);
}

void dropTriggers(sqlite3* h)
{
    QStringList names;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "select name from temp.sqlite_master where type = 'trigger' and substr(name, 1, 10) = ?",
                           -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, kTriggerPrefix, -1, SQLITE_STATIC);
        while (sqlite3_step(st) == SQLITE_ROW)
            names << columnText(st, 0);
    }
    sqlite3_finalize(st);
    for (const QString& name : names)
        execDdl(h, u"drop trigger if exists temp."_s + quotedName(name));
}

struct SizedColumn {
    QString name;
    int limit;
};

// A table's trigger: an UPDATE setting a sized column to a text longer than its length
// fails, whatever made the text; one leaving a column as it is (a text an older version
// stored longer) passes. A text of at most limit / 2 characters fits in any case (a
// character is at most two UTF-16 units), and so does one of at most limit bytes of
// UTF-8 (a character takes at least as many bytes as units): only another one is
// counted. The RAISE is never reached (the function fails first): it makes SQLite keep
// a statement journal, so a statement refused at its n-th row leaves no row changed.
QString triggerOf(const QString& schema, const QString& table, const std::vector<SizedColumn>& columns)
{
    QStringList updated;
    QStringList names;
    QString body;
    for (const SizedColumn& c : columns) {
        const QString column = quotedName(c.name);
        const QString mayPass = u"length(NEW.%1) > %2 AND length(CAST(NEW.%1 AS BLOB)) > %3 AND "
                                u"NEW.%1 IS NOT OLD.%1 COLLATE BINARY"_s.arg(column)
                                    .arg(c.limit / 2)
                                    .arg(c.limit);
        updated << u"(%1)"_s.arg(mayPass);
        names << column;
        body += u"SELECT RAISE(ABORT, 'qv-text-past-column') WHERE %1 AND typeof(NEW.%2) = 'text' "
                u"AND qv_text_past_column(%3, %4, %5, NEW.%2);"_s.arg(mayPass, column, quotedText(table),
                                                                        quotedText(c.name))
                    .arg(c.limit);
    }
    // the file's table, or the connection's own table of that name (a TEMP table)
    return u"CREATE TEMP TRIGGER %1 BEFORE UPDATE OF %2 ON %3 WHEN %4 BEGIN %5 END"_s.arg(
        quotedName(QLatin1StringView(kTriggerPrefix) + schema + u"_update_"_s + table), names.join(u", "_s),
        schema + u'.' + quotedName(table), updated.join(u" OR "_s), body);
}

// ---- the INSERTs' bound texts ----

const QStringList& tableColumnsOf(LengthState& s, const QString& table)
{
    const auto found = s.tableColumnsOf.constFind(table);
    if (found != s.tableColumnsOf.cend())
        return *found;
    QStringList names;
    sqlite3_stmt* st = nullptr;
    const QByteArray t = table.toUtf8();
    if (sqlite3_prepare_v2(s.handle, "select name from pragma_table_info(?)", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW)
            names << columnText(st, 0).toLower();
    }
    sqlite3_finalize(st);
    return *s.tableColumnsOf.insert(table, names);
}

std::shared_ptr<const LengthPlan> lengthPlanOf(LengthState& s, const QString& sql)
{
    if (const auto found = s.plans.constFind(sql); found != s.plans.cend())
        return *found;
    auto plan = std::make_shared<LengthPlan>();
    if (const std::optional<WriteShape> shape = writeShape(sql); shape && !shape->isUpdate) {
        const QString table = shape->table.toLower();
        if (const auto sized = s.lengths.constFind(table); sized != s.lengths.cend()) {
            plan->table = shape->table;
            for (const WriteShape::Slot& slot : shape->places) {
                const QString column =
                    slot.column.isEmpty() ? tableColumnsOf(s, table).value(slot.position) : slot.column.toLower();
                if (const auto limit = sized->constFind(column); limit != sized->cend())
                    plan->checks.push_back({slot.param, column, *limit});
            }
            plan->whole = shape->fromValues;
            for (const WriteShape::Slot& slot : shape->others) {
                const QString column =
                    slot.column.isEmpty() ? tableColumnsOf(s, table).value(slot.position) : slot.column.toLower();
                plan->whole = plan->whole && !sized->contains(column);
            }
        } else {
            plan->whole = shape->fromValues; // a table without declared lengths
        }
    }
    // a program runs a few hundred statements: their shapes are kept while the lengths
    // hold (a bound all the same)
    if (s.plans.size() >= 4096)
        s.plans.clear();
    s.plans.insert(sql, plan);
    return plan;
}

// The column's name as the table declares it (for the message), else as the statement wrote it.
QString declaredColumnName(sqlite3* h, const QString& table, const QString& column)
{
    QString name = column;
    const QByteArray t = table.toUtf8();
    const QByteArray c = column.toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "select name from pragma_table_info(?) where name = ? collate nocase", -1, &st,
                           nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, c.constData(), int(c.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
            name = columnText(st, 0);
    }
    sqlite3_finalize(st);
    return name;
}

LengthState* heldState(sqlite3* h)
{
    if (!h)
        return nullptr;
    renewTextLengths(h);
    QMutexLocker lock(&lengthMutex());
    LengthState* s = lengthStates().value(h);
    return s && s->holding ? s : nullptr;
}

void checkOn(sqlite3* h, const QString& sql, const QVariantList& params)
{
    LengthState* s = heldState(h);
    if (!s)
        return;
    const std::shared_ptr<const LengthPlan> plan = lengthPlanOf(*s, sql);
    for (const LengthCheck& c : plan->checks) {
        const QVariant& v = params.value(c.param - 1);
        if (v.typeId() != QMetaType::QString)
            continue;
        const qsizetype length = v.toString().size();
        if (length > c.limit)
            throw TooLongError({plan->table, declaredColumnName(h, plan->table, c.column), c.limit, int(length)});
    }
}

} // namespace

QString pastColumnText(const TextPastColumn& past, const QString& caption)
{
    return QStringLiteral("字段 %1 的内容太长：最多 %2 个字符，输入了 %3 个字符。")
        .arg(caption.isEmpty() ? past.column : caption)
        .arg(past.limit)
        .arg(past.length);
}

std::optional<TextPastColumn> textPastColumn(QStringView message)
{
    const qsizetype at = message.indexOf(kMarker);
    if (at < 0)
        return std::nullopt;
    const qsizetype from = at + kMarker.size();
    const qsizetype end = message.indexOf(kEnd, from);
    if (from >= message.size() || message.at(from) != kField || end < 0)
        return std::nullopt;
    const QList<QStringView> fields = message.sliced(from + 1, end - from - 1).split(kField);
    if (fields.size() != 4)
        return std::nullopt;
    return TextPastColumn{fields[0].toString(), fields[1].toString(), fields[2].toInt(), fields[3].toInt()};
}

void throwIfPastColumn(const QString& sqliteMessage)
{
    if (const std::optional<TextPastColumn> past = textPastColumn(sqliteMessage))
        throw TooLongError(*past);
}

void holdTextLengths(sqlite3* h)
{
    LengthState* s = h ? lengthStateOf(h) : nullptr;
    if (!s)
        return;
    markFresh(*s);
    dropTriggers(h);
    s->lengths.clear();
    s->tableColumnsOf.clear();
    s->plans.clear();
    s->insertedMain.clear();
    s->insertedTemp.clear();
    if (!s->holding || sqlite3_db_readonly(h, "main") != 0)
        return; // nothing is written through it
    sqlite3_stmt* st = nullptr;
    // the columns as the tables declare them; no such table (a database before its
    // upgrade): nothing to hold to
    if (sqlite3_prepare_v2(h,
                           "select m.s, m.name, p.name, c.MaxLength, p.cid from main.qv_ColumnSize c "
                           "join (select 'main' as s, name from main.sqlite_master where type = 'table' "
                           "      union all select 'temp', name from temp.sqlite_master where type = 'table') m "
                           "  on m.name = c.TableName collate nocase "
                           "join pragma_table_info(m.name, m.s) p on p.name = c.ColumnName collate nocase "
                           "where c.MaxLength > 0 order by m.s, m.name, p.cid",
                           -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return;
    }
    QStringList ddl;
    QString schema;
    QString table;
    std::vector<SizedColumn> columns;
    const auto flush = [&] {
        if (!columns.empty())
            ddl << triggerOf(schema, table, columns);
        columns.clear();
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
        const QString inSchema = columnText(st, 0);
        const QString t = columnText(st, 1);
        if (inSchema != schema || t != table) {
            flush();
            schema = inSchema;
            table = t;
        }
        columns.push_back({columnText(st, 2), sqlite3_column_int(st, 3)});
        s->lengths[t.toLower()].insert(columnText(st, 2).toLower(), sqlite3_column_int(st, 3));
        InsertedTable& inserted = (inSchema == u"temp"_s ? s->insertedTemp : s->insertedMain)[t.toUtf8()];
        inserted.name = t;
        inserted.columns.push_back({sqlite3_column_int(st, 4), sqlite3_column_int(st, 3), columnText(st, 2)});
    }
    sqlite3_finalize(st);
    flush();
    for (const QString& sql : ddl)
        execDdl(h, sql);
}

void dropTextLengths(sqlite3* h)
{
    if (!h)
        return;
    dropTriggers(h);
    QMutexLocker lock(&lengthMutex());
    if (LengthState* s = lengthStates().value(h)) {
        s->insertedMain.clear();
        s->insertedTemp.clear();
    }
}

LengthState* lengthStateFor(sqlite3* h) { return h ? lengthStateOf(h) : nullptr; }

std::optional<TextPastColumn> insertedPastColumn(const LengthState* s, sqlite3* h, bool temp, const char* table)
{
    if (!s)
        return std::nullopt;
    const QHash<QByteArray, InsertedTable>& tables = temp ? s->insertedTemp : s->insertedMain;
    if (tables.isEmpty())
        return std::nullopt;
    const auto found = tables.constFind(QByteArray::fromRawData(table, qsizetype(qstrlen(table))));
    if (found == tables.cend())
        return std::nullopt;
    for (const InsertedColumn& c : found->columns) {
        sqlite3_value* v = nullptr;
        if (sqlite3_preupdate_new(h, c.column, &v) != SQLITE_OK || !v || sqlite3_value_type(v) != SQLITE_TEXT)
            continue;
        // a character takes at least as many bytes of UTF-8 as it counts units: only a
        // text of more bytes than the length is counted
        const int bytes = sqlite3_value_bytes(v);
        if (bytes <= c.limit)
            continue;
        const qsizetype units = utf16Units(sqlite3_value_text(v), bytes);
        if (units > c.limit)
            return TextPastColumn{found->name, c.name, c.limit, int(units)};
    }
    return std::nullopt;
}

void renewTextLengths(sqlite3* h)
{
    if (g_stale.loadRelaxed() == 0 || !h)
        return;
    bool stale = false;
    {
        QMutexLocker lock(&lengthMutex());
        const LengthState* s = lengthStates().value(h);
        stale = s && s->stale;
    }
    if (stale)
        holdTextLengths(h);
}

void forgetColumnLengths(sqlite3* handle)
{
    QMutexLocker lock(&lengthMutex());
    if (LengthState* s = lengthStates().value(handle); s && !s->stale) {
        s->stale = true;
        g_stale.ref();
    }
}

void checkTextLengths(const QSqlDatabase& db, const QString& sql, const QVariantList& params)
{
    checkOn(rawHandle(db), sql, params);
}

void checkTextLengths(const QSqlQuery& q)
{
    const QSqlDriver* driver = q.driver();
    if (!driver)
        return;
    const QVariant handle = driver->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    checkOn(*static_cast<sqlite3* const*>(handle.constData()), q.lastQuery(), q.boundValues());
}

std::vector<ParamLength> parameterLengths(sqlite3* handle, const QString& sql)
{
    std::vector<ParamLength> out;
    LengthState* s = heldState(handle);
    if (!s)
        return out;
    const std::shared_ptr<const LengthPlan> plan = lengthPlanOf(*s, sql);
    for (const LengthCheck& c : plan->checks) {
        if (size_t(c.param) >= out.size())
            out.resize(size_t(c.param) + 1);
        ParamLength& p = out[size_t(c.param)];
        if (p.limit == 0 || c.limit < p.limit) // a parameter written twice: the shorter column
            p = {c.limit, plan->table, declaredColumnName(handle, plan->table, c.column)};
    }
    return out;
}

bool checkedBeforeItRuns(sqlite3* handle, const QString& sql)
{
    LengthState* s = heldState(handle);
    return s && lengthPlanOf(*s, sql)->whole;
}

void setHoldingTextLengths(const QSqlDatabase& db, bool on)
{
    sqlite3* h = rawHandle(db);
    if (LengthState* s = h ? lengthStateOf(h) : nullptr) {
        s->holding = on;
        holdTextLengths(h);
    }
}

} // namespace qv::db
