// The login dialog driven offscreen: users and passwords, rights, the remembered
// login and its automatic confirmation, the last chosen user and the auto-start.
#include "AutoStart.h"
#include "Db.h"
#include "IniFile.h"
#include "Login.h"
#include "PasswordHash.h"
#include "DatabaseTest.h"
#include "UnitDM.h"
#include "UserSettings.h"
#include "WinMessages.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QUrl>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>
#include <QSysInfo>
#include <QTimer>

#include <sodium.h>

namespace {

const QString kAdmin = QStringLiteral("系统管理员"); // the template's user 1, no password

// The tests drive a real dialog without exec(): open() shows it, pickUser and typePassword act on
// its controls, a click on BB_OK confirms, and finishDeletes lets the closed dialog free itself.
// Pick the user before typing, since choosing another one can empty the password box.
class Login : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Keeps the wait before an automatic login short. The setting is static and outlives the
        // dialog, so TearDown puts 880 back for tests outside this fixture.
        TFLogin::setAutoLoginDelay(5);
    }
    void TearDown() override
    {
        // a dialog's destructor frees its own top-level popups: hold guarded pointers
        QList<QPointer<TFLogin>> left;
        // Catches dialogs a test left open, for instance after a failed ASSERT. They are collected
        // first and deleted in a second pass, because deleting one can destroy other widgets of
        // this list.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TFLogin*>(w))
                left << d;
        // data() is null for a dialog that has gone in the meantime, and deleting null does
        // nothing.
        for (const auto& d : left)
            delete d.data();
        TFLogin::setAutoLoginDelay(880);
        // Last, in reverse of SetUp: the dialogs are gone before the base class takes down what it
        // set up.
        DatabaseTest::TearDown();
    }

    QSqlDatabase db() const { return dm->ADOConn(); }

    // A user as the user editor keeps him: the password hashed, '' for none.
    void addUser(int id, const QString& name, const QString& password, const QList<int>& forbidden = {})
    {
        addRawUser(id, name, qv::hashPassword(password), forbidden);
    }
    // Stores the value as it is given, so that a test can plant plain text or a null where addUser
    // would put a hash.
    void addRawUser(int id, const QString& name, const QVariant& stored, const QList<int>& forbidden = {})
    {
        qv::db::run(db(), QStringLiteral("insert into S_User (User_Id, user_name, user_Pass) values (?, ?, ?)"),
                    {id, name, stored});
        // A column name cannot be bound as a parameter, so the number goes into the statement's
        // text while the id stays bound. {1, 14} sets the columns L1 and L14 to 1 and leaves the
        // others at their default.
        for (int l : forbidden)
            qv::db::run(db(), QStringLiteral("update S_User set L%1 = 1 where User_Id = ?").arg(l), {id});
    }
    QString storedPassword(int id) const
    {
        // toString() turns a null into an empty string, so null and '' look alike to the caller.
        return qv::db::scalar(db(), QStringLiteral("select user_Pass from S_User where User_Id = ?"), {id}).toString();
    }

    // The outcome of a dialog, kept apart from it because the dialog frees itself after closing.
    // The initial -1 is neither Accepted nor Rejected, so a dialog that is still open cannot pass
    // for a finished one.
    struct Run {
        QPointer<TFLogin> dlg;
        int result = -1;
        bool finished = false;
        // open() returns a pointer to a Run, hence the two spellings in the tests: r->finished
        // reads the Run, (*r)->windowTitle() asks the dialog. Do not use the second form once the
        // dialog has been freed.
        TFLogin* operator->() const { return dlg.data(); }
    };
    // By default the dialog gets a command line without switches and the usual login caption. Both
    // are set before show(), so that the dialog has them when it first appears.
    std::unique_ptr<Run> open(const QStringList& args = {QStringLiteral("quorvia")},
                              const QString& caption = TFLogin::systemCaption())
    {
        auto run = std::make_unique<Run>();
        auto* d = new TFLogin;
        d->setWindowTitle(caption);
        d->setCommandLine(args);
        run->dlg = d;
        // The Run lives on the heap, so this address stays good when the unique_ptr moves to the
        // caller. The caller has to keep the Run until the dialog has finished, as the slot writes
        // into it.
        Run* r = run.get();
        // With the dialog as context object the connection ends together with it.
        QObject::connect(d, &QDialog::finished, d, [r](int res) {
            r->result = res;
            r->finished = true;
        });
        d->show();
        // Handles what show() has queued, so the tests meet the dialog in its settled state.
        QCoreApplication::processEvents();
        return run;
    }
    // Chooses a user as the user does: open the list, pick, close it.
    static void pickUser(Run& r, int userId)
    {
        qvtest::child<QComboBox>(r.dlg.data(), "DBLCB_user")->showPopup();
        // The rows carry the user's id as their data; findData gives -1, no selection, for an id
        // that is not listed.
        qvtest::child<QComboBox>(r.dlg.data(), "DBLCB_user")->setCurrentIndex(qvtest::child<QComboBox>(r.dlg.data(), "DBLCB_user")->findData(userId));
        qvtest::child<QComboBox>(r.dlg.data(), "DBLCB_user")->hidePopup();
        // Qt sends activated for a choice made by the user but not for setCurrentIndex, so it is
        // sent by hand here.
        emit qvtest::child<QComboBox>(r.dlg.data(), "DBLCB_user")->activated(qvtest::child<QComboBox>(r.dlg.data(), "DBLCB_user")->currentIndex());
    }
    static void typePassword(Run& r, const QString& text)
    {
        // Selecting everything first makes the first key replace what the box holds, the stars of
        // a remembered login included. Key events are used because setText does not send
        // textEdited.
        qvtest::child<QLineEdit>(r.dlg.data(), "Epass")->setFocus();
        qvtest::child<QLineEdit>(r.dlg.data(), "Epass")->selectAll();
        // Without text no key would be pressed and the old content would stay, so Backspace
        // deletes the selection.
        if (text.isEmpty()) {
            QTest::keyClick(qvtest::child<QLineEdit>(r.dlg.data(), "Epass"), Qt::Key_Backspace);
            return;
        }
        for (const QChar c : text) { // key presses carrying any character, Chinese too
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(qvtest::child<QLineEdit>(r.dlg.data(), "Epass"), &press);
        }
    }
    // deleteLater queues a DeferredDelete event, which processEvents leaves waiting when no event
    // loop runs. Sending these events here is what turns a closed dialog's QPointer null.
    static void finishDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    int tokenRows() const { return qv::db::scalar(db(), QStringLiteral("select count(*) from S_LoginToken")).toInt(); }

    // The database as a user sees it who may read the file but not write it.
    void reopenReadOnly()
    {
        // QSqlDatabase is a handle: c and the data module's connection are the same one, so the
        // whole program reads through the reopened connection afterwards. Connect options take
        // effect at open(), hence the close() first. The file's own permissions are left alone.
        QSqlDatabase c = db();
        c.close();
        c.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        c.setDatabaseName(path(QStringLiteral("MassNote.mdb")));
        ASSERT_TRUE(c.open());
    }

    QByteArray settingsBytes() const
    {
        QFile f(qv::userSettingsPath());
        // A store that does not exist reads as empty, so a comparison of before and after also
        // works when none was ever written.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Logs in as the user with the password, ticking or unticking 记住密码.
    void loginAndRemember(int userId, const QString& password, bool remember)
    {
        auto r = open();
        pickUser(*r, userId);
        typePassword(*r, password);
        // click() toggles, and the box may already be ticked from a remembered login, so it is
        // clicked just when its state differs from the one wanted.
        if (qvtest::child<QCheckBox>(r->dlg.data(), "cbAutoLog")->isChecked() != remember)
            qvtest::child<QCheckBox>(r->dlg.data(), "cbAutoLog")->click();
        qvtest::child<QPushButton>(r->dlg.data(), "BB_OK")->click();
        // A failed ASSERT leaves this helper but not the test that called it; the failure is
        // recorded all the same.
        ASSERT_TRUE(r->finished);
        ASSERT_EQ(r->result, QDialog::Accepted) << boxes->texts().join(QLatin1Char('|')).toStdString();
        finishDeletes();
    }

};

TEST_F(Login, ShowsItsControls)
{
    auto r = open();
    EXPECT_STREQ((*r)->metaObject()->className(), "TFLogin");
    EXPECT_EQ((*r)->windowTitle(), QStringLiteral("系统登录"));
    EXPECT_EQ(qvtest::child<QComboBox>(r->dlg.data(), "DBLCB_user")->currentText(), kAdmin);
    EXPECT_EQ(qvtest::child<QLabel>(r->dlg.data(), "lbver")->text(), QStringLiteral("3.7.5"));
    EXPECT_EQ(qvtest::child<QLabel>(r->dlg.data(), "L_passShow")->text(), QStringLiteral("* 注：初次使用，默认密码为空。"));
    EXPECT_TRUE(qvtest::child<QLabel>(r->dlg.data(), "L_passShow")->isVisible());
    EXPECT_EQ(qvtest::child<QPushButton>(r->dlg.data(), "BB_OK")->text(), QStringLiteral("确定(&O)"));
    EXPECT_EQ(qvtest::child<QPushButton>(r->dlg.data(), "BB_exit")->text(), QStringLiteral("取消(&C)"));
    EXPECT_EQ(qvtest::child<QCheckBox>(r->dlg.data(), "cbAutoLog")->text(), QStringLiteral("记住密码"));
    EXPECT_EQ(qvtest::child<QCheckBox>(r->dlg.data(), "cbAutoRun")->text(), QStringLiteral("开机自动运行"));
    EXPECT_EQ(qvtest::child<QLineEdit>(r->dlg.data(), "Epass")->echoMode(), QLineEdit::Password);
    // Two letters, a blank and two Chinese characters: the box has to show five stars, one for
    // each character and not for each byte.
    qvtest::child<QLineEdit>(r->dlg.data(), "Epass")->setText(QStringLiteral("pw 密码"));
    EXPECT_EQ(qvtest::child<QLineEdit>(r->dlg.data(), "Epass")->displayText(), QStringLiteral("*****")); // echoes "*"
    EXPECT_EQ((*r)->focusWidget(), qvtest::child<QLineEdit>(r->dlg.data(), "Epass"));
    EXPECT_FALSE(qvtest::child<QCheckBox>(r->dlg.data(), "cbAutoLog")->isChecked());
    EXPECT_FALSE(qvtest::child<QCheckBox>(r->dlg.data(), "cbAutoRun")->isChecked());
    EXPECT_EQ(TFLogin::findOpenLogin(), r->dlg.data());

    // Writes a picture of the dialog into the folder the variable names; without the variable
    // nothing is saved.
    if (qEnvironmentVariableIsSet("QUORVIA_SHOTS_DIR"))
        (*r)->grab().save(qEnvironmentVariable("QUORVIA_SHOTS_DIR") + QStringLiteral("/login.png"));
    qvtest::child<QLineEdit>(r->dlg.data(), "Epass")->clear();

    QTest::keyClick(r->dlg.data(), Qt::Key_Escape);
    EXPECT_TRUE(r->finished);
    EXPECT_EQ(r->result, QDialog::Rejected);
    finishDeletes();
    EXPECT_TRUE(r->dlg.isNull()); // it frees itself
}

TEST_F(Login, PasswordsAreCheckedWithoutOuterBlanksAndNeverAsSql)
{
    boxes->expectAny(); // the cases check the boxes they raise
    addUser(2, QStringLiteral("alice"), QStringLiteral("s3cret"), {1, 14, 23});
    // With the users below, the table holds a password with a quote in it, one with outer blanks
    // and a null one, next to the template's user without a password.
    addUser(3, QStringLiteral("bob"), QStringLiteral("it's"));
    addUser(4, QStringLiteral("carol"), QStringLiteral(" pad "));
    addRawUser(5, QStringLiteral("dave"), QVariant()); // null: no password
    struct Case {
        const char* name;
        int user;
        QString typed;
        bool ok;
    };
    // The rules the table pins: outer blanks are dropped on both sides, so stored " pad " opens
    // with "pad", while "p ad" does not; null and empty both mean no password; a quote is an
    // ordinary character, which opens bob's login because it is part of his password.
    const std::vector<Case> cases = {
        {"empty password user", 1, QString(), true},
        {"empty password user, text typed", 1, QStringLiteral("x"), false},
        {"blanks count as empty", 1, QStringLiteral("  "), true},
        {"injection on the empty password", 1, QStringLiteral("' or ''='"), false},
        {"null password user", 5, QString(), true},
        {"right password", 2, QStringLiteral("s3cret"), true},
        {"wrong password", 2, QStringLiteral("secret"), false},
        {"empty against a password", 2, QString(), false},
        {"outer blanks ignored", 2, QStringLiteral(" s3cret "), true},
        {"quote injection", 2, QStringLiteral("' or 'a'='a"), false},
        {"injection after the password", 2, QStringLiteral("s3cret' or '1'='1"), false},
        {"comment injection", 2, QStringLiteral("x' or 1=1 --"), false},
        {"real password with a quote", 3, QStringLiteral("it's"), true},
        {"stored with blanks, typed with blanks", 4, QStringLiteral(" pad "), true},
        {"stored with blanks, typed without", 4, QStringLiteral("pad"), true},
        {"inner blanks count", 4, QStringLiteral("p ad"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts clean: no boxes, no logged-in name, all L entries true. A name left by
        // an accepted case would otherwise make the next refused one fail.
        boxes->clear();
        dm->SetLogUserName(QString());
        dm->L.fill(true);
        auto r = open();
        pickUser(*r, c.user);
        typePassword(*r, c.typed);
        qvtest::child<QPushButton>(r->dlg.data(), "BB_OK")->click();
        if (c.ok) {
            EXPECT_TRUE(r->finished);
            EXPECT_EQ(r->result, QDialog::Accepted);
            EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(QLatin1Char('|')).toStdString();
        } else {
            // A refusal leaves the dialog open, shows exactly one warning and puts the focus back
            // into the password box, so the user can type again at once.
            EXPECT_FALSE(r->finished);
            ASSERT_EQ(boxes->calls().size(), 1u);
            EXPECT_EQ(boxes->calls()[0].text, QStringLiteral("密码错误！"));
            EXPECT_EQ(boxes->calls()[0].caption, QStringLiteral("提示"));
            EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Warning);
            EXPECT_TRUE((*r)->isVisible());
            EXPECT_EQ((*r)->focusWidget(), qvtest::child<QLineEdit>(r->dlg.data(), "Epass"));
            // The name may be set only after the password has been accepted.
            EXPECT_TRUE(dm->GetLogUserName().isEmpty());
            (*r)->reject();
        }
        // Frees this case's dialog before the next one is opened.
        finishDeletes();
    }
    // the table is intact after all those attempts
    EXPECT_EQ(qv::db::scalar(db(), QStringLiteral("select count(*) from S_User")).toInt(), 5);
}

TEST_F(Login, LoadsNameAndRights)
{
    addUser(2, QStringLiteral("alice"), QStringLiteral("pw"), {1, 14, 22, 23});
    // Starting with every entry true shows that the login writes the cleared ones too; an
    // untouched entry would be found by the loop below.
    dm->L.fill(true);
    auto r = open();
    pickUser(*r, 2);
    typePassword(*r, QStringLiteral("pw"));
    QTest::keyClick(qvtest::child<QLineEdit>(r->dlg.data(), "Epass"), Qt::Key_Return); // Enter confirms, once
    ASSERT_TRUE(r->finished);
    EXPECT_EQ(r->result, QDialog::Accepted);
    EXPECT_EQ(dm->GetLogUserName(), QStringLiteral("alice"));
    // The columns L1, L14, L22 and L23 were all set for alice. Entries 1, 14 and 22 have to come
    // out true, but 23 has to be false in spite of its column.
    for (int i = 1; i <= 30; ++i)
        EXPECT_EQ(dm->L[size_t(i)], i == 1 || i == 14 || i == 22) << "L" << i;
}

TEST_F(Login, NoUserChosen)
{
    boxes->expectAny(); // the cases check the boxes they raise
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    // The cases build on each other: the second fills the table that the first has emptied.
    const std::vector<Case> cases = {
        {"empty user table", [this] { qv::db::run(db(), QStringLiteral("delete from S_User")); }},
        {"stored id of a deleted user",
         [this] {
             // Two users are needed: with a single one the dialog takes that user and does not
             // read the stored id, as LastChosenUser shows. The stored 9 belongs to neither of
             // them.
             addUser(2, QStringLiteral("alice"), QString());
             addUser(3, QStringLiteral("bob"), QString());
             qv::login::writeLoginUserId(9);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        boxes->clear();
        auto r = open();
        // An id that matches no row must leave the list without a choice and not fall back to some
        // other user.
        EXPECT_TRUE(qvtest::child<QComboBox>(r->dlg.data(), "DBLCB_user")->currentText().isEmpty());
        qvtest::child<QPushButton>(r->dlg.data(), "BB_OK")->click();
        EXPECT_FALSE(r->finished);
        EXPECT_EQ(boxes->texts(), QStringList{QStringLiteral("请选择用户！")});
        EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Warning);
        // The focus goes to the user list here, not to the password box as after a wrong password.
        // The cast gives both sides of the comparison the same pointer type.
        EXPECT_EQ((*r)->focusWidget(), static_cast<QWidget*>(qvtest::child<QComboBox>(r->dlg.data(), "DBLCB_user")));
        (*r)->reject();
        finishDeletes();
    }
}

TEST_F(Login, OlderPlainTextPasswordIsReplacedByAHash)
{
    addRawUser(2, QStringLiteral("alice"), QStringLiteral("legacy"));
    auto r = open();
    pickUser(*r, 2);
    typePassword(*r, QStringLiteral("legacy"));
    qvtest::child<QPushButton>(r->dlg.data(), "BB_OK")->click();
    ASSERT_EQ(r->result, QDialog::Accepted);
    // Read after the login, as the accepted password is what the replacement is made from.
    const QString stored = storedPassword(2);
    EXPECT_TRUE(qv::isPasswordHash(stored)) << stored.toStdString();
    // The hash has to fit the same password, or the user could log in once and never again.
    EXPECT_TRUE(qv::verifyPassword(QStringLiteral("legacy"), stored));
    // the template's user without a password stays without one
    EXPECT_EQ(storedPassword(1), QString());
}

TEST_F(Login, LastChosenUser)
{
    // one user: the file is not read
    qv::login::writeLoginUserId(5);
    {
        auto r = open();
        EXPECT_EQ(qvtest::child<QComboBox>(r->dlg.data(), "DBLCB_user")->currentData().toInt(), 1);
        (*r)->reject();
        finishDeletes();
    }
    addUser(2, QStringLiteral("alice"), QString());
    addUser(3, QStringLiteral("bob"), QString());
    qv::login::writeLoginUserId(-1);
    {
        auto r = open();
        EXPECT_EQ(qvtest::child<QComboBox>(r->dlg.data(), "DBLCB_user")->currentData().toInt(), 1); // -1 keeps the first row
        (*r)->reject();
        finishDeletes();
    }
    // choosing another user and logging in writes the file; the next dialog preselects
    loginAndRemember(3, QString(), false);
    // Shows that the chosen id was written by the login itself, with the remember box left
    // unticked.
    EXPECT_EQ(qv::login::readLoginUserId(), 3);
    {
        auto r = open();
        EXPECT_EQ(qvtest::child<QComboBox>(r->dlg.data(), "DBLCB_user")->currentText(), QStringLiteral("bob"));
        qvtest::child<QPushButton>(r->dlg.data(), "BB_OK")->click(); // no change of user: the file stays
        ASSERT_TRUE(r->finished);
        finishDeletes();
    }
    EXPECT_EQ(qv::login::readLoginUserId(), 3);
    // a remembered login overrides the preselection
    loginAndRemember(2, QString(), true);
    // The file now says 3 while the remembered login is user 2; the two have to disagree for the
    // check below to tell which one wins.
    qv::login::writeLoginUserId(3);
    auto r = open();
    EXPECT_EQ(qvtest::child<QComboBox>(r->dlg.data(), "DBLCB_user")->currentText(), QStringLiteral("alice"));
    EXPECT_TRUE(qvtest::child<QCheckBox>(r->dlg.data(), "cbAutoLog")->isChecked());
}

TEST_F(Login, UserListOpenWhileTheDialogIsDestroyed)
{
    // the list closes while the dialog is torn down; nothing may reach the dialog then
    // (the sanitizer build catches a call into the half-destroyed dialog)
    auto r = open();
    qvtest::child<QComboBox>(r->dlg.data(), "DBLCB_user")->showPopup();
    QCoreApplication::processEvents();
    // Deletes the dialog directly, not through reject() and a deferred delete, so the open list
    // has to be closed from within the destructor.
    delete r->dlg.data();
    EXPECT_TRUE(r->dlg.isNull());
}

TEST_F(Login, UntouchedLoginWritesNothing)
{
    // Taken before the dialog is made, so a write while it opens would show up as well as one on
    // confirming.
    const QByteArray before = settingsBytes();
    auto r = open();
    qvtest::child<QPushButton>(r->dlg.data(), "BB_OK")->click();
    ASSERT_EQ(r->result, QDialog::Accepted);
    // The three change flags stay false when the user touches nothing, and the checks below look
    // at the files that belong to them: the settings store, the login id file and the auto-start
    // entry.
    EXPECT_FALSE((*r)->autoRunChanged() || (*r)->loginInfoChanged() || (*r)->userChanged());
    EXPECT_EQ(settingsBytes(), before);
    EXPECT_FALSE(QFile::exists(qv::login::loginIdFile()));
    EXPECT_FALSE(qv::autoStartExists(QStringLiteral("STARTCRM")));
}

TEST_F(Login, RememberedLoginConfirmsItselfWithInstall)
{
    // L5 is the mark of alice's rights: it is expected to be set once the automatic login has
    // loaded them.
    addUser(2, QStringLiteral("alice"), QStringLiteral("s3cret"), {5});
    addUser(3, QStringLiteral("bob"), QString());
    loginAndRemember(2, QStringLiteral("s3cret"), true);
    const auto remembered = qv::login::loadRemembered();
    ASSERT_TRUE(remembered.present());
    EXPECT_EQ(remembered.userId, 2);
    EXPECT_FALSE(remembered.token.contains(QStringLiteral("s3cret")));

    const QByteArray before = settingsBytes();
    // Clears what the login by hand has set, so that the name and L5 found later can come only
    // from the automatic one.
    dm->SetLogUserName(QString());
    dm->L.fill(false);
    // Longer than the fixture's 5, which gives the checks below time to see the dialog while it is
    // still waiting.
    TFLogin::setAutoLoginDelay(40);
    // Upper case on purpose: the switch counts whatever its case; the other tests write it in
    // lower case.
    auto r = open({QStringLiteral("quorvia"), QStringLiteral("/INSTALL")});
    EXPECT_TRUE((*r)->autoLoginPosted());
    EXPECT_TRUE((*r)->usesRememberedLogin());
    EXPECT_EQ(qvtest::child<QComboBox>(r->dlg.data(), "DBLCB_user")->currentText(), QStringLiteral("alice"));
    EXPECT_TRUE(qvtest::child<QCheckBox>(r->dlg.data(), "cbAutoLog")->isChecked());
    EXPECT_FALSE(qvtest::child<QLineEdit>(r->dlg.data(), "Epass")->text().isEmpty());
    EXPECT_NE(qvtest::child<QLineEdit>(r->dlg.data(), "Epass")->text(), QStringLiteral("s3cret")); // the box never holds the password
    EXPECT_FALSE(r->finished); // it waits before confirming
    // overrideCursor() is null when no override is set; the arrow then stands in, so a missing
    // wait cursor fails the comparison instead of crashing the test.
    EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
              Qt::WaitCursor);
    // Runs the event loop, which the waiting confirmation needs in order to happen. The 60000
    // milliseconds are an upper limit: the wait ends as soon as the dialog finishes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return r->finished; }, 60000));
    EXPECT_EQ(r->result, QDialog::Accepted);
    // Qt stacks override cursors, so each one set has to be restored; one left over would keep the
    // wait cursor over the whole program.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(dm->GetLogUserName(), QStringLiteral("alice"));
    EXPECT_TRUE(dm->L[5]);
    EXPECT_TRUE(boxes->calls().empty());
    EXPECT_EQ(settingsBytes(), before); // an automatic login rewrites nothing
    EXPECT_EQ(TFLogin::autoLoginDelay(), 40);
}

TEST_F(Login, AutomaticLoginNeedsBothSwitchAndRememberedLogin)
{
    addUser(2, QStringLiteral("alice"), QStringLiteral("s3cret"));
    {
        auto r = open({QStringLiteral("quorvia"), QStringLiteral("/install")});
        EXPECT_FALSE((*r)->autoLoginPosted()); // nothing remembered: waits for the user
        QCoreApplication::processEvents();
        EXPECT_FALSE(r->finished);
        (*r)->reject();
        finishDeletes();
    }
    loginAndRemember(2, QStringLiteral("s3cret"), true);
    // None of the three may start the automatic login: no switch at all, the word without its
    // slash, and a longer word that begins with the switch.
    for (const QStringList& args : {QStringList{QStringLiteral("quorvia")},
                                    QStringList{QStringLiteral("quorvia"), QStringLiteral("install")},
                                    QStringList{QStringLiteral("quorvia"), QStringLiteral("/installer")}}) {
        auto r = open(args);
        EXPECT_FALSE((*r)->autoLoginPosted()) << args.join(QLatin1Char(' ')).toStdString();
        // confirming by hand uses the remembered login
        qvtest::child<QPushButton>(r->dlg.data(), "BB_OK")->click();
        // Nothing was typed, so this acceptance comes from the remembered login, which must
        // survive each round for the next.
        EXPECT_EQ(r->result, QDialog::Accepted);
        finishDeletes();
    }
}

TEST_F(Login, TextPastedOverTheRememberedLoginIsKept)
{
    boxes->expectAny(); // the cases check the boxes they raise
    addUser(2, QStringLiteral("alice"), QStringLiteral("s3cret"));
    loginAndRemember(2, QStringLiteral("s3cret"), true);
    auto r = open();
    // Eight stars for a password of six characters: the box shows a fixed filler that does not
    // give away the length.
    ASSERT_EQ(qvtest::child<QLineEdit>(r->dlg.data(), "Epass")->text(), QString(8, QLatin1Char('*')));
    // a context-menu paste in the middle of the stars
    qvtest::child<QLineEdit>(r->dlg.data(), "Epass")->setText(QStringLiteral("****wrong****"));
    auto* pass = qvtest::child<QLineEdit>(r->dlg.data(), "Epass");
    // setText does not send textEdited, which a real paste would, so the signal is sent by hand to
    // let the dialog react.
    emit pass->textEdited(pass->text());
    // The stars on both sides are stripped and the pasted word remains. From here the text counts
    // as typed, so the remembered login no longer helps and "wrong" is refused.
    EXPECT_EQ(qvtest::child<QLineEdit>(r->dlg.data(), "Epass")->text(), QStringLiteral("wrong"));
    qvtest::child<QPushButton>(r->dlg.data(), "BB_OK")->click();
    EXPECT_TRUE(boxes->saw(QStringLiteral("密码错误！")));
    EXPECT_FALSE(r->finished);
    (*r)->reject();
    finishDeletes();
}

TEST_F(Login, LoginsAfterStartUpNeverConfirmThemselves)
{
    addUser(2, QStringLiteral("alice"), QStringLiteral("s3cret"));
    loginAndRemember(2, QStringLiteral("s3cret"), true);
    // the screen unlock and the database switch make the dialog without the program's
    // command line, even when the program was started with "/install"
    auto* d = new TFLogin;
    d->setWindowTitle(TFLogin::systemCaption());
    d->show();
    QCoreApplication::processEvents();
    // A remembered login is there, so the missing command line is the one thing that holds the
    // confirmation back.
    EXPECT_FALSE(d->autoLoginPosted());
    d->reject();
    finishDeletes();
}

TEST_F(Login, RememberedLoginThatNoLongerFits)
{
    boxes->expectAny(); // the cases check the boxes they raise
    addUser(2, QStringLiteral("alice"), QStringLiteral("s3cret"));
    addUser(3, QStringLiteral("bob"), QString());
    struct Case {
        const char* name;
        std::function<void()> change;
        QString box;
    };
    // Each change is made between remembering and the next start. The deleted user asks for a
    // user, as nobody can be preselected; the other three end as a wrong password.
    const std::vector<Case> cases = {
        {"password changed",
         [this] {
             // Writes the column directly and not through setUserPassword, which would drop the
             // tokens as well. The remembered login has to be refused because the password
             // differs, even though its token was not withdrawn.
             qv::db::run(db(), QStringLiteral("update S_User set user_Pass = ? where User_Id = 2"),
                         {qv::hashPassword(QStringLiteral("new"))});
         },
         QStringLiteral("密码错误！")},
        {"password removed",
         [this] { qv::db::run(db(), QStringLiteral("update S_User set user_Pass = '' where User_Id = 2")); },
         QStringLiteral("密码错误！")},
        {"user deleted", [this] { qv::db::run(db(), QStringLiteral("delete from S_User where User_Id = 2")); },
         QStringLiteral("请选择用户！")},
        {"the same password set again",
         [this] {
             // The password is the same as before, but setting it still removes the token, so the
             // remembered login ends here too.
             qv::login::setUserPassword(db(), 2, QStringLiteral("s3cret"));
             EXPECT_EQ(tokenRows(), 0); // the password change forgets the user's tokens
         },
         QStringLiteral("密码错误！")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds alice anew for each case, since the one before has changed or deleted her.
        qv::db::run(db(), QStringLiteral("delete from S_User where User_Id = 2"));
        addUser(2, QStringLiteral("alice"), QStringLiteral("s3cret"));
        loginAndRemember(2, QStringLiteral("s3cret"), true);
        c.change();
        boxes->clear();
        auto r = open({QStringLiteral("quorvia"), QStringLiteral("/install")});
        EXPECT_TRUE((*r)->autoLoginPosted());
        // Waits for a message box and not for the end of the dialog: the automatic confirmation
        // runs, is refused, and leaves the dialog open.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes->calls().empty(); }, 60000));
        EXPECT_EQ(boxes->texts(), QStringList{c.box});
        EXPECT_FALSE(r->finished); // left open for the user
        EXPECT_TRUE((*r)->isVisible());
        (*r)->reject();
        finishDeletes();
    }
}

TEST_F(Login, TypingReplacesTheRememberedLogin)
{
    boxes->expectAny(); // the cases check the boxes they raise
    addUser(2, QStringLiteral("alice"), QStringLiteral("s3cret"));
    addUser(3, QStringLiteral("bob"), QStringLiteral("b0b"));
    loginAndRemember(2, QStringLiteral("s3cret"), true);

    // a wrong password typed over the remembered one is checked as typed
    {
        auto r = open();
        ASSERT_TRUE((*r)->usesRememberedLogin());
        qvtest::child<QLineEdit>(r->dlg.data(), "Epass")->setFocus();
        // The first key has to replace all the stars, otherwise the box would hold a mixture. It
        // also ends the use of the remembered login, as the next check shows.
        QTest::keyClicks(qvtest::child<QLineEdit>(r->dlg.data(), "Epass"), QStringLiteral("wrong"));
        EXPECT_FALSE((*r)->usesRememberedLogin());
        EXPECT_EQ(qvtest::child<QLineEdit>(r->dlg.data(), "Epass")->text(), QStringLiteral("wrong"));
        qvtest::child<QPushButton>(r->dlg.data(), "BB_OK")->click();
        EXPECT_EQ(boxes->texts(), QStringList{QStringLiteral("密码错误！")});
        EXPECT_FALSE(r->finished);
        (*r)->reject();
        finishDeletes();
    }
    // another user does not inherit the remembered login
    {
        boxes->clear();
        auto r = open();
        // Choosing another user empties the box and drops the remembered login; alice's token must
        // not be tried for bob.
        pickUser(*r, 3);
        EXPECT_FALSE((*r)->usesRememberedLogin());
        EXPECT_TRUE(qvtest::child<QLineEdit>(r->dlg.data(), "Epass")->text().isEmpty());
        // Confirmed with the box empty, bob is refused because he has a password. The same dialog
        // then accepts the right one, so a refusal does not spoil the next attempt.
        qvtest::child<QPushButton>(r->dlg.data(), "BB_OK")->click();
        EXPECT_EQ(boxes->texts(), QStringList{QStringLiteral("密码错误！")});
        typePassword(*r, QStringLiteral("b0b"));
        qvtest::child<QPushButton>(r->dlg.data(), "BB_OK")->click();
        EXPECT_EQ(r->result, QDialog::Accepted);
        finishDeletes();
    }
    // 记住密码 still ticked: bob is now the remembered user
    EXPECT_EQ(qv::login::loadRemembered().userId, 3);
}

// What a reader of the database could have made of an earlier form of the remembered
// login: a nonce and a keyed hash of the user id, the machine id and the stored
// password, all of which the reader has.
QString tokenOfAnEarlierForm(int userId, const QString& storedPassword)
{
    // A fresh nonce for each token, so two tokens for the same user and password differ.
    QByteArray nonce(32, '\0');
    randombytes_buf(nonce.data(), 32);
    // The zero bytes between the parts mark where each ends: without them user 2 with a machine id
    // "1x" would give the same bytes as user 21 with "x".
    QByteArray message("quorvia-remembered-login");
    message += '\0';
    message += QByteArray::number(userId);
    message += '\0';
    message += QSysInfo::machineUniqueId();
    message += '\0';
    message += storedPassword.toUtf8();
    QByteArray mac(32, '\0');
    // The nonce serves as the key and is itself part of the token, so whoever knows the other
    // parts can compute the same value.
    crypto_generichash(reinterpret_cast<unsigned char*>(mac.data()), 32,
                       reinterpret_cast<const unsigned char*>(message.constData()), quint64(message.size()),
                       reinterpret_cast<const unsigned char*>(nonce.constData()), 32);
    // This alphabet has no ':' in it, so the colons that join prefix, nonce and hash stay
    // unmistakable.
    const auto b64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    return QStringLiteral("qv1:") + QString::fromLatin1(nonce.toBase64(b64)) + QLatin1Char(':') +
           QString::fromLatin1(mac.toBase64(b64));
}

TEST_F(Login, TokensWrittenByAReaderOfTheDatabaseDoNotLogIn)
{
    boxes->expectAny(); // the cases check the boxes they raise
    addUser(2, QStringLiteral("alice"), QStringLiteral("s3cret"));
    addUser(3, QStringLiteral("bob"), QStringLiteral("b0b")); // never ticks 记住密码
    loginAndRemember(2, QStringLiteral("s3cret"), true);
    // Taken while the settings store is still the one that loginAndRemember wrote; further down
    // the store is another one.
    const QString aliceToken = qv::login::loadRemembered().token;
    ASSERT_EQ(tokenRows(), 1);

    // another user of the machine reads the database and writes a settings store of his own
    reopenReadOnly();
    // Reading still works on the reopened connection. TokenHash and PassTag are what the database
    // keeps about alice's token, and both are tried as tokens below.
    const QString tokenHash =
        qv::db::scalar(db(), QStringLiteral("select TokenHash from S_LoginToken")).toString();
    const QString passTag = qv::db::scalar(db(), QStringLiteral("select PassTag from S_LoginToken")).toString();
    ASSERT_FALSE(tokenHash.isEmpty());
    // From here on saving and loading the remembered login go to a store under reader/, while the
    // database keeps alice's row from before.
    qputenv("QUORVIA_SETTINGS", (m_dir->path() + QStringLiteral("/reader/BVCRM.conf")).toLocal8Bit());
    struct Case {
        const char* name;
        int user;
        QString token;
    };
    // What a reader can copy from the database or work out from it, each presented as if it were a
    // token. The last case is a real token, but under the id of a user it was not issued to.
    const std::vector<Case> cases = {
        {"earlier form, for a user who never ticked", 3, tokenOfAnEarlierForm(3, storedPassword(3))},
        {"earlier form, for the remembered user", 2, tokenOfAnEarlierForm(2, storedPassword(2))},
        {"a new token never written to the database", 3, qv::newRememberToken()},
        {"the hash kept in the database", 2, tokenHash},
        {"the hash in a token's form", 2, QStringLiteral("qv2:") + tokenHash},
        {"the password fingerprint", 2, passTag},
        {"the stored password hash", 3, storedPassword(3)},
        {"the remembered user's token for another user", 3, aliceToken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts id and token into the store in the same way as a real login, so the dialog sees a
        // remembered login and starts the automatic confirmation.
        qv::login::saveRemembered(c.user, c.token);
        boxes->clear();
        auto r = open({QStringLiteral("quorvia"), QStringLiteral("/install")});
        EXPECT_TRUE((*r)->autoLoginPosted());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes->calls().empty(); }, 60000));
        // The answer is the same as for a mistyped password, so it does not tell which part did
        // not fit.
        EXPECT_EQ(boxes->texts(), QStringList{QStringLiteral("密码错误！")});
        EXPECT_FALSE(r->finished);
        (*r)->reject();
        finishDeletes();
    }
    // nor can he make one: a token counts only once the database keeps its hash
    qv::login::clearRemembered();
    boxes->clear();
    {
        auto r = open();
        pickUser(*r, 3);
        typePassword(*r, QStringLiteral("b0b"));
        // Ticking asks for a new token, but its hash cannot be stored over the read-only
        // connection. The login goes through on the password, with one error box and nothing
        // remembered.
        qvtest::child<QCheckBox>(r->dlg.data(), "cbAutoLog")->click();
        qvtest::child<QPushButton>(r->dlg.data(), "BB_OK")->click();
        EXPECT_EQ(r->result, QDialog::Accepted); // the login itself stands
        finishDeletes();
    }
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Error);
    EXPECT_FALSE(qv::login::loadRemembered().present());
    // Still alice's row alone: bob's attempt has added none and removed none.
    EXPECT_EQ(tokenRows(), 1);
}

TEST_F(Login, UntickingRememberDeletesIt)
{
    boxes->expectAny(); // the cases check the boxes they raise
    addUser(2, QStringLiteral("alice"), QStringLiteral("s3cret"));
    loginAndRemember(2, QStringLiteral("s3cret"), true);
    {
        // The block ends the settings object before the dialog opens the same store.
        auto s = qv::userSettings();
        // Remembering writes both keys, so forgetting has to remove both, which is checked after
        // the next login.
        EXPECT_TRUE(s->contains(QStringLiteral("Info1")) && s->contains(QStringLiteral("Info2")));
    }
    // Kept before the login below deletes it; it is put back later to play the copy held
    // elsewhere.
    const auto remembered = qv::login::loadRemembered();
    EXPECT_EQ(tokenRows(), 1);
    {
        auto r = open();
        ASSERT_TRUE(qvtest::child<QCheckBox>(r->dlg.data(), "cbAutoLog")->isChecked());
        qvtest::child<QCheckBox>(r->dlg.data(), "cbAutoLog")->click();
        qvtest::child<QPushButton>(r->dlg.data(), "BB_OK")->click(); // the remembered login still logs in this once
        ASSERT_EQ(r->result, QDialog::Accepted);
        finishDeletes();
    }
    {
        auto s = qv::userSettings();
        EXPECT_FALSE(s->contains(QStringLiteral("Info1")));
        EXPECT_FALSE(s->contains(QStringLiteral("Info2")));
    }
    // the database forgets it too: a copy of the token kept elsewhere opens nothing
    EXPECT_EQ(tokenRows(), 0);
    // To the dialog the login now looks remembered again, so it confirms itself. The missing row
    // in the database is what makes it fail.
    qv::login::saveRemembered(remembered.userId, remembered.token);
    auto r = open({QStringLiteral("quorvia"), QStringLiteral("/install")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes->calls().empty(); }, 60000));
    EXPECT_EQ(boxes->texts(), QStringList{QStringLiteral("密码错误！")});
    EXPECT_FALSE(r->finished);
}

TEST_F(Login, RememberingAgainReplacesTheStoresToken)
{
    addUser(2, QStringLiteral("alice"), QStringLiteral("s3cret"));
    addUser(3, QStringLiteral("bob"), QStringLiteral("b0b"));
    loginAndRemember(2, QStringLiteral("s3cret"), true);
    const QString first = qv::login::loadRemembered().token;
    // The same settings store now remembers bob. It holds one login at a time, so alice's token
    // has to go from the database as well and not stay behind as an entry without a store.
    loginAndRemember(3, QStringLiteral("b0b"), true);
    const auto second = qv::login::loadRemembered();
    EXPECT_EQ(second.userId, 3);
    EXPECT_NE(second.token, first);
    EXPECT_EQ(tokenRows(), 1); // the first one is gone
    const auto alice = qv::login::readUser(db(), 2);
    // Asks the token check directly, without a dialog: the replaced token must be refused for the
    // very user it was made for, and bob's must work.
    EXPECT_FALSE(qv::login::tokenOpens(db(), alice, first));
    EXPECT_TRUE(qv::login::tokenOpens(db(), qv::login::readUser(db(), 3), second.token));
}

TEST_F(Login, AutoStartEntry)
{
    boxes->expectAny(); // the cases check the boxes they raise
    const QString name = QStringLiteral("STARTCRM");
    // an entry of older versions goes when the setting is saved
    ASSERT_TRUE(qv::writeAutoStart(QStringLiteral("BVCRM"), QStringLiteral("t"), QStringLiteral("/old"), {}));
    {
        auto r = open();
        EXPECT_FALSE(qvtest::child<QCheckBox>(r->dlg.data(), "cbAutoRun")->isChecked());
        // The box starts unticked, so this click turns the auto-start on; the entry is written
        // when the login is confirmed.
        qvtest::child<QCheckBox>(r->dlg.data(), "cbAutoRun")->click();
        qvtest::child<QPushButton>(r->dlg.data(), "BB_OK")->click();
        ASSERT_EQ(r->result, QDialog::Accepted);
        finishDeletes();
    }
    ASSERT_TRUE(qv::autoStartExists(name));
    EXPECT_FALSE(qv::autoStartExists(QStringLiteral("BVCRM")));
    QFile f(qv::autoStartFile(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The entry has to start this very program with /install, the switch that lets a remembered
    // login confirm itself. The expected value comes from the helper that quotes paths, so the
    // test also holds for a program path with blanks.
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=") +
                              qv::desktopExecValue(QCoreApplication::applicationFilePath(), {QStringLiteral("/install")}) +
                              QLatin1Char('\n')));
    // The same line checked without the helper: the switch stands last, directly before the line
    // break.
    EXPECT_TRUE(text.contains(QStringLiteral(" /install\n")));
    {
        auto r = open();
        EXPECT_TRUE(qvtest::child<QCheckBox>(r->dlg.data(), "cbAutoRun")->isChecked());
        // Now the box shows the entry as present, and the click turns it off again; confirming has
        // to remove the file.
        qvtest::child<QCheckBox>(r->dlg.data(), "cbAutoRun")->click();
        qvtest::child<QPushButton>(r->dlg.data(), "BB_OK")->click();
        ASSERT_EQ(r->result, QDialog::Accepted);
        finishDeletes();
    }
    EXPECT_FALSE(qv::autoStartExists(name));
    EXPECT_TRUE(boxes->calls().empty());

    // an entry that cannot be removed is reported; the login still succeeds
    ASSERT_TRUE(QDir().mkpath(qv::autoStartFile(name) + QStringLiteral("/x")));
    auto r = open();
    // A folder with something in it now stands at the entry's path. It counts as an existing
    // entry, hence the tick, but it cannot be removed the way a file can.
    EXPECT_TRUE(qvtest::child<QCheckBox>(r->dlg.data(), "cbAutoRun")->isChecked());
    qvtest::child<QCheckBox>(r->dlg.data(), "cbAutoRun")->click();
    qvtest::child<QPushButton>(r->dlg.data(), "BB_OK")->click();
    EXPECT_EQ(r->result, QDialog::Accepted);
    // The failed removal is told to the user in one message and does not undo the accepted login.
    EXPECT_EQ(boxes->texts(), QStringList{QStringLiteral("您需要右键以管理员身份运行系统才能取消开机自动运行。")});
}

// Every text form in which the password could be kept so that it can be read back.
QStringList revealingTexts(const QString& pw)
{
    const QByteArray utf8 = pw.toUtf8();
    // The Base64 text is also searched for without its last two characters, as these depend on
    // what follows the password. A password of 20 bytes gives 28 characters: the last is '=' and
    // the one before is partly filled up. The first 26 stay the same inside a longer encoded text.
    QStringList forms{pw,
                      QString::fromLatin1(utf8.toBase64()),
                      QString::fromLatin1(utf8.toBase64().chopped(2)),
                      QString::fromLatin1(utf8.toHex()),
                      QString::fromLatin1(utf8.toHex().toUpper()),
                      QString::fromLatin1(QUrl::toPercentEncoding(pw))};
    // a character scramble by position and a constant
    for (int c = 1; c < 256; ++c) {
        QString s;
        for (int i = 0; i < pw.size(); ++i)
            s += QChar(pw[i].unicode() ^ (i + 1) ^ c);
        forms << s;
    }
    return forms;
}

// The same as bytes of a file, in the encodings a file may use.
QList<QByteArray> revealingBytes(const QString& pw)
{
    QList<QByteArray> forms;
    for (const QString& s : revealingTexts(pw)) {
        // A QChar takes two bytes, hence size() * 2; the bytes are in the machine's own order.
        forms << s.toUtf8() << QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
        // Made anew for each text, so an error in one does not carry over to the next. A text that
        // did not encode cleanly is left out, as its bytes would not be the password in that
        // encoding.
        QStringEncoder gb("GB18030");
        const QByteArray g = gb.encode(s);
        if (!gb.hasError())
            forms << g;
    }
    return forms;
}

TEST_F(Login, NoPasswordKeptAnywhere)
{
    // Latin letters, digits and Chinese characters together, so that its bytes differ between
    // UTF-8, UTF-16 and GB18030. It is also unusual enough not to turn up in a file by chance.
    const QString pw = QStringLiteral("Zq7-Secret-密钥-42");
    addUser(2, QStringLiteral("alice"), pw);
    loginAndRemember(2, pw, true);
    dm->ADOConn().close(); // everything on disk
    finishDeletes();

    // every value of the settings store, as the program reads it back
    const auto texts = revealingTexts(pw);
    {
        auto s = qv::userSettings();
        // Shows that a login really was remembered; in an empty store the search below would find
        // nothing and prove nothing.
        ASSERT_TRUE(s->contains(QStringLiteral("Info1")));
        for (const QString& key : s->allKeys()) {
            const QString value = s->value(key).toString();
            for (const QString& form : texts)
                EXPECT_FALSE(value.contains(form)) << "settings " << key.toStdString();
        }
    }
    // the bytes of the store and of every file of the program folder
    QStringList files{qv::userSettingsPath()};
    // Hidden files and subfolders are included, so a copy put in an unexpected place is found too.
    QDirIterator it(folder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // Makes sure that the search covers the database file, the likeliest place for a password.
    ASSERT_TRUE(files.contains(path(QStringLiteral("MassNote.mdb"))));
    const auto forms = revealingBytes(pw);
    for (const QString& file : files) {
        QFile f(file);
        // A file that cannot be read stops the test, since skipping it would leave its content
        // unchecked.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        const QByteArray bytes = f.readAll();
        for (const QByteArray& form : forms)
            EXPECT_FALSE(bytes.contains(form)) << file.toStdString() << " holds " << form.toHex().toStdString();
    }
    // the database keeps a salted hash
    dm->connectTo(path(QStringLiteral("MassNote.mdb")), nullptr);
    EXPECT_TRUE(qv::isPasswordHash(storedPassword(2)));
    // the settings store holding the token is the user's alone
    EXPECT_EQ(QFile::permissions(qv::userSettingsPath()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
}

TEST_F(Login, CallersEntryPoints)
{
    // the database switch's caption: other windows do not see it as the login
    {
        // The same dialog under the other caption: findOpenLogin goes by the title and so must not
        // report it.
        auto r = open({QStringLiteral("quorvia")}, TFLogin::sharedDbCaption());
        EXPECT_EQ((*r)->windowTitle(), QStringLiteral("共享数据库用户登录"));
        EXPECT_EQ(TFLogin::findOpenLogin(), nullptr);
        ASSERT_TRUE(r->dlg); // there, and still no login for the others
        (*r)->reject();
        finishDeletes();
    }
    struct Case {
        QString caption;
        bool confirm;
        int result;
    };
    for (const Case& c : {Case{TFLogin::systemCaption(), true, QDialog::Accepted},
                          Case{TFLogin::sharedDbCaption(), false, QDialog::Rejected}}) {
        // The timer's function writes to these by reference. They outlive it, as it runs while
        // execLogin below is still waiting.
        QString seen;
        QPointer<TFLogin> shown;
        // Has to be queued before execLogin, which does not return until the dialog closes. The
        // timer fires inside the dialog's own event loop and presses the button from there.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<TFLogin*>(QApplication::activeModalWidget());
            if (!d)
                return;
            shown = d;
            seen = d->windowTitle();
            if (c.confirm)
                qvtest::child<QPushButton>(d, "BB_OK")->click();
            else
                qvtest::child<QPushButton>(d, "BB_exit")->click();
        });
        EXPECT_EQ(TFLogin::execLogin(nullptr, c.caption), c.result);
        // Also proves that the timer met the dialog; otherwise seen would still be empty.
        EXPECT_EQ(seen, c.caption);
        finishDeletes();
        // execLogin hands out just the result, so the dialog has to free itself; the deferred
        // delete was carried out by finishDeletes above.
        EXPECT_TRUE(shown.isNull()); // freed
        EXPECT_EQ(TFLogin::findOpenLogin(), nullptr);
    }
}

} // namespace
