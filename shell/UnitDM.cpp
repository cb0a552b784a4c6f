#include "UnitDM.h"

#include "AppPaths.h"
#include "Db.h"
#include "IniFile.h"
#include "MsgBox.h"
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

bool TDM_ADOConn::create()
{
    // 1. the program folder is the current directory
    if (QSqlDatabase::contains(connectionName()))
        ADOConn().close();
    qv::installShippedFiles();
    sApplicationPath = qv::programFolder();
    QDir::setCurrent(sApplicationPath);

    // 2. the first start makes the database from the template
    const QString mdb = sApplicationPath + QStringLiteral("MassNote.mdb");
    const QString emp = sApplicationPath + QStringLiteral("MassNote.emp");
    if (!QFile::exists(mdb)) {
        if (!QFile::exists(emp))
            qv::hintError(QStringLiteral("不存在原表文件"));
        if (!QFile::rename(emp, mdb)) {
            qv::hintError(QStringLiteral("建立数据库文件出错，您需要以管理员身份登录Windows系统。"));
            m_failed = true;
            return false;
        }
    }

    // 3. connect
    QString error;
    if (!connectTo(mdb, &error)) {
        qv::hintError(QStringLiteral("连接数据库出错。") + error);
        m_failed = true;
        return false;
    }

    try {
        // 4. the shop's title
        QSqlQuery q = qv::db::run(ADOConn(), QStringLiteral("select CompanyName from s_companyName"));
        if (q.next())
            gTitleName = q.value(0).toString();
    } catch (const DbError& e) {
        qv::hintError(QStringLiteral("连接数据库出错。") + e.text());
        m_failed = true;
        return false;
    }
    // 5. the template is at the current schema version; then the settings
    WriteRegistryInfo();
    dealLastDate();
    SelectComSetup();
    setMyCustomsort();
    return true;
}

void TDM_ADOConn::SelectComSetup()
{
    try {
        QSqlQuery q = qv::db::run(ADOConn(), QStringLiteral("select * from S_ComSetup"));
        if (!q.next()) {
            qv::hintError(QStringLiteral("请进行通讯设置。"));
            return;
        }
        auto v = [&](const char* name) { return q.value(QString::fromLatin1(name)); };
        gComport = v("Comport").toString();
        gBaudRate = v("ComRate").toInt();
        gBIsAutoRecieve = v("IsAutoRecieve").toInt() != 0;
        gBIsBeepError = v("IsBeepError").toInt() != 0;
        gComport2 = v("TelPort").toString();
        gRate2 = v("TelRate").toString();
        gIsShowTel = v("IsShowTel").toInt() != 0;
        GMobileType = v("userDefField2").toString();
        gEquip = v("PortType3").toString();
        gCardCom = v("Comport2").toString();
        GRandCode = v("PortType4").toString();
        gFaceNum = v("faceNum").toInt();
        GDisPreHeader = v("userDefField3").toString();
        GAutoLoadRecord = v("userDefField4").toString();
        gRecordPath = v("userDefField5").toString();
        FBlueAddress = v("COMMEMO").toString();
    } catch (const DbError& e) {
        qv::hintError(QStringLiteral("请进行通讯设置。") + QStringLiteral("\n\r\n\r") + e.text());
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

void TDM_ADOConn::dealLastDate()
{
    try {
        QSqlQuery q = qv::db::run(ADOConn(), QStringLiteral("select userDefField1 from s_comSetup"));
        if (q.next()) {
            const QString days = q.value(0).toString().trimmed();
            bool isInt = false;
            days.toInt(&isInt);
            if (!days.isEmpty() && isInt)
                return;
        }
        qv::db::run(ADOConn(), QStringLiteral("update s_comSetup set userDefField1 = '60'"));
    } catch (const DbError&) {
        // a damaged settings row is reported where the settings are loaded
    }
}

bool TDM_ADOConn::ChangeDbOk(const QString& newFile, const QString& oldFile)
{
    ADOConn().close();
    QString error;
    const bool ok = connectTo(newFile, &error);
    ADOConn().close();
    if (!connectTo(oldFile, &error))
        qv::hintError(QStringLiteral("连接数据库出错。") + error);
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
