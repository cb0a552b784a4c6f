#pragma once
// Files and folders the program makes hold customer data and password hashes:
// they are made for the user alone (folders 0700, files 0600). A folder or file
// that exists already keeps its mode: the user or the administrator chose it.
#include <QByteArray>
#include <QString>

namespace qv {

// Makes the folder and any missing parent, each new one with mode 0700. True when
// the folder exists afterwards.
bool makePrivateDir(const QString& path);

// Copies a file to a path that does not exist yet; the copy has mode 0600. Fails,
// leaving nothing behind, when the target exists or cannot be written.
// error, when given, receives the reason of a failure.
bool copyPrivateFile(const QString& from, const QString& to, QString* error = nullptr);

// Replaces the file's contents in one step (nothing half-written is ever seen). A
// new file gets mode 0600; an existing one keeps its mode.
bool writePrivateFile(const QString& path, const QByteArray& bytes);

// True when the folder can hold what must be this user's alone: a folder owned by
// the user that neither the group nor others may write to.
bool isPrivateFolder(const QString& path);

} // namespace qv
