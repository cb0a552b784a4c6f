/*
 * Writes zip archives with minizip, lists them and unpacks them. Writing copies the source files
 * in blocks into a part file, which takes the target's name once minizip has closed it without an
 * error. Reading goes through an Unz handle and currentInfo, which listEntries and extractAll
 * share, so both judge the same decoded name and type. extractAll walks the archive twice: a
 * listing that can refuse it, then the unpacking. Failures go through fail, which stores the
 * reason.
 */
#include "ZipArchive.h"

#include "CodePage.h"
#include "PrivateFiles.h"
#include "WorkSteps.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zip.h>

namespace qv::zip {

namespace {

constexpr unsigned kUtf8Names = 0x800; // general purpose flag: names in UTF-8
constexpr qint64 kZip64From = 0xFFFFFFFFLL;

// Gives false in every case, so that a caller can store the reason and return, or clear its ok
// flag, in one expression. A null error drops the text.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QString systemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool addFile(zipFile zf, const Entry& e, int level, QString* error)
{
    QFile in(e.source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, e.source + QStringLiteral(": ") + in.errorString());
    zip_fileinfo info{};
    const QDateTime m = QFileInfo(e.source).lastModified();
    info.tmz_date.tm_sec = uInt(m.time().second());
    info.tmz_date.tm_min = uInt(m.time().minute());
    info.tmz_date.tm_hour = uInt(m.time().hour());
    info.tmz_date.tm_mday = uInt(m.date().day());
    // minizip counts months from 0, QDate from 1: March is 3 there and 2 here.
    info.tmz_date.tm_mon = uInt(m.date().month() - 1);
    info.tmz_date.tm_year = uInt(m.date().year());
    info.external_fa = uLong(0100600) << 16; // a plain file, the owner's alone
    const QByteArray name = e.name.toUtf8();
    // A plain zip header keeps 0xFFFFFFFF as the mark for a size stored elsewhere, so a file from
    // that size on needs zip64. This is settled before the data is written because the local
    // header must reserve the room: 4294967295 bytes give 1, one byte less gives 0.
    const int zip64 = in.size() >= kZip64From ? 1 : 0;
    // Negative window bits give raw deflate without a zlib header, as zip wants it. The version is
    // 3 (Unix) in the high byte and 20 (zip 2.0) in the low one; without the 3, currentInfo would
    // ignore the mode set above.
    if (zipOpenNewFileInZip4_64(zf, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, level, 0,
                                -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, (3u << 8) | 20u, kUtf8Names,
                                zip64) != ZIP_OK)
        return fail(error, e.name + QStringLiteral(": cannot add"));
    QByteArray buf(1 << 20, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const qint64 n = in.read(buf.data(), buf.size());
        if (n < 0) {
            ok = fail(error, e.source + QStringLiteral(": ") + in.errorString());
            break;
        }
        if (n == 0)
            break;
        qv::steps::step("archive block");
        if (zipWriteInFileInZip(zf, buf.constData(), unsigned(n)) != ZIP_OK) {
            ok = fail(error, e.name + QStringLiteral(": ") + systemReason());
            break;
        }
    }
    // The entry is closed after a failed read or write too; testing ok keeps that first reason
    // from being replaced.
    if (zipCloseFileInZip(zf) != ZIP_OK && ok)
        ok = fail(error, e.name + QStringLiteral(": ") + systemReason());
    return ok;
}

QString entryName(const QByteArray& raw, unsigned long flag)
{
    // The separator is replaced after decoding, since a double-byte code page can use the byte
    // 0x5C as the second half of a character.
    QString name = (flag & kUtf8Names) ? QString::fromUtf8(raw) : fromCodePage(raw);
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}

// Owns the minizip handle, so the early returns of listEntries and extractAll close the archive. f
// is null when the open failed and must be tested first; a copy would close the handle twice.
struct Unz {
    unzFile f = nullptr;
    explicit Unz(const QString& path) : f(unzOpen64(QFile::encodeName(path).constData())) {}
    ~Unz()
    {
        if (f)
            unzClose(f);
    }
};

// Reads the current entry's header.
bool currentInfo(unzFile f, EntryInfo& out, unz_file_info64& info)
{
    char name[4096];
    if (unzGetCurrentFileInfo64(f, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    // size_filename is the stored length, which may exceed the buffer, so it is held to 4095: a
    // name of 5000 bytes is cut there.
    out.name = entryName(QByteArray(name, int(qMin<uLong>(info.size_filename, sizeof name - 1))), info.flag);
    out.isFolder = out.name.endsWith(QLatin1Char('/'));
    // The high byte of the version names the system that wrote the entry, 3 for Unix. The upper 16
    // bits of the external attributes are taken as a file mode for that system alone; otherwise
    // isLink and isSpecial stay false and unixMode 0.
    const unsigned host = unsigned(info.version >> 8);
    const unsigned mode = unsigned(info.external_fa >> 16);
    // a symbolic link stored by a Unix program: its target is the entry's data
    out.isLink = host == 3 && (mode & S_IFMT) == S_IFLNK;
    out.unixMode = host == 3 ? mode : 0;
    const unsigned type = mode & S_IFMT;
    out.isSpecial = host == 3 && (type == S_IFCHR || type == S_IFBLK || type == S_IFIFO || type == S_IFSOCK);
    return true;
}

} // namespace

bool writeArchive(const QString& path, const std::vector<Entry>& entries, int level, QString* error)
{
    if (isForeignSymlink(path))
        return fail(error, path + QStringLiteral(": a link of another user"));
    // the new archive is written as a part beside its target (by its name, while the part
    // is held) and renamed over it when whole
    PartFile part(path);
    QString why;
    if (!part.open(&why))
        return fail(error, why);
    const QString tmpPath = part.partPath();
    zipFile zf = zipOpen64(QFile::encodeName(tmpPath).constData(), APPEND_STATUS_CREATE);
    if (!zf)
        return fail(error, tmpPath + QStringLiteral(": ") + systemReason());
    bool ok = true;
    for (const Entry& e : entries) {
        if (!addFile(zf, e, level, error)) {
            ok = false;
            break;
        }
    }
    // zipClose writes the central directory and frees zf, so it runs after a failed entry too, and
    // before the commit: an earlier rename would put an archive without its directory in place.
    if (zipClose(zf, nullptr) != ZIP_OK && ok)
        ok = fail(error, tmpPath + QStringLiteral(": ") + systemReason());
    if (!ok)
        return false;
    if (!part.commit(&why))
        return fail(error, why);
    return true;
}

std::vector<EntryInfo> listEntries(const QString& path, QString* error)
{
    std::vector<EntryInfo> out;
    Unz u(path);
    if (!u.f) {
        fail(error, path + QStringLiteral(": not a zip archive"));
        return out;
    }
    int rc = unzGoToFirstFile(u.f);
    while (rc == UNZ_OK) {
        EntryInfo e;
        unz_file_info64 info;
        if (!currentInfo(u.f, e, info)) {
            fail(error, path + QStringLiteral(": damaged entry"));
            // A partial list would look like a whole one, so the entries read so far are dropped.
            return {};
        }
        out.push_back(std::move(e));
        rc = unzGoToNextFile(u.f);
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE) {
        fail(error, path + QStringLiteral(": damaged directory"));
        return {};
    }
    return out;
}

QString unsafeEntryName(const QString& name)
{
    // Works on a copy with '/' alone, so both separators are judged alike. Parts are compared
    // whole: a/../b is refused even though it resolves to b, while a..b passes.
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.isEmpty() || n == QStringLiteral("/"))
        return QStringLiteral("empty name");
    if (n.startsWith(QLatin1Char('/')))
        return QStringLiteral("absolute path");
    if (n.size() >= 2 && n.at(1) == QLatin1Char(':'))
        return QStringLiteral("drive letter");
    if (n.contains(QChar(0)))
        return QStringLiteral("NUL in name");
    const QStringList parts = n.split(QLatin1Char('/'));
    for (const QString& p : parts)
        if (p == QStringLiteral(".."))
            return QStringLiteral("leaves the folder");
    return {};
}

bool extractAll(const QString& path, const QString& folder, QString* error)
{
    return extractAll(path, folder, ExtractOptions{}, error);
}

bool extractAll(const QString& path, const QString& folder, const ExtractOptions& options, QString* error)
{
    // the whole archive is looked at before anything is written
    const std::vector<EntryInfo> entries = listEntries(path, error);
    // The list is empty after a failed listing or for an archive without entries. A reason left by
    // listEntries is kept, otherwise the missing entries are named; both branches give false.
    if (entries.empty())
        return error && !error->isEmpty() ? false : fail(error, path + QStringLiteral(": no entries"));
    for (const EntryInfo& e : entries) {
        if (e.isLink)
            return fail(error, e.name + QStringLiteral(": symbolic link"));
        if (e.isSpecial)
            return fail(error, e.name + QStringLiteral(": device, pipe or socket"));
        const QString why = unsafeEntryName(e.name);
        if (!why.isEmpty())
            return fail(error, e.name + QStringLiteral(": ") + why);
    }
    const QDir root(folder);
    Unz u(path);
    if (!u.f)
        return fail(error, path + QStringLiteral(": not a zip archive"));
    QByteArray buf(1 << 20, Qt::Uninitialized);
    int rc = unzGoToFirstFile(u.f);
    while (rc == UNZ_OK) {
        EntryInfo e;
        unz_file_info64 info;
        if (!currentInfo(u.f, e, info))
            return fail(error, path + QStringLiteral(": damaged entry"));
        // the names were checked above; the archive is read a second time, so the
        // checks run again on what is written
        if (e.isLink || e.isSpecial || !unsafeEntryName(e.name).isEmpty())
            return fail(error, e.name + QStringLiteral(": refused"));
        const QString out = QDir::cleanPath(root.absoluteFilePath(e.name));
        if (e.isFolder) {
            if (!makePrivateDir(out))
                return fail(error, out + QStringLiteral(": cannot create"));
        } else {
            // An archive may hold a file without an entry for its folder, or before it, so the
            // parent folders are made here too.
            if (!makePrivateDir(QFileInfo(out).absolutePath()))
                return fail(error, QFileInfo(out).absolutePath() + QStringLiteral(": cannot create"));
            // no link in the folder is followed: a file is made anew
            ::unlink(QFile::encodeName(out).constData());
            const bool executable = options.keepExecutable && (e.unixMode & 0111) != 0;
            // O_EXCL makes the open fail if something is still at the path, which is also how a
            // failed unlink shows. Of two entries with one name the later replaces the earlier. A
            // stored mode of 0755 gives 0700 with keepExecutable and 0600 without it.
            const int fd = ::open(QFile::encodeName(out).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                  executable ? 0700 : 0600);
            if (fd < 0)
                return fail(error, out + QStringLiteral(": ") + systemReason());
            if (unzOpenCurrentFile(u.f) != UNZ_OK) {
                ::close(fd);
                return fail(error, e.name + QStringLiteral(": cannot read"));
            }
            bool ok = true;
            for (;;) {
                const int n = unzReadCurrentFile(u.f, buf.data(), unsigned(buf.size()));
                if (n < 0) {
                    ok = fail(error, e.name + QStringLiteral(": damaged data"));
                    break;
                }
                if (n == 0)
                    break;
                qv::steps::step("unpacked block");
                if (::write(fd, buf.constData(), size_t(n)) != n) {
                    ok = fail(error, out + QStringLiteral(": ") + systemReason());
                    break;
                }
            }
            // a wrong checksum shows at the close of the entry
            if (unzCloseCurrentFile(u.f) != UNZ_OK && ok)
                ok = fail(error, e.name + QStringLiteral(": damaged data"));
            // The flush needs the open descriptor, so it stands before the close. The close runs
            // whatever happened before, and can itself report a write that failed late.
            if (ok && options.sync && ::fsync(fd) != 0)
                ok = fail(error, out + QStringLiteral(": ") + systemReason());
            if (::close(fd) != 0 && ok)
                ok = fail(error, out + QStringLiteral(": ") + systemReason());
            if (!ok)
                return false;
        }
        rc = unzGoToNextFile(u.f);
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE)
        return fail(error, path + QStringLiteral(": damaged directory"));
    return true;
}

bool hasArchiveSignature(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // A shorter file gives fewer bytes: two are enough to match PK, while Rar! needs the four.
    const QByteArray head = f.read(4);
    return head.startsWith("PK") || head == QByteArrayLiteral("Rar!");
}

} // namespace qv::zip
