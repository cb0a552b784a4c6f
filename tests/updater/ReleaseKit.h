#pragma once
// Releases for the updater tests: zip packages written by Python's zipfile (which
// stores "..", absolute names, links and devices as they are given), manifests
// signed with a key made for this test program, and install trees to compare.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <ostream>
#include <vector>

namespace relkit {

struct ZipItem {
    QString name;
    QByteArray data;
    unsigned mode = 0100644; // Unix mode with its type bits
};
QByteArray makeZip(const std::vector<ZipItem>& items);

// The signing key of this test program, whose public half the updater trusts.
QByteArray testPublicKey();
QByteArray sign(const QByteArray& bytes);
QByteArray manifestFor(const QByteArray& package, const QString& version);

struct Release {
    QByteArray package;
    QByteArray manifest;
    QByteArray signature;
};
Release makeRelease(const QByteArray& package, const QString& version);
// Writes update.data, update.manifest and update.manifest.sig (an empty part is
// left out).
void writeRelease(const QString& folder, const Release& r);

// The tree as installed: bin/quorvia and bin/renovo (executable), the database
// bin/MassNote.mdb, share/quorvia/helpcustom.html and share/quorvia/ComPorts.ini.
void makeOldTree(const QString& root);
// The package of the next version: both programs, both shipped files and a new
// file in a subfolder, share/quorvia/forms/bill.tpl.
std::vector<ZipItem> newVersionItems();

// Every file and folder under root with its bytes and whether its owner may run
// it, to compare trees byte for byte.
QMap<QString, QByteArray> snapshot(const QString& root);
// Copies a tree (files and folders, modes kept).
void copyTree(const QString& from, const QString& to);

bool writeBytes(const QString& path, const QByteArray& bytes, unsigned mode = 0644);

} // namespace relkit

// the trees in a failed comparison, one file a line
void PrintTo(const QMap<QString, QByteArray>& tree, std::ostream* os);
