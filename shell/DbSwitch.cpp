/*
 * Moves the running program from one database file to another and keeps the list of files used
 * before. checkChoice judges what the user typed and gives texts for the window; switchTo runs the
 * same file checks again, since the file may have changed in between, and only then closes the
 * connection. From there on each failure goes through one way back, which reconnects the previous
 * file or, failing that, the program folder's own. The order is connect, test for writing,
 * upgrade, reload the settings. The marker file is a separate flag that switchTo does not touch.
 */
#include "DbSwitch.h"

#include "AppPaths.h"
#include "BackupRules.h"
#include "Db.h"
#include "ListFile.h"
#include "PrivateFiles.h"
#include "Report.h"
#include "Statement.h"
#include "UnitDM.h"
#include "Upgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace qv::dbswitch {

namespace {

const qv::db::Statement kShopName{"dbswitch.shopName", u"select CompanyName from s_companyName"};

// Makes spellings of one path comparable: "/data//old/../a.mdb" becomes "/data/a.mdb". Only the
// text is worked on, so a symbolic link and its target still count as two files.
QString sameForm(const QString& file) { return QDir::cleanPath(file.trimmed()); }

} // namespace

QString historyFile() { return qv::programFolder() + QStringLiteral("ListDB.ini"); }

QStringList loadHistory()
{
    QStringList files;
    for (const QString& line : qv::loadListFile(historyFile()))
        if (!line.trimmed().isEmpty())
            files << line;
    return files;
}

bool saveHistory(const QStringList& files) { return qv::saveListFile(historyFile(), files); }

bool addToHistory(QStringList& files, const QString& file)
{
    const QString wanted = sameForm(file);
    for (const QString& f : std::as_const(files))
        if (sameForm(f) == wanted)
            return false;
    // The path is stored as typed apart from outer blanks; the cleaned form serves for comparing
    // only.
    files << file.trimmed();
    return true;
}

QString markerFile() { return qv::programFolder() + QStringLiteral("ChangDBFlag.ini"); }

bool markerExists() { return QFile::exists(markerFile()); }

// The flag is the existence of the file, whose content is empty. Asking for the state it already
// has succeeds without touching the disk.
bool setMarker(bool on)
{
    const QString marker = markerFile();
    if (!on)
        return !QFile::exists(marker) || QFile::remove(marker);
    if (QFile::exists(marker))
        return true;
    return qv::writePrivateFile(marker, QByteArray());
}

QString writeRefusal(const QString& file)
{
    const QByteArray name = QFile::encodeName(file);
    struct statvfs fs {};
    // A failed statvfs is no refusal by itself; the access check below then decides.
    if (::statvfs(name.constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0)
        return QStringLiteral("数据库文件所在的文件系统是只读的：") + file;
    // AT_EACCESS asks for the effective user, the one that opening the file goes by; plain access
    // would ask for the real one.
    if (::faccessat(AT_FDCWD, name.constData(), R_OK | W_OK, AT_EACCESS) != 0)
        return QStringLiteral("数据库文件不能写入：") + file;
    // the rollback journal is made beside the file
    const QString folder = QFileInfo(file).absolutePath();
    if (!qv::isWritableFolder(folder))
        return QStringLiteral("数据库文件所在的文件夹不能写入（保存时要在那里建立日志文件）：") + folder;
    return {};
}

QString localDatabase() { return qv::programFolder() + QStringLiteral("MassNote.mdb"); }

// The order of the checks decides which reason the user sees. The link test comes before anything
// is read from the file, and a newer version is reported before the damage check. An unknown
// version is held back until after that check, so that a damaged file gets the more exact text.
FileRefusal fileRefusal(const QString& file)
{
    FileRefusal r;
    auto refuse = [&r](Refusal kind, const QString& text) {
        r.refusal = kind;
        r.text = text;
        return r;
    };
    if (qv::isForeignSymlink(file))
        return refuse(Refusal::NotUsable, QStringLiteral("数据库文件是其他用户的符号链接，不会打开它：") + file);
    // a database of a newer program would be written by this older one
    const auto version = qv::schema::readFileVersion(file);
    // A version that cannot be read counts as Unknown, not as an error of its own.
    const auto kind = version ? qv::schema::classifyVersion(*version) : qv::schema::VersionKind::Unknown;
    if (kind == qv::schema::VersionKind::Newer)
        return refuse(Refusal::Newer, qv::schema::newerVersionRefusal(*version));
    if (const QString damage = qv::db::checkDatabaseFile(file); !damage.isEmpty())
        return refuse(Refusal::NotUsable, damage);
    if (kind != qv::schema::VersionKind::Known)
        return refuse(Refusal::NotUsable, QStringLiteral("该文件不是有效的数据库。"));
    if (const QString ro = writeRefusal(file); !ro.isEmpty())
        return refuse(Refusal::NotUsable, ro);
    return r;
}

// Checks the typed path from the simplest reason to the most costly. The result always carries the
// trimmed path, also with a refusal, and an untouched refusal field means the file can be used.
Check checkChoice(const QString& typed)
{
    Check c;
    c.file = typed.trimmed();
    auto refuse = [&c](Refusal r, const QString& text) {
        c.refusal = r;
        c.text = text;
        return c;
    };
    if (c.file.isEmpty())
        return refuse(Refusal::Empty, QStringLiteral("请选择文件"));
    if (qv::backup::isZipFile(c.file))
        return refuse(Refusal::Zipped, QStringLiteral("该文件已压缩，请先解压。"));
    if (!QFileInfo(c.file).isFile())
        return refuse(Refusal::Missing, QStringLiteral("该文件不存在，请浏览找到正确的文件。\r\n"
                                                       "如果是局域网共享文件，请确保能正常访问该文件夹。"));
    const FileRefusal f = fileRefusal(QFileInfo(c.file).absoluteFilePath());
    // The text about a newer version is passed on as it is; the other reasons go to the log and
    // the user gets a general hint.
    if (f.refusal == Refusal::Newer)
        return refuse(Refusal::Newer, f.text);
    if (f.refusal != Refusal::None) {
        qCWarning(lcDb).noquote() << "database check:" << f.text;
        return refuse(Refusal::NotUsable, QStringLiteral("该文件不是有效的数据库。\r\n"
                                                         "如果是局域网共享文件，请确保共享文件夹有写权限。"));
    }
    return c;
}

namespace {

// The settings the data module keeps from its database, read again from the one
// now connected; what could not be read goes into notices.
void reloadSettings(TDM_ADOConn& dm, QStringList& notices)
{
    // A failure here is only logged and leaves the old title standing, and the remaining settings
    // are still read. A table without a row clears the title.
    try {
        QSqlQuery q = qv::db::run(dm.ADOConn(), kShopName);
        dm.setTitleName(q.next() ? q.value(0).toString() : QString());
    } catch (const qv::db::DbError& e) {
        qCWarning(lcDb).noquote() << "switch: shop name:" << e.text();
    }
    if (!dm.dealLastDate())
        notices << dm.lastError();
    if (!dm.SelectComSetup())
        notices << dm.lastError();
    dm.setMyCustomsort();
}

} // namespace

SwitchResult switchTo(TDM_ADOConn& dm, const QString& file)
{
    SwitchResult r;
    // Taken before connectTo is called, as the way back needs the file the program had.
    const QString previous = dm.databaseFile();
    const QString target = QFileInfo(file).absoluteFilePath();
    // refusals before the connection is touched
    auto refuse = [&r](const QString& why) {
        qCWarning(lcDb).noquote() << "switch refused:" << why;
        r.error = why;
        return r;
    };
    if (const FileRefusal f = fileRefusal(target); f.refusal != Refusal::None)
        return refuse(f.text);

    // failures after it: back to the database the program had
    auto back = [&](const QString& why) {
        qCWarning(lcDb).noquote() << "switch failed:" << why;
        r.error = why;
        // The target may already be open at this point, so it is closed before another file is
        // connected.
        dm.ADOConn().close();
        QString error;
        // When the target is the file already in use, trying it again is pointless, and the
        // program folder's database is taken at once. The same happens when there was no previous
        // file.
        const bool restored = !previous.isEmpty() && previous != target && dm.connectTo(previous, &error);
        // After a return to the previous file nothing is reloaded: the settings are read from the
        // target only once nothing can fail any more, so those in memory still belong to the
        // previous file.
        if (!restored) {
            // the file it had is gone as well: the program folder's own database
            if (dm.connectTo(localDatabase(), &error)) {
                // These notices are dropped, because the caller already gets the reason the switch
                // failed.
                QStringList ignored;
                reloadSettings(dm, ignored);
            } else {
                qCWarning(lcDb).noquote() << "switch: no database reconnects:" << error;
                // The program is now without a database, so this second failure is added to the
                // first one.
                r.error += QStringLiteral("\r\n") + QStringLiteral("连接数据库出错。") + error;
            }
        }
        return r;
    };

    dm.ADOConn().close();
    QString error;
    if (!dm.connectTo(target, &error))
        return back(QStringLiteral("连接数据库出错。") + error);
    // Asks the open connection itself, beyond the file permissions that fileRefusal looked at.
    if (!qv::db::isWritable(dm.ADOConn()))
        return back(QStringLiteral("数据库文件是只读的，无法保存：") + target);

    qv::schema::UpgradeOptions upgrade;
    upgrade.programFolder = dm.getApplicationPath();
    // The upgrade is handed the data module's own rounding and pinyin functions, so upgraded rows
    // are computed as the program computes them.
    upgrade.roundMoney = &TDM_ADOConn::SSWR;
    upgrade.pinyin = &TDM_ADOConn::transGB2PY;
    const auto up = qv::schema::upgradeDatabase(dm.ADOConn(), upgrade);
    using Status = qv::schema::UpgradeResult::Status;
    // These three leave the database unfit for use, so the program goes back; with any other
    // status the message, if there is one, becomes a notice and the switch goes on.
    if (up.status == Status::Failed || up.status == Status::UnknownVersion || up.status == Status::NewerVersion)
        return back(up.message.isEmpty() ? QStringLiteral("数据库升级失败。") : up.message);
    if (!up.message.isEmpty()) {
        r.notices << up.message;
        r.noticesAreInformation = up.messageIsInformation;
    }
    // Comes after the upgrade, so the settings are read from tables in their upgraded form. What
    // cannot be read adds a notice but does not undo the switch.
    reloadSettings(dm, r.notices);
    r.ok = true;
    return r;
}

} // namespace qv::dbswitch
