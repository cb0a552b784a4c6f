#pragma once
// The login dialog: the user identifies himself before the main window exists,
// when the locked interface is opened again from the tray and after switching to
// a shared database. On success the data module holds the user's name and rights.
//
// Per machine it keeps the last chosen user (LoginUserID.ini), a remembered login
// (a token in the user settings store, never the password) that the "/install"
// start confirms by itself, and the start of the program at logon (an autostart
// entry named STARTCRM).
#include <QComboBox>
#include <QDialog>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <array>

#include <memory>

#include "WinMessages.h"


namespace qv::login {

// One row of S_User as the login needs it.
struct UserRow {
    bool found = false;
    int id = 0;
    QString name;
    QString storedPassword; // hash, or empty for "no password"
};

// Reads the user by id (bound); throws qv::db::DbError.
UserRow readUser(const QSqlDatabase& db, int userId);

// Checks a typed password against the user's row, its outer blanks removed (inner
// blanks count), as the password editor stores it. A null or empty stored value
// lets in only the empty password (or blanks).
bool passwordMatches(const UserRow& row, const QString& typed);

// Loads the user's rights and name into the data module; throws qv::db::DbError.
void applyLogin(const UserRow& row, const QString& shownName);

// Remembered logins in the database (S_LoginToken): for each token a settings
// store keeps, its hash, the user it opens and the fingerprint of his stored
// password. Reading the database gives no token; making one needs the right to
// write to it.
//
// Makes a token for the user and keeps its hash, in place of `replaced` (the token
// the store held before, if any); the user's tokens voided by a password change
// go too. Throws qv::db::DbError (nothing is kept then).
QString issueToken(const QSqlDatabase& db, const UserRow& row, const QString& replaced = {});
// True when the database keeps the token for this user and his password has not
// changed since it was made. Throws qv::db::DbError.
bool tokenOpens(const QSqlDatabase& db, const UserRow& row, const QString& token);
// Forgets the token; throws qv::db::DbError.
void revokeToken(const QSqlDatabase& db, const QString& token);
// Stores a fresh hash of the typed password (a plain or weakly hashed one was
// found at a login), keeping the user's remembered logins; returns the hash.
QString storeNewHash(const QSqlDatabase& db, int userId, const QString& typed);
// Stores the user's new password (hashed; see qv::hashPassword) and forgets his
// remembered logins, in one transaction. Throws qv::db::DbError or
// qv::PasswordHashError.
void setUserPassword(const QSqlDatabase& db, int userId, const QString& typed);
// The same with a value made by qv::hashPassword (empty: no password, kept as
// Null); joins a transaction open on db.
void setStoredPassword(const QSqlDatabase& db, int userId, const QString& stored);

// The remembered login of the settings store: Info1 the token, Info2 the user id.
struct Remembered {
    int userId = -1;
    QString token;
    bool present() const { return userId >= 0 && !token.isEmpty(); }
};
Remembered loadRemembered();
void saveRemembered(int userId, const QString& token);
void clearRemembered();

// True when the arguments (the first is the program) hold the switch "/install",
// letters compared without case.
bool hasInstallSwitch(const QStringList& args);

// LoginUserID.ini [LOGINID] ID in the program folder; -1 when absent.
QString loginIdFile();
int readLoginUserId();
void writeLoginUserId(int userId);

// The name of the autostart entry.
inline QString autoStartName() { return QStringLiteral("STARTCRM"); }

} // namespace qv::login

class TFLogin : public QDialog {
    Q_OBJECT
public:
    // The message the dialog posts itself for the automatic login.
    static constexpr int WM_LOGIN_AUTO = qv::WM_LOGIN_AUTO;

    static QString systemCaption() { return QStringLiteral("系统登录"); }
    static QString sharedDbCaption() { return QStringLiteral("共享数据库用户登录"); }

    // The dialog frees itself when it closes: create it with new.
    explicit TFLogin(QWidget* parent = nullptr);
    ~TFLogin() override;

    // Creates the dialog with the caption, runs it modally and returns the result
    // (QDialog::Accepted after a login). The database switch passes
    // sharedDbCaption(); start-up and the tray use the default.
    static int execLogin(QWidget* owner = nullptr, const QString& caption = systemCaption());
    // An open login that other windows respect (class TFLogin, caption "系统登录").
    static QWidget* findOpenLogin();

    // The program's command line, given by the start-up only: "/install" there logs a
    // remembered user in by itself; later logins (screen unlock, database switch) never do.
    void setCommandLine(const QStringList& args) { m_args = args; }
    // The wait before the automatic login confirms itself, about 0.9 s; tests
    // shorten it.
    static void setAutoLoginDelay(int ms);
    static int autoLoginDelay();
    // True once the dialog has posted itself the automatic login.
    bool autoLoginPosted() const { return m_autoPosted; }
    // True while the password box stands for the remembered login.
    bool usesRememberedLogin() const { return m_useToken; }

    // The three change flags of this showing.
    bool autoRunChanged() const { return m_autoRunChanged; }
    bool loginInfoChanged() const { return m_loginInfoChanged; }
    bool userChanged() const { return m_userChanged; }

public slots:
    void BB_OKClick();

protected:
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // the controls, found by their object names from outside
    struct Controls;
    std::unique_ptr<Controls> d;

    bool userActing() const { return isVisible() && !m_inShow; }
    void loadUsers();
    void chooseUser(int userId);
    void restoreRemembered();
    void dropRememberedPassword();
    void finishAutoLogin();
    void saveAutoRun();
    void saveLoginInfo(const qv::login::UserRow& row);
    void setWaitCursor(bool on);

    QStringList m_args;
    bool m_inShow = false;
    bool m_autoRunChanged = false;
    bool m_loginInfoChanged = false;
    bool m_userChanged = false;
    bool m_autoPosted = false;
    bool m_waitCursor = false;
    bool m_useToken = false;
    qv::login::Remembered m_remembered;
};
