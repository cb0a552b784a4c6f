// The shipped files in the program folder after an update: a copy the user never
// changed becomes the new version, a changed one is kept with the new version
// beside it.
#include "ReleaseKit.h"
#include "UpdatePackage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(ShippedFiles, UnchangedCopiesAreRefreshedAndEditedOnesKeptWithTheNewBeside)
{
    relkit::testPublicKey();
    QTemporaryDir tmp;
    const QString root = tmp.filePath(u"tree"_s);
    const QString program = tmp.filePath(u"home"_s);
    relkit::makeOldTree(root);
    // the first start copied the shipped files; the user then edited the ports
    ASSERT_TRUE(relkit::writeBytes(program + u"/helpcustom.html"_s, "<p>old help</p>", 0600));
    ASSERT_TRUE(relkit::writeBytes(program + u"/ComPorts.ini"_s, "[COM]\r\nPort=COM7\r\n", 0600));
    relkit::writeRelease(tmp.filePath(u"update"_s),
                         relkit::makeRelease(relkit::makeZip(relkit::newVersionItems()), u"3.7.6"_s));
    ASSERT_TRUE(qv::update::installPackage({root, tmp.filePath(u"update"_s), u"3.7.5"_s, {}, {}}).ok);

    const QStringList aside = qv::update::refreshShippedFiles(root, program);
    EXPECT_EQ(aside, QStringList{u"ComPorts.ini.new"_s});
    EXPECT_EQ(readFile(program + u"/helpcustom.html"_s), "<p>new help</p>");
    EXPECT_FALSE(QFileInfo(program + u"/helpcustom.html"_s).permissions() & (QFile::ReadGroup | QFile::ReadOther));
    EXPECT_EQ(readFile(program + u"/ComPorts.ini"_s), "[COM]\r\nPort=COM7\r\n");
    EXPECT_EQ(readFile(program + u"/ComPorts.ini.new"_s), "[COM]\r\nPort=COM3\r\n");
    // the new shipped file no copy existed for is left to the start's copying
    EXPECT_FALSE(QFileInfo::exists(program + u"/forms/bill.tpl"_s));
    // said once: the next start finds nothing to do
    EXPECT_TRUE(qv::update::refreshShippedFiles(root, program).isEmpty());
    EXPECT_EQ(readFile(program + u"/ComPorts.ini"_s), "[COM]\r\nPort=COM7\r\n");
}

TEST(ShippedFiles, TwoUpdatesBeforeAStartCompareWithTheVersionTheCopyCameFrom)
{
    relkit::testPublicKey();
    QTemporaryDir tmp;
    const QString root = tmp.filePath(u"tree"_s);
    const QString program = tmp.filePath(u"home"_s);
    relkit::makeOldTree(root);
    ASSERT_TRUE(relkit::writeBytes(program + u"/helpcustom.html"_s, "<p>old help</p>", 0600));
    relkit::writeRelease(tmp.filePath(u"update"_s),
                         relkit::makeRelease(relkit::makeZip(relkit::newVersionItems()), u"3.7.6"_s));
    ASSERT_TRUE(qv::update::installPackage({root, tmp.filePath(u"update"_s), u"3.7.5"_s, {}, {}}).ok);
    relkit::writeRelease(tmp.filePath(u"update"_s),
                         relkit::makeRelease(relkit::makeZip({{u"share/quorvia/helpcustom.html"_s, "<p>v3</p>"}}),
                                             u"3.7.7"_s));
    ASSERT_TRUE(qv::update::installPackage({root, tmp.filePath(u"update"_s), u"3.7.6"_s, {}, {}}).ok);
    EXPECT_TRUE(qv::update::refreshShippedFiles(root, program).isEmpty());
    EXPECT_EQ(readFile(program + u"/helpcustom.html"_s), "<p>v3</p>");
}

} // namespace
