#pragma once
// The data module: the one database connection every window uses, the creation of
// the database from the shipped template, the communication settings, the default
// sort of the customer list, the logged-in user and the shared helpers.
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <array>

class TDM_ADOConn : public QObject {
    Q_OBJECT
public:
    explicit TDM_ADOConn(QObject* parent = nullptr);
    ~TDM_ADOConn() override;

    // Runs the creation: makes or opens the database, loads the settings. False when
    // the program has to end (the reason was shown already).
    bool create();
    bool failed() const { return m_failed; }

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

    QString getComport() const { return gComport; }
    int getBaudRate() const { return gBaudRate; }
    bool getBIsAutoRecieve() const { return gBIsAutoRecieve; }
    bool getBIsBeepError() const { return gBIsBeepError; }
    QString getComport2() const { return gComport2; }
    QString getRate2() const { return gRate2; }
    bool getIsShowTel() const { return gIsShowTel; }
    QString getMobileType() const { return GMobileType; }
    QString getEquip() const { return gEquip; }
    QString getCardCom() const { return gCardCom; }
    QString getRandcode() const { return GRandCode; }
    int getFacenum() const { return gFaceNum; }
    void setFacenum(int iFaceNum) { gFaceNum = iFaceNum; }
    QString getDisPreHeader() const { return GDisPreHeader; }
    QString getAutoLoadRecord() const { return GAutoLoadRecord; }
    QString getRecordPath() const { return gRecordPath; }
    QString GetBlueAddress() const { return FBlueAddress; }

    QString getSortFieldName1() const { return GSortName1; }
    int getSortType1() const { return GSortType1; }
    QString getSortFieldName2() const { return GSortName2; }
    int getSortType2() const { return GSortType2; }

    void SetLogUserName(const QString& AUserName) { FUserName = AUserName; }
    QString GetLogUserName() const { return FUserName; }
    void SetCustomChange(bool AChanged) { FCustomChange = AChanged; }
    bool GetCustomChange() const { return FCustomChange; }

    // operations
    void SelectComSetup();
    void setMyCustomsort();
    void dealLastDate();
    bool ChangeDbOk(const QString& newFile, const QString& oldFile);
    void changeCol(const QString& sSqlStr);
    void WriteRegistryInfo();
    void MyResizeForm(QObject*) {}

    // ---- rights, money, re-filing, number look-ups, pinyin (UnitDM_Ops.cpp) ----
    bool getRightByL(const QString& sL) const;
    void setRightByUserID(const QString& sUserID);
    static double SSWR(double r);
    static QString GetCmoney(double Outv);
    void SetDirAutoOrNot();
    bool GetDirAutoOrNot() const;
    bool DoAutoDir(int ACustomID, QString& AMsg);
    void checkNotice();
    bool GetMobileWhere(const QString& APreMobileNo, QString& AProvince, QString& ACity, QString& APostCode,
                        QString& ATelCode) const;
    static QString GetNoType(const QString& APreStr);
    static QString transGB2PY(const QString& text);
    // ---- end of UnitDM_Ops.cpp ----

    // The rights of the logged-in user, L1 to L22 (index 1..22).
    std::array<bool, 31> L{};

    // Reconnects the program's connection to another database file; false with the
    // reason when it does not open.
    bool connectTo(const QString& file, QString* error);

private:
    bool m_failed = false;
    QString m_dbFile;

    QString sApplicationPath;
    QString gTitleName;
    QString gComport;
    int gBaudRate = 0;
    bool gBIsAutoRecieve = false;
    bool gBIsBeepError = false;
    QString gComport2;
    QString gRate2;
    bool gIsShowTel = false;
    QString GMobileType;
    QString gEquip;
    QString gCardCom;
    QString GRandCode;
    int gFaceNum = 0;
    QString GDisPreHeader;
    QString GAutoLoadRecord;
    QString gRecordPath;
    QString FBlueAddress;
    QString GSortName1;
    int GSortType1 = 0;
    QString GSortName2;
    int GSortType2 = 0;
    QString FUserName;
    bool FCustomChange = false;
    bool FDirAuto = false;
};

// The one instance, alive from start-up to the end of the program.
extern TDM_ADOConn* DM_ADOConn;
