/*
 * Replaces files in an install tree by renames that a journal on disk describes, so an interrupted
 * swap can be undone or finished later. swapIn checks the staged files, writes the journal, moves
 * old files to the backup folder and new ones into place, then overwrites the journal with a
 * committed one. recoverInterruptedSwap reads that journal at a later start and either rolls back
 * or completes, and it has to run before a new swap, which refuses to start over an existing
 * journal. After a commit, refreshShippedFiles uses the record of old hashes to update the program
 * folder's copies.
 */
#include "UpdateSwap.h"

#include "ZipArchive.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::update {

namespace {

// The first line of a journal has to equal this exactly, or readJournal refuses the whole file.
const QByteArray kJournalHead = QByteArrayLiteral("quorvia-update-journal 1");

QString journalPath(const QString& root) { return workFolder(root) + QStringLiteral("/journal"); }
QString backupFolder(const QString& root) { return workFolder(root) + QStringLiteral("/backup"); }
QString pendingRecordPath(const QString& root) { return workFolder(root) + QStringLiteral("/shipped.pending"); }

QByteArray osName(const QString& path) { return QFile::encodeName(path); }

// Reads errno, so it has to be called before anything else that may change errno.
QString swapReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Returns false in every case, so a caller can set the reason and fail in one statement; error may
// be null.
bool swapFail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// A rename is certain to survive a power cut only once the folder holding the name is flushed too.
// This is best effort: a folder that cannot be opened is passed over.
void syncDir(const QString& folder)
{
    const int fd = ::open(osName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes a small file whole: under a temporary name, flushed, then renamed. Not
// writePrivateFile: the journal and the records must be on the disk (fsync of the file
// and its folder) before the swap goes on, and no link is followed at all (O_NOFOLLOW).
bool writeWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    // The temporary name lies in the same folder, so the rename stays in one file system and
    // replaces the old file in one step.
    const QString tmp = path + QStringLiteral(".tmp");
    const int fd = ::open(osName(tmp).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return swapFail(error, tmp + QStringLiteral(": ") + swapReason());
    // A short write counts as a failure too, so a truncated file never gets the final name.
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    // The text is taken before close, which may overwrite errno.
    const QString why = swapReason();
    ::close(fd);
    if (!ok || ::rename(osName(tmp).constData(), osName(path).constData()) != 0) {
        // If the write failed, the reason is the one kept above; if the rename failed, errno still
        // holds it.
        const QString reason = ok ? swapReason() : why;
        ::unlink(osName(tmp).constData());
        return swapFail(error, path + QStringLiteral(": ") + reason);
    }
    syncDir(QFileInfo(path).absolutePath());
    return true;
}

// Uses lstat, so a dangling link exists and a link to a folder is not a folder. isFolder is left
// untouched when the path is not found.
bool existsNoFollow(const QString& path, bool* isFolder = nullptr)
{
    struct stat st {};
    if (::lstat(osName(path).constData(), &st) != 0)
        return false;
    if (isFolder)
        *isFolder = S_ISDIR(st.st_mode);
    return true;
}

// One file of the swap. existed decides how it is undone: true moves the backup back, false
// deletes the file that was added.
struct JournalFile {
    QString name;
    bool existed = false;
};

struct Journal {
    bool committed = false;
    std::vector<JournalFile> files;
    QStringList createdFolders; // shallow ones first
};

// Names are percent-encoded so that a space or line break in one cannot split a line: a new file
// "share/a b" becomes "add share%2Fa%20b".
QByteArray journalText(const Journal& j)
{
    QByteArray out = kJournalHead + '\n';
    out += j.committed ? "state committed\n" : "state swapping\n";
    for (const QString& d : j.createdFolders)
        out += "folder " + QUrl::toPercentEncoding(d) + '\n';
    for (const JournalFile& f : j.files)
        out += (f.existed ? "replace " : "add ") + QUrl::toPercentEncoding(f.name) + '\n';
    return out;
}

// Strict on purpose of recovery: a line without a space, an unknown key or an unsafe name refuses
// the journal. On false, j may already be partly filled, so callers must not use it.
bool readJournal(const QString& path, Journal& j)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = f.readAll().split('\n');
    if (lines.isEmpty() || lines[0] != kJournalHead)
        return false;
    bool state = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& l = lines[i];
        // The text ends in a line break, so the split yields an empty last piece.
        if (l.isEmpty())
            continue;
        const qsizetype sp = l.indexOf(' ');
        if (sp < 0)
            return false;
        const QByteArray key = l.left(sp);
        const QByteArray value = l.mid(sp + 1);
        const QString name = QUrl::fromPercentEncoding(value);
        if (key == "state") {
            // A state value other than "committed" counts as still swapping, which leads to a roll
            // back.
            j.committed = value == "committed";
            state = true;
        } else if (key == "folder" || key == "replace" || key == "add") {
            // the journal lies inside the tree; it never names anything outside it
            if (!qv::zip::unsafeEntryName(name).isEmpty())
                return false;
            if (key == "folder")
                j.createdFolders << name;
            else
                j.files.push_back({name, key == "replace"});
        } else {
            return false;
        }
    }
    // A journal without a state line is refused, since it does not tell whether to roll back or to
    // finish.
    return state;
}

// Removes a folder tree this program made; links inside are removed, not followed.
void removeTree(const QString& folder)
{
    if (existsNoFollow(folder))
        QDir(folder).removeRecursively();
}

// "<hash>\t<name>" lines; the first line for a name wins.
std::vector<std::pair<QByteArray, QString>> parseRecord(const QByteArray& text)
{
    std::vector<std::pair<QByteArray, QString>> out;
    QStringList seen;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        // Skips lines with no tab and lines with an empty hash.
        if (tab <= 0)
            continue;
        const QString name = QString::fromUtf8(line.mid(tab + 1));
        if (!qv::zip::unsafeEntryName(name).isEmpty() || seen.contains(name))
            continue;
        seen << name;
        out.emplace_back(line.left(tab), name);
    }
    return out;
}

// Writes the form parseRecord reads back.
QByteArray recordText(const std::vector<std::pair<QByteArray, QString>>& rows)
{
    QByteArray out;
    for (const auto& [hash, name] : rows)
        out += hash + '\t' + name.toUtf8() + '\n';
    return out;
}

// The committed swap's last part: the record of shipped files handed to the
// program (an older record not applied yet keeps its hashes: they name what the
// user's copies were made from), then the work files removed.
bool finishCommitted(const QString& root, QString* error)
{
    const QString pending = pendingRecordPath(root);
    // Missing when the swap had no record, or when an interrupted earlier run had already handed
    // it over; then only the tidying remains.
    if (existsNoFollow(pending)) {
        QFile p(pending);
        if (!p.open(QIODevice::ReadOnly))
            return swapFail(error, pending + QStringLiteral(": ") + p.errorString());
        auto rows = parseRecord(p.readAll());
        p.close();
        QFile old(shippedRecordPath(root));
        // Older rows go first because parseRecord keeps the first row of a name. With "aa x" in
        // the old record and "bb x", "cc y" in the pending one, the result is "aa x", "cc y".
        if (old.open(QIODevice::ReadOnly)) {
            auto older = parseRecord(old.readAll());
            for (auto& r : rows)
                older.push_back(r);
            rows = parseRecord(recordText(older));
        }
        // The pending record is deleted only after the merged one is on the disk. An interruption
        // in between repeats the merge, which gives the same rows again.
        if (!writeWhole(shippedRecordPath(root), recordText(rows), error))
            return false;
        ::unlink(osName(pending).constData());
    }
    // The journal is removed after the folders: while it exists, an interrupted cleanup is taken
    // up again by the next recovery.
    removeTree(backupFolder(root));
    removeTree(stagingFolder(root));
    ::unlink(osName(journalPath(root)).constData());
    ::rmdir(osName(workFolder(root)).constData()); // kept while it holds the record
    syncDir(root);
    return true;
}

// Undoes a swap from whatever point it reached, judging each file by what is on the disk. It
// carries on after a failed file, so as much as possible is restored; error then holds the last
// reason.
bool rollBack(const QString& root, const Journal& j, QString* error)
{
    const QDir tree(root);
    const QDir backup(backupFolder(root));
    bool ok = true;
    for (auto it = j.files.rbegin(); it != j.files.rend(); ++it) {
        const QString target = tree.filePath(it->name);
        const QString saved = backup.filePath(it->name);
        // With no saved copy the old file was either never moved or is already back, so the target
        // is left alone. Otherwise the rename also overwrites a new file already placed there.
        if (it->existed && existsNoFollow(saved)) {
            if (::rename(osName(saved).constData(), osName(target).constData()) != 0)
                ok = swapFail(error, target + QStringLiteral(": ") + swapReason());
        } else if (!it->existed) {
            // ENOENT is no failure: the swap may have stopped before this file was placed.
            if (::unlink(osName(target).constData()) != 0 && errno != ENOENT)
                ok = swapFail(error, target + QStringLiteral(": ") + swapReason());
        }
    }
    // Deepest folders first, since rmdir removes only empty ones. A folder that was never made, or
    // that holds other files, makes rmdir fail, and that is ignored.
    for (auto it = j.createdFolders.crbegin(); it != j.createdFolders.crend(); ++it)
        ::rmdir(osName(tree.filePath(*it)).constData());
    if (!ok)
        return false; // the journal stays: the next start tries again
    ::unlink(osName(pendingRecordPath(root)).constData());
    // The journal outlives the backup folder here. If this is interrupted, a second roll back
    // finds no saved copies and leaves the restored files as they are.
    removeTree(backupFolder(root));
    removeTree(stagingFolder(root));
    syncDir(root);
    ::unlink(osName(journalPath(root)).constData());
    ::rmdir(osName(workFolder(root)).constData()); // kept while it holds a record
    syncDir(root);
    return true;
}

} // namespace

// The environment value is cleaned but not made absolute. Without it, an executable in /opt/q/bin
// gives /opt/q.
QString installRoot()
{
    const QString env = qEnvironmentVariable("QUORVIA_INSTALL_ROOT");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

QString workFolder(const QString& root) { return root + QStringLiteral("/.quorvia-update"); }
QString stagingFolder(const QString& root) { return workFolder(root) + QStringLiteral("/staging"); }
QString shippedRecordPath(const QString& root) { return workFolder(root) + QStringLiteral("/shipped-before"); }

// Needs every file already in the staging folder and no journal in the tree. It works in stages:
// check and plan, prepare the work files, write the journal, move the files, commit. A failure
// before the journal only drops work files; a later one goes through rollBack.
bool swapIn(const QString& root, const QStringList& files, const QByteArray& shippedBefore, QString* error,
            const StepHook& hook)
{
    auto step = [&](const QString& what) {
        if (hook && !hook(what)) {
            // Callers build their message from errno, so a refused step needs a value there, as a
            // failed system call would leave one.
            errno = EIO;
            return false;
        }
        return true;
    };
    // The backup folder may still hold the only copies of files an earlier swap moved away; a new
    // journal would lose the way back to them.
    if (existsNoFollow(journalPath(root)))
        return swapFail(error, journalPath(root) + QStringLiteral(": an earlier update is not finished"));
    const QDir tree(root);
    const QDir staging(stagingFolder(root));
    const QDir backup(backupFolder(root));

    // what the swap will do, worked out before anything changes
    Journal j;
    for (const QString& name : files) {
        if (!qv::zip::unsafeEntryName(name).isEmpty())
            return swapFail(error, name + QStringLiteral(": not inside the tree"));
        bool folder = false;
        if (!existsNoFollow(staging.filePath(name), &folder) || folder)
            return swapFail(error, staging.filePath(name) + QStringLiteral(": not staged"));
        // Recorded before any move, because afterwards the disk no longer shows whether the file
        // was there.
        const bool existed = existsNoFollow(tree.filePath(name), &folder);
        if (existed && folder)
            return swapFail(error, tree.filePath(name) + QStringLiteral(": is a folder"));
        j.files.push_back({name, existed});
        const QStringList parts = name.split(QLatin1Char('/'));
        QString sub;
        // Walks the parent folders and leaves out the file name: "share/quorvia/x" checks "share",
        // then "share/quorvia". Parents therefore come before children in createdFolders, as mkdir
        // needs. A link in place of a folder is refused, since it could lead out of the tree.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            sub += (i ? QStringLiteral("/") : QString()) + parts[i];
            if (!existsNoFollow(tree.filePath(sub)) && !j.createdFolders.contains(sub))
                j.createdFolders << sub;
            else if (existsNoFollow(tree.filePath(sub), &folder) && !folder)
                return swapFail(error, tree.filePath(sub) + QStringLiteral(": not a folder"));
        }
    }

    // before the journal nothing in the tree has changed: a failure only drops the
    // work files
    auto giveUp = [&](const QString& why) {
        ::unlink(osName(pendingRecordPath(root)).constData());
        removeTree(backupFolder(root));
        return swapFail(error, why);
    };
    // Made ahead of the journal, so that the backup renames later find their folders.
    for (const JournalFile& f : j.files)
        if (f.existed && !QDir().mkpath(QFileInfo(backup.filePath(f.name)).absolutePath()))
            return giveUp(backup.filePath(f.name) + QStringLiteral(": cannot create its folder"));
    QString writeError;
    if (!shippedBefore.isEmpty()) {
        if (!step(QStringLiteral("record")))
            return giveUp(pendingRecordPath(root) + QStringLiteral(": ") + swapReason());
        // Kept under the pending name, which refreshShippedFiles does not read, until
        // finishCommitted hands it over.
        if (!writeWhole(pendingRecordPath(root), shippedBefore, &writeError))
            return giveUp(writeError);
    }
    if (!step(QStringLiteral("journal")))
        return giveUp(journalPath(root) + QStringLiteral(": ") + swapReason());
    // Has to be on the disk before the first mkdir or rename, or an interruption would leave
    // changes that recovery knows nothing about.
    if (!writeWhole(journalPath(root), journalText(j), &writeError))
        return giveUp(writeError);

    // from here on a failure rolls back through the journal
    auto undo = [&](const QString& why) {
        QString rollbackError;
        if (!rollBack(root, j, &rollbackError))
            return swapFail(error, why + QStringLiteral("; rolling back failed: ") + rollbackError);
        return swapFail(error, why);
    };
    for (const QString& d : j.createdFolders)
        if (!step(QStringLiteral("folder ") + d) || ::mkdir(osName(tree.filePath(d)).constData(), 0700) != 0)
            return undo(tree.filePath(d) + QStringLiteral(": ") + swapReason());
    // Between the two renames the target does not exist. If the swap stops there, the journal says
    // "replace" and the saved copy is found, so rollBack puts it back.
    for (const JournalFile& f : j.files) {
        const QString target = tree.filePath(f.name);
        if (f.existed) {
            if (!step(QStringLiteral("backup ") + f.name) ||
                ::rename(osName(target).constData(), osName(backup.filePath(f.name)).constData()) != 0)
                return undo(target + QStringLiteral(": ") + swapReason());
        }
        if (!step(QStringLiteral("place ") + f.name) ||
            ::rename(osName(staging.filePath(f.name)).constData(), osName(target).constData()) != 0)
            return undo(target + QStringLiteral(": ") + swapReason());
    }
    // Flushes the new folders' entries and the root's before the journal can say committed.
    for (const QString& d : j.createdFolders)
        syncDir(tree.filePath(d));
    syncDir(root);
    j.committed = true;
    QString commitError;
    // This rename of the journal is the point of no return: before it recovery rolls back, after
    // it recovery completes. When the write fails, the journal on the disk still says swapping,
    // and rollBack does not look at j.committed. commitError is empty when the hook refused the
    // step, so errno supplies the reason.
    if (!step(QStringLiteral("commit")) || !writeWhole(journalPath(root), journalText(j), &commitError))
        return undo(commitError.isEmpty() ? journalPath(root) + QStringLiteral(": ") + swapReason() : commitError);
    // the new version is in place; what is left is tidying, which the next start
    // finishes when it is interrupted
    finishCommitted(root, nullptr);
    return true;
}

// Must not run between unpacking and swapIn: without a journal it takes the staging folder for a
// leftover and deletes it.
Recovery recoverInterruptedSwap(const QString& root, QString* error)
{
    const QString journal = journalPath(root);
    if (!existsNoFollow(journal)) {
        // an unpack that never reached the swap leaves only its staging folder
        ::unlink(osName(journal + QStringLiteral(".tmp")).constData());
        ::unlink(osName(pendingRecordPath(root)).constData());
        removeTree(stagingFolder(root));
        removeTree(backupFolder(root));
        ::rmdir(osName(workFolder(root)).constData());
        return Recovery::Nothing;
    }
    Journal j;
    // Nothing is touched in this case: the backups stay, and swapIn keeps refusing while the
    // journal is there.
    if (!readJournal(journal, j)) {
        swapFail(error, journal + QStringLiteral(": unreadable"));
        return Recovery::Failed;
    }
    if (j.committed)
        return finishCommitted(root, error) ? Recovery::Completed : Recovery::Failed;
    return rollBack(root, j, error) ? Recovery::RolledBack : Recovery::Failed;
}

// The empty result marks a failure only; an empty file still has a hash of 64 digits.
QByteArray fileSha256(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f))
        return {};
    return h.result().toHex();
}

// Compares three hashes per file. With "aa" recorded and "bb" shipped now, a copy hashing to "aa"
// is replaced, one with "bb" is skipped, and one with "cc" is kept with the new version beside it.
// A failed file does not stop the others.
QStringList refreshShippedFiles(const QString& root, const QString& programFolder, QString* error)
{
    QFile record(shippedRecordPath(root));
    if (!record.open(QIODevice::ReadOnly))
        return {};
    const auto rows = parseRecord(record.readAll());
    record.close();
    const QDir shipped(root + QStringLiteral("/share/quorvia"));
    const QDir program(programFolder);
    QStringList keptAside;
    bool ok = true;
    for (const auto& [before, name] : rows) {
        const QString copy = program.filePath(name);
        const QString fresh = shipped.filePath(name);
        if (!QFileInfo::exists(copy) || !QFileInfo::exists(fresh))
            continue; // a missing copy is copied by the start as every missing shipped file
        // An unreadable copy gives an empty hash, which never equals a recorded one, so it is not
        // overwritten as an unchanged copy.
        const QByteArray now = fileSha256(copy);
        const QByteArray freshHash = fileSha256(fresh);
        if (now == freshHash)
            continue;
        QFile in(fresh);
        if (!in.open(QIODevice::ReadOnly)) {
            ok = swapFail(error, fresh + QStringLiteral(": ") + in.errorString());
            continue;
        }
        const QByteArray bytes = in.readAll();
        if (now == before) {
            // the user's copy is the version shipped before: it becomes the new one,
            // keeping its mode
            const QFile::Permissions mode = QFileInfo(copy).permissions();
            // writeWhole creates its file with mode 0600, so the mode read above is set again
            // afterwards.
            if (!writeWhole(copy, bytes, error))
                ok = false;
            else
                QFile::setPermissions(copy, mode);
        } else if (writeWhole(copy + QStringLiteral(".new"), bytes, error)) {
            keptAside << name + QStringLiteral(".new");
        } else {
            ok = false;
        }
    }
    // After a failure the record stays for another call; copies already replaced then match the
    // shipped hash and are skipped. The work folder goes only if it is empty.
    if (ok) {
        QFile::remove(shippedRecordPath(root));
        ::rmdir(osName(workFolder(root)).constData());
    }
    return keptAside;
}

} // namespace qv::update
