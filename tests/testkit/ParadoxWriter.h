#pragma once
// Writes small Paradox tables through pxlib, as the old BDE calendar store held them.
#include <QString>
#include <QVariant>
#include <vector>

namespace qvtest {

struct ParadoxField {
    const char* name;
    char type;  // pxfLong, pxfShort, pxfAlpha, pxfLogical, pxfTimestamp (paradox.h)
    int length; // bytes: 4, 2, characters, 1, 8
};

// Each record holds a value per field: an invalid QVariant for an empty field, a
// number, a text (written in the system code page), or a QDateTime for a time stamp
// (a double there: the stamp's milliseconds since day 1 as they stand in the file).
// False when pxlib refused.
bool writeParadoxTable(const QString& path, const std::vector<ParadoxField>& fields,
                       const std::vector<std::vector<QVariant>>& records);

} // namespace qvtest
