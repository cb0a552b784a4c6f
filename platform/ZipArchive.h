#pragma once
// Zip archives through minizip (the system library libxlsxwriter loads too; QuaZip
// cannot share a program with it). An archive appears only when it is whole: it is
// written under a temporary name in its own folder and renamed over the target at
// the end, so a failure leaves any older archive of that name as it was.
// Unpacking refuses an archive whole, before anything is written, when one of its
// entries would land outside the target folder.
#include <QString>
#include <functional>
#include <vector>

namespace qv::zip {

struct Entry {
    QString source; // file to store
    QString name;   // its name in the archive, '/' between folders
};

// Writes the entries into a new archive at path (deflate at the given zlib level).
// A new archive is 0600; one replaced keeps its mode. error receives the reason of
// a failure.
bool writeArchive(const QString& path, const std::vector<Entry>& entries, int level, QString* error = nullptr);

// The names of the archive's entries with '\' read as a separator too (archives of
// older programs); empty with error set when the archive cannot be read.
struct EntryInfo {
    QString name;
    bool isFolder = false;
    bool isLink = false;
};
std::vector<EntryInfo> listEntries(const QString& path, QString* error = nullptr);

// Why an entry name may not be unpacked (absolute, a drive, "..", empty), or empty
// when it stays inside the target folder.
QString unsafeEntryName(const QString& name);

// Unpacks every entry into folder (which must exist), recreating stored folders and
// overwriting files. Refused before anything is written when the archive has no
// entries, an entry leaves the folder or is a symbolic link. New files are 0600,
// new folders 0700.
bool extractAll(const QString& path, const QString& folder, QString* error = nullptr);

// True when the file begins with "PK" (zip) or "Rar!" (RAR); false when it cannot
// be read.
bool hasArchiveSignature(const QString& path);

} // namespace qv::zip
