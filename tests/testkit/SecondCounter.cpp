/*
 * Runs a second process on the same database and steers it over pipes, one command line out and
 * one answer line back. The parent half starts this very program again, waits for its ready line,
 * and then turns each load, save, lock or release into a request that blocks until answered. The
 * child half looks the edit up by name in a registry both processes fill at start-up, runs its
 * loading part, and keeps the returned function until save is asked for. An empty string from the
 * parent's calls means success, and other text is the error. Two helpers work on the database
 * directly: a raw SQLite write and a text dump.
 */
#include "SecondCounter.h"

#include "Db.h"

#include <QCoreApplication>
#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cstdio>
#include <sqlite3.h>
#include <cstring>
#include <iostream>
#include <string>

using namespace Qt::StringLiterals;

namespace qvtest {

namespace {

// A function-local static is built at its first use, so edits registered at namespace scope in
// other source files find it ready whatever the order of static initialisation.
QHash<QString, CounterEdit>& edits()
{
    static QHash<QString, CounterEdit> all;
    return all;
}

// One answer a line: new lines of an error's text travel escaped.
QString oneLine(QString text) { return text.replace(u'\\', u"\\\\"_s).replace(u'\n', u"\\n"_s).replace(u'\r', u"\\r"_s); }

// Undoes oneLine in a single pass from the left, so an escaped backslash is used up before the
// letter after it is looked at: backslash, backslash, n gives a backslash and an n, while
// backslash, n gives a line break. A lone backslash at the end is kept.
QString fromLine(const QString& line)
{
    QString out;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'\\' && i + 1 < line.size()) {
            const QChar c = line[++i];
            out += c == u'n' ? u'\n' : c == u'r' ? u'\r' : c;
        } else {
            out += line[i];
        }
    }
    return out;
}

constexpr int kAnswerMs = 30000;

} // namespace

CounterEditAdder::CounterEditAdder(const char* name, CounterEdit edit) { edits().insert(QString::fromUtf8(name), std::move(edit)); }

SecondCounter::SecondCounter(const QString& databaseFile)
{
    // The child's standard error goes straight to the test's own, so diagnostics never mix with
    // the answers read from standard output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QCoreApplication::applicationFilePath(), {u"--second-counter"_s, databaseFile});
    if (!m_process.waitForStarted(kAnswerMs))
        return;
    // A null line sends nothing and only reads: the child speaks first, with ready or with the
    // error that kept it from opening the database.
    m_started = ask({}) == u"ready"_s;
}

SecondCounter::~SecondCounter()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel(); // the process ends at the end of its input
    // A child that has not gone after the wait is killed, and the wait below then collects it.
    if (!m_process.waitForFinished(kAnswerMs))
        m_process.kill();
    m_process.waitForFinished();
}

QString SecondCounter::ask(const QString& line)
{
    if (!line.isNull())
        m_process.write((oneLine(line) + u'\n').toUtf8());
    // An answer may already be buffered, so that is checked before waiting. The wait may take
    // several turns, since a chunk can arrive without its line end; it breaks off when kAnswerMs
    // pass without new data or the child ends.
    while (!m_process.canReadLine() && m_process.state() == QProcess::Running)
        if (!m_process.waitForReadyRead(kAnswerMs))
            break;
    if (!m_process.canReadLine())
        return u"no answer from the second counter"_s;
    return fromLine(QString::fromUtf8(m_process.readLine()).chopped(1));
}

QString SecondCounter::load(const QString& edit, const QString& arg)
{
    const QString a = ask(u"load\t"_s + edit + u'\t' + arg);
    return a == u"ok"_s ? QString() : a;
}

QString SecondCounter::save()
{
    const QString a = ask(u"save"_s);
    return a == u"ok"_s ? QString() : a;
}

QString SecondCounter::lock()
{
    const QString a = ask(u"lock"_s);
    return a == u"ok"_s ? QString() : a;
}

QString SecondCounter::lockExclusive()
{
    const QString a = ask(u"lockall"_s);
    return a == u"ok"_s ? QString() : a;
}

QString SecondCounter::release()
{
    const QString a = ask(u"release"_s);
    return a == u"ok"_s ? QString() : a;
}

QString writeAsOlderVersion(const QSqlDatabase& db, const QString& sql, const QVariantList& params)
{
    sqlite3* h = nullptr;
    // Opened without the create flag, so a missing database is an error and not a new empty one.
    if (sqlite3_open_v2(db.databaseName().toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString why = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QStringLiteral("out of memory");
        // SQLite may hand out a handle even when opening fails, so it is closed here too, after
        // its message was copied.
        sqlite3_close(h);
        return why;
    }
    sqlite3_busy_timeout(h, 5000);
    sqlite3_stmt* st = nullptr;
    QString error;
    if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
        // SQLite numbers parameters from 1, hence i + 1. Types other than null, double and the two
        // integers are bound as text, and SQLITE_TRANSIENT makes SQLite copy it, as the UTF-8
        // bytes are a temporary.
        for (int i = 0; i < params.size(); ++i) {
            const QVariant& v = params.at(i);
            if (v.isNull())
                sqlite3_bind_null(st, i + 1);
            else if (v.typeId() == QMetaType::Double)
                sqlite3_bind_double(st, i + 1, v.toDouble());
            else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
                sqlite3_bind_int64(st, i + 1, v.toLongLong());
            else
                sqlite3_bind_text(st, i + 1, v.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
        }
        if (sqlite3_step(st) != SQLITE_DONE)
            error = QString::fromUtf8(sqlite3_errmsg(h));
    } else {
        error = QString::fromUtf8(sqlite3_errmsg(h));
    }
    // Both calls come after the message was copied into error; the statement must be finalized
    // first, or the connection would refuse to close.
    sqlite3_finalize(st);
    sqlite3_close(h);
    return error;
}

QString dumpOf(const QSqlDatabase& db)
{
    QString out;
    QStringList tables;
    {
        QSqlQuery q = qv::db::run(db, u"select name from main.sqlite_master where type = 'table' order by name"_s);
        while (q.next())
            tables << q.value(0).toString();
    }
    for (const QString& t : tables) {
        out += u"== "_s + t + u'\n';
        // rows in a fixed order whatever the table's key (some tables have no rowid)
        QStringList rows;
        QSqlQuery q = qv::db::run(db, u"select * from main.\""_s + t + u"\""_s);
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << (q.value(i).isNull() ? u"NULL"_s : q.value(i).toString());
            rows << cells.join(u'|');
        }
        // Sorted as text, so 10 comes before 9; the order only has to be the same in two dumps of
        // equal data.
        rows.sort();
        for (const QString& r : rows)
            out += r + u'\n';
    }
    return out;
}

bool isSecondCounter(int argc, char** argv) { return argc >= 3 && std::strcmp(argv[1], "--second-counter") == 0; }

int runSecondCounter(int, char** argv)
{
    const auto say = [](const QString& text) {
        std::printf("%s\n", oneLine(text).toUtf8().constData());
        std::fflush(stdout);
    };
    const QString name = u"secondCounter"_s;
    QString error;
    if (!qv::db::openExisting(name, QString::fromLocal8Bit(argv[2]), &error)) {
        say(error);
        return 3;
    }
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (!qv::db::setupConnection(db, &error)) {
        say(error);
        return 3;
    }
    say(u"ready"_s);
    std::function<void()> pending;
    std::string raw;
    while (std::getline(std::cin, raw)) {
        const QStringList parts = fromLine(QString::fromUtf8(raw)).split(u'\t');
        const QString& command = parts.value(0);
        try {
            if (command == u"load"_s) {
                const auto it = edits().constFind(parts.value(1));
                if (it == edits().cend()) {
                    say(u"no edit named "_s + parts.value(1));
                    continue;
                }
                // Replaced only when the loading part returns: if it throws, the edit loaded
                // before stays pending. A save does not clear it either, so asking twice runs the
                // same save twice.
                pending = (*it)(db, parts.value(2));
            } else if (command == u"save"_s) {
                if (!pending) {
                    say(u"nothing loaded"_s);
                    continue;
                }
                pending();
            } else if (command == u"lock"_s) {
                qv::db::run(db, u"begin immediate"_s);
            } else if (command == u"lockall"_s) {
                qv::db::run(db, u"begin exclusive"_s);
            } else if (command == u"release"_s) {
                qv::db::run(db, u"rollback"_s);
            } else {
                // Branches that have already answered skip the ok below, as a second line would be
                // taken for the answer to the next command.
                say(u"unknown command "_s + command);
                continue;
            }
            say(u"ok"_s);
        } catch (const qv::db::DbError& e) {
            // An empty text would reach the test as an empty string, which load and save give for
            // success, so a word stands in for it. The loop goes on after an error and the child
            // takes further commands.
            say(e.text().isEmpty() ? u"error"_s : e.text());
        } catch (const std::exception& e) {
            say(QString::fromUtf8(e.what()));
        }
    }
    return 0;
}

} // namespace qvtest
