#pragma once
// Opening a window of another subsystem. A subsystem's window never links the
// library of another subsystem: it asks here by the window's class name, and the
// top layer (app/) registers at start how each window is opened. A window whose
// opener is not registered (not built yet, or not in a test program) cannot be
// opened: its button stays disabled (hasOpener).
#include <QString>
#include <QVariantMap>
#include <functional>

class QWidget;

namespace qv {

// Opens (creates and shows, or raises) the window; args are the set-methods'
// values by name. Returns the window, or nullptr when it was not opened.
using WindowOpener = std::function<QWidget*(QWidget* parent, const QVariantMap& args)>;

void registerOpener(const QString& className, WindowOpener opener);
bool hasOpener(const QString& className);
QWidget* openWindow(const QString& className, QWidget* parent = nullptr, const QVariantMap& args = {});
// Forgets every opener (tests).
void clearOpeners();

} // namespace qv
