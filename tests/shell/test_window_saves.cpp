// Windows call their subsystem's save function, which owns the transaction: no
// source file that defines members of a window class opens a qv::db::Transaction.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

QString sourceRoot()
{
    const QString set = qEnvironmentVariable("QUORVIA_SOURCE_DIR");
    return set.isEmpty() ? QStringLiteral(QUORVIA_SOURCE_ROOT) : set;
}

QString readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

const QStringList kFolders{u"app"_s,       u"customers"_s, u"history"_s, u"devicelink"_s,
                           u"telephony"_s, u"shell"_s,     u"updater"_s};

// The classes of a folder that are windows (derived from a Qt window class).
QSet<QString> windowClasses(const QString& folder)
{
    static const QRegularExpression decl(
        uR"(class\s+(\w+)\s*(?:final\s*)?:\s*public\s+(?:QDialog|QWidget|QMainWindow|QFrame)\b)"_s);
    QSet<QString> out;
    QDirIterator it(folder, {u"*.h"_s}, QDir::Files);
    while (it.hasNext()) {
        auto m = decl.globalMatch(readAll(it.next()));
        while (m.hasNext())
            out.insert(m.next().captured(1));
    }
    return out;
}

TEST(WindowSaves, NoWindowFileOpensATransaction)
{
    ASSERT_FALSE(sourceRoot().isEmpty());
    static const QRegularExpression tx(uR"(\bTransaction\s+\w+\s*[({])"_s);
    QStringList offenders;
    int windowFiles = 0;
    for (const QString& name : kFolders) {
        const QString folder = sourceRoot() + u'/' + name;
        const QSet<QString> windows = windowClasses(folder);
        QDirIterator it(folder, {u"*.cpp"_s}, QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString text = readAll(path);
            // a member defined at the start of a line: "void TFEditPerson::save(", "TFLogin::TFLogin("
            bool isWindowFile = false;
            for (const QString& w : windows)
                if (text.contains(QRegularExpression(u"(^|\\n)[A-Za-z_][^\\n=;(]*\\b"_s + w + u"::~?\\w+\\("_s))) {
                    isWindowFile = true;
                    break;
                }
            if (!isWindowFile)
                continue;
            ++windowFiles;
            if (tx.match(text).hasMatch())
                offenders << QDir(sourceRoot()).relativeFilePath(path);
        }
    }
    EXPECT_GT(windowFiles, 20); // the scan found the windows
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(u", "_s).toStdString();
}

} // namespace
