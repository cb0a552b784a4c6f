#pragma once
// Where the program keeps its files.
#include <QString>

namespace qv {
// The program folder with a trailing '/': $QUORVIA_HOME when set, else the folder
// of the executable when it is writable, else ~/.local/share/quorvia/.
QString programFolder();
// The folder of the files shipped with the program (template database, help, forms).
QString shippedFolder();
// Copies the shipped files missing in the program folder. The template database is
// copied only on the first start there, so that a folder whose database was lost is
// reported rather than silently given an empty one. The first start is marked done
// only when every copy succeeded; otherwise the next start tries again. A copy
// appears under its name only whole (copyPrivateFile), so a start cut off at any
// point leaves each file missing or whole, and a file there is never copied over:
// the user may have changed it. Returns
// false when a copy failed, with the file and the reason in error.
bool installShippedFiles(QString* error = nullptr);
// The program's folder in the user's state folder: $XDG_STATE_HOME/quorvia when that
// is an absolute path, else ~/.local/state/quorvia (not made here).
QString userStateFolder();
// The marker written by the first start in a folder.
QString installedMarkerName();
} // namespace qv
