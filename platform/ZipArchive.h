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
    // a device, pipe or socket stored by a Unix program
    bool isSpecial = false;
    // the Unix mode of the central directory (type and permission bits); 0 when the
    // archive was not written on Unix
    unsigned unixMode = 0;
};
std::vector<EntryInfo> listEntries(const QString& path, QString* error = nullptr);

// Why an entry name may not be unpacked (absolute, a drive, "..", empty), or empty
// when it stays inside the target folder.
QString unsafeEntryName(const QString& name);

struct ExtractOptions {
    // a file stored with an execute bit in its Unix mode is made 0700
    bool keepExecutable = false;
    // every file is flushed to the disk before it is closed
    bool sync = false;
};

// Unpacks every entry into folder (which must exist), recreating stored folders and
// overwriting files. Refused before anything is written when the archive has no
// entries, an entry leaves the folder or is a symbolic link, device, pipe or socket.
// New files are 0600, new folders 0700.
bool extractAll(const QString& path, const QString& folder, QString* error = nullptr);
bool extractAll(const QString& path, const QString& folder, const ExtractOptions& options, QString* error);

// True when the file begins with "PK" (zip) or "Rar!" (RAR); false when it cannot
// be read.
bool hasArchiveSignature(const QString& path);

} // namespace qv::zip
