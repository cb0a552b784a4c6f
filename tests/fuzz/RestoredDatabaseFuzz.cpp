// Fuzz target of the database a restore takes out of a backup: the bytes as the
// unpacked MassNote.mdb, checked as the restore checks it before anything is
// replaced. A database it accepts opens and reads whole.
#include "BackupRules.h"
#include "FuzzCheck.h"
#include "FuzzFiles.h"

#include <sqlite3.h>

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzzFile(QStringLiteral("MassNote.mdb"), data, size);
    if (path.isEmpty())
        return 0;
    QFile::remove(path + QStringLiteral("-journal"));
    const QString why = qv::backup::checkCandidate(path);
    if (why.isEmpty()) {
        sqlite3* h = nullptr;
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
        fuzzCheck(rc == SQLITE_OK, "an accepted database opens");
        fuzzCheck(sqlite3_exec(h, "select count(*) from s_DBInfo", nullptr, nullptr, nullptr) == SQLITE_OK,
                  "an accepted database has its version table");
        sqlite3_close_v2(h);
    }
    return 0;
}
