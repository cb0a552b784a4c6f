#pragma once
// Files and folders the program makes hold customer data and password hashes:
// they are made for the user alone (folders 0700, files 0600). A folder or file
// that exists already keeps its mode: the user or the administrator chose it.
#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>
#include <memory>

class QFile;

class QIODevice;

namespace qv {

// Makes the folder and any missing parent, each new one with mode 0700. True when
// the folder exists afterwards.
bool makePrivateDir(const QString& path);

// Copies a file to a path that does not exist yet; the copy has mode 0600. It is
// written and synced under a part name beside the target (".<name>.XXXXXX.part",
// below) and renamed when whole, so the target's name never shows a partial copy.
// Fails, leaving nothing behind, when the target exists or cannot be written.
// error, when given, receives the reason of a failure.
bool copyPrivateFile(const QString& from, const QString& to, QString* error = nullptr);

// Replaces the file's contents in one step (nothing half-written is ever seen). A
// new file gets mode 0600; an existing one keeps its mode. A symbolic link that
// another user owns is refused (isForeignSymlink). error, when given, receives the
// system's reason of a failure.
bool writePrivateFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// The same for a file written in parts: write gets the open file and returns false
// when a write failed; only then, or when it throws, the old file stays as it was.
bool writePrivateFileBy(const QString& path, const std::function<bool(QIODevice&)>& write, QString* error = nullptr);
// Appends to a file, made with mode 0600 when new; a symbolic link that another user
// owns is refused, as above.
bool appendPrivateFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// A file written under a part name beside its target (".<name>.XXXXXX.part", hidden,
// locked by its writer: see lockPartFile) and renamed over the target by commit(),
// synced first, so the target's name shows the old file or the whole new one. The part
// is made 0600 and takes at the commit the mode of the file it replaces. A writer that
// ends without commit() removes its part; one killed leaves it unlocked, and the next
// PartFile opened in that folder removes it. writePrivateFile writes through it; so do
// the exports, a spreadsheet library too (it writes the part by its name while the
// writer holds the lock).
class PartFile {
public:
    explicit PartFile(const QString& target);
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    // Makes the part; false (with the system's reason in error) when it cannot be made,
    // or when the target is a link of another user.
    bool open(QString* error = nullptr);
    // What is written goes into the part.
    QIODevice& device();
    QString partPath() const;
    // Puts what was written (also by name, through partPath) on the disk.
    bool sync(QString* error = nullptr);
    // Syncs the part and renames it over the target; false, the part removed and the
    // target as it was, when it fails.
    bool commit(QString* error = nullptr);

private:
    QString m_target;
    QByteArray m_part;
    int m_fd = -1;
    std::unique_ptr<QFile> m_file;
};

// The mode for a file that is about to replace path: path's own when it exists, else
// 0600 (for writers that write a file beside it and rename it over path).
QFileDevice::Permissions replacementPermissions(const QString& path);

// True when path is a symbolic link owned by another user: the program never opens
// or replaces a file through such a link, which someone who can write to the folder
// may have planted to make it work on a file of theirs or overwrite one of another.
bool isForeignSymlink(const QString& path);

// The first path at or below root along relative ("tempUnzip", "Data", "a/b")
// that is not a real folder of this user (a symbolic link, another user's folder,
// a file), checked with lstat component by component; empty when every existing
// component is one (components not there yet are made for the user). The program
// empties, replaces or writes files only in folders that pass.
QString foreignFolderBelow(const QString& root, const QString& relative);
// The text a refused operation shows for such a path.
QString foreignFolderMessage(const QString& path);

// A file written beside its target under the name ".<target>.XXXXXX.part" and renamed
// over the target when whole. Its writer holds a lock on it (lockPartFile, after the
// file was made) until the rename; a writer killed midway leaves it unlocked, and
// removeAbandonedParts removes such parts from a folder, never one that is still
// being written. lockPartFile fails when the part was removed before it was locked.
bool lockPartFile(int fd, const QString& path);
void removeAbandonedParts(const QString& folder);

// True when the folder can hold what must be this user's alone: a folder owned by
// the user that neither the group nor others may write to. A link in the folder's
// place is not one, wherever it points.
bool isPrivateFolder(const QString& path);

// The user's own folder for passing files to other programs: "quorvia-<uid>" in the
// system's temporary folder, made 0700 when missing. Empty when it cannot be made or
// is not the user's alone (someone else made it first, or may write to it).
QString userTempFolder();

// A folder of the program's own for the temporary files of a library that makes them
// by itself (the .xlsx export's): "scratch-XXXXXX" in the user's temporary folder, made
// new and held (a lock on the folder) while it lives; the destructor removes it with what
// it holds. One a killed process left goes with the next one made and at the start
// (removeAbandonedScratch); one another process holds stays.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    // Empty when none could be made.
    QString path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};
void removeAbandonedScratch();

// True when this process may make and remove files in the folder (as SQLite does
// with its journal beside the database).
bool isWritableFolder(const QString& path);

// Why the program folder cannot be used, or empty when it can: it must be owned by
// the user and writable by nobody else, unless sharedGroup allows a folder that the
// members of its group may write to (the user among them; others never). The text
// names the folder and what to change.
QString programFolderRefusal(const QString& path, bool sharedGroup);

} // namespace qv
