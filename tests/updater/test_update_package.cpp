// Installing a package into the install tree: checked whole before anything is
// unpacked, swapped in whole or not at all.
#include "ReleaseKit.h"
#include "UpdatePackage.h"
#include "VersionNumber.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

using relkit::ZipItem;
using namespace Qt::StringLiterals;

namespace {

// Each test writes a release into the update folder, calls install() on an old tree marked as
// 3.7.5, and compares the tree with what it expects. Refusals and failures are judged by a
// snapshot taken beforehand, which must be equal afterwards. The folders lie in a temporary
// directory that goes away with the fixture.
class Install : public ::testing::Test {
protected:
    void SetUp() override
    {
        relkit::testPublicKey(); // trusts the test key
        root = tmp.filePath(u"tree"_s);
        update = tmp.filePath(u"update"_s);
        relkit::makeOldTree(root);
    }
    // The hook is asked before the install goes on at each named step; returning false makes that
    // step fail. Without a hook the install runs undisturbed.
    qv::update::InstallResult install(const qv::update::StepHook& hook = {})
    {
        return qv::update::installPackage({root, update, u"3.7.5"_s, {}, hook});
    }
    QTemporaryDir tmp;
    QString root;
    QString update;
};

TEST_F(Install, GoodPackageReplacesEveryFileKeepsExecutableBitsAndLandsInSubfolders)
{
    relkit::writeRelease(update, relkit::makeRelease(relkit::makeZip(relkit::newVersionItems()), u"3.7.6"_s));
    const auto r = install();
    ASSERT_TRUE(r.ok) << r.reason.toStdString();
    const QDir t(root);
    for (const ZipItem& it : relkit::newVersionItems()) {
        // A name ending in a slash is a folder entry. It has no content to compare, so it only has
        // to exist as a folder.
        if (it.name.endsWith(u'/')) {
            EXPECT_TRUE(QFileInfo(t.filePath(it.name)).isDir()) << it.name.toStdString();
            continue;
        }
        QFile f(t.filePath(it.name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << it.name.toStdString();
        EXPECT_EQ(f.readAll(), it.data) << it.name.toStdString();
        // 0100 is the owner's execute bit. The test works both ways: programs must be executable,
        // and plain files must not become so.
        EXPECT_EQ(QFileInfo(f).isExecutable(), (it.mode & 0100) != 0) << it.name.toStdString();
    }
    EXPECT_EQ(r.files.size(), 5);
    // the database beside the program is left alone, and nothing of the work is left
    QFile db(t.filePath(u"bin/MassNote.mdb"_s));
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    EXPECT_TRUE(db.readAll().endsWith("the shop's data"));
    // The staging folder must be gone altogether, while in the work folder only the journal and
    // the backup are required to be gone.
    EXPECT_FALSE(QFileInfo::exists(qv::update::stagingFolder(root)));
    EXPECT_FALSE(QFileInfo::exists(qv::update::workFolder(root) + u"/journal"_s));
    EXPECT_FALSE(QFileInfo::exists(qv::update::workFolder(root) + u"/backup"_s));
    // the installed program, run, is the new one
    QProcess p;
    // Running the file shows that content and execute bit are right together.
    p.start(t.filePath(u"bin/quorvia"_s), {});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.readAllStandardOutput(), "new quorvia\n");
}

// Each release is refused before anything is unpacked, and the tree stays byte for
// byte as it was.
TEST_F(Install, RefusedReleasesLeaveTheTreeAsItWas)
{
    const QByteArray good = relkit::makeZip(relkit::newVersionItems());
    // Adds one bad entry to an otherwise good package and signs the result properly. Size,
    // checksum and signature all match, so the refusal must come from the entry itself.
    auto withItem = [&](ZipItem extra) {
        auto items = relkit::newVersionItems();
        items.push_back(std::move(extra));
        return relkit::makeRelease(relkit::makeZip(items), u"3.7.6"_s);
    };
    struct Case {
        const char* what;
        relkit::Release release;
    };
    relkit::Release flipped = relkit::makeRelease(good, u"3.7.6"_s);
    // The length stays the same, so the size check cannot catch this one and the checksum has to.
    flipped.package[flipped.package.size() / 2] = char(flipped.package[flipped.package.size() / 2] ^ 0x01);
    relkit::Release wrongSig = relkit::makeRelease(good, u"3.7.6"_s);
    wrongSig.signature[0] = char(wrongSig.signature[0] ^ 0x80);
    relkit::Release unsigned_ = relkit::makeRelease(good, u"3.7.6"_s);
    unsigned_.signature.clear();
    relkit::Release otherManifest = relkit::makeRelease(good, u"3.7.6"_s);
    // The package is the same and its checksum still fits. Only the version in the manifest
    // differs, and the signature does not cover it.
    otherManifest.manifest = relkit::manifestFor(good, u"3.8.0"_s); // signed for 3.7.6
    relkit::Release truncated = relkit::makeRelease(good, u"3.7.6"_s);
    // The manifest still states the full size, which is ten bytes more than the file has.
    truncated.package.chop(10);
    const std::vector<Case> cases = {
        {"one byte changed in the package", flipped},
        {"wrong signature", wrongSig},
        {"manifest without signature", unsigned_},
        {"manifest changed after signing", otherManifest},
        {"package shorter than its manifest", truncated},
        {"same version", relkit::makeRelease(good, u"3.7.5"_s)},
        {"same version with another spelling", relkit::makeRelease(good, u"3.7.5.0"_s)},
        {"older version", relkit::makeRelease(good, u"3.7.4"_s)},
        {"older version by number", relkit::makeRelease(good, u"3.7.04"_s)},
        {"version that is no number", relkit::makeRelease(good, u"3.8-beta"_s)},
        {"entry ../x", withItem({u"../x"_s, "escaped"})},
        {"entry bin/../../x", withItem({u"bin/../../x"_s, "escaped"})},
        {"entry /etc/x", withItem({u"/etc/x"_s, "absolute"})},
        {"symbolic link", withItem({u"bin/libhelper.so"_s, "/etc/passwd", 0120777})},
        {"device", withItem({u"bin/tty"_s, {}, 0020666})},
        {"other folder", withItem({u"etc/x"_s, "outside"})},
        {"file beside the areas", withItem({u"share/other/x"_s, "outside"})},
        {"the database", withItem({u"bin/MassNote.mdb"_s, "empty shop"})},
        {"the database's journal", withItem({u"share/quorvia/massnote.mdb-journal"_s, "journal"})},
        {"empty package", relkit::makeRelease(relkit::makeZip({}), u"3.7.6"_s)},
        {"only folders", relkit::makeRelease(relkit::makeZip({{u"bin/"_s, {}, 040755}}), u"3.7.6"_s)},
        {"not a zip", relkit::makeRelease("this is no archive", u"3.7.6"_s)},
    };
    // Taken once for all the cases, so a change that slips through in one of them is not accepted
    // as the starting point of the next.
    const auto before = relkit::snapshot(root);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        relkit::writeRelease(update, c.release);
        const auto r = install();
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.reason.isEmpty());
        EXPECT_EQ(relkit::snapshot(root), before);
    }
}

// A write failure at each step of the unpack and the swap: the tree is as before.
TEST_F(Install, AFailureAtAnyStepLeavesTheTreeAsItWas)
{
    relkit::writeRelease(update, relkit::makeRelease(relkit::makeZip(relkit::newVersionItems()), u"3.7.6"_s));
    const auto before = relkit::snapshot(root);
    // the steps of a whole install, seen on a copy of the tree
    QStringList steps;
    {
        // The recording run succeeds and so changes its tree. It gets a copy, and root stays at
        // the old version for the failing runs.
        const QString copy = tmp.filePath(u"copy"_s);
        relkit::copyTree(root, copy);
        ASSERT_TRUE(qv::update::installPackage({copy, update, u"3.7.5"_s, {}, [&](const QString& s) {
                                                    steps << s;
                                                    return true;
                                                }})
                        .ok);
    }
    // These make sure that the recorded list really covers unpacking, journal, backup, placing and
    // commit. With an empty list the loop below would pass without testing anything.
    ASSERT_TRUE(steps.contains(u"unpack"_s));
    ASSERT_TRUE(steps.contains(u"journal"_s));
    ASSERT_TRUE(steps.contains(u"backup bin/quorvia"_s));
    ASSERT_TRUE(steps.contains(u"place share/quorvia/forms/bill.tpl"_s));
    ASSERT_TRUE(steps.contains(u"commit"_s));
    for (const QString& failing : steps) {
        SCOPED_TRACE(failing.toStdString());
        // Everything before the failing step is really carried out, so late steps such as the
        // commit test the way back with files already swapped. Each round relies on the one before
        // having restored the tree.
        const auto r = install([&](const QString& s) { return s != failing; });
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.reason.isEmpty());
        EXPECT_EQ(relkit::snapshot(root), before);
    }
}

// A disk that fills up while the package is unpacked.
TEST_F(Install, AFullDiskLeavesTheTreeAsItWas)
{
    const QString small = tmp.filePath(u"small"_s);
    QDir().mkpath(small);
    // Mounting needs privileges that an ordinary user lacks, in which case the test is skipped.
    if (::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=128k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    // Unmounts however the test body is left, and does so before the fixture removes the temporary
    // directory that holds the mount point.
    struct Unmount {
        QString at;
        ~Unmount() { ::umount(QFile::encodeName(at).constData()); }
    } unmount{small};
    // Only the tree moves to the small disk. The update folder stays outside, so writing the
    // release cannot be what runs out of space.
    root = small + u"/tree"_s;
    relkit::makeOldTree(root);
    auto items = relkit::newVersionItems();
    // 400 KiB is more than three times the 128 KiB of the disk, so the unpacked file cannot fit.
    QByteArray big(400 * 1024, '\0');
    // Each byte is the low eight bits of the mix: i = 1 gives 0xEF, i = 2 gives 0xDE. The largest
    // product, 409599 * 7919, is above the range of a signed int but fits an unsigned one.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char((unsigned(i) * 7919u) ^ (unsigned(i) >> 5)); // does not compress to nothing
    items.push_back({u"bin/libbig.so"_s, big, 0100755});
    relkit::writeRelease(update, relkit::makeRelease(relkit::makeZip(items), u"3.7.6"_s));
    const auto before = relkit::snapshot(root);
    const auto r = install();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(relkit::snapshot(root), before);
}

TEST(VersionNumbers, CompareByNumber)
{
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> cmp;
    };
    // 3.7.10 is above 3.7.9, though as text it would sort below. Outer spaces are ignored and
    // missing parts are zero. A letter, an empty text, an empty part or a minus sign makes the
    // pair incomparable, which is nullopt and not "older".
    const Case cases[] = {
        {"3.7.10", "3.7.9", 1}, {"3.7.5", "3.7.5", 0}, {" 3.7.5 ", "3.7.5", 0}, {"3.7", "3.7.0", 0},
        {"3.7.5", "3.8", -1},   {"10.0", "9.9.9", 1},  {"3.7.a", "3.7", std::nullopt},
        {"", "1", std::nullopt}, {"3..7", "3.7", std::nullopt}, {"-1", "0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const auto got = qv::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        // Stops before the expected value is read when only one side has a result.
        ASSERT_EQ(got.has_value(), c.cmp.has_value());
        if (got) {
            // Only the sign counts, so the comparison may return any negative or positive number.
            EXPECT_EQ(*got < 0 ? -1 : *got > 0 ? 1 : 0, *c.cmp);
        }
    }
}

TEST(ReleaseSigning, TheSigningScriptMakesAReleaseTheUpdaterAccepts)
{
    // The result is also non-zero when python3 itself cannot be started, so that case is skipped
    // too.
    if (QProcess::execute(u"/usr/bin/python3"_s, {u"-c"_s, u"import nacl.signing"_s}) != 0)
        GTEST_SKIP() << "python3-nacl is not installed";
    QTemporaryDir tmp;
    const QString script = qEnvironmentVariable("QUORVIA_SOURCE_DIR") + u"/scripts/sign-release.py"_s;
    ASSERT_TRUE(QFileInfo::exists(script)) << script.toStdString();
    const QString secret = tmp.filePath(u"release.key"_s);
    QProcess keygen;
    keygen.start(u"/usr/bin/python3"_s, {script, u"keygen"_s, secret});
    ASSERT_TRUE(keygen.waitForFinished(30000));
    ASSERT_EQ(keygen.exitCode(), 0) << keygen.readAllStandardError().toStdString();
    // The script prints the public key as hex text: 64 digits become the 32 bytes checked next.
    const QByteArray publicKey = QByteArray::fromHex(keygen.readAllStandardOutput().trimmed());
    ASSERT_EQ(publicKey.size(), 32);
    // The secret key file must not be readable by the group or by others.
    EXPECT_EQ(QFileInfo(secret).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    const QByteArray package = relkit::makeZip(relkit::newVersionItems());
    ASSERT_TRUE(relkit::writeBytes(tmp.filePath(u"update.data"_s), package));
    QProcess sign;
    sign.start(u"/usr/bin/python3"_s, {script, u"sign"_s, u"--key"_s, secret, u"--version"_s, u"3.7.6"_s,
                                       tmp.filePath(u"update.data"_s)});
    ASSERT_TRUE(sign.waitForFinished(30000));
    ASSERT_EQ(sign.exitCode(), 0) << sign.readAllStandardError().toStdString();
    // The script puts the manifest and the signature beside the package it was given.
    QFile m(tmp.filePath(u"update.manifest"_s));
    QFile s(tmp.filePath(u"update.manifest.sig"_s));
    ASSERT_TRUE(m.open(QIODevice::ReadOnly));
    ASSERT_TRUE(s.open(QIODevice::ReadOnly));
    const QByteArray manifest = m.readAll();
    const QByteArray sig = s.readAll();
    EXPECT_TRUE(qv::update::signatureMatches(manifest, sig, publicKey));
    // The same signature must fail under another key, which shows that the check before it depends
    // on the key.
    EXPECT_FALSE(qv::update::signatureMatches(manifest, sig, relkit::testPublicKey()));
    const auto parsed = qv::update::parseManifest(manifest);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->version, u"3.7.6"_s);
    EXPECT_EQ(parsed->size, package.size());
}

} // namespace
