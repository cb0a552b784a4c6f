#pragma once
// The data module: the one database connection every window uses, the creation of
// the database from the shipped template, the communication settings, the default
// sort of the customer list, the logged-in user and the shared helpers.
#include "ComSetup.h"
#include "Rights.h"

#include <QObject>
#include <QStringList>
#include <QSqlDatabase>
#include <QString>
#include <array>
#include <functional>

class TDM_ADOConn : public QObject {
    Q_OBJECT
public:
    explicit TDM_ADOConn(QObject* parent = nullptr);
    ~TDM_ADOConn() override;

    // Runs the creation: makes or opens the database, loads the settings. False when
    // the program has to end; lastError() then holds the text to show. Shows no box:
    // the start routine shows lastError() and the notices().
    bool create();
    // Told by create() how far the schema upgrade is (parts done, parts in all),
    // from before its first change on; the start routine shows the progress box.
    void setUpgradeProgress(std::function<void(int done, int total)> progress) { m_upgradeProgress = std::move(progress); }
    bool failed() const { return m_failed; }
    // The text of the last failure (creation, settings, re-filing rules, reconnection).
    QString lastError() const { return m_lastError; }
    // Texts the creation wants shown although the program goes on ("请进行通讯设置。").
    QStringList notices() const { return m_notices; }

    // The connection of the whole program.
    QSqlDatabase ADOConn() const;
    static QString connectionName() { return QStringLiteral("ADOConn"); }
    // The file the connection is open on; empty while it is closed.
    QString databaseFile() const { return m_dbFile; }

    // constants and state
    QString getApplicationPath() const { return sApplicationPath; }
    QString getTitleName() const { return gTitleName; }
    void setTitleName(const QString& sCompanyName) { gTitleName = sCompanyName; }
    static QString getVer() { return QStringLiteral("3.7.5"); }
    static QString getDbVer() { return QStringLiteral("3.1"); }
    static QString getSOFTNAME() { return QStringLiteral("Brelvo客户关系管理系统"); }
    static QString getREGKEYSTR() { return QStringLiteral("\\SOFTWARE\\BVTech\\BVCRM"); }
    static QString getBACKDIR();
    QString getHttpPath() const;
    static bool getCANUPDATE() { return true; }

    QString getComport() const { return m_com.comport; }
    int getBaudRate() const { return m_com.baudRate; }
    bool getBIsAutoRecieve() const { return m_com.autoReceive; }
    bool getBIsBeepError() const { return m_com.beepError; }
    QString getComport2() const { return m_com.comport2; }
    QString getRate2() const { return m_com.rate2; }
    bool getIsShowTel() const { return m_com.showTel; }
    QString getMobileType() const { return m_com.mobileType; }
    QString getEquip() const { return m_com.equip; }
    QString getCardCom() const { return m_com.cardCom; }
    QString getRandcode() const { return m_com.randCode; }
    int getFacenum() const { return m_com.faceNum; }
    void setFacenum(int iFaceNum) { m_com.faceNum = iFaceNum; }
    QString getDisPreHeader() const { return m_com.disPreHeader; }
    QString getAutoLoadRecord() const { return m_com.autoLoadRecord; }
    QString getRecordPath() const { return m_com.recordPath; }
    QString GetBlueAddress() const { return m_com.blueAddress; }
    // The communication settings as loaded last.
    const qv::ComSetup& comSetup() const { return m_com; }

    QString getSortFieldName1() const { return GSortName1; }
    int getSortType1() const { return GSortType1; }
    QString getSortFieldName2() const { return GSortName2; }
    int getSortType2() const { return GSortType2; }

    void SetLogUserName(const QString& AUserName) { FUserName = AUserName; }
    QString GetLogUserName() const { return FUserName; }
    // The logged-in user's User_Id (-1 before a login); the password change finds
    // his row by it, never by the name.
    void SetLogUserId(int userId) { FUserId = userId; }
    int GetLogUserId() const { return FUserId; }

    // operations
    // Loads the communication settings; false when the row is missing or cannot be
    // read (lastError() is then "请进行通讯设置。", with the reason when there is one).
    bool SelectComSetup();
    void setMyCustomsort();
    // False when the write failed (lastError() says why).
    bool dealLastDate();
    // True when newFile opens as a database; the connection stays on oldFile. The
    // other file is only looked at, read-only: its bytes and journal stay as they
    // were. When oldFile does not open again, databaseFile() is empty and
    // lastError() holds "连接数据库出错。" with the reason.
    bool ChangeDbOk(const QString& newFile, const QString& oldFile);
    // Runs one statement of the schema upgrade chain; nothing else calls it.
    // Throws db::DbError.
    void changeCol(const QString& sSqlStr);
    void WriteRegistryInfo();
    void MyResizeForm(QObject*) {}

    // ---- rights, money, re-filing, number look-ups, pinyin (UnitDM_Ops.cpp) ----
    bool getRightByL(const QString& sL) const;
    void setRightByUserID(const QString& sUserID);
    static double SSWR(double r);
    static QString GetCmoney(double Outv);
    // False when the rules could not be read (lastError() says why).
    bool SetDirAutoOrNot();
    bool GetDirAutoOrNot() const;
    bool DoAutoDir(int ACustomID, QString& AMsg);
    void checkNotice();
    bool GetMobileWhere(const QString& APreMobileNo, QString& AProvince, QString& ACity, QString& APostCode,
                        QString& ATelCode) const;
    static QString GetNoType(const QString& APreStr);
    static QString transGB2PY(const QString& text);
    // ---- end of UnitDM_Ops.cpp ----

    // The rights of the logged-in user, L1 to L22 (index 1..22).
    qv::rights::Rights L{};

    // Reconnects the program's connection to another database file; false with the
    // reason when it does not open.
    bool connectTo(const QString& file, QString* error);

private:
    bool m_failed = false;
    QString m_dbFile;
    QString m_lastError;
    QStringList m_notices;
    std::function<void(int done, int total)> m_upgradeProgress;
    qv::ComSetup m_com;

    QString sApplicationPath;
    QString gTitleName;
    QString GSortName1;
    int GSortType1 = 0;
    QString GSortName2;
    int GSortType2 = 0;
    QString FUserName;
    int FUserId = -1;
    bool FDirAuto = false;
};

// The one instance, alive from start-up to the end of the program.
extern TDM_ADOConn* DM_ADOConn;
