// Transactions, database errors, the journal and the read-only check of a file.
#include "Db.h"
#include "RawStatement.h"
#include "Report.h"
#include "Savepoint.h"
#include "TestKit.h"
#include "WinMessages.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QSqlQuery>
#include <sqlite3.h>

namespace {

// Each test starts from a new database file with an empty table r, open as connection "t". The
// fixture stores no handle: db() looks the connection up by name, and being static it also serves
// the free function saveTwo.
class Db : public qvtest::ProgramFolderTest {
public:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        QString error;
        ASSERT_TRUE(qv::db::openFile(QStringLiteral("t"), path(QStringLiteral("t.db")), true, &error))
            << error.toStdString();
        // UNIQUE is what the tests use to provoke an error: a second equal x is refused. The
        // column is no primary key, so SQLite reports SQLITE_CONSTRAINT_UNIQUE.
        qv::db::run(db(), QStringLiteral("create table r (x INTEGER UNIQUE NOT NULL)"));
    }
    void TearDown() override
    {
        // Close, then remove, then let the base tear down. The handle used here is a temporary
        // that ends with the statement, because Qt warns when a connection is removed while a copy
        // of it lives.
        QSqlDatabase::database(QStringLiteral("t"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("t"));
        ProgramFolderTest::TearDown();
    }
    static QSqlDatabase db() { return QSqlDatabase::database(QStringLiteral("t"), false); }
    static int rows() { return qv::db::scalar(db(), QStringLiteral("select count(*) from r")).toInt(); }
    static void insert(int x) { qv::db::run(db(), QStringLiteral("insert into r values (?)"), {x}); }
};

// A rule that saves in its own transaction, called alone or from a larger save.
void saveTwo(int a, int b)
{
    // Alone, this is the outermost transaction and its commit writes both rows. Under an open one
    // it only joins. If the second insert throws, commit is skipped and t is destroyed
    // uncommitted, which undoes the first row or dooms the outer save.
    qv::db::Transaction t(Db::db());
    qv::db::run(Db::db(), QStringLiteral("insert into r values (?)"), {a});
    qv::db::run(Db::db(), QStringLiteral("insert into r values (?)"), {b});
    t.commit();
}

TEST_F(Db, InnerTransactionJoinsTheOuterOne)
{
    qv::db::Transaction outer(db());
    EXPECT_TRUE(outer.isOutermost());
    insert(1);
    saveTwo(2, 3); // its commit is the outer one's business
    // saveTwo's own level ended when it returned, so only the outer one is counted.
    EXPECT_EQ(qv::db::Transaction::depth(db()), 1);
    // nothing is visible to another connection before the outer commit
    QString error;
    ASSERT_TRUE(qv::db::openForCheck(QStringLiteral("other"), path(QStringLiteral("t.db")), &error));
    // Three rows are pending on "t", yet a second connection reads the last committed state, which
    // is 0 rows.
    EXPECT_EQ(qv::db::scalar(QSqlDatabase::database(QStringLiteral("other"), false),
                             QStringLiteral("select count(*) from r"))
                  .toInt(),
              0);
    // The reader goes before the commit, since with a rollback journal SQLite can't write the
    // database file while another connection is reading it.
    QSqlDatabase::database(QStringLiteral("other"), false).close();
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    outer.commit();
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(qv::db::Transaction::depth(db()), 0);
}

TEST_F(Db, AFailureInsideRollsBackEverything)
{
    // the inner save fails on its second row: the exception crosses the outer one
    try {
        qv::db::Transaction outer(db());
        insert(1);
        // 2 is written, then 1 collides with the row inserted just above.
        saveTwo(2, 1);
        outer.commit();
        ADD_FAILURE() << "the duplicate was accepted";
    } catch (const qv::db::DbError& e) {
        EXPECT_TRUE(e.isConstraint()) << e.sqliteCode();
        // The error carries the SQL with its placeholder, not the value that was bound.
        EXPECT_EQ(e.statement(), QStringLiteral("insert into r values (?)"));
    }
    // outer was declared inside the try block, so its destructor had run before the handler was
    // entered.
    EXPECT_EQ(rows(), 0);

    // an inner failure that the caller swallowed still dooms the whole save
    qv::db::Transaction outer(db());
    insert(5);
    try {
        // 6 goes in and 5 is the duplicate. Swallowing the error here leaves outer open but no
        // longer able to commit.
        saveTwo(6, 5);
    } catch (const qv::db::DbError&) {
    }
    // Committing would save 5 without its partner 6, so commit throws instead. The rows are gone
    // and the depth is 0 although the object outer is still in scope.
    EXPECT_THROW(outer.commit(), qv::db::DbError);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(qv::db::Transaction::depth(db()), 0);

    // and the connection is ready for the next save
    saveTwo(7, 8);
    EXPECT_EQ(rows(), 2);
}

TEST_F(Db, ErrorsCarryTheirKind)
{
    // No transaction is open, so this row is committed at once and the next insert meets it.
    insert(1);
    try {
        insert(1);
        ADD_FAILURE();
    } catch (const qv::db::DbError& e) {
        EXPECT_TRUE(e.isConstraint());
        // This is an extended result code, which tells a UNIQUE violation from other constraint
        // failures. primaryCode(), used below, gives the general class.
        EXPECT_EQ(e.sqliteCode(), SQLITE_CONSTRAINT_UNIQUE);
        EXPECT_FALSE(e.isBusy());
    }
    try {
        qv::db::run(db(), QStringLiteral("select x from nowhere"));
        ADD_FAILURE();
    } catch (const qv::db::DbError& e) {
        // SQLite has no special code for a missing table, so only the message text tells which
        // name was wrong.
        EXPECT_EQ(e.primaryCode(), SQLITE_ERROR);
        EXPECT_EQ(e.statement(), QStringLiteral("select x from nowhere"));
        EXPECT_TRUE(e.text().contains(QStringLiteral("nowhere"))) << e.text().toStdString();
    }
}

TEST_F(Db, AWriterWaitingForALockIsBusy)
{
    // another connection holds the write lock; ours gives up with a busy error
    QString error;
    ASSERT_TRUE(qv::db::openFile(QStringLiteral("holder"), path(QStringLiteral("t.db")), false, &error));
    auto holder = QSqlDatabase::database(QStringLiteral("holder"), false);
    // IMMEDIATE takes the write lock at once. A plain BEGIN would take none until the first write,
    // and the other connection could start its transaction.
    qv::db::run(holder, QStringLiteral("BEGIN IMMEDIATE"));
    // Wait 10 milliseconds at most, so that the expected failure comes quickly.
    sqlite3_busy_timeout(qv::db::rawHandle(db()), 10);
    try {
        // Nothing follows but the failure mark, so the busy error has to come from the
        // constructor: a transaction claims the write lock when it starts, not at its first
        // insert.
        qv::db::Transaction t(db());
        ADD_FAILURE();
    } catch (const qv::db::DbError& e) {
        EXPECT_TRUE(e.isBusy()) << e.sqliteCode();
        EXPECT_EQ(e.kind(), qv::db::DbError::Kind::Transaction);
    }
    qv::db::run(holder, QStringLiteral("ROLLBACK"));
    holder.close();
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
}

TEST_F(Db, EveryConnectionUsesTheRollbackJournal)
{
    // "delete" is SQLite's name for the rollback journal whose file is deleted when a transaction
    // ends.
    EXPECT_EQ(qv::db::scalar(db(), QStringLiteral("pragma journal_mode")).toString(), QStringLiteral("delete"));
}

// A file that can't be opened gives an empty array, which never equals the 32 bytes of a SHA-256
// digest.
QByteArray fileHash(const QString& p)
{
    QFile f(p);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

TEST_F(Db, CheckingAFileLeavesItAsItWas)
{
    // a file another tool left in WAL mode
    const QString other = path(QStringLiteral("other.db"));
    {
        // The plain SQLite API is used so that nothing in qv::db touches the journal mode of this
        // file.
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(other).constData(), &h), SQLITE_OK);
        // WAL mode is recorded in the database file itself, so it outlasts this connection.
        ASSERT_EQ(sqlite3_exec(h, "pragma journal_mode=WAL; create table a (x); insert into a values (1);", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        // Closing the last connection moves the WAL content into the main file, so the hash taken
        // next covers the inserted row.
        sqlite3_close(h);
    }
    const QByteArray before = fileHash(other);
    QString error;
    ASSERT_TRUE(qv::db::openForCheck(QStringLiteral("check"), other, &error)) << error.toStdString();
    auto check = QSqlDatabase::database(QStringLiteral("check"), false);
    EXPECT_EQ(qv::db::scalar(check, QStringLiteral("select count(*) from a")).toInt(), 1);
    // The check connection can read the table but any write must fail.
    EXPECT_THROW(qv::db::run(check, QStringLiteral("insert into a values (2)")), qv::db::DbError);
    check.close();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    EXPECT_EQ(fileHash(other), before);
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(other).constData(), &h), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "pragma journal_mode", -1, &st, nullptr);
    // The text read below belongs to the statement, so it is compared before sqlite3_finalize
    // frees it.
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
    sqlite3_finalize(st);
    sqlite3_close(h);
}

// "left" is quoted in the view because LEFT is a join keyword in SQLite. The two calls give "ab"
// and 3.
TEST_F(Db, FunctionsAreUsableUnderAnUntrustedSchema)
{
    // a view that calls a program function still works with trusted_schema off,
    // because every function is registered innocuous
    qv::db::run(db(), QStringLiteral("create view v as select \"left\"('abcdef', 2) as l, len('abc') as n"));
    // The setting restricts functions called from the schema, such as inside a view. Calling them
    // directly in a select would not test it.
    qv::db::run(db(), QStringLiteral("pragma trusted_schema=OFF"));
    QSqlQuery q = qv::db::run(db(), QStringLiteral("select l, n from v"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("ab"));
    EXPECT_EQ(q.value(1).toInt(), 3);
}

TEST_F(Db, ReportLogsAndShowsThePartsSentenceWithTheError)
{
    boxes->expect();
    try {
        qv::db::run(db(), QStringLiteral("select x from nowhere"));
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDb, nullptr, QStringLiteral("无法保存。"), e);
    }
    // Stops here if no box was shown, as calls()[0] is read next. This also catches a select that
    // did not throw.
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls()[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Error);
    EXPECT_TRUE(boxes->calls()[0].text.startsWith(QStringLiteral("无法保存。\n\r\n\r")));
    EXPECT_TRUE(boxes->calls()[0].text.contains(QStringLiteral("nowhere")));
    // Flush before reading, so that the new lines are in the file.
    qv::flushLogFile();
    QFile log(qv::logFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << qv::logFilePath().toStdString();
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("qv.db: 无法保存。"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("select x from nowhere")));
    // Neither the group nor others may read the log: both bits must be clear.
    EXPECT_EQ(log.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
}

TEST(LogFile, MovesAsideWhenFull)
{
    QTemporaryDir dir;
    const QString old = qv::logFilePath();
    qv::installLogFile(dir.path(), 4096);
    // The x's alone make 200 * 40 = 8000 characters, more than one file of 4096 bytes may hold, so
    // the log has to move aside at least once.
    for (int i = 0; i < 200; ++i)
        qCWarning(lcShell) << "line" << i << QString(40, u'x');
    qv::flushLogFile();
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/quorvia.log.1")));
    EXPECT_LE(QFileInfo(dir.path() + QStringLiteral("/quorvia.log")).size(), 4096);
    EXPECT_LE(QFileInfo(dir.path() + QStringLiteral("/quorvia.log.1")).size(), 4096);
    // The log file is shared by the whole process. Without this, later tests would log into a
    // temporary folder that is gone.
    qv::installLogFile(QFileInfo(old).absolutePath());
}

class Receiver : public QObject {
public:
    QVariant got;
    qintptr w = 0;
    bool event(QEvent* e) override
    {
        // The type is checked before the cast, and the values are copied out because Qt deletes a
        // posted event after delivery.
        if (qv::isMessage(e, qv::WM_DIAL_CALLEND)) {
            auto* m = static_cast<qv::WinMessageEvent*>(e);
            got = m->payload;
            w = m->wParam;
            return true;
        }
        return QObject::event(e);
    }
};

TEST(WinMessages, CarryNumbersAndTexts)
{
    Receiver r;
    {
        QString text = QStringLiteral("13800000000");
        qv::postMessage(&r, qv::WM_DIAL_CALLEND, 10, 75, text);
        text.clear(); // the payload is a copy
    }
    // A posted event waits in the queue until it is delivered here, after text was cleared.
    QCoreApplication::sendPostedEvents(&r);
    EXPECT_EQ(r.w, 10);
    EXPECT_EQ(r.got.toString(), QStringLiteral("13800000000"));
    // Types up to QEvent::User are Qt's own, so a message number there could be taken for a Qt
    // event.
    for (qv::WinMessage m : qv::kAllWinMessages)
        EXPECT_GT(static_cast<int>(m), static_cast<int>(QEvent::User));
}

class Thrower : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User + 1)
            throw std::runtime_error("broken handler");
        return QObject::event(e);
    }
};

TEST(Application, AnExceptionLeavingAHandlerIsReportedNotFatal)
{
    qvtest::ScriptedBoxes boxes;
    boxes.expect();
    Thrower t;
    QEvent e(static_cast<QEvent::Type>(QEvent::User + 1));
    // The exception does not reach the test: sendEvent returns false and the message appears in a
    // box.
    EXPECT_FALSE(QCoreApplication::sendEvent(&t, &e));
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.calls()[0].text.contains(QStringLiteral("broken handler")));
}

} // namespace

// A multi-row save that keeps the rows that could be written: each row under a
// savepoint, a failing one (here a duplicate) rolled back alone, even when it failed
// inside a rule's own transaction, and the rest committed together.
TEST_F(Db, ASavepointRollsBackOnlyItsPart)
{
    QList<qint64> delivered;
    // The sink holds a reference to the local list, so it is taken out again below before the list
    // goes out of scope.
    qv::db::setChangeSink([&delivered](const QList<qv::db::PendingChange>& changes) {
        for (const auto& c : changes)
            delivered += c.ids;
    });
    int failed = 0;
    {
        qv::db::Transaction t(db());
        // 1 and 2 stay, 3 is written and undone because 1 is a duplicate, and 4 and 5 stay.
        for (const auto& [a, b] : std::vector<std::pair<int, int>>{{1, 2}, {3, 1}, {4, 5}}) {
            // Declared outside the try block, so it is still alive in the handler and rolls back
            // at the end of the pass. This also keeps saveTwo's failure from dooming t.
            qv::db::Savepoint part(db());
            try {
                saveTwo(a, b);
                // For the pair 3 and 1, saveTwo throws before this line, so no change is recorded.
                qv::db::recordChange(db(), {1, {a, b}, 0});
                part.release();
            } catch (const qv::db::DbError& e) {
                EXPECT_TRUE(e.isConstraint());
                ++failed; // the part's destructor undoes the 3 written before the duplicate
            }
        }
        t.commit();
    }
    qv::db::setChangeSink({});
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(qv::db::scalar(db(), QStringLiteral("select group_concat(x) from (select x from r order by x)")),
              QStringLiteral("1,2,4,5"));
    EXPECT_EQ(delivered, (QList<qint64>{1, 2, 4, 5})); // the failed part's notice went with it
}

TEST_F(Db, ASavepointNeedsATransactionAndNestedOnesUndoAlone)
{
    // With no transaction open, the constructor itself throws.
    EXPECT_THROW(qv::db::Savepoint p(db()), qv::db::DbError);
    {
        qv::db::Transaction t(db());
        qv::db::Savepoint outer(db());
        insert(1);
        {
            qv::db::Savepoint inner(db());
            insert(2);
        } // not released: 2 goes
        // inner has ended, so 3 belongs to outer alone and is kept with 1 when outer is released.
        insert(3);
        outer.release();
        t.commit();
    }
    EXPECT_EQ(qv::db::scalar(db(), QStringLiteral("select group_concat(x) from (select x from r order by x)")),
              QStringLiteral("1,3"));
}

namespace {

// Texts bound on the SQLite handle come back as they went in, also when one parameter
// is bound again with a shorter or a longer text for the next row.
TEST_F(Db, RawStatementTextsComeBackAsBound)
{
    qv::db::run(db(), QStringLiteral("create table t (n INTEGER, a TEXT, b TEXT)"));
    // The lengths go down to nothing and up again, so a leftover of an earlier binding would show.
    // The null QString, the character outside the BMP, the quote and the line break are the
    // awkward cases.
    const QString texts[] = {QStringLiteral("北京市, 朝阳区 建国路"), QStringLiteral("a"), QString(),
                             QStringLiteral("Li Ming \U0001F600 \u00e9"), QStringLiteral("O'Neil\r\n二")};
    {
        qv::db::RawStatement add(db(), QStringLiteral("insert into t values (?, ?, ?)"));
        int n = 0;
        for (const QString& a : texts) {
            add.bindInt64(1, n++);
            add.bindText(2, a);
            add.bindText(3, a + a);
            add.step();
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            add.reset();
        }
        // The statement has three parameters, counted from 1, so 4 is out of range.
        EXPECT_THROW(add.bindText(4, QStringLiteral("x")), qv::db::DbError);
    }
    // Ordering by n returns the rows in the order of texts. typeof is asked for because a NULL and
    // an empty text both read back as a QString equal to "".
    QSqlQuery q = qv::db::run(db(), QStringLiteral("select a, b, typeof(a) from t order by n"));
    for (const QString& a : texts) {
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), a);
        EXPECT_EQ(q.value(1).toString(), a + a);
        EXPECT_EQ(q.value(2).toString(), QStringLiteral("text")); // an empty text is no NULL
    }
    EXPECT_FALSE(q.next());
}

} // namespace
