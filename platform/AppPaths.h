#pragma once
// Where the program keeps its files.
#include <QString>

namespace qv {
// The program folder with a trailing '/': $QUORVIA_HOME when set, else the folder
// of the executable when it is writable, else ~/.local/share/quorvia/.
QString programFolder();
// The folder of the files shipped with the program (template database, help, forms).
QString shippedFolder();
// Copies the shipped files missing from the program folder. The template database
// is copied only on the very first start in a folder, so that a folder whose
// database was lost is reported rather than silently replaced by an empty one.
// Copies the shipped files missing in the program folder (the template database
// only on the first start there). The first start is marked done only when every
// copy succeeded; otherwise the next start tries again. Returns false when a copy
// failed, with the file and the reason in error.
bool installShippedFiles(QString* error = nullptr);
// The marker written by the first start in a folder.
QString installedMarkerName();
} // namespace qv
