#pragma once
// Writes a zip file of named parts (hand-made workbooks for the spreadsheet tests).
#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace qvtest {
using ZipParts = QList<std::pair<QString, QByteArray>>;
// False when the file could not be written.
bool writeZip(const QString& path, const ZipParts& parts);
// A one-sheet .xlsx (inline strings, no styles) whose rows are given cell by cell; a
// null cell is left out.
bool writeSimpleXlsx(const QString& path, const QList<QStringList>& rows);
} // namespace qvtest
