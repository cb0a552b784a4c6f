/*
 * Builds signed update releases and the install trees they are tried on. Items become zip bytes
 * through a python3 child, a manifest records the size and SHA-256 of those bytes, and the
 * manifest is signed; the three parts can then be written to a folder. Signing and the public key
 * share one key pair per process, made on first use. The tree helpers write, copy and snapshot
 * folders so that tests can compare them.
 */
#include "ReleaseKit.h"

#include "ReleaseKey.h"
#include "UpdatePackage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sodium.h>

#include <sys/stat.h>

namespace relkit {

namespace {
struct KeyPair {
    QByteArray pub = QByteArray(crypto_sign_PUBLICKEYBYTES, 0);
    QByteArray sec = QByteArray(crypto_sign_SECRETKEYBYTES, 0);
    KeyPair()
    {
        if (sodium_init() < 0)
            ADD_FAILURE() << "libsodium";
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(pub.data()), reinterpret_cast<unsigned char*>(sec.data()));
    }
};

// The first call makes the pair and puts the address of its public half in the updater's override,
// so a test must reach sign or testPublicKey before the updater checks a signature. The pair is
// static because that pointer has to stay valid.
const KeyPair& keys()
{
    static const KeyPair k;
    // the updater trusts this program's key instead of the maker's
    static const bool trusted = [] {
        qv::update::detail::releaseKeyOverride() = &k.pub;
        return true;
    }();
    (void)trusted;
    return k;
}

// The mode goes in the upper 16 bits of external_attr, where Unix zips keep it: 0100644 is 0x81A4,
// stored as 0x81A40000. create_system 3 marks the entry as made on Unix, and 0x10 is the DOS
// folder bit. The fixed time keeps the clock out of the bytes.
const char* const kZipScript = R"(
import base64, json, sys, zipfile
items = json.load(sys.stdin)
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for it in items:
        info = zipfile.ZipInfo(it['name'], (2026, 1, 2, 3, 4, 6))
        info.create_system = 3
        info.external_attr = it['mode'] << 16
        if it['name'].endswith('/'):
            info.external_attr |= 0x10
        z.writestr(info, base64.b64decode(it['data']))
)";
} // namespace

QByteArray makeZip(const std::vector<ZipItem>& items)
{
    QJsonArray list;
    for (const auto& it : items)
        list.append(QJsonObject{{QStringLiteral("name"), it.name},
                                {QStringLiteral("data"), QString::fromLatin1(it.data.toBase64())},
                                {QStringLiteral("mode"), int(it.mode)}});
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("p.zip"));
    QProcess py;
    py.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kZipScript), out});
    py.write(QJsonDocument(list).toJson());
    // json.load reads to the end of its input, so without this the script would wait until the
    // timeout.
    py.closeWriteChannel();
    if (!py.waitForFinished(30000) || py.exitCode() != 0) {
        ADD_FAILURE() << "zipfile failed: " << py.readAllStandardError().toStdString();
        return {};
    }
    QFile f(out);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray testPublicKey() { return keys().pub; }

QByteArray sign(const QByteArray& bytes)
{
    QByteArray sig(crypto_sign_BYTES, 0);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(bytes.constData()), quint64(bytes.size()),
                         reinterpret_cast<const unsigned char*>(keys().sec.constData()));
    return sig;
}

// A 3-byte package of version 3.7.6 gives the lines version=3.7.6, size=3 and sha256= with the
// hash in hex. Only this text is signed; the package is tied to the signature through its size and
// hash.
QByteArray manifestFor(const QByteArray& package, const QString& version)
{
    return "version=" + version.toUtf8() + "\nsize=" + QByteArray::number(package.size()) +
           "\nsha256=" + QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex() + '\n';
}

Release makeRelease(const QByteArray& package, const QString& version)
{
    Release r{package, manifestFor(package, version), {}};
    r.signature = sign(r.manifest);
    return r;
}

bool writeBytes(const QString& path, const QByteArray& bytes, unsigned mode)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    // Closing flushes the buffered bytes. chmod then sets the mode exactly, as the umask does not
    // apply to it.
    f.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

void writeRelease(const QString& folder, const Release& r)
{
    const QDir d(folder);
    d.mkpath(QStringLiteral("."));
    const std::pair<const char*, const QByteArray*> parts[] = {
        {"update.data", &r.package}, {"update.manifest", &r.manifest}, {"update.manifest.sig", &r.signature}};
    for (const auto& [name, bytes] : parts) {
        // Removed first, so that an empty part does not leave an earlier release's file in the
        // folder.
        QFile::remove(d.filePath(QLatin1String(name)));
        if (!bytes->isEmpty()) {
            EXPECT_TRUE(writeBytes(d.filePath(QLatin1String(name)), *bytes));
        }
    }
}

// The database has no counterpart in newVersionItems, so a change to it after an install shows up
// as a difference from this tree.
void makeOldTree(const QString& root)
{
    EXPECT_TRUE(writeBytes(root + QStringLiteral("/bin/quorvia"), "#!/bin/sh\necho old quorvia\n", 0755));
    EXPECT_TRUE(writeBytes(root + QStringLiteral("/bin/renovo"), "#!/bin/sh\necho old renovo\n", 0755));
    EXPECT_TRUE(writeBytes(root + QStringLiteral("/bin/MassNote.mdb"), "SQLite format 3 with the shop's data", 0600));
    EXPECT_TRUE(writeBytes(root + QStringLiteral("/share/quorvia/helpcustom.html"), "<p>old help</p>"));
    EXPECT_TRUE(writeBytes(root + QStringLiteral("/share/quorvia/ComPorts.ini"), "[COM]\r\nPort=COM1\r\n"));
}

std::vector<ZipItem> newVersionItems()
{
    return {{QStringLiteral("bin/quorvia"), "#!/bin/sh\necho new quorvia\n", 0100755},
            {QStringLiteral("bin/renovo"), "#!/bin/sh\necho new renovo\n", 0100755},
            {QStringLiteral("share/quorvia/helpcustom.html"), "<p>new help</p>"},
            {QStringLiteral("share/quorvia/ComPorts.ini"), "[COM]\r\nPort=COM3\r\n"},
            {QStringLiteral("share/quorvia/forms/"), {}, 040755},
            {QStringLiteral("share/quorvia/forms/bill.tpl"), "bill template v2"}};
}

QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo fi(path);
        const QString rel = base.relativeFilePath(path);
        // Links are tested first because isDir follows them: a link to a folder would be recorded
        // as a folder.
        if (fi.isSymLink()) {
            out.insert(rel, "link " + QFile::encodeName(fi.symLinkTarget()));
        } else if (fi.isDir()) {
            out.insert(rel, "folder");
        } else {
            QFile f(path);
            const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
            // The prefix tells a file holding the word "folder" from a real folder. Of the mode
            // only the run permission is kept, so 0644 and 0600 look alike.
            out.insert(rel, QByteArray(fi.isExecutable() ? "x " : "- ") + bytes);
        }
    }
    return out;
}

void copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QDir().mkpath(to);
    const QDir base(from);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo fi(path);
        const QString target = to + QLatin1Char('/') + base.relativeFilePath(path);
        if (fi.isDir()) {
            QDir().mkpath(target);
        } else {
            // QFile::copy does not replace an existing file, so the target tree should start out
            // empty.
            QFile::copy(path, target);
            QFile::setPermissions(target, fi.permissions());
        }
    }
}

} // namespace relkit

// In the global namespace, as QMap is, so that GoogleTest finds it by argument-dependent lookup.
// Values are cut to 40 bytes.
void PrintTo(const QMap<QString, QByteArray>& tree, std::ostream* os)
{
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        *os << "\n  " << it.key().toStdString() << ": " << it.value().left(40).toStdString();
}
