/*
 * Reads how a SQLite database's tables and indexes really stand, and changes them to match a
 * Schema without losing the rows of columns that stay. The wanted form is not worked out from the
 * definitions' text: the schema is created in a memory database and read back with the same
 * functions that read the live one, so both sides are in SQLite's own words. conform compares the
 * two, tables first, then the length table, indexes and substring indexes. Where ALTER TABLE ADD
 * COLUMN is not enough, a table is copied into a new one that takes its name. Errors leave as
 * DbError; no transaction is opened here.
 */
#include "TableRebuild.h"

#include "Db.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>
#include <map>
#include <memory>
#include <optional>
#include <sqlite3.h>

namespace qv::schema {

using qv::db::DbError;

// Never returns null: a connection without a raw handle ends in a DbError of kind Connection, so
// callers can use the result unchecked.
sqlite3* handleOf(const QSqlDatabase& db)
{
    if (sqlite3* h = qv::db::rawHandle(db))
        return h;
    throw DbError(QStringLiteral("no SQLite connection"), DbError::Kind::Connection);
}

void execRaw(sqlite3* h, const QString& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &err) == SQLITE_OK)
        return;
    // The message is copied into a QString before sqlite3_free releases it; when SQLite gave none,
    // the connection's last error stands in.
    const QString why = QString::fromUtf8(err ? err : sqlite3_errmsg(h));
    sqlite3_free(err);
    throw DbError(why, DbError::Kind::Statement, sqlite3_extended_errcode(h), sql);
}

// Makes a name usable as an SQL identifier whatever characters it holds, by doubling inner quotes:
// a"b becomes "a""b". Names cannot be bound as parameters, so statements built from text need
// this.
QString quoteName(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

namespace {

// A prepared statement that is finalized on every path.
class Stmt {
public:
    Stmt(sqlite3* h, const QString& sql) : m_h(h)
    {
        // When the constructor throws, the destructor does not run; nothing leaks, because a
        // failed prepare leaves m_st null. Only the first statement of the text is compiled, so
        // scripts of several go through execRaw.
        if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &m_st, nullptr) != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(h)), DbError::Kind::Statement, sqlite3_extended_errcode(h), sql);
    }
    ~Stmt() { sqlite3_finalize(m_st); }
    // Copying is ruled out because two objects would finalize the same statement.
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    void bind(int i, const QString& s)
    {
        const QByteArray b = s.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, which it needs since b is gone when
        // this method returns. Parameter numbers start at 1, while the column numbers of the
        // readers below start at 0.
        sqlite3_bind_text(m_st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, qint64 n) { sqlite3_bind_int64(m_st, i, n); }
    // True while there is a row to read, false at the end. Any other result throws, so a loop over
    // next() cannot mistake an error for the end of the rows.
    bool next()
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(m_h)), DbError::Kind::Statement, sqlite3_extended_errcode(m_h));
        return false;
    }
    QString text(int c) const
    {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_st, c));
        return t ? QString::fromUtf8(t) : QString();
    }
    bool isNull(int c) const { return sqlite3_column_type(m_st, c) == SQLITE_NULL; }
    // the value as UTF-8 text, valid until the next step
    QByteArrayView bytes(int c) const
    {
        // The text is asked for before its size: sqlite3_column_text may convert the value to
        // UTF-8, and sqlite3_column_bytes then counts the bytes of that converted form.
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_st, c));
        return t ? QByteArrayView(t, sqlite3_column_bytes(m_st, c)) : QByteArrayView();
    }
    qint64 integer(int c) const { return sqlite3_column_int64(m_st, c); }
    // Needed before a statement is bound and run again: SQLite refuses a bind on a statement that
    // was stepped and not reset.
    void reset() { sqlite3_reset(m_st); }

private:
    sqlite3* m_h;
    sqlite3_stmt* m_st = nullptr;
};

// Used for sqlite_sequence, which exists only once a table with AUTOINCREMENT has been made;
// preparing a query on it before that would fail.
bool hasTable(sqlite3* h, const QString& name)
{
    Stmt st(h, QStringLiteral("select 1 from sqlite_master where type = 'table' and name = ?1 collate nocase"));
    st.bind(1, name);
    return st.next();
}

// "name DECL" of a column as it is, the key written on the column when it is the only one.
QString declarationOf(const LiveColumn& c, bool singleKey)
{
    // For a text column of 50 characters that must be filled, the result is VARCHAR(50) COLLATE
    // NOCASE NOT NULL DEFAULT (''). A part of a key of several columns gets no key words here;
    // keepColumns writes that key as a table constraint.
    QString d = c.type;
    if (singleKey) {
        d += QStringLiteral(" PRIMARY KEY");
        if (c.autoIncrement)
            d += QStringLiteral(" AUTOINCREMENT");
    }
    // BINARY is SQLite's default collation and is left out, as is an empty one, which means
    // liveColumns got no metadata for the column.
    if (!c.collation.isEmpty() && c.collation.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) != 0)
        d += QStringLiteral(" COLLATE ") + c.collation;
    if (c.notNull)
        d += QStringLiteral(" NOT NULL");
    // The parentheses let an expression stand here as well as a literal; without them SQLite
    // accepts little more than plain values.
    if (!c.defaultSql.isEmpty())
        d += QStringLiteral(" DEFAULT (") + c.defaultSql + QLatin1Char(')');
    return d.trimmed();
}

// A default that SQLite must compute (a call), which ALTER TABLE ADD COLUMN refuses.
bool computedDefault(const QString& sql)
{
    // A word character followed by an opening parenthesis counts as a call: datetime('now')
    // matches, 0 and 'x' do not. CURRENT_TIMESTAMP and its kin have no parenthesis and are caught
    // by the second test.
    static const QRegularExpression call(QStringLiteral(R"(\w\s*\()"));
    return call.match(sql).hasMatch() ||
           sql.contains(QLatin1String("current_"), Qt::CaseInsensitive);
}

} // namespace

// Names, types and collations are compared without regard to case, as SQLite treats them. The
// default must match exactly, since case matters inside a string literal.
bool LiveColumn::sameAs(const LiveColumn& o) const
{
    return name.compare(o.name, Qt::CaseInsensitive) == 0 && type.compare(o.type, Qt::CaseInsensitive) == 0 &&
           collation.compare(o.collation, Qt::CaseInsensitive) == 0 && defaultSql == o.defaultSql &&
           notNull == o.notNull && pk == o.pk && autoIncrement == o.autoIncrement;
}

QString LiveColumn::describe() const
{
    return name + QLatin1Char(' ') + declarationOf(*this, pk > 0);
}

// Gives the table's name in the spelling the database holds, or an empty string when there is no
// such table. Callers use it both as the existence test and to get the exact name for later
// statements.
QString storedTableName(sqlite3* h, const QString& table)
{
    Stmt st(h, QStringLiteral("select name from sqlite_master where type = 'table' and name = ?1 collate nocase"));
    st.bind(1, table);
    return st.next() ? st.text(0) : QString();
}

// An unknown table gives an empty list, not an error. The list is in the table's own column order,
// on which conformTable's order check rests.
std::vector<LiveColumn> liveColumns(sqlite3* h, const QString& table)
{
    std::vector<LiveColumn> out;
    const QString name = storedTableName(h, table);
    if (name.isEmpty())
        return out;
    Stmt st(h, QStringLiteral("PRAGMA table_info(%1)").arg(quoteName(name)));
    while (st.next()) {
        LiveColumn c;
        c.name = st.text(1);
        c.type = st.text(2);
        c.notNull = st.integer(3) != 0;
        c.defaultSql = st.isNull(4) ? QString() : st.text(4);
        c.pk = int(st.integer(5));
        const char* type = nullptr;
        const char* coll = nullptr;
        int notNull = 0, pk = 0, autoinc = 0;
        // table_info tells neither the collation nor AUTOINCREMENT, so they come from this call.
        // If it fails, the column keeps an empty collation and no autoincrement.
        if (sqlite3_table_column_metadata(h, "main", name.toUtf8().constData(), c.name.toUtf8().constData(), &type,
                                          &coll, &notNull, &pk, &autoinc) == SQLITE_OK) {
            c.collation = QString::fromUtf8(coll ? coll : "BINARY").toUpper();
            c.autoIncrement = autoinc != 0;
        }
        out.push_back(c);
    }
    return out;
}

// The pointer goes into cols, so it is good only as long as that vector lives unchanged; nullptr
// when no name matches.
const LiveColumn* findColumn(const std::vector<LiveColumn>& cols, const QString& name)
{
    for (const LiveColumn& c : cols)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// Describes a table as it stands, each column copied from itself, ready for a caller to alter and
// hand to rebuildTable. A key of one column goes into that column's declaration; a longer one
// comes back in tableConstraint, which must be passed on or the key is lost.
std::vector<NewColumn> keepColumns(const std::vector<LiveColumn>& cols, QString* tableConstraint)
{
    int keys = 0;
    for (const LiveColumn& c : cols)
        keys += c.pk > 0 ? 1 : 0;
    std::vector<NewColumn> out;
    // Sorted by place in the key, which may differ from the column order: B with pk 2 standing
    // before A with pk 1 still gives PRIMARY KEY ("A", "B").
    std::map<int, QString> keyOrder;
    for (const LiveColumn& c : cols) {
        out.push_back({c.name, declarationOf(c, keys == 1 && c.pk > 0), quoteName(c.name)});
        if (c.pk > 0)
            keyOrder[c.pk] = quoteName(c.name);
    }
    tableConstraint->clear();
    if (keys > 1) {
        QStringList k;
        for (const auto& [pos, n] : keyOrder)
            k << n;
        *tableConstraint = QStringLiteral("PRIMARY KEY (%1)").arg(k.join(QStringLiteral(", ")));
    }
    return out;
}

// Makes a new table under a temporary name, copies the rows, drops the old table and renames the
// new one. A column with an empty copyFrom is left out of the copy and gets its default; a column
// not listed is gone. A failure halfway leaves the steps done so far, so the caller's transaction
// must be what undoes them.
void rebuildTable(sqlite3* h, const QString& table, const std::vector<NewColumn>& columns,
                  const QString& tableConstraint)
{
    const QString name = storedTableName(h, table);
    if (name.isEmpty())
        throw DbError(QStringLiteral("no such table: %1").arg(table));

    // what goes away with the old table and is made again
    QStringList again;
    {
        // Read before the DROP, which removes these entries. Indexes that SQLite makes itself have
        // no sql and cannot be replayed. The inner block finalizes the statement first, since an
        // unfinished read can block the DROP.
        Stmt st(h, QStringLiteral("select sql from sqlite_master where tbl_name = ?1 collate nocase and "
                                  "type in ('index', 'trigger') and sql is not null order by type, name"));
        st.bind(1, name);
        while (st.next())
            again << st.text(0);
    }
    std::optional<qint64> seq;
    if (hasTable(h, QStringLiteral("sqlite_sequence"))) {
        Stmt st(h, QStringLiteral("select seq from main.sqlite_sequence where name = ?1 collate nocase"));
        st.bind(1, name);
        if (st.next())
            seq = st.integer(0);
    }

    const QString temp = QStringLiteral("qv_rebuild_") + name;
    QStringList decls, targets, sources;
    for (const NewColumn& c : columns) {
        decls << quoteName(c.name) + QLatin1Char(' ') + c.declaration;
        if (!c.copyFrom.isEmpty()) {
            targets << quoteName(c.name);
            sources << c.copyFrom;
        }
    }
    if (!tableConstraint.isEmpty())
        decls << tableConstraint;
    // Clears away a table of this name that an earlier broken run may have left, on which the
    // CREATE would fail.
    execRaw(h, QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoteName(temp)));
    execRaw(h, QStringLiteral("CREATE TABLE %1 (\n  %2\n)").arg(quoteName(temp), decls.join(QStringLiteral(",\n  "))));
    if (!targets.isEmpty())
        execRaw(h, QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4")
                       .arg(quoteName(temp), targets.join(QStringLiteral(", ")), sources.join(QStringLiteral(", ")),
                            quoteName(name)));
    execRaw(h, QStringLiteral("DROP TABLE %1").arg(quoteName(name)));
    // the legacy rename leaves the text of views and triggers alone: they name the table
    execRaw(h, QStringLiteral("PRAGMA legacy_alter_table = ON"));
    try {
        execRaw(h, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteName(temp), quoteName(name)));
    } catch (...) {
        // Called directly and not through execRaw, so that a second failure cannot take the place
        // of the error being passed on. The setting belongs to the connection and would otherwise
        // stay on for later renames.
        sqlite3_exec(h, "PRAGMA legacy_alter_table = OFF", nullptr, nullptr, nullptr);
        throw;
    }
    execRaw(h, QStringLiteral("PRAGMA legacy_alter_table = OFF"));
    // Done after the copy and the rename: the statements name the final table, and the triggers do
    // not fire for the copied rows.
    for (const QString& sql : again)
        execRaw(h, sql);
    if (seq) {
        // the counter goes on from where it was, also past deleted rows
        Stmt up(h, QStringLiteral("update main.sqlite_sequence set seq = max(seq, ?2) where name = ?1"));
        up.bind(1, name);
        up.bind(2, *seq);
        up.next();
        // No entry was there to update, so one is added with the old value.
        if (sqlite3_changes(h) == 0) {
            Stmt ins(h, QStringLiteral("insert into main.sqlite_sequence (name, seq) values (?1, ?2)"));
            ins.bind(1, name);
            ins.bind(2, *seq);
            ins.next();
        }
    }
}

// Gives one column a new declaration and leaves the others as they are. copyFrom is an SQL
// expression over the old row; when empty, the value is copied as it is.
void changeColumnType(sqlite3* h, const QString& table, const QString& column, const QString& declaration,
                      const QString& copyFrom)
{
    const std::vector<LiveColumn> cols = liveColumns(h, table);
    if (cols.empty())
        throw DbError(QStringLiteral("no such table: %1").arg(table));
    const LiveColumn* target = findColumn(cols, column);
    if (!target)
        throw DbError(QStringLiteral("no such column: %1.%2").arg(table, column));
    QString constraint;
    std::vector<NewColumn> next = keepColumns(cols, &constraint);
    bool changed = false;
    for (NewColumn& c : next) {
        if (c.name.compare(column, Qt::CaseInsensitive) != 0)
            continue;
        // Compared as text with declarationOf's form, where a default stands in parentheses, so
        // the same meaning in other words counts as a change. When nothing differs there is no
        // rebuild, and copyFrom is not applied either.
        changed = c.declaration.compare(declaration, Qt::CaseInsensitive) != 0;
        c.declaration = declaration;
        if (!copyFrom.isEmpty())
            c.copyFrom = copyFrom;
    }
    if (changed)
        rebuildTable(h, table, next, constraint);
}

// Leaves columns that exist alone, even where their type differs. The new ones go in by ALTER
// TABLE, so its limits hold: a key column, for one, is refused with an error.
void addMissingColumns(sqlite3* h, const QString& table, const std::vector<Column>& columns)
{
    const QString name = storedTableName(h, table);
    if (name.isEmpty())
        throw DbError(QStringLiteral("no such table: %1").arg(table));
    const std::vector<LiveColumn> cols = liveColumns(h, name);
    for (const Column& c : columns)
        if (!findColumn(cols, c.name))
            execRaw(h, addColumnSql(name, c));
}

// Puts an index into one line of text that two databases can be compared by, such as: orders
// unique=1 (day desc BINARY, name NOCASE) where. An empty string means there is no such index,
// which conform uses to tell creating from remaking.
QString describeIndex(sqlite3* h, const QString& index)
{
    QString table, sql;
    {
        Stmt st(h, QStringLiteral("select tbl_name, sql from sqlite_master where type = 'index' and name = ?1 collate nocase"));
        st.bind(1, index);
        if (!st.next())
            return {};
        table = st.text(0);
        sql = st.text(1);
    }
    QString unique;
    {
        Stmt st(h, QStringLiteral("PRAGMA index_list(%1)").arg(quoteName(table)));
        while (st.next())
            if (st.text(1).compare(index, Qt::CaseInsensitive) == 0)
                unique = st.text(2);
    }
    QStringList cols;
    {
        Stmt st(h, QStringLiteral("PRAGMA index_xinfo(%1)").arg(quoteName(index)));
        // index_xinfo also lists the columns SQLite appends to find the row, such as the rowid.
        // Field 5 is 1 for the key columns, and those alone are taken.
        while (st.next())
            if (st.integer(5) == 1)
                cols << st.text(2).toLower() + (st.integer(3) ? QStringLiteral(" desc") : QString()) +
                            QLatin1Char(' ') + st.text(4).toUpper();
    }
    QString where;
    static const QRegularExpression whereRe(QStringLiteral(R"(\)\s*where\s+(.*)$)"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    if (const auto m = whereRe.match(sql); m.hasMatch())
        where = m.captured(1).simplified();
    return QStringLiteral("%1 unique=%2 (%3) where %4").arg(table.toLower(), unique, cols.join(QStringLiteral(", ")), where);
}

namespace {

// How SQLite reads the schema's declarations back: its columns per table and its
// indexes, from the schema made in a memory database.
struct Shape {
    std::map<QString, std::vector<LiveColumn>> columns; // by table name in lower case
    std::map<QString, QString> indexes;                 // by index name in lower case
    std::map<QString, QString> objects;                 // statements of the substring indexes' parts
    QStringList master;                                 // the schema's statements, sorted
};

// Every table, index and trigger as its statement, sorted: a database made from the
// same definitions gives the same list.
QStringList masterRows(sqlite3* h)
{
    QStringList out;
    // The length table is left out because conformLengths handles it by its rows.
    Stmt st(h, QStringLiteral("select type, name, tbl_name, sql from sqlite_master where name <> ?1 collate nocase"));
    st.bind(1, lengthTableName());
    while (st.next())
        out << st.text(0) + QLatin1Char('|') + st.text(1) + QLatin1Char('|') + st.text(2) + QLatin1Char('|') + st.text(3);
    out.sort();
    return out;
}

// The statement that made a table or trigger, empty when there is none.
QString objectSql(sqlite3* h, const QString& name)
{
    Stmt st(h, QStringLiteral("select sql from sqlite_master where name = ?1 collate nocase and type in ('table', 'trigger')"));
    st.bind(1, name);
    return st.next() ? st.text(0) : QString();
}

Shape shapeOf(const Schema& target)
{
    sqlite3* mem = nullptr;
    if (sqlite3_open(":memory:", &mem) != SQLITE_OK) {
        // sqlite3_open usually hands out a handle even when it fails, and that one must be closed
        // too.
        sqlite3_close(mem);
        throw DbError(QStringLiteral("cannot open a memory database"));
    }
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(mem, sqlite3_close);
    Schema bare = target;
    // Only the structure is compared, so the required rows need not be inserted.
    bare.rowStatements.clear();
    QString error;
    if (!createDatabase(mem, bare, &error))
        throw DbError(error);
    Shape shape;
    for (const Table& t : target.tables)
        shape.columns[t.name.toLower()] = liveColumns(mem, t.name);
    for (const Index& i : target.indexes)
        shape.indexes[i.name.toLower()] = describeIndex(mem, i.name);
    for (const SubstringIndex& i : target.substringIndexes)
        for (const QString& n : substringIndexObjects(i))
            shape.objects[n.toLower()] = objectSql(mem, n);
    shape.master = masterRows(mem);
    return shape;
}

// The program's schema does not change while it runs: its shape is worked out once.
const Shape& cachedShapeOf(const Schema& target, Shape& scratch)
{
    if (&target == &programSchema()) {
        static const Shape program = shapeOf(target);
        return program;
    }
    scratch = shapeOf(target);
    return scratch;
}

// Copy expression that keeps a not-null column filled where old rows hold Null.
QString copyExpression(const LiveColumn& target)
{
    const QString col = quoteName(target.name);
    // With a default of 0, a column Qty is copied as coalesce("Qty", 0), so an old Null becomes 0.
    // Without a constant default the column is copied bare, and a Null in it makes the copy fail.
    if (target.notNull && !target.defaultSql.isEmpty() && !computedDefault(target.defaultSql))
        return QStringLiteral("coalesce(%1, %2)").arg(col, target.defaultSql);
    return col;
}

// Chooses the cheapest way to the wanted columns: create the table, add columns at its end, or
// rebuild it. With apply false it records the same changes without making them. The wording
// matters: conform takes a change that does not begin with "add column" as a sign that the table
// was made or rebuilt.
void conformTable(sqlite3* h, const std::vector<LiveColumn>& want, const Table& t, bool apply, ConformReport& r)
{
    const QString name = storedTableName(h, t.name);
    if (name.isEmpty()) {
        r.changes << QStringLiteral("create table %1").arg(t.name);
        if (apply)
            execRaw(h, createTableSql(t));
        return;
    }
    const std::vector<LiveColumn> have = liveColumns(h, name);

    // the schema's columns in the order the table holds them, and which are missing
    QStringList present, differing;
    for (const LiveColumn& c : have)
        if (const LiveColumn* w = findColumn(want, c.name)) {
            present << w->name;
            if (!c.sameAs(*w))
                differing << c.name;
        }
    std::vector<const Column*> missing;
    bool inOrder = differing.isEmpty();
    // Adding is enough when the columns present are the first ones of the schema in its order.
    // Wanted Id, Name, Note with Id, Name present adds Note; with Id, Note present, the second
    // place holds Note instead of Name, and the table is rebuilt. Columns unknown to the schema
    // are not in present and do not disturb the order.
    for (size_t i = 0; i < want.size(); ++i) {
        if (int(i) < present.size()) {
            inOrder = inOrder && present[int(i)].compare(want[i].name, Qt::CaseInsensitive) == 0;
        } else {
            // These are the truly missing columns only if the order held so far; for a rebuild
            // just their number is used, in the report.
            const Column* c = t.column(want[i].name);
            missing.push_back(c);
            // ADD COLUMN takes no key, and a not-null column only with a constant default
            inOrder = inOrder && !want[i].pk && !(want[i].notNull && want[i].defaultSql.isEmpty()) &&
                      !computedDefault(want[i].defaultSql);
        }
    }
    if (inOrder) {
        for (const Column* c : missing) {
            r.changes << QStringLiteral("add column %1.%2").arg(t.name, c->name);
            if (apply)
                execRaw(h, addColumnSql(name, *c));
        }
        return;
    }

    QStringList why;
    if (!differing.isEmpty())
        why << QStringLiteral("differing %1").arg(differing.join(QLatin1Char(',')));
    if (!missing.empty())
        why << QStringLiteral("missing %1").arg(missing.size());
    if (why.isEmpty())
        why << QStringLiteral("column order");
    r.changes << QStringLiteral("rebuild table %1 (%2)").arg(t.name, why.join(QStringLiteral("; ")));
    if (!apply)
        return;
    // the schema's columns first, in its order; then the columns only the database has
    std::vector<NewColumn> cols;
    for (const Column& c : t.columns) {
        const LiveColumn* w = findColumn(want, c.name);
        // A column the table lacks gets an empty copyFrom and so starts with its default.
        cols.push_back({c.name, columnDeclaration(c), findColumn(have, c.name) && w ? copyExpression(*w) : QString()});
    }
    QString ignored;
    std::vector<LiveColumn> extras;
    for (const LiveColumn& c : have)
        if (!findColumn(want, c.name))
            extras.push_back(c);
    for (NewColumn& c : keepColumns(extras, &ignored)) {
        // an extra column cannot stay part of a key the schema does not have
        c.declaration.remove(QStringLiteral(" PRIMARY KEY AUTOINCREMENT"));
        // The longer form has to go first: removing this one from INTEGER PRIMARY KEY
        // AUTOINCREMENT would leave the word AUTOINCREMENT behind.
        c.declaration.remove(QStringLiteral(" PRIMARY KEY"));
        cols.push_back(c);
    }
    rebuildTable(h, name, cols);
}

void conformLengths(sqlite3* h, const Schema& target, bool apply, ConformReport& r)
{
    // Keyed by table.column in lower case for comparing; the value keeps the names as the schema
    // spells them, for the rows, with the length.
    std::map<QString, std::pair<QStringList, int>> want;
    for (const Table& t : target.tables)
        for (const Column& c : t.columns)
            if (c.type.cls == TypeClass::Text)
                want[t.name.toLower() + QLatin1Char('.') + c.name.toLower()] = {{t.name, c.name}, c.type.length};
    const QString table = lengthTableName();
    const bool exists = !storedTableName(h, table).isEmpty();
    bool same = exists;
    if (exists) {
        std::map<QString, int> have;
        Stmt st(h, QStringLiteral("select TableName, ColumnName, MaxLength from %1").arg(table));
        while (st.next())
            have[st.text(0).toLower() + QLatin1Char('.') + st.text(1).toLower()] = int(st.integer(2));
        // Equal counts and each wanted entry found with its length leave no room for a surplus
        // row. On a difference the table is emptied and filled whole, not patched.
        same = have.size() == want.size();
        for (const auto& [k, v] : want) {
            const auto it = have.find(k);
            same = same && it != have.end() && it->second == v.second;
        }
    }
    if (same)
        return;
    r.changes << (exists ? QStringLiteral("refill %1").arg(table) : QStringLiteral("create %1").arg(table));
    if (!apply)
        return;
    if (!exists)
        execRaw(h, createLengthTableSql());
    execRaw(h, QStringLiteral("DELETE FROM %1").arg(table));
    Stmt ins(h, QStringLiteral("INSERT INTO %1 (TableName, ColumnName, MaxLength) VALUES (?1, ?2, ?3)").arg(table));
    for (const auto& [k, v] : want) {
        ins.bind(1, v.first[0]);
        ins.bind(2, v.first[1]);
        ins.bind(3, v.second);
        ins.next();
        ins.reset();
    }
}

} // namespace

// A short text that changes when the program's definitions, the database's structure or the
// recorded lengths change, so an equal mark stands for an unchanged state. SQLite raises
// schema_version on a structural change but not when rows change, which is why the length rows are
// hashed as well.
QString conformMark(sqlite3* h)
{
    qint64 schemaVersion = 0;
    {
        Stmt st(h, QStringLiteral("PRAGMA main.schema_version"));
        if (st.next())
            schemaVersion = st.integer(0);
    }
    QCryptographicHash lengths(QCryptographicHash::Sha256);
    if (const QString table = storedTableName(h, lengthTableName()); !table.isEmpty()) {
        // The fixed binary order makes the hash independent of how the rows are stored and of the
        // columns' own collation.
        Stmt st(h, QStringLiteral("select TableName, ColumnName, MaxLength from %1 "
                                  "order by TableName collate binary, ColumnName collate binary, MaxLength")
                       .arg(quoteName(table)));
        while (st.next()) {
            for (int c = 0; c < 3; ++c) {
                // Asked before bytes(), because reading a value as text may convert it and its
                // type is then no longer reliable.
                const bool null = st.isNull(c);
                lengths.addData(st.bytes(c));
                // Closes each value, so that ab, c and a, bc hash differently, and tells a Null
                // from an empty text.
                lengths.addData(QByteArrayView(null ? "\1" : "\0", 1));
            }
        }
    } else {
        lengths.addData(QByteArrayLiteral("no length table"));
    }
    return QString::fromLatin1(programSchemaDigest()) + QLatin1Char(' ') + QString::number(schemaVersion) +
           QLatin1Char(' ') + QString::fromLatin1(lengths.result().toHex());
}

// Compares the database with target and returns what differs; with apply it also makes the
// changes. Tables come first because indexes and substring indexes are built on their final
// columns.
ConformReport conform(sqlite3* h, const Schema& target, bool apply)
{
    ConformReport r;
    Shape scratch;
    const Shape& shape = cachedShapeOf(target, scratch);
    // a database made from the same definitions (the template) has nothing to compare
    const bool sameStatements = masterRows(h) == shape.master;
    QSet<QString> remade; // tables made or rebuilt here: their substring indexes are filled again
    for (const Table& t : target.tables) {
        if (sameStatements)
            break;
        const qsizetype before = r.changes.size();
        conformTable(h, shape.columns.at(t.name.toLower()), t, apply, r);
        for (qsizetype n = before; n < r.changes.size(); ++n)
            if (!r.changes[n].startsWith(QLatin1String("add column")))
                remade.insert(t.name.toLower());
    }
    conformLengths(h, target, apply, r);

    for (const Index& i : target.indexes) {
        if (sameStatements)
            break;
        const QString have = describeIndex(h, i.name);
        const QString want = shape.indexes.at(i.name.toLower());
        if (have == want)
            continue;
        r.changes << (have.isEmpty() ? QStringLiteral("create index %1").arg(i.name)
                                     : QStringLiteral("remake index %1").arg(i.name));
        if (!apply)
            continue;
        if (!have.isEmpty())
            execRaw(h, QStringLiteral("DROP INDEX %1").arg(quoteName(i.name)));
        try {
            execRaw(h, createIndexSql(i));
        } catch (const DbError& e) {
            // Only repeated values are forgiven. The plain index reads back as unique=0, which
            // differs from the schema, so a later run tries the unique one again.
            if (!i.unique || e.sqliteCode() != SQLITE_CONSTRAINT_UNIQUE)
                throw;
            // rows of an older program contradict the rule: the look-up keeps its index
            Index plain = i;
            plain.unique = false;
            execRaw(h, createIndexSql(plain));
            r.notes << QStringLiteral("index %1 made without uniqueness: the rows hold repeated values").arg(i.name);
        }
    }

    for (const SubstringIndex& i : target.substringIndexes) {
        if (sameStatements)
            break;
        const QStringList parts = substringIndexObjects(i);
        bool same = true;
        for (const QString& n : parts)
            same = same && objectSql(h, n) == shape.objects.at(n.toLower());
        // The definition may match while the content does not: a rebuilt table was filled before
        // its triggers were back, so the index is filled anew.
        if (same && !remade.contains(i.table.toLower()))
            continue;
        r.changes << (same ? QStringLiteral("refill substring index %1").arg(i.name)
                           : QStringLiteral("make substring index %1").arg(i.name));
        if (!apply)
            continue;
        const Table& t = *target.table(i.table);
        if (!same) {
            // Parts may be there in an older form or in part, hence IF EXISTS. All of them go
            // before the new set is made, so old and new parts do not mix.
            for (const QString& n : substringTriggerNames(i))
                execRaw(h, QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(quoteName(n)));
            execRaw(h, QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoteName(i.name)));
            execRaw(h, QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoteName(substringPendingTable(i))));
            for (const QString& sql : createSubstringIndexSql(i, t))
                execRaw(h, sql);
        }
        for (const QString& sql : refillSubstringIndexSql(i, t))
            execRaw(h, sql);
    }
    return r;
}

} // namespace qv::schema
