#pragma once
// The program's entry routine: format check, single instance, data module, login,
// the long-lived windows, the message loop and the orderly end.
#include <QString>
#include <functional>

class QApplication;

namespace qv {

// Runs the whole program on an existing application object; returns the exit code.
int quorviaMain(QApplication& app);

// The regional format check; true when the user chose to end the program.
bool checkRegionalFormats();

// Called by the entry routine at each stage of the shut-down; tests watch it.
void setShutdownObserver(std::function<void(const QString& stage)> observer);

} // namespace qv
