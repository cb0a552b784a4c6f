#pragma once
// The updater's rules below its window: the signed manifest of a release, the
// entries a package may hold, and the install of a package into the install tree,
// whole or not at all.
//
// A release on the server: update.data (the zip package), update.manifest (UTF-8
// lines "version=", "size=", "sha256=" describing update.data) and
// update.manifest.sig (the 64-byte Ed25519 signature of the manifest's bytes, made
// with the maker's release key; the public key is a build setting, platform/ReleaseKey.h).
#include "ReleaseKey.h"
#include "UpdateSwap.h"
#include "ZipArchive.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qv::update {

struct Manifest {
    QString version;
    qint64 size = -1;
    QByteArray sha256; // lower-case hex
};

// The manifest's fields; nullopt when one is missing or malformed.
std::optional<Manifest> parseManifest(const QByteArray& text);
// True when sig is the Ed25519 signature of manifest under the 32-byte key.
bool signatureMatches(const QByteArray& manifest, const QByteArray& sig, const QByteArray& publicKey);

// Why the package's entries may not be installed, or empty: every file must lie in
// bin/ or share/quorvia/; absolute names, "..", links, devices, other folders and
// the database or its journal refuse the whole package, as does an empty one.
QString refuseEntries(const std::vector<qv::zip::EntryInfo>& entries);

struct InstallRequest {
    QString root;         // the install tree
    QString updateFolder; // where update.data and its manifest were downloaded
    QString ownVersion;   // the installed version; the package must be newer
    QByteArray publicKey; // empty: releasePublicKey()
    StepHook hook{};      // see UpdateSwap.h
};

struct InstallResult {
    bool ok = false;
    QString reason;    // why it failed, for the memo
    QStringList files; // the files installed, relative to the tree
};

// Checks the signature, the package's size and hash, the version and the entries
// before anything is unpacked; then unpacks into the staging folder and swaps the
// files in. The caller holds the main program's lock throughout.
InstallResult installPackage(const InstallRequest& request);

// The package's file names in the order of the archive (for the memo), empty when
// it cannot be read.
QStringList packageFileNames(const QString& archive);

} // namespace qv::update
