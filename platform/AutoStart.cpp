/*
 * Makes a program start at login by keeping a desktop entry in the user's autostart folder, and
 * can find or remove that entry. Within the folder the name gives the file, so the same name must
 * be used to write, test and remove it. The command line passes through two layers, quoting per
 * argument and then escaping of the whole value, in the reverse of the order in which a reader
 * undoes them.
 */
#include "AutoStart.h"

#include "PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qv {

namespace {

// Quotes one argument of an Exec line: inside double quotes, " ` $ and \ are
// preceded by a backslash.
QString quoteArgument(const QString& arg, bool always)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument needs quotes too, or it would vanish from the line.
    bool needs = always || arg.isEmpty();
    for (const QChar c : arg)
        if (reserved.contains(c))
            needs = true;
    QString out = arg;
    out.replace(QLatin1Char('%'), QStringLiteral("%%")); // '%' starts a field code
    if (!needs)
        return out;
    QString quoted;
    for (const QChar c : out) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The string escapes of a desktop entry value, applied after the quoting.
QString escapeValue(const QString& value)
{
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

QString autoStartFolder()
{
    QString base = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    // A relative path is treated as if the variable were unset.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base) + QStringLiteral("/autostart");
}

QString autoStartFile(const QString& name) { return autoStartFolder() + QLatin1Char('/') + name + QStringLiteral(".desktop"); }

bool autoStartExists(const QString& name) { return QFileInfo::exists(autoStartFile(name)); }

QString desktopExecValue(const QString& program, const QStringList& args)
{
    QString line = quoteArgument(program, true);
    for (const QString& a : args)
        line += QLatin1Char(' ') + quoteArgument(a, false);
    // The argument a$b is quoted to "a\$b" and then escaped to "a\\$b", which is what the file
    // holds.
    return escapeValue(line);
}

bool writeAutoStart(const QString& name, const QString& title, const QString& program, const QStringList& args,
                    QString* error)
{
    const QString folder = autoStartFolder();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("无法建立文件夹：") + folder;
        return false;
    }
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Version=1.0\n");
    // Escaping keeps a line break in the title from starting a new key.
    text += QStringLiteral("Name=") + escapeValue(title) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + desktopExecValue(program, args) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n"
                           "X-GNOME-Autostart-enabled=true\n");
    return writePrivateFile(autoStartFile(name), text.toUtf8(), error);
}

bool removeAutoStart(const QString& name)
{
    const QString file = autoStartFile(name);
    // exists() follows links, so a dangling link is tested for separately and still removed.
    // Nothing there counts as success.
    if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink())
        return true;
    return QFile::remove(file);
}

} // namespace qv
