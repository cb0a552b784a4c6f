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

// Reads every record; nothing, with the reason, when the file is no readable table.
std::optional<ParadoxTable> readParadoxTable(const QString& path, QString* error = nullptr);

} // namespace qv
