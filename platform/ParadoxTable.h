#pragma once
// Paradox tables (.db, memo file .mb beside it) as the old BDE calendar store left
// them in the program's "Data" folder; read through pxlib. Texts are in the system
// code page.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace qv {

struct ParadoxTable {
    QStringList fields;
    // One list per record, a value per field: QString for texts and memos, qlonglong
    // for whole numbers and logicals (1/0), double for numbers and money, the stored
    // date-time text (yyyy-MM-dd HH:mm:ss) for dates, times and time stamps, and an
    // invalid QVariant for empty fields.
    std::vector<QVariantList> rows;
    int fieldIndex(const QString& name) const; // -1 when absent (any case)
};

// Reads every record in this process; nothing, with the reason, when the file is no
// readable table. The header and the chain of data blocks are checked
// (paradoxFileProblem) before pxlib sees the file. Only the reader program and the
// fuzz target call it: pxlib trusts the file more than a damaged one deserves.
std::optional<ParadoxTable> readParadoxTable(const QString& path, QString* error = nullptr);
// The same without the checks, as pxlib alone reads a file: only for the tests that
// show a damaged file's harm stays in the reader's process.
std::optional<ParadoxTable> readParadoxTableWithoutChecks(const QString& path, QString* error = nullptr);

// Reads the table in the reader program quorvia-pxread beside the running program,
// with a time limit: a file that crashes the reader, makes it loop or is refused
// gives nothing, with the reason, and this process goes on. Nothing and an empty
// reason when there is no such file.
std::optional<ParadoxTable> readParadoxTableApart(const QString& path, QString* error = nullptr);
// The reader program's path and the time limit (tests set their own; an empty path
// restores quorvia-pxread beside the program, 0 the default of 60 seconds).
void setParadoxReader(const QString& program, int limitMsecs = 0);

// What is wrong with a Paradox data table given as its bytes: a header that does
// not hold together (sizes, version, field descriptions, names) or a chain of data
// blocks that leaves the file, loops or disagrees with the record count. Empty when
// nothing is.
QString paradoxFileProblem(const QByteArray& bytes);

// The table as the reader program hands it over, and back.
QByteArray encodeParadoxTable(const ParadoxTable& t);
std::optional<ParadoxTable> decodeParadoxTable(const QByteArray& bytes);

} // namespace qv
