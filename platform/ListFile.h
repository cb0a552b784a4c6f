#pragma once
// One-item-per-line text files in the system code page.
#include <QString>
#include <QStringList>

namespace qv {
// Lines of the file; an absent file gives an empty list. A last empty line is dropped.
QStringList loadListFile(const QString& path);
bool saveListFile(const QString& path, const QStringList& lines);
// Whole text of a file in the system code page.
QString loadTextFile(const QString& path, bool* ok = nullptr);
bool saveTextFile(const QString& path, const QString& text);
} // namespace qv
