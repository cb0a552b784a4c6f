// Password hashes, remembered-login tokens and the autostart entry.
#include "AutoStart.h"
#include "PasswordHash.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sodium.h>

namespace {

// One row of the verification table; the name is printed when its expectation fails.
struct VerifyCase {
    const char* name;
    QString stored; // as kept in the user_Pass column
    QString typed;
    bool opens;
};

// Hashes one password twice: the salt makes the two strings differ, and each carries its own salt
// and cost, so one text column is enough to verify against later.
TEST(PasswordHash, HashesAreSaltedAndNeverHoldThePassword)
{
    const QString pw = QStringLiteral("s3cret-密码");
    const QString a = qv::hashPassword(pw);
    const QString b = qv::hashPassword(pw);
    EXPECT_TRUE(a.startsWith(QLatin1String("$argon2id$"))) << a.toStdString();
    EXPECT_NE(a, b); // a fresh salt each time
    EXPECT_FALSE(a.contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(qv::isPasswordHash(a));
    EXPECT_LE(a.size(), 255); // fits user_Pass text(255)
    // Whether a hash is too weak is judged against the cost now set for the process, so one just
    // made at that cost is good enough.
    EXPECT_FALSE(qv::passwordNeedsRehash(a));
}

TEST(PasswordHash, EmptyPasswordIsNoPassword)
{
    EXPECT_EQ(qv::hashPassword(QString()), QString());
    // QString compares a null and an empty text as equal, so the line above cannot tell them apart
    // and the null check is needed as well.
    EXPECT_FALSE(qv::hashPassword(QString()).isNull()); // stored as '' rather than null
    EXPECT_FALSE(qv::passwordNeedsRehash(QString()));
}

// Runs pairs of stored and typed text through verifyPassword. Outer blanks are dropped on both
// sides: the password hashed from " pad " opens with "pad", while a blank inside the word still
// counts.
TEST(PasswordHash, VerifiesWithoutOuterBlanks)
{
    // The hashes are made once and shared by the cases, since each one is costly by design.
    const QString secret = qv::hashPassword(QStringLiteral("s3cret"));
    const QString quote = qv::hashPassword(QStringLiteral("it's"));
    const QString padded = qv::hashPassword(QStringLiteral(" pad "));
    // A stored value may be empty, a hash or plain text. Blanks alone count as an empty password,
    // so they open an empty entry. The last case types the hash itself: a stored hash must never
    // be compared as plain text, or the column's content would work as a password.
    const std::vector<VerifyCase> cases = {
        {"null opens with empty", QString(), QString(), true},
        {"empty opens with empty", QStringLiteral(""), QStringLiteral(""), true},
        {"empty refuses text", QStringLiteral(""), QStringLiteral("x"), false},
        {"blanks are no password", QStringLiteral(""), QStringLiteral("   "), true},
        {"empty refuses injection", QStringLiteral(""), QStringLiteral("' or ''='"), false},
        {"right password", secret, QStringLiteral("s3cret"), true},
        {"case matters", secret, QStringLiteral("S3CRET"), false},
        {"trailing blank ignored", secret, QStringLiteral("s3cret "), true},
        {"leading blank ignored", secret, QStringLiteral(" s3cret"), true},
        {"inner blank counts", secret, QStringLiteral("s3 cret"), false},
        {"empty refused by a password", secret, QString(), false},
        {"classic injection", secret, QStringLiteral("' or 'a'='a"), false},
        {"injection after the password", secret, QStringLiteral("s3cret' or '1'='1"), false},
        {"password with a quote", quote, QStringLiteral("it's"), true},
        {"quote password, prefix", quote, QStringLiteral("it"), false},
        {"stored with blanks, typed with blanks", padded, QStringLiteral(" pad "), true},
        {"stored with blanks, typed without", padded, QStringLiteral("pad"), true},
        {"plain text with blanks of an older build", QStringLiteral(" old "), QStringLiteral("old"), true},
        {"plain text of an older build", QStringLiteral("plain"), QStringLiteral("plain"), true},
        {"plain text, prefix refused", QStringLiteral("plain"), QStringLiteral("plai"), false},
        {"plain text, longer refused", QStringLiteral("plain"), QStringLiteral("plain!"), false},
        {"a hash typed as password", secret, secret, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qv::verifyPassword(c.typed, c.stored), c.opens) << c.name;
}

// The program hashes at the interactive cost; only test programs lower it.
TEST(PasswordHash, ProgramCostIsInteractive)
{
    // The cost is a setting of the whole process, so it is kept here and put back below for the
    // tests that follow.
    const qv::HashCost testCost = qv::passwordHashCost();
    EXPECT_EQ(testCost, qv::HashCost::Minimal); // set by the test main
    qv::setPasswordHashCost(qv::HashCost::Interactive);
    const QString stored = qv::hashPassword(QStringLiteral("pw"));
    qv::setPasswordHashCost(testCost);
    EXPECT_TRUE(qv::passwordHashIsInteractive(stored));
    // This hash is made after the lower cost is back, while the one above was made before. The two
    // answers differ, so the check reads the cost from the hash and not from the current setting.
    EXPECT_FALSE(qv::passwordHashIsInteractive(qv::hashPassword(QStringLiteral("pw"))));
}

TEST(PasswordHash, RehashForPlainTextAndWeakHashes)
{
    qv::setPasswordHashCost(qv::HashCost::Interactive);
    // The destructor puts the low cost back on every way out, also when an ASSERT below returns
    // early.
    struct Restore {
        ~Restore() { qv::setPasswordHashCost(qv::HashCost::Minimal); }
    } restore;
    EXPECT_TRUE(qv::passwordNeedsRehash(QStringLiteral("plain")));
    // libsodium must be initialised before its functions are called directly; it returns 1 when
    // that has already happened, hence the check for 0 or more.
    ASSERT_GE(sodium_init(), 0);
    char weak[crypto_pwhash_STRBYTES];
    // Makes a real hash at the library's lowest limits, below the interactive cost set above. The
    // 2 is the length of "pw".
    ASSERT_EQ(crypto_pwhash_str(weak, "pw", 2, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN), 0);
    EXPECT_TRUE(qv::verifyPassword(QStringLiteral("pw"), QString::fromLatin1(weak)));
    // The weak hash still verifies, because it names its own limits, yet it is marked for renewal,
    // as plain text is.
    EXPECT_TRUE(qv::passwordNeedsRehash(QString::fromLatin1(weak)));
}

TEST(RememberToken, RandomTokensAndTheirHashes)
{
    const QString token = qv::newRememberToken();
    EXPECT_NE(token, qv::newRememberToken()); // random each time
    const QString hash = qv::rememberTokenHash(token);
    EXPECT_EQ(hash.size(), 64);
    EXPECT_EQ(hash, qv::rememberTokenHash(token));
    // The first four characters are the fixed prefix "qv2:", so the piece searched for comes from
    // the random part.
    EXPECT_FALSE(hash.contains(token.mid(4, 10)));
    EXPECT_NE(hash, qv::rememberTokenHash(qv::newRememberToken()));

    // texts that are no tokens have no hash, so nothing in the database matches them
    QString tampered = token;
    tampered.chop(1);
    // Each text breaks the token's form in some way: nothing at all, the prefix alone, a body too
    // short, one character missing, or no prefix. The prefix before a hash is refused too, so the
    // prefix alone is not enough to pass.
    for (const QString& t : {QString(), QStringLiteral("qv2:"), QStringLiteral("qv2:abc"), tampered,
                             QStringLiteral("\x5a\x61\x7f#"), hash, token.mid(4), QStringLiteral("qv2:") + hash})
        EXPECT_TRUE(qv::rememberTokenHash(t).isEmpty()) << t.toStdString();

    // the fingerprint of the stored password tells values apart, "no password" too
    const QString stored = qv::hashPassword(QStringLiteral("s3cret"));
    EXPECT_EQ(qv::passwordTag(stored), qv::passwordTag(stored));
    // The tag is taken from the stored text, so hashing the same password again gives another tag
    // because of the new salt. A missing password has a full tag of 64 characters too.
    EXPECT_NE(qv::passwordTag(stored), qv::passwordTag(qv::hashPassword(QStringLiteral("s3cret"))));
    EXPECT_NE(qv::passwordTag(stored), qv::passwordTag(QString()));
    EXPECT_EQ(qv::passwordTag(QString()).size(), 64);
}

// Points XDG_CONFIG_HOME into a temporary folder for each test, so that the user's real autostart
// entries are neither read nor changed.
class AutoStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_old = qgetenv("XDG_CONFIG_HOME");
        // The folder "cfg" is not created here, so writing an entry has to make the missing
        // folders itself.
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/cfg")).toLocal8Bit());
    }
    // A variable that was not set before comes back as an empty one, which autoStartFolder treats
    // like a missing one.
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_old); }
    QTemporaryDir m_dir;
    QByteArray m_old;
};

TEST_F(AutoStartTest, HonoursXdgConfigHome)
{
    EXPECT_EQ(qv::autoStartFile(QStringLiteral("STARTCRM")), m_dir.path() + QStringLiteral("/cfg/autostart/STARTCRM.desktop"));
    // The XDG rules accept only absolute paths here, so a relative one falls back to .config in
    // the home folder.
    qputenv("XDG_CONFIG_HOME", "relative/path"); // not absolute: ignored
    EXPECT_EQ(qv::autoStartFolder(), QDir::homePath() + QStringLiteral("/.config/autostart"));
    qputenv("XDG_CONFIG_HOME", "");
    EXPECT_EQ(qv::autoStartFolder(), QDir::homePath() + QStringLiteral("/.config/autostart"));
}

TEST_F(AutoStartTest, ExecValueQuoting)
{
    struct Case {
        QString program;
        QStringList args;
        QString exec;
    };
    // Two layers of escaping meet in an Exec value. Inside the quotes "$", a double quote and a
    // backquote need a backslash, and the entry file doubles each backslash again, so "$" ends up
    // behind two and one backslash becomes four. A percent sign is doubled because it starts a
    // field code. An argument is quoted only when it needs it: "a b" is, "/install" is not.
    const std::vector<Case> cases = {
        {QStringLiteral("/opt/q/quorvia"), {QStringLiteral("/install")}, QStringLiteral("\"/opt/q/quorvia\" /install")},
        {QStringLiteral("/home/a b/quorvia"), {QStringLiteral("/install")},
         QStringLiteral("\"/home/a b/quorvia\" /install")},
        {QStringLiteral("/x/$HOME\"q`"), {}, QStringLiteral("\"/x/\\\\$HOME\\\\\"q\\\\`\"")},
        {QStringLiteral("/x/back\\slash"), {}, QStringLiteral("\"/x/back\\\\\\\\slash\"")},
        {QStringLiteral("/x/100%"), {QStringLiteral("a b")}, QStringLiteral("\"/x/100%%\" \"a b\"")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qv::desktopExecValue(c.program, c.args), c.exec) << c.program.toStdString();
}

TEST_F(AutoStartTest, WriteAndRemove)
{
    const QString name = QStringLiteral("STARTCRM");
    EXPECT_FALSE(qv::autoStartExists(name));
    // Removing an entry that does not exist counts as success, so callers need not ask first.
    EXPECT_TRUE(qv::removeAutoStart(name)); // nothing to remove
    QString error;
    ASSERT_TRUE(qv::writeAutoStart(name, QStringLiteral("Brelvo客户管理系统"), QStringLiteral("/opt/q/quorvia"),
                                   {QStringLiteral("/install")}, &error))
        << error.toStdString();
    ASSERT_TRUE(qv::autoStartExists(name));
    QFile f(qv::autoStartFile(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
    // The line breaks around the text make sure that the key starts its line and that nothing
    // follows the value.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/q/quorvia\" /install\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nName=Brelvo客户管理系统\n")));
    EXPECT_TRUE(qv::removeAutoStart(name));
    EXPECT_FALSE(qv::autoStartExists(name));
}

TEST_F(AutoStartTest, FailuresAreReported)
{
    // the autostart folder is a plain file: nothing can be written into it
    QDir().mkpath(m_dir.path() + QStringLiteral("/cfg"));
    QFile blocker(m_dir.path() + QStringLiteral("/cfg/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    EXPECT_FALSE(qv::writeAutoStart(QStringLiteral("STARTCRM"), QStringLiteral("t"), QStringLiteral("/p"), {}, &error));
    EXPECT_FALSE(error.isEmpty());

    // an entry that cannot be removed (a folder in its place)
    QFile::remove(blocker.fileName());
    // The entry's own path becomes a folder with another folder inside it, which neither removing
    // a file nor removing an empty folder can delete. The blocking file had to go first, since it
    // stood where the parent folder belongs.
    ASSERT_TRUE(QDir().mkpath(qv::autoStartFile(QStringLiteral("STARTCRM")) + QStringLiteral("/x")));
    EXPECT_TRUE(qv::autoStartExists(QStringLiteral("STARTCRM")));
    EXPECT_FALSE(qv::removeAutoStart(QStringLiteral("STARTCRM")));
}

} // namespace
