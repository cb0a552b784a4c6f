/*
 * Decides whether a downloaded release may be installed, and installs it. installPackage() goes
 * from the signature to the manifest's fields, then to version, size, hash and entry names, each
 * step relying on the ones before it. Only then does it unpack into a staging folder, set file
 * modes there and hand the list of files to swapIn(). A refusal comes back as an InstallResult
 * with ok false and a reason for the memo. Once staging exists, failures go through dropStaging(),
 * which clears it away.
 */
#include "UpdatePackage.h"

#include "ReleaseKey.h"
#include "VersionNumber.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sodium.h>

namespace qv::update {

namespace {

// The last three are the side files SQLite keeps next to a database; replacing one could damage
// the data as surely as replacing the database.
const QStringList kDatabaseFiles{QStringLiteral("MassNote.mdb"), QStringLiteral("MassNote.mdb-journal"),
                                 QStringLiteral("MassNote.mdb-wal"), QStringLiteral("MassNote.mdb-shm")};

// The closing slash is part of the test: "bin/tool" passes, "binary/tool" does not.
bool isInstallArea(const QString& name)
{
    return name.startsWith(QLatin1String("bin/")) || name.startsWith(QLatin1String("share/quorvia/"));
}

// "share/" is allowed only as a parent folder; a file directly in it is refused by
// isInstallArea().
bool isAreaFolder(const QString& folder)
{
    return folder == QLatin1String("bin/") || folder == QLatin1String("share/") ||
           folder == QLatin1String("share/quorvia/") || isInstallArea(folder);
}

// ok tells a file that cannot be opened from one that is empty, as both give empty bytes.
QByteArray readAllOf(const QString& path, bool* ok)
{
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly);
    return *ok ? f.readAll() : QByteArray();
}

InstallResult refused(const QString& reason)
{
    InstallResult r;
    r.reason = reason;
    return r;
}

} // namespace

// Lines may come in any order, unknown keys are skipped and a repeated key replaces the earlier
// value. trimmed() also takes off the '\r' of Windows line ends.
std::optional<Manifest> parseManifest(const QByteArray& text)
{
    Manifest m;
    bool haveSize = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype eq = line.indexOf('=');
        // Covers a line without '=' and one with nothing before it; either rejects the whole
        // manifest.
        if (eq <= 0)
            return std::nullopt;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        if (key == "version") {
            m.version = QString::fromUtf8(value);
        } else if (key == "size") {
            // The whole value must be a number: "12x" and "-1" both leave haveSize false.
            m.size = value.toLongLong(&haveSize);
            haveSize = haveSize && m.size >= 0;
        } else if (key == "sha256") {
            m.sha256 = value.toLower();
        }
    }
    const bool hexHash = m.sha256.size() == 64 &&
                         std::all_of(m.sha256.begin(), m.sha256.end(), [](char c) { return std::isxdigit(uchar(c)); });
    // Comparing the version with itself only asks whether compareVersions() can read it.
    if (!compareVersions(m.version, m.version) || !haveSize || !hexHash)
        return std::nullopt;
    return m;
}

bool signatureMatches(const QByteArray& manifest, const QByteArray& sig, const QByteArray& publicKey)
{
    // libsodium takes the signature and key as bare pointers and would read past shorter ones, so
    // the lengths are tested first. sodium_init() returns 1 when already initialised, so only a
    // negative result is a failure.
    if (sig.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES || sodium_init() < 0)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.constData()),
                                       reinterpret_cast<const unsigned char*>(manifest.constData()),
                                       quint64(manifest.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

// The first bad entry refuses the whole package, and the returned text names it.
QString refuseEntries(const std::vector<qv::zip::EntryInfo>& entries)
{
    if (entries.empty())
        return QStringLiteral("升级包是空的");
    QStringList seen;
    for (const auto& e : entries) {
        const QString why = qv::zip::unsafeEntryName(e.name);
        if (!why.isEmpty())
            return e.name + QStringLiteral("：不在程序目录内（") + why + QStringLiteral("）");
        if (e.isLink)
            return e.name + QStringLiteral("：是符号链接");
        if (e.isSpecial)
            return e.name + QStringLiteral("：是设备文件");
        // A folder's name ends in '/', which cleanPath() would remove, so it is cut off before the
        // comparison.
        const QString plain = e.isFolder ? e.name.chopped(1) : e.name;
        // "bin//a" or "bin/./a" would change under cleanPath() and is refused. Later tests compare
        // names as text, so one file must not have two spellings.
        if (QDir::cleanPath(plain) != plain || plain.isEmpty())
            return e.name + QStringLiteral("：名称不规范");
        if (e.isFolder) {
            if (!isAreaFolder(e.name))
                return e.name + QStringLiteral("：不在 bin/ 或 share/quorvia/ 内");
            continue;
        }
        if (!isInstallArea(e.name))
            return e.name + QStringLiteral("：不在 bin/ 或 share/quorvia/ 内");
        // The mask keeps the file type bits: 0100644 gives 0100000, a regular file, while a pipe's
        // 0010644 gives 0010000 and is refused. Entries without a mode or type pass.
        if (e.unixMode != 0 && (e.unixMode & 0170000) != 0 && (e.unixMode & 0170000) != 0100000)
            return e.name + QStringLiteral("：不是普通文件");
        // Only the last part of the name counts, without regard to case, so
        // "share/quorvia/massnote.MDB" is refused as well.
        const QString base = QFileInfo(e.name).fileName();
        for (const QString& db : kDatabaseFiles)
            if (base.compare(db, Qt::CaseInsensitive) == 0)
                return e.name + QStringLiteral("：不能覆盖数据库");
        if (seen.contains(e.name))
            return e.name + QStringLiteral("：重复");
        seen << e.name;
    }
    // Folders are not added to seen, so a package of folders alone counts as empty.
    if (seen.isEmpty())
        return QStringLiteral("升级包是空的");
    return {};
}

// Folder entries are listed too; only blank names are left out.
QStringList packageFileNames(const QString& archive)
{
    QStringList out;
    for (const auto& e : qv::zip::listEntries(archive))
        if (!e.name.trimmed().isEmpty())
            out << e.name;
    return out;
}

InstallResult installPackage(const InstallRequest& request)
{
    const QDir update(request.updateFolder);
    const QString archive = update.filePath(QStringLiteral("update.data"));
    bool ok = false;
    const QByteArray manifestBytes = readAllOf(update.filePath(QStringLiteral("update.manifest")), &ok);
    if (!ok)
        return refused(QStringLiteral("缺少升级包的清单 update.manifest"));
    const QByteArray sig = readAllOf(update.filePath(QStringLiteral("update.manifest.sig")), &ok);
    if (!ok)
        return refused(QStringLiteral("缺少升级包清单的签名 update.manifest.sig"));
    const QByteArray key = request.publicKey.isEmpty() ? releasePublicKey() : request.publicKey;
    if (key.isEmpty())
        return refused(QStringLiteral("本程序构建时没有设置发布密钥，不能安装升级包"));
    if (!signatureMatches(manifestBytes, sig, key))
        return refused(QStringLiteral("升级包清单的签名不正确"));
    const auto manifest = parseManifest(manifestBytes);
    if (!manifest)
        return refused(QStringLiteral("升级包的清单不完整"));
    const auto cmp = compareVersions(manifest->version, request.ownVersion);
    // The version must be strictly higher, so a correctly signed release that is older or the same
    // is refused.
    if (!cmp || *cmp <= 0)
        return refused(QStringLiteral("升级包的版本 ") + manifest->version + QStringLiteral(" 不比本机程序 ") +
                       request.ownVersion + QStringLiteral(" 新"));
    // The size costs little to compare, so a cut-off package is refused before the whole file is
    // hashed.
    if (QFileInfo(archive).size() != manifest->size)
        return refused(QStringLiteral("升级包的大小与清单不符"));
    if (fileSha256(archive) != manifest->sha256)
        return refused(QStringLiteral("升级包的校验值与清单不符"));
    QString error;
    const auto entries = qv::zip::listEntries(archive, &error);
    // An archive that lists nothing but reports no error goes on to refuseEntries(), which calls
    // it empty.
    if (entries.empty() && !error.isEmpty())
        return refused(QStringLiteral("升级包无法读取：") + error);
    if (const QString why = refuseEntries(entries); !why.isEmpty())
        return refused(why);

    // an earlier update left unfinished is settled before this one starts
    if (recoverInterruptedSwap(request.root, &error) == Recovery::Failed)
        return refused(QStringLiteral("上次升级未完成：") + error);
    const QString staging = stagingFolder(request.root);
    if (!QDir().mkpath(staging))
        return refused(staging + QStringLiteral("：无法创建"));
    auto dropStaging = [&](const QString& why) {
        QDir(staging).removeRecursively();
        // rmdir() removes only an empty folder.
        QDir().rmdir(workFolder(request.root)); // unless it holds a record
        return refused(why);
    };
    if (request.hook && !request.hook(QStringLiteral("unpack")))
        return dropStaging(staging + QStringLiteral("：写入失败"));
    // Unpacking touches only staging; the installed files stay as they are until swapIn().
    if (!qv::zip::extractAll(archive, staging, {.keepExecutable = true, .sync = true}, &error))
        return dropStaging(QStringLiteral("解压失败：") + error);

    InstallResult r;
    QByteArray shippedBefore;
    const QDir tree(request.root);
    for (const auto& e : entries) {
        if (e.isFolder)
            continue;
        // The name is relative, so it fits both staging and the tree.
        r.files << e.name;
        // the shipped files a start copies into the program folder: their old
        // version is remembered, so a copy the user never changed is refreshed
        if (e.name.startsWith(QLatin1String("share/quorvia/")) && QFileInfo::exists(tree.filePath(e.name))) {
            // Must run before swapIn(), while the old file is still in place.
            // "share/quorvia/a/b.txt" becomes the line "hash, tab, a/b.txt"; a file that cannot be
            // hashed is left out.
            const QByteArray hash = fileSha256(tree.filePath(e.name));
            if (!hash.isEmpty())
                shippedBefore += hash + '\t' + e.name.mid(int(qstrlen("share/quorvia/"))).toUtf8() + '\n';
        }
        // a replaced file keeps its mode, with the package's execute bit
        const QString target = tree.filePath(e.name);
        if (QFileInfo::exists(target)) {
            // Execute is given to the owner and to those who may already read: an installed 0640
            // with a packaged 0755 becomes 0750. If the package has no execute bit, an installed
            // 0750 becomes 0640. A file new to the tree skips this step.
            QFile::Permissions p = QFileInfo(target).permissions();
            if (e.unixMode & 0111)
                p |= QFile::ExeOwner | (p & QFile::ReadGroup ? QFile::ExeGroup : QFile::Permissions())
                     | (p & QFile::ReadOther ? QFile::ExeOther : QFile::Permissions());
            else
                p &= ~(QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ExeUser);
            QFile::setPermissions(QDir(staging).filePath(e.name), p);
        }
    }
    if (!swapIn(request.root, r.files, shippedBefore, &error, request.hook))
        return dropStaging(error);
    r.ok = true;
    return r;
}

} // namespace qv::update
