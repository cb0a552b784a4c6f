#pragma once
// The file dialogs of the manual backup and the restore; tests replace them. An
// empty answer is a cancel.
#include <QString>
#include <functional>

class QWidget;

namespace qv::backupui {
// Runs work on a thread of its own while the event loop goes on (the windows stay
// painted and usable); returns when it is done.
void runBeside(const std::function<void()>& work);
} // namespace qv::backupui
