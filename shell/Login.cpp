#include "Login.h"
#include "ComboKit.h"
#include "ProgramDb.h"

#include "AppPaths.h"
#include "AutoStart.h"
#include "Db.h"
#include "IniFile.h"
#include "MsgBox.h"
#include "PasswordHash.h"
#include "Report.h"
#include "Statement.h"
#include "UnitDM.h"
#include "UserSettings.h"
#include "WinMessages.h"
#include "WindowKit.h"
#include "WindowSeat.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QTimer>
#include <QVBoxLayout>

namespace qv::login {
namespace {
// the users of the login's list
const qv::db::Statement kSqlUserList{"login.userList", u"select User_Id, user_name from S_User order by User_Id"};
} // namespace
} // namespace qv::login

namespace {
int& autoDelay()
{
    static int ms = 880; // 11 steps of 80 ms: the dialog is painted before it confirms
    return ms;
}

// What stands in the password box for a remembered login; never checked.
QString rememberedPlaceholder() { return QString(8, QLatin1Char('*')); }
} // namespace

void TFLogin::setAutoLoginDelay(int ms) { autoDelay() = ms < 0 ? 0 : ms; }
int TFLogin::autoLoginDelay() { return autoDelay(); }

struct TFLogin::Controls {
    QComboBox* DBLCB_user = nullptr;
    QLineEdit* Epass = nullptr;
    QCheckBox* cbAutoRun = nullptr;
    QCheckBox* cbAutoLog = nullptr;
    QPushButton* BB_OK = nullptr;
    QPushButton* BB_exit = nullptr;
    QLabel* lbver = nullptr;
    QLabel* L_passShow = nullptr;
};

namespace {

// Every login dialog that exists, for findOpenLogin.
qv::ui::WindowSeat& openLoginDialogs()
{
    static qv::ui::WindowSeat seat;
    return seat;
}

} // namespace

TFLogin::TFLogin(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(QStringLiteral("FLogin"));
    openLoginDialogs().take(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(systemCaption());
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* banner = qv::ui::make<QLabel>(this, "lbTitle", TDM_ADOConn::getSOFTNAME());
    banner->setAlignment(Qt::AlignCenter);
    QFont bf = banner->font();
    bf.setPointSizeF(bf.pointSizeF() * 1.5);
    bf.setBold(true);
    banner->setFont(bf);
    banner->setMinimumHeight(56);
    banner->setStyleSheet(QStringLiteral("QLabel#lbTitle { color: white; background-color: #2f6aa8; }"));

    d->DBLCB_user = qv::ui::make<QComboBox>(this, "DBLCB_user");
    d->DBLCB_user->setMinimumWidth(200);
    d->Epass = qv::ui::make<QLineEdit>(this, "Epass");
    d->Epass->setEchoMode(QLineEdit::Password);
    // the password shows as stars, whatever character the style would take
    d->Epass->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    d->Epass->installEventFilter(this);

    d->cbAutoLog = qv::ui::make<QCheckBox>(this, "cbAutoLog", QStringLiteral("记住密码"));
    d->cbAutoRun = qv::ui::make<QCheckBox>(this, "cbAutoRun", QStringLiteral("开机自动运行"));

    d->L_passShow = qv::ui::make<QLabel>(this, "L_passShow", QStringLiteral("* 注：初次使用，默认密码为空。"));
    d->L_passShow->setStyleSheet(QStringLiteral("color: #b00000;"));

    d->lbver = qv::ui::make<QLabel>(this, "lbver");
    d->lbver->setText(TDM_ADOConn::getVer());
    d->lbver->setStyleSheet(QStringLiteral("color: #606060;"));

    d->BB_OK = qv::ui::make<QPushButton>(this, "BB_OK", QStringLiteral("确定(&O)"));
    d->BB_OK->setDefault(true);
    d->BB_OK->setAutoDefault(true);
    d->BB_exit = qv::ui::make<QPushButton>(this, "BB_exit", QStringLiteral("取消(&C)"));
    d->BB_exit->setAutoDefault(false);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(10);
    form->addWidget(new QLabel(QStringLiteral("用户名："), this), 0, 0, Qt::AlignRight);
    form->addWidget(d->DBLCB_user, 0, 1, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("密  码："), this), 1, 0, Qt::AlignRight);
    form->addWidget(d->Epass, 1, 1, 1, 2);
    form->addWidget(d->cbAutoLog, 2, 1);
    form->addWidget(d->cbAutoRun, 2, 2);
    form->addWidget(d->L_passShow, 3, 1, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(d->lbver);
    buttons->addStretch();
    buttons->addWidget(d->BB_OK);
    buttons->addWidget(d->BB_exit);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 16, 24, 14);
    body->setSpacing(14);
    body->addLayout(form);
    body->addLayout(buttons);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(banner);
    v->addLayout(body);

    connect(d->BB_OK, &QPushButton::clicked, this, &TFLogin::BB_OKClick);
    connect(d->BB_exit, &QPushButton::clicked, this, &QDialog::reject);

    // the change flags count only what the user does while the dialog is up
    connect(d->cbAutoRun, &QCheckBox::clicked, this, [this] {
        if (userActing())
            m_autoRunChanged = true;
    });
    connect(d->cbAutoLog, &QCheckBox::clicked, this, [this] {
        if (userActing())
            m_loginInfoChanged = true;
    });
    connect(d->Epass, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_useToken) {
            // an edit not seen as a key press (context-menu paste, input method):
            // keep what was entered, drop the stars that stood for the remembered login
            QString entered = text;
            while (entered.startsWith(QLatin1Char('*')))
                entered.remove(0, 1);
            while (entered.endsWith(QLatin1Char('*')))
                entered.chop(1);
            dropRememberedPassword();
            const QSignalBlocker block(d->Epass);
            d->Epass->setText(entered);
        }
        if (userActing())
            m_loginInfoChanged = true;
    });
    // a user chosen however (the list, the keys, the wheel, a typed name) is login info
    qv::ui::onValueChanged(d->DBLCB_user, this, [this] {
        if (userActing())
            m_loginInfoChanged = true;
    });
    connect(d->DBLCB_user, &QComboBox::currentIndexChanged, this, [this] {
        if (!userActing())
            return;
        m_userChanged = true;
        // the remembered login belongs to one user only
        if (m_useToken && d->DBLCB_user->currentData().toInt() != m_remembered.userId)
            dropRememberedPassword();
    });

    // creation: the users, the preselected one, the auto-start setting
    loadUsers();
    if (d->DBLCB_user->count() > 0)
        d->DBLCB_user->setCurrentIndex(0);
    if (d->DBLCB_user->count() > 1) {
        const int id = qv::login::readLoginUserId();
        if (id >= 0)
            chooseUser(id);
    }
    d->cbAutoRun->setChecked(qv::autoStartExists(qv::login::autoStartName()));
}

TFLogin::~TFLogin()
{
    // the controls outlive this part of the dialog: the user list closes its pop-up
    // while it is destroyed, and nothing it says may reach the dialog then
    d->DBLCB_user->disconnect(this);
    d->Epass->disconnect(this);
    d->cbAutoLog->disconnect(this);
    d->cbAutoRun->disconnect(this);
    setWaitCursor(false);
}

int TFLogin::execLogin(QWidget* owner, const QString& caption)
{
    auto* dlg = new TFLogin(owner);
    dlg->setWindowTitle(caption);
    return dlg->exec(); // frees itself
}

QWidget* TFLogin::findOpenLogin()
{
    for (QWidget* w : openLoginDialogs().windows())
        if (w->windowTitle() == systemCaption())
            return w;
    return nullptr;
}

void TFLogin::loadUsers()
{
    d->DBLCB_user->clear();
    if (!DM_ADOConn)
        return;
    try {
        QSqlQuery q = qv::db::run(DM_ADOConn->ADOConn(),
                                  qv::login::kSqlUserList);
        while (q.next())
            d->DBLCB_user->addItem(q.value(1).toString(), q.value(0).toInt());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcShell, this, QString(), e);
    }
}

void TFLogin::chooseUser(int userId)
{
    // an id that is not in the list leaves the box empty, as a lookup does
    d->DBLCB_user->setCurrentIndex(d->DBLCB_user->findData(userId));
}

void TFLogin::setWaitCursor(bool on)
{
    if (on == m_waitCursor)
        return;
    m_waitCursor = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TFLogin::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (e->spontaneous())
        return;
    m_inShow = true;
    d->Epass->setFocus();
    restoreRemembered();
    if (qv::login::hasInstallSwitch(m_args) && d->cbAutoLog->isChecked()) {
        m_autoPosted = true;
        qv::postMessage(this, WM_LOGIN_AUTO);
    }
    m_autoRunChanged = false;
    m_loginInfoChanged = false;
    m_userChanged = false;
    m_inShow = false;
}

void TFLogin::restoreRemembered()
{
    m_remembered = qv::login::loadRemembered();
    if (!m_remembered.present())
        return;
    // the box stands for the remembered login; what it holds is never checked
    m_useToken = true;
    d->Epass->setText(rememberedPlaceholder());
    chooseUser(m_remembered.userId);
    d->cbAutoLog->setChecked(true);
}

void TFLogin::dropRememberedPassword()
{
    if (!m_useToken)
        return;
    m_useToken = false;
    const QSignalBlocker block(d->Epass);
    d->Epass->clear();
    if (userActing())
        m_loginInfoChanged = true;
}

bool TFLogin::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == d->Epass && m_useToken && e->type() == QEvent::KeyPress) {
        // the first key that edits the box replaces the remembered login with
        // what the user types
        auto* ke = static_cast<QKeyEvent*>(e);
        const bool edits = (!ke->text().isEmpty() && ke->text().at(0).isPrint()) || ke->key() == Qt::Key_Backspace ||
                           ke->key() == Qt::Key_Delete || ke->matches(QKeySequence::Paste) ||
                           ke->matches(QKeySequence::Cut);
        if (edits)
            dropRememberedPassword();
    }
    return QDialog::eventFilter(watched, e);
}

bool TFLogin::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(WM_LOGIN_AUTO)) {
        // wait about 0.9 s with the hourglass, the dialog painted, then confirm
        setWaitCursor(true);
        QTimer::singleShot(autoDelay(), this, &TFLogin::finishAutoLogin);
        return true;
    }
    return QDialog::event(e);
}

void TFLogin::finishAutoLogin()
{
    setWaitCursor(false);
    if (isVisible())
        d->BB_OK->click();
}

void TFLogin::BB_OKClick()
{
    if (d->DBLCB_user->currentIndex() < 0 || d->DBLCB_user->currentText().isEmpty()) {
        qv::hintWarning(QStringLiteral("请选择用户！"), this);
        d->DBLCB_user->setFocus();
        return;
    }
    setWaitCursor(true);
    const int id = d->DBLCB_user->currentData().toInt();
    const QString name = d->DBLCB_user->currentText();
    const bool byToken = m_useToken && m_remembered.userId == id;
    const QString typed = d->Epass->text(); // the check drops its outer blanks, as the editor does

    const QSqlDatabase db = qv::programDb();
    qv::login::UserRow row;
    bool ok = false;
    try {
        row = qv::login::readUser(db, id);
        if (row.found)
            ok = byToken ? qv::login::tokenOpens(db, row, m_remembered.token)
                         : qv::login::passwordMatches(row, typed);
    } catch (const qv::db::DbError& e) {
        setWaitCursor(false);
        qv::reportError(lcShell, this, QString(), e);
        return;
    }
    if (!ok) {
        setWaitCursor(false);
        qv::hintWarning(QStringLiteral("密码错误！"), this);
        d->Epass->setFocus();
        return;
    }

    // a password kept as plain text by an older build, or hashed with weaker
    // settings, is replaced by a current hash now that it is known
    if (!byToken && qv::passwordNeedsRehash(row.storedPassword)) {
        try {
            row.storedPassword = qv::login::storeNewHash(db, id, typed);
        } catch (const std::exception&) {
            // the login stands; the old value is replaced at a later login
        }
    }

    try {
        qv::login::applyLogin(row, name);
    } catch (const qv::db::DbError& e) {
        // without the user's rights nobody is let in
        setWaitCursor(false);
        qv::reportError(lcShell, this, QString(), e);
        return;
    }
    setWaitCursor(false);
    saveAutoRun();
    saveLoginInfo(row);
    hide();
    if (m_userChanged)
        qv::login::writeLoginUserId(id);
    accept();
}

void TFLogin::saveAutoRun()
{
    if (!m_autoRunChanged)
        return;
    const QString name = qv::login::autoStartName();
    qv::removeAutoStart(QStringLiteral("BVCRM")); // an entry of older versions; failures are silent
    if (d->cbAutoRun->isChecked()) {
        QString error;
        QString title = qv::applicationTitle();
        if (title.isEmpty())
            title = TDM_ADOConn::getSOFTNAME();
        if (!qv::writeAutoStart(name, title, QCoreApplication::applicationFilePath(), {QStringLiteral("/install")},
                                &error))
            qv::hintWarning(error, this);
    } else if (qv::autoStartExists(name)) {
        if (!qv::removeAutoStart(name))
            qv::hintWarning(QStringLiteral("您需要右键以管理员身份运行系统才能取消开机自动运行。"), this);
    }
}

void TFLogin::saveLoginInfo(const qv::login::UserRow& row)
{
    if (!m_loginInfoChanged)
        return;
    const QSqlDatabase db = qv::programDb();
    if (!d->cbAutoLog->isChecked()) {
        // forgotten here and in the database; a database that cannot be written to
        // keeps a hash whose token is gone
        if (m_remembered.present()) {
            try {
                qv::login::revokeToken(db, m_remembered.token);
            } catch (const qv::db::DbError&) {
            }
        }
        qv::login::clearRemembered();
        return;
    }
    // no token over a password kept as plain text (a failed upgrade to a hash): its
    // fingerprint would be a quick way to the password
    if (!row.storedPassword.isEmpty() && !qv::isPasswordHash(row.storedPassword))
        return;
    try {
        const QString token = qv::login::issueToken(db, row, m_remembered.token);
        qv::login::saveRemembered(row.id, token);
    } catch (const qv::db::DbError& e) {
        // the login stands; nothing new is remembered
        qv::reportError(lcShell, this, QString(), e);
    }
}
