#include "UnitDM.h"

#include "AppPaths.h"
#include "Changes.h"
#include "Db.h"
#include "DbCheck.h"
#include "IniFile.h"
#include "LoadedRow.h"
#include "Report.h"
#include "Statement.h"
#include "PrivateFiles.h"
#include "Upgrade.h"
#include "UserSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

TDM_ADOConn* DM_ADOConn = nullptr;

using qv::db::DbError;

TDM_ADOConn::TDM_ADOConn(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("DM_ADOConn"));
    if (!DM_ADOConn)
        DM_ADOConn = this;
}

TDM_ADOConn::~TDM_ADOConn()
{
    if (QSqlDatabase::contains(connectionName())) {
        QSqlDatabase::database(connectionName(), false).close();
        QSqlDatabase::removeDatabase(connectionName());
    }
    if (DM_ADOConn == this)
        DM_ADOConn = nullptr;
}

QSqlDatabase TDM_ADOConn::ADOConn() const { return QSqlDatabase::database(connectionName(), false); }

QString TDM_ADOConn::getBACKDIR() { return QDir::homePath() + QStringLiteral("/Brelvo客户系统备份"); }

QString TDM_ADOConn::getHttpPath() const
{
    return qv::userSettings()
        ->value(QStringLiteral("updatePath"), QStringLiteral("https://update.brelvo.cn/update1/"))
        .toString();
}

bool TDM_ADOConn::connectTo(const QString& file, QString* error)
{
    const bool ok = qv::db::openExisting(connectionName(), file, error);
    m_dbFile = ok ? file : QString();
    return ok;
}

namespace {
const qv::db::Statement kCompanyName{"dm.companyName", u"select CompanyName from s_companyName"};
} // namespace

bool TDM_ADOConn::create()
{
    // the database layer hears the writes by the table map from the first connection on
    qv::changes();
    m_notices.clear();
    m_lastError.clear();
    auto fail = [this](const QString& text) {
        qCWarning(lcDb).noquote() << "data module:" << text;
        m_lastError = text;
        m_failed = true;
        return false;
    };

    // the program folder is the current directory
    if (QSqlDatabase::contains(connectionName()))
        ADOConn().close();
    // the folder holds the customers and the password hashes: it must be the user's
    // own, unless the user's setting allows a folder shared by a group
    const bool sharedGroup = qv::userSettings()->value(QStringLiteral("Security/SharedGroupFolder"), false).toBool();
    if (const QString refusal = qv::programFolderRefusal(qv::programFolder(), sharedGroup); !refusal.isEmpty())
        return fail(refusal);
    QString copyError;
    const bool installed = qv::installShippedFiles(&copyError);
    // what an export killed midway left in the program's own temporary folder
    qv::removeAbandonedScratch();
    sApplicationPath = qv::programFolder();
    QDir::setCurrent(sApplicationPath);

    // the first start makes the database from the template
    const QString mdb = sApplicationPath + QStringLiteral("MassNote.mdb");
    const QString emp = sApplicationPath + QStringLiteral("MassNote.emp");
    if (!QFile::exists(mdb)) {
        // a template that could not be copied is not a missing one: say why
        if (!installed && !QFile::exists(emp))
            return fail(QStringLiteral("无法复制原表文件。") + QStringLiteral("\n\r\n\r") + copyError);
        if (!QFile::exists(emp))
            m_notices << QStringLiteral("不存在原表文件");
        if (!QFile::rename(emp, mdb))
            return fail(QStringLiteral("建立数据库文件出错，您需要以管理员身份登录Windows系统。"));
    }

    // a link another user planted would make the program work on a file of theirs
    if (qv::isForeignSymlink(mdb))
        return fail(QStringLiteral("连接数据库出错。") + QStringLiteral("数据库文件是其他用户的符号链接，不会打开它：") + mdb);

    // a database of a newer program is refused before anything opens it for writing,
    // and a damaged file is reported and never written to; the version is read on the
    // check's read-only connection (else on a plain handle of its own, as when the
    // check cannot open the file)
    // a start or a save killed in the middle of a write left its journal: undone first,
    // or the check's read-only connection could not read the file
    if (QString why; !qv::db::rollBackInterruptedWrite(mdb, &why))
        qCWarning(lcDb).noquote() << "interrupted write not rolled back:" << why;
    QString refusal;
    bool versionRead = false;
    const QString damage =
        qv::db::checkDatabaseFile(mdb, qv::db::kQuickCheckBytes, [&](const QSqlDatabase& d) {
            const std::optional<QString> version = qv::schema::readDatabaseVersion(d);
            versionRead = version.has_value();
            if (version && qv::schema::classifyVersion(*version) == qv::schema::VersionKind::Newer)
                refusal = qv::schema::newerVersionRefusal(*version);
            return refusal.isEmpty();
        });
    // another counter holding the file past the busy time-out: the program's busy
    // text, not a refusal or a damage report (SQLite's words are in the log)
    if (damage == qv::db::busyText())
        return fail(QStringLiteral("连接数据库出错。") + damage);
    if (!versionRead)
        refusal = qv::schema::newerDatabaseRefusal(mdb);
    if (!refusal.isEmpty())
        return fail(refusal);
    if (!damage.isEmpty())
        return fail(QStringLiteral("连接数据库出错。") + damage + QStringLiteral("\n\r\n\r") +
                    QStringLiteral("请从备份恢复数据库，备份文件在：") + getBACKDIR());

    // connect
    QString error;
    if (!connectTo(mdb, &error))
        return fail(QStringLiteral("连接数据库出错。") + error);
    // SQLite opens a file it may not write read-only without a word; every save
    // would then be lost
    if (!qv::db::isWritable(ADOConn())) {
        ADOConn().close();
        m_dbFile.clear();
        return fail(QStringLiteral("连接数据库出错。") + QStringLiteral("数据库文件是只读的，无法保存：") + mdb);
    }
    // SQLite writes its journal beside the file: a folder the program cannot write
    // would fail the first save
    if (!qv::isWritableFolder(sApplicationPath)) {
        ADOConn().close();
        m_dbFile.clear();
        return fail(QStringLiteral("连接数据库出错。") +
                    QStringLiteral("程序文件夹不能写入，数据库无法保存（请给自己写入这个文件夹的权限）：") +
                    sApplicationPath);
    }

    try {
        // the shop's title
        QSqlQuery q = qv::db::run(ADOConn(), kCompanyName);
        if (q.next())
            gTitleName = q.value(0).toString();
    } catch (const DbError& e) {
        return fail(QStringLiteral("连接数据库出错。") + e.text());
    }
    // the schema upgrade chain; then the settings
    qv::schema::UpgradeOptions upgrade;
    upgrade.programFolder = sApplicationPath;
    upgrade.roundMoney = &SSWR;
    upgrade.pinyin = &transGB2PY;
    upgrade.progress = m_upgradeProgress;
    const auto up = qv::schema::upgradeDatabase(ADOConn(), upgrade);
    if (!up.message.isEmpty())
        m_notices << up.message;
    WriteRegistryInfo();
    if (!dealLastDate())
        m_notices << m_lastError;
    if (!SelectComSetup())
        m_notices << m_lastError;
    setMyCustomsort();
    m_lastError.clear();
    return true;
}

bool TDM_ADOConn::SelectComSetup()
{
    try {
        const auto c = qv::loadComSetup(ADOConn());
        if (!c) {
            m_lastError = QStringLiteral("请进行通讯设置。");
            return false;
        }
        m_com = *c;
        return true;
    } catch (const DbError& e) {
        qCWarning(lcDb).noquote() << "communication settings:" << e.text();
        m_lastError = QStringLiteral("请进行通讯设置。") + QStringLiteral("\n\r\n\r") + e.text();
        return false;
    }
}

void TDM_ADOConn::setMyCustomsort()
{
    const qv::IniFile ini(sApplicationPath + QStringLiteral("defaultsort.ini"));
    GSortName1 = ini.readString(QStringLiteral("SORT1"), QStringLiteral("FIELDNAME"));
    GSortType1 = ini.readInteger(QStringLiteral("SORT1"), QStringLiteral("SORTTYPE"), 0);
    GSortName2 = ini.readString(QStringLiteral("SORT2"), QStringLiteral("FIELDNAME"));
    GSortType2 = ini.readInteger(QStringLiteral("SORT2"), QStringLiteral("SORTTYPE"), 0);
}

bool TDM_ADOConn::dealLastDate()
{
    try {
        qv::normaliseContactDays(ADOConn());
        return true;
    } catch (const DbError& e) {
        qCWarning(lcDb).noquote() << "days without contact:" << e.text();
        m_lastError = QStringLiteral("无法保存。") + QStringLiteral("\n\r\n\r") + e.text();
        return false;
    }
}

bool TDM_ADOConn::ChangeDbOk(const QString& newFile, const QString& oldFile)
{
    // the other file is only looked at, on a connection of its own
    const QString probe = connectionName() + QStringLiteral("_check");
    const bool ok = qv::db::openForCheck(probe, newFile, nullptr);
    QSqlDatabase::database(probe, false).close();
    QSqlDatabase::removeDatabase(probe);

    ADOConn().close();
    QString error;
    if (!connectTo(oldFile, &error)) {
        qCWarning(lcDb).noquote() << "reconnect:" << error;
        m_lastError = QStringLiteral("连接数据库出错。") + error;
    }
    return ok;
}

void TDM_ADOConn::changeCol(const QString& sSqlStr) { qv::db::run(ADOConn(), sSqlStr); }

void TDM_ADOConn::WriteRegistryInfo()
{
    auto s = qv::userSettings();
    const std::pair<QString, QString> values[] = {
        {QStringLiteral("ver"), getVer()},
        {QStringLiteral("dbver"), getDbVer()},
        {QStringLiteral("path"), sApplicationPath},
    };
    for (const auto& [key, value] : values)
        if (s->value(key).toString() != value)
            s->setValue(key, value);
    s->sync();
}
