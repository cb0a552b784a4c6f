#include "WriteLengths.h"

#include "Db.h"

#include <QAtomicInt>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

#include <memory>

namespace qv::db {

TooLongError::TooLongError(const QString& table, const QString& column, int limit, int length)
    : RefusedValueError(QStringLiteral("字段 %1 的内容太长：最多 %2 个字符，输入了 %3 个字符。")
                            .arg(column)
                            .arg(limit)
                            .arg(length)),
      m_table(table), m_column(column), m_limit(limit), m_length(length)
{
}

QString TooLongError::textNaming(const QString& caption) const
{
    return QStringLiteral("字段 %1 的内容太长：最多 %2 个字符，输入了 %3 个字符。")
        .arg(caption.isEmpty() ? m_column : caption)
        .arg(m_limit)
        .arg(m_length);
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
        };
        if (word("values")) {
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

// ---- the connection's lengths and plans ----

namespace {

// A statement's checks: for each parameter checked, the column and its length.
struct LengthCheck {
    int param;
    QString column;
    int limit;
};
struct LengthPlan {
    bool isUpdate = false;
    QString table;
    std::vector<LengthCheck> checks;
    std::optional<QString> where;
    std::vector<int> whereParams;
};

struct LengthState {
    sqlite3* handle = nullptr;
    bool stale = true;
    QHash<QString, QHash<QString, int>> lengths; // table → column → length, names in lower case
    QHash<QString, QStringList> tableColumnsOf;       // table → its columns in order (lower case)
    QHash<QString, std::shared_ptr<const LengthPlan>> plans;
};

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

void lengthStateValue(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_null(ctx); }

// Freed by SQLite as it closes the connection (the destructor of a function it holds).
void forgetLengthState(void* p)
{
    auto* s = static_cast<LengthState*>(p);
    {
        QMutexLocker lock(&lengthMutex());
        if (lengthStates().value(s->handle) == s)
            lengthStates().remove(s->handle);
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
    if (sqlite3_create_function_v2(h, "qv_column_lengths_state", 0, SQLITE_UTF8, s, lengthStateValue, nullptr, nullptr,
                                   forgetLengthState) != SQLITE_OK) {
        return nullptr; // SQLite has called the destructor: the state is gone
    }
    return s;
}

QString lengthColumnText(sqlite3_stmt* st, int c)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
}

void readColumnLengths(LengthState& s)
{
    s.stale = false;
    s.lengths.clear();
    s.tableColumnsOf.clear();
    s.plans.clear();
    sqlite3_stmt* st = nullptr;
    // no such table (a database before its upgrade): nothing to hold to
    if (sqlite3_prepare_v2(s.handle, "select TableName, ColumnName, MaxLength from qv_ColumnSize", -1, &st,
                           nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            s.lengths[lengthColumnText(st, 0).toLower()].insert(lengthColumnText(st, 1).toLower(), sqlite3_column_int(st, 2));
    sqlite3_finalize(st);
}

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
            names << lengthColumnText(st, 0).toLower();
    }
    sqlite3_finalize(st);
    return *s.tableColumnsOf.insert(table, names);
}

std::shared_ptr<const LengthPlan> lengthPlanOf(LengthState& s, const QString& sql)
{
    if (s.stale)
        readColumnLengths(s);
    if (const auto found = s.plans.constFind(sql); found != s.plans.cend())
        return *found;
    auto plan = std::make_shared<LengthPlan>();
    if (const std::optional<WriteShape> shape = writeShape(sql)) {
        const QString table = shape->table.toLower();
        const auto sized = s.lengths.constFind(table);
        if (sized != s.lengths.cend()) {
            plan->isUpdate = shape->isUpdate;
            plan->table = shape->table;
            plan->where = shape->where;
            plan->whereParams = shape->whereParams;
            for (const WriteShape::Slot& slot : shape->places) {
                const QString column =
                    slot.column.isEmpty() ? tableColumnsOf(s, table).value(slot.position) : slot.column.toLower();
                if (const auto limit = sized->constFind(column); limit != sized->cend())
                    plan->checks.push_back({slot.param, column, *limit});
            }
        }
    }
    // a program runs a few hundred statements: their shapes are kept while the lengths
    // hold (the saves of loaded rows write many combinations of columns: a bound)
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
            name = lengthColumnText(st, 0);
    }
    sqlite3_finalize(st);
    return name;
}

void bindValue(sqlite3_stmt* st, int index, const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        sqlite3_bind_null(st, index);
    else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        sqlite3_bind_double(st, index, v.toDouble());
    else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Bool ||
             v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::Short)
        sqlite3_bind_int64(st, index, v.toLongLong());
    else {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
}

// True when every row the UPDATE's condition selects already holds the text in the column.
bool rowsHoldTheText(sqlite3* h, const LengthPlan& p, const LengthCheck& c, const QVariantList& params)
{
    if (!p.where)
        return false;
    const QString sql = QStringLiteral("select count(*) from \"%1\" where %2 \"%3\" is not ? collate binary")
                            .arg(QString(p.table).replace(QStringLiteral("\""), QStringLiteral("\"\"")),
                                 p.where->isEmpty() ? QString() : QStringLiteral("(") + *p.where + QStringLiteral(") and "),
                                 QString(c.column).replace(QStringLiteral("\""), QStringLiteral("\"\"")));
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    bool held = false;
    if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, nullptr) == SQLITE_OK) {
        int i = 1;
        for (int n : p.whereParams)
            bindValue(st, i++, params.value(n - 1));
        bindValue(st, i, params.value(c.param - 1));
        held = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 0;
    }
    sqlite3_finalize(st);
    return held;
}

QAtomicInt g_holding{1};

void checkOn(sqlite3* h, const QString& sql, const QVariantList& params)
{
    if (!g_holding.loadRelaxed())
        return;
    LengthState* s = h ? lengthStateOf(h) : nullptr;
    if (!s)
        return;
    const std::shared_ptr<const LengthPlan> plan = lengthPlanOf(*s, sql);
    for (const LengthCheck& c : plan->checks) {
        const QVariant& v = params.value(c.param - 1);
        if (v.typeId() != QMetaType::QString)
            continue;
        const qsizetype length = v.toString().size();
        if (length <= c.limit)
            continue;
        // a text an older version stored longer, written back as it is, stays
        if (plan->isUpdate && rowsHoldTheText(h, *plan, c, params))
            continue;
        throw TooLongError(plan->table, declaredColumnName(h, plan->table, c.column), c.limit, int(length));
    }
}

} // namespace

void setHoldingTextLengths(bool on) { g_holding.storeRelaxed(on ? 1 : 0); }

void forgetColumnLengths(sqlite3* handle)
{
    QMutexLocker lock(&lengthMutex());
    if (LengthState* s = lengthStates().value(handle))
        s->stale = true;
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
    LengthState* s = handle && g_holding.loadRelaxed() ? lengthStateOf(handle) : nullptr;
    if (!s)
        return out;
    const std::shared_ptr<const LengthPlan> plan = lengthPlanOf(*s, sql);
    for (const LengthCheck& c : plan->checks) {
        if (size_t(c.param) >= out.size())
            out.resize(size_t(c.param) + 1);
        out[size_t(c.param)] = {c.limit, plan->table, declaredColumnName(handle, plan->table, c.column)};
    }
    return out;
}

} // namespace qv::db
