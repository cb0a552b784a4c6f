// Fuzz target of the restore of a backup archive: the bytes as the chosen zip
// file, listed and unpacked into the restore's folder. What is unpacked stays in
// that folder: nothing appears beside it, and no link is made.
#include "BackupRules.h"
#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "ZipArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString archive = fuzzFile(QStringLiteral("backup.zip"), data, size);
    if (archive.isEmpty())
        return 0;
    const QDir base(fuzzFolder().path());
    // the restore's folder sits in a folder of its own, beside nothing else
    const QString outer = base.filePath(QStringLiteral("outer"));
    QDir(outer).removeRecursively();
    QDir().mkpath(outer);
    const QString folder = QDir(outer).filePath(QStringLiteral("tempUnzip"));

    QString listError;
    const auto entries = qv::zip::listEntries(archive, &listError);
    QString error;
    const bool ok = qv::backup::UnzipTo(folder, archive, &error);
    fuzzCheck(ok || !error.isEmpty(), "a refused archive says why");
    if (ok)
        fuzzCheck(!entries.empty(), "an archive unpacked has entries");
    fuzzCheck(QDir(outer).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) ==
                  QStringList{QStringLiteral("tempUnzip")},
              "nothing is unpacked beside the folder");
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        fuzzCheck(!fi.isSymLink(), "no link is unpacked");
        fuzzCheck(fi.isFile() || fi.isDir(), "only files and folders are unpacked");
    }
    return 0;
}
