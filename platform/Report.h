#pragma once
// Failures: one logging category per area of the program, a log file in the
// user's state folder, and the one routine windows call to report a failure.
#include <QLoggingCategory>
#include <QString>
#include <exception>

class QWidget;

Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcDb)
Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcCustomers)
Q_DECLARE_LOGGING_CATEGORY(lcHistory)
Q_DECLARE_LOGGING_CATEGORY(lcDevice)
Q_DECLARE_LOGGING_CATEGORY(lcTelephony)
Q_DECLARE_LOGGING_CATEGORY(lcGoods)
Q_DECLARE_LOGGING_CATEGORY(lcSales)
Q_DECLARE_LOGGING_CATEGORY(lcFinance)
Q_DECLARE_LOGGING_CATEGORY(lcUpdater)

namespace qv {

// A logging category of an area, as declared above (lcDb, lcCustomers ...).
using LogArea = const QLoggingCategory& (*)();

// Sends every log message also to "quorvia.log" in folder (default: $QUORVIA_LOG_DIR,
// else $XDG_STATE_HOME/quorvia, else ~/.local/state/quorvia). The file is readable
// by the user only; past maxBytes it moves to "quorvia.log.1" and a new one begins.
void installLogFile(const QString& folder = {}, qint64 maxBytes = 1024 * 1024);
// The file being written, empty before installLogFile.
QString logFilePath();
// Writes what is buffered (tests read the file right after logging).
void flushLogFile();

// The report routine of the windows: logs the failure in its area's category and
// shows an error box "提示" with the window's sentence, the separator "\n\r\n\r" and
// the error's text (the text alone when the sentence is empty).
void reportError(LogArea area, QWidget* parent, const QString& sentence, const std::exception& e);
void reportError(LogArea area, QWidget* parent, const QString& sentence, const QString& detail);

// The text of an exception: DbError's own text, else what().
QString errorText(const std::exception& e);

} // namespace qv
