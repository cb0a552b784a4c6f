/*
 * Writes Qt's log messages to a size-limited file and gives windows one way to log and show a
 * failure. installLogFile opens the file and puts handler in Qt's message chain, so a qCWarning
 * goes to the file first and then to the handler installed before it. All of this shares one
 * LogFile, whose file is used under its mutex. reportError for an exception works out the text and
 * hands it to the overload that logs it and opens the box.
 */
#include "Report.h"

#include "AppPaths.h"
#include "Db.h"
#include "MsgBox.h"
#include "PrivateFiles.h"
#include "TextBox.h"

#include <QDateTime>
#include <QWidget>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

// The string is what Qt's logging rules match and what handler writes to the file, not the
// function's name: lcDevice appears as "qv.devicelink".
Q_LOGGING_CATEGORY(lcApp, "qv.app")
Q_LOGGING_CATEGORY(lcDb, "qv.db")
Q_LOGGING_CATEGORY(lcShell, "qv.shell")
Q_LOGGING_CATEGORY(lcCustomers, "qv.customers")
Q_LOGGING_CATEGORY(lcHistory, "qv.history")
Q_LOGGING_CATEGORY(lcDevice, "qv.devicelink")
Q_LOGGING_CATEGORY(lcTelephony, "qv.telephony")
Q_LOGGING_CATEGORY(lcGoods, "qv.goods")
Q_LOGGING_CATEGORY(lcSales, "qv.sales")
Q_LOGGING_CATEGORY(lcFinance, "qv.finance")
Q_LOGGING_CATEGORY(lcUpdater, "qv.updater")

namespace qv {

namespace {

struct LogFile {
    // Guards file and maxBytes, since messages can come from more than one thread.
    QMutex mutex;
    QFile file;
    qint64 maxBytes = 0;
    QtMessageHandler previous = nullptr;
};

LogFile& logFile()
{
    static LogFile* f = new LogFile; // lives to the end: messages come until the very last moment
    return *f;
}

const char* levelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    return "?";
}

// Needs the file name set and the mutex held. Append keeps what earlier runs wrote.
void openLog(LogFile& f)
{
    // a new file is made for the user alone; one that exists keeps its mode
    f.file.open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    LogFile& f = logFile();
    {
        QMutexLocker lock(&f.mutex);
        if (f.file.isOpen()) {
            const QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8() + ' ' +
                                    levelWord(type) + ' ' + (ctx.category ? ctx.category : "default") + ": " +
                                    msg.toUtf8() + '\n';
            // Checked before writing, so the line that would pass the limit begins the new file:
            // with a limit of 4096, a file of 4000 bytes and a line of 120, the 4000 bytes move to
            // ".1".
            if (f.file.size() + line.size() > f.maxBytes) {
                const QString name = f.file.fileName();
                f.file.close();
                // QFile::rename does not overwrite, so the older ".1" has to go first. Both calls
                // are the static ones: f.file keeps its name, and openLog makes a new file under
                // it.
                QFile::remove(name + QStringLiteral(".1"));
                QFile::rename(name, name + QStringLiteral(".1"));
                openLog(f);
            }
            f.file.write(line);
            if (type >= QtWarningMsg)
                f.file.flush();
        }
    }
    // Called after the lock is released: QMutex is not recursive, so a previous handler that logs
    // something itself would otherwise block here.
    if (f.previous)
        f.previous(type, ctx, msg);
}

QString defaultLogFolder()
{
    const QByteArray own = qgetenv("QUORVIA_LOG_DIR");
    if (!own.isEmpty())
        return QString::fromLocal8Bit(own);
    return userStateFolder();
}

} // namespace

void installLogFile(const QString& folder, qint64 maxBytes)
{
    const QString dir = folder.isEmpty() ? defaultLogFolder() : folder;
    makePrivateDir(dir); // with any missing parent
    LogFile& f = logFile();
    QMutexLocker lock(&f.mutex);
    if (f.file.isOpen())
        f.file.close();
    f.maxBytes = std::max<qint64>(maxBytes, 4096);
    f.file.setFileName(dir + QStringLiteral("/quorvia.log"));
    openLog(f);
    // A later call only changes the file and the limit. Hooking in again would return handler as
    // its own predecessor, and each message would then call it without end.
    if (!f.previous) {
        f.previous = qInstallMessageHandler(handler);
        if (f.previous == handler)
            f.previous = nullptr;
    }
}

// Also empty when the file could not be opened.
QString logFilePath()
{
    LogFile& f = logFile();
    QMutexLocker lock(&f.mutex);
    return f.file.isOpen() ? f.file.fileName() : QString();
}

void flushLogFile()
{
    LogFile& f = logFile();
    QMutexLocker lock(&f.mutex);
    if (f.file.isOpen())
        f.file.flush();
}

QString errorText(const std::exception& e)
{
    if (const auto* db = dynamic_cast<const db::DbError*>(&e))
        return db->text();
    return QString::fromUtf8(e.what());
}

void reportError(LogArea area, QWidget* parent, const QString& sentence, const QString& detail)
{
    qCWarning(area).noquote() << sentence << detail;
    QString text = sentence;
    if (!detail.isEmpty())
        text = sentence.isEmpty() ? detail : sentence + QStringLiteral("\n\r\n\r") + detail;
    messageBox(parent, text, QStringLiteral("提示"), MbIcon::Error);
}

void reportError(LogArea area, QWidget* parent, const QString& sentence, const std::exception& e)
{
    // A record of its own, ahead of the one the other overload logs: a failed statement leaves two
    // warnings.
    if (const auto* db = dynamic_cast<const db::DbError*>(&e); db && !db->statement().isEmpty())
        qCWarning(area).noquote() << "statement:" << db->statement() << "code:" << db->sqliteCode();
    // a text too long for its column is named by the caption of the box the window
    // shows for that column (a box bound to it, qv::ui::bindColumn)
    if (const auto* err = dynamic_cast<const db::DbError*>(&e); err && err->pastColumn()) {
        const db::TextPastColumn& past = *err->pastColumn();
        // The column is looked up in lower case; without a parent or a bound box the caption stays
        // empty.
        const QString caption =
            parent ? ui::boundCaptions(parent->window(), past.table).value(past.column.toLower()) : QString();
        reportError(area, parent, sentence, db::pastColumnText(past, caption));
        return;
    }
    reportError(area, parent, sentence, errorText(e));
}

} // namespace qv
