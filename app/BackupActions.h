#pragma once
// The file dialogs of the manual backup and the restore; tests replace them. An
// empty answer is a cancel.
#include <QString>
#include <functional>

class QWidget;

namespace qv::backupui {
// The save dialog of the backup: initial folder, proposed name -> chosen path.
std::function<QString(QWidget*, const QString&, const QString&)>& saveChooser();
// The open dialog of the restore: initial folder -> chosen file.
std::function<QString(QWidget*, const QString&)>& openChooser();
// Runs work on a thread of its own while the event loop goes on (the windows stay
// painted and usable); returns when it is done.
void runBeside(const std::function<void()>& work);
} // namespace qv::backupui
