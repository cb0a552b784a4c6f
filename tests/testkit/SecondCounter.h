#pragma once
// A second counter on the same database file: another process (this test program
// started again with --second-counter) that opens the file, loads a record and saves
// it when told, so a test puts the two saves in the order it wants.
//
//     static const qvtest::CounterEditAdder phone{"company.tel", [](const QSqlDatabase& db, const QString& arg) {
//         auto r = std::make_shared<CompanyRecord>(read(db));      // loaded now
//         return [db, r, arg] { CompanyRecord e = *r; e.tel = arg; save(db, *r, e); };  // saved later
//     }};
//     qvtest::SecondCounter b(file);
//     b.load("company.tel", "139");   // B opens the record
//     ... this counter loads and saves ...
//     EXPECT_EQ(b.save(), "");         // B saves: empty when saved, else the error's text
//
// Edits are registered at namespace scope, so the second process (the same program)
// knows them by name.
#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <functional>

namespace qvtest {

// Loads on db (with arg as the test gave it) and returns the save to run later.
using CounterEdit = std::function<std::function<void()>(const QSqlDatabase& db, const QString& arg)>;

struct CounterEditAdder {
    CounterEditAdder(const char* name, CounterEdit edit);
};

class SecondCounter {
public:
    // Starts the process on the database file; it answers once the file is open.
    explicit SecondCounter(const QString& databaseFile);
    ~SecondCounter();
    SecondCounter(const SecondCounter&) = delete;
    SecondCounter& operator=(const SecondCounter&) = delete;

    bool started() const { return m_started; }
    // Runs the loading part of a registered edit: empty when loaded, else the error.
    QString load(const QString& edit, const QString& arg = {});
    // Runs the save of the last edit loaded: empty when saved, else the error's text.
    QString save();
    // Takes the file's write lock (an immediate transaction) and keeps it until release.
    QString lock();
    // Takes the file's exclusive lock (an exclusive transaction): no other connection
    // reads it either until release.
    QString lockExclusive();
    QString release();

private:
    QString ask(const QString& line);
    QProcess m_process;
    bool m_started = false;
};

// Every row of every table of the file (the connection's own TEMP tables left out),
// in key order: compared before and after a refused save.
QString dumpOf(const QSqlDatabase& db);

// Writes as an older version of the program did, with nothing between it and the file
// (no declared length held to): one statement on a plain SQLite connection of its own
// to db's file. Empty when written, else SQLite's message.
QString writeAsOlderVersion(const QSqlDatabase& db, const QString& sql, const QVariantList& params = {});

// In main before the tests: when the program was started as a second counter
// (--second-counter <file>), serves its commands and returns the exit code.
bool isSecondCounter(int argc, char** argv);
int runSecondCounter(int argc, char** argv);

} // namespace qvtest
