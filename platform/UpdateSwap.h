#pragma once
// Swapping a new version of the program's files into the install tree, whole or
// not at all, and rolling back a swap that was interrupted.
//
// The install tree is the folder above the programs' folder (`bin/quorvia`,
// `bin/renovo`, `share/quorvia/...`). The updater unpacks a package into a staging
// folder inside the tree, then swaps the files one by one by renames: each file
// replaced is first moved into a backup folder. A journal, written before the first
// rename, lists every file and whether it existed; it is replaced atomically by a
// committed journal when the last file is in place. A journal still in its first
// state means an interrupted swap: whichever program starts next (the main program
// or the updater, each while it holds the single-instance lock) moves everything
// back before it does anything else.
#include <QString>
#include <QStringList>
#include <functional>

namespace qv::update {

// The install tree of the running program: $QUORVIA_INSTALL_ROOT when set, else the
// folder above the executable's folder. No trailing '/'.
QString installRoot();
// The updater's work folder in a tree (staging, backup, journal, the record of the
// shipped files replaced).
QString workFolder(const QString& root);
QString stagingFolder(const QString& root);

// Called before every change to the disk a swap makes, with a short name of the
// step; a false answer makes that step fail as a write would. Tests inject
// failures and interruptions through it; the program passes none.
using StepHook = std::function<bool(const QString& step)>;

// Moves the files (names relative to the tree, '/' between folders) from the
// staging folder into the tree. On any failure everything is moved back and the
// reason is in error. shippedBefore, when not empty, is the record of the shipped
// files replaced ("<sha256 hex>\t<name under share/quorvia/>" lines); it becomes
// the program's to read only when the swap commits.
bool swapIn(const QString& root, const QStringList& files, const QByteArray& shippedBefore, QString* error,
            const StepHook& hook = {});

enum class Recovery { Nothing, RolledBack, Completed, Failed };
// Finishes what a swap left: a journal not committed is rolled back, a committed
// one cleaned up. Safe to run again after being interrupted itself.
Recovery recoverInterruptedSwap(const QString& root, QString* error = nullptr);

// SHA-256 of a file as lower-case hex; empty when it cannot be read.
QByteArray fileSha256(const QString& path);

// The shipped files an update replaced: each copy in the program folder that still
// equals the version shipped before is replaced by the new one; a copy the user
// changed is kept and the new version written beside it as NAME.new. Returns the
// names written as .new. The record is removed once it has been applied.
QStringList refreshShippedFiles(const QString& root, const QString& programFolder, QString* error = nullptr);
// The record file refreshShippedFiles reads.
QString shippedRecordPath(const QString& root);

} // namespace qv::update
