#include "AppPaths.h"

#include "PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace qv {

static QString withSlash(QString p)
{
    p = QDir::cleanPath(p);
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

QString programFolder()
{
    const QByteArray home = qgetenv("QUORVIA_HOME");
    if (!home.isEmpty()) {
        makePrivateDir(QString::fromLocal8Bit(home));
        return withSlash(QDir(QString::fromLocal8Bit(home)).absolutePath());
    }
    const QString exeDir = QCoreApplication::applicationDirPath();
    QFileInfo fi(exeDir);
    if (!exeDir.isEmpty() && fi.isWritable())
        return withSlash(exeDir);
    const QString data = QDir::homePath() + QStringLiteral("/.local/share/quorvia");
    makePrivateDir(data);
    return withSlash(data);
}

QString shippedFolder()
{
    const QByteArray env = qgetenv("QUORVIA_SHARE");
    if (!env.isEmpty())
        return withSlash(QString::fromLocal8Bit(env));
    const QString exeDir = QCoreApplication::applicationDirPath();
    for (const QString& c : {exeDir + QStringLiteral("/../share/quorvia"), exeDir + QStringLiteral("/share/quorvia")})
        if (QFileInfo(c).isDir())
            return withSlash(QFileInfo(c).canonicalFilePath());
    return withSlash(exeDir);
}

QString userStateFolder()
{
    const QString state = QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME"));
    return (!state.isEmpty() && QDir::isAbsolutePath(state) ? state : QDir::homePath() + QStringLiteral("/.local/state")) +
           QStringLiteral("/quorvia");
}

QString installedMarkerName() { return QStringLiteral(".quorvia-installed"); }

bool installShippedFiles(QString* error)
{
    const QString to = programFolder();
    const QString from = shippedFolder();
    // the version check hands a downloaded update over through this folder (one
    // that cannot be made is reported there, "不存在目录update")
    (void)makePrivateDir(to + QStringLiteral("update"));
    if (QDir(from) == QDir(to))
        return true;
    bool allCopied = true;
    const bool firstStart = !QFile::exists(to + installedMarkerName());
    // a copy is written under a part name and renamed when whole: the parts of a
    // start that was cut off are cleared, and what they were for is copied again
    QSet<QString> cleared;
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString rel = QDir(from).relativeFilePath(src);
        if (const QString folder = QFileInfo(to + rel).absolutePath(); !cleared.contains(folder)) {
            cleared.insert(folder);
            removeAbandonedParts(folder);
        }
        if (!firstStart && rel == QLatin1String("MassNote.emp"))
            continue;
        const QString dst = to + rel;
        if (QFile::exists(dst))
            continue;
        if (rel == QLatin1String("MassNote.emp") && QFile::exists(to + QStringLiteral("MassNote.mdb")))
            continue;
        QString why;
        if (!makePrivateDir(QFileInfo(dst).absolutePath()) || !copyPrivateFile(src, dst, &why)) {
            if (allCopied && error)
                *error = rel + QStringLiteral(": ") + (why.isEmpty() ? QStringLiteral("cannot make the folder") : why);
            allCopied = false;
        }
    }
    // without a template the first start is not done: once the shipped files are
    // whole again, a later start makes the database
    if (firstStart && allCopied && !QFile::exists(from + QStringLiteral("MassNote.emp")) &&
        !QFile::exists(to + QStringLiteral("MassNote.mdb"))) {
        if (error)
            *error = QStringLiteral("MassNote.emp: 程序的安装文件中没有模板数据库（") + from + QStringLiteral("）");
        allCopied = false;
    }
    if (firstStart && allCopied && !writePrivateFile(to + installedMarkerName(), "Quorvia program folder\n")) {
        if (error)
            *error = installedMarkerName() + QStringLiteral(": cannot be written");
        allCopied = false;
    }
    return allCopied;
}

} // namespace qv
