// Fuzz target of the updater's reading of a release: the bytes as the manifest and
// as the package (a zip file), its entries listed and checked. A manifest read has
// its three fields; a package whose entries pass holds files in bin/ and
// share/quorvia/ only, none of them leaving the install tree.
#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "UpdatePackage.h"
#include "ZipArchive.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto m = update::parseManifest(bytes)) {
        fuzzCheck(!m->version.isEmpty() && m->size >= 0, "a manifest read has its version and size");
        fuzzCheck(m->sha256.size() == 64, "a manifest read has its hash");
    }

    const QString path = fuzzFile(QStringLiteral("update.data"), data, size);
    if (path.isEmpty())
        return 0;
    QString error;
    const std::vector<zip::EntryInfo> entries = zip::listEntries(path, &error);
    const QStringList names = update::packageFileNames(path);
    fuzzCheck(names.size() <= qsizetype(entries.size()), "the memo names no more files than the archive holds");
    if (update::refuseEntries(entries).isEmpty()) {
        fuzzCheck(!entries.empty(), "an empty package is refused");
        for (const zip::EntryInfo& e : entries) {
            fuzzCheck(zip::unsafeEntryName(e.name).isEmpty(), "a package's entry stays in the tree");
            fuzzCheck(!e.isLink && !e.isSpecial, "a package holds files and folders only");
            fuzzCheck(e.name.startsWith(QStringLiteral("bin/")) || e.name.startsWith(QStringLiteral("share/quorvia/")) ||
                          e.isFolder,
                      "a package's file lies in bin/ or share/quorvia/");
        }
    }
    return 0;
}
