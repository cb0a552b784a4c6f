#pragma once
// Starting the program when the user logs on: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<name>.desktop, ~/.config/autostart when the
// variable is unset or not an absolute path). The entry's presence is the setting.
#include <QString>
#include <QStringList>

namespace qv {

// The folder of the user's autostart entries.
QString autoStartFolder();
// The entry file for the name, e.g. ".../autostart/STARTCRM.desktop".
QString autoStartFile(const QString& name);
bool autoStartExists(const QString& name);

// Writes (replacing) the entry that starts program with the arguments. False with
// the reason in error when the file cannot be written.
bool writeAutoStart(const QString& name, const QString& title, const QString& program, const QStringList& args,
                    QString* error = nullptr);
// Removes the entry; true when it is gone afterwards (also when there was none).
bool removeAutoStart(const QString& name);

// The Exec= value for program and arguments, quoted and escaped as the desktop
// entry format asks (the program always in double quotes).
QString desktopExecValue(const QString& program, const QStringList& args);

} // namespace qv
