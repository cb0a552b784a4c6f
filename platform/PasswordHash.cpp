/*
 * Turns typed passwords into Argon2id strings through libsodium and checks them again, and makes
 * random login tokens and the digests that stand for them. Whatever needs libsodium goes through
 * ensureSodium, so a check can throw PasswordHashError just as a new hash can. A login calls
 * verifyPassword first and, once that succeeds, passwordNeedsRehash to learn whether hashPassword
 * should make a new value. The cost is one process-wide setting, read at each new hash and each
 * rehash check.
 */
#include "PasswordHash.h"

#include "LazyLibrary.h"

#include <QByteArray>

#include <sodium.h>

namespace qv {

namespace {

// libsodium, opened at the first hash or check (LazyLibrary.h), so the program's
// start does not load it.
struct Sodium {
    // Also the mark of a usable library: ensureSodium tests this pointer alone, so the struct must
    // be either fully bound or left empty.
    decltype(&::sodium_init) init = nullptr;
    decltype(&::crypto_generichash) generichash = nullptr;
    decltype(&::crypto_pwhash_str) pwhashStr = nullptr;
    decltype(&::crypto_pwhash_str_verify) pwhashStrVerify = nullptr;
    decltype(&::crypto_pwhash_str_needs_rehash) pwhashStrNeedsRehash = nullptr;
    decltype(&::sodium_memzero) memzero = nullptr;
    decltype(&::sodium_memcmp) memcmp = nullptr;
    decltype(&::randombytes_buf) randombytesBuf = nullptr;
};

// The library, initialised; throws when it cannot be loaded or initialised.
const Sodium& ensureSodium()
{
    static LazyLibrary lib("sodium", 23);
    // Runs once per process and keeps its outcome, so after a failed load each later call throws
    // again without another try.
    static const Sodium s = [] {
        Sodium x;
        const bool bound = lib.bind(x.init, "sodium_init") && lib.bind(x.generichash, "crypto_generichash") &&
                           lib.bind(x.pwhashStr, "crypto_pwhash_str") &&
                           lib.bind(x.pwhashStrVerify, "crypto_pwhash_str_verify") &&
                           lib.bind(x.pwhashStrNeedsRehash, "crypto_pwhash_str_needs_rehash") &&
                           lib.bind(x.memzero, "sodium_memzero") && lib.bind(x.memcmp, "sodium_memcmp") &&
                           lib.bind(x.randombytesBuf, "randombytes_buf");
        // 0 the first time, 1 when already done
        return bound && x.init() >= 0 ? x : Sodium{};
    }();
    if (!s.init)
        throw PasswordHashError("libsodium cannot be loaded or initialised");
    return s;
}

// Cost of a new hash: the interactive settings, a fraction of a second per login;
// test programs lower it to the minimum.
HashCost g_cost = HashCost::Interactive;
// Both limits follow g_cost and must change together, since libsodium writes the pair into the
// hash and compares it in the rehash check.
unsigned long long opsLimit()
{
    return g_cost == HashCost::Interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE : crypto_pwhash_OPSLIMIT_MIN;
}
size_t memLimit()
{
    return g_cost == HashCost::Interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE : crypto_pwhash_MEMLIMIT_MIN;
}

const char kTokenPrefix[] = "qv2:";
constexpr size_t kTokenBytes = 32;

// Digests the context, a zero byte and the data. The zero byte marks where the context ends;
// without it "ab" with "c" and "a" with "bc" would give the same digest. The 32 bytes come back as
// 64 hex digits.
QString hexDigest(const char* context, const QByteArray& data)
{
    QByteArray message(context);
    message += '\0';
    message += data;
    const Sodium& na = ensureSodium();
    unsigned char digest[32];
    na.generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(message.constData()),
                       static_cast<unsigned long long>(message.size()), nullptr, 0);
    na.memzero(message.data(), static_cast<size_t>(message.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex());
}

bool equalConstantTime(const QByteArray& a, const QByteArray& b)
{
    // Digests of both sides have the same length, so the comparison does not
    // tell how long the stored text is or where it differs.
    const Sodium& na = ensureSodium();
    unsigned char da[crypto_generichash_BYTES];
    unsigned char db[crypto_generichash_BYTES];
    na.generichash(da, sizeof da, reinterpret_cast<const unsigned char*>(a.constData()),
                       static_cast<unsigned long long>(a.size()), nullptr, 0);
    na.generichash(db, sizeof db, reinterpret_cast<const unsigned char*>(b.constData()),
                       static_cast<unsigned long long>(b.size()), nullptr, 0);
    return na.memcmp(da, db, sizeof da) == 0;
}

// Without padding, 32 bytes become 43 characters instead of 44, so a whole token has 4 + 43 = 47.
constexpr auto kB64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

} // namespace

void setPasswordHashCost(HashCost cost) { g_cost = cost; }
HashCost passwordHashCost() { return g_cost; }
bool passwordHashIsInteractive(const QString& stored)
{
    if (!isPasswordHash(stored))
        return false;
    const QByteArray hash = stored.toLatin1();
    // Zero means the string carries exactly these two limits; other limits or a string libsodium
    // cannot parse give false.
    return ensureSodium().pwhashStrNeedsRehash(hash.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                               crypto_pwhash_MEMLIMIT_INTERACTIVE) == 0;
}

// Looks at the prefix alone and parses nothing further; pwhashStrVerify accepts both Argon2
// variants.
bool isPasswordHash(const QString& stored)
{
    return stored.startsWith(QLatin1String("$argon2id$")) || stored.startsWith(QLatin1String("$argon2i$"));
}

QString hashPassword(const QString& typed)
{
    const QString password = typed.trimmed();
    if (password.isEmpty())
        return QStringLiteral("");
    const Sodium& na = ensureSodium();
    QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int rc = na.pwhashStr(out, pw.constData(), static_cast<unsigned long long>(pw.size()), opsLimit(),
                                     memLimit());
    // Wiped before the result is tested, so the throwing path leaves no UTF-8 copy either.
    na.memzero(pw.data(), static_cast<size_t>(pw.size()));
    if (rc != 0)
        throw PasswordHashError("the password hash cannot be made (out of memory)");
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString& typed, const QString& stored)
{
    const QString password = typed.trimmed();
    if (stored.isEmpty())
        return password.isEmpty();
    // A stored value exists from here on, so an empty password is refused without the slow hash.
    if (password.isEmpty())
        return false;
    const Sodium& na = ensureSodium();
    QByteArray pw = password.toUtf8();
    bool ok = false;
    if (isPasswordHash(stored)) {
        const QByteArray hash = stored.toLatin1();
        ok = na.pwhashStrVerify(hash.constData(), pw.constData(), static_cast<unsigned long long>(pw.size())) ==
             0;
    } else {
        ok = equalConstantTime(pw, stored.trimmed().toUtf8());
    }
    na.memzero(pw.data(), static_cast<size_t>(pw.size()));
    return ok;
}

bool passwordNeedsRehash(const QString& stored)
{
    if (stored.isEmpty())
        return false;
    if (!isPasswordHash(stored))
        return true;
    const QByteArray hash = stored.toLatin1();
    // Any difference from the current limits counts: with Minimal set, an interactive hash gives
    // true as well.
    return ensureSodium().pwhashStrNeedsRehash(hash.constData(), opsLimit(), memLimit()) != 0;
}

QString newRememberToken()
{
    const Sodium& na = ensureSodium();
    QByteArray raw(static_cast<int>(kTokenBytes), '\0');
    na.randombytesBuf(raw.data(), kTokenBytes);
    const QString token = QLatin1String(kTokenPrefix) + QString::fromLatin1(raw.toBase64(kB64));
    na.memzero(raw.data(), kTokenBytes);
    return token;
}

QString rememberTokenHash(const QString& token)
{
    if (!token.startsWith(QLatin1String(kTokenPrefix)))
        return {};
    // sizeof counts the closing zero, so 5 - 1 = 4 characters are skipped. Without the abort flag,
    // stray characters would be ignored and several texts would lead to one hash.
    const auto raw = QByteArray::fromBase64Encoding(token.mid(int(sizeof kTokenPrefix) - 1).toLatin1(),
                                                    kB64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!raw || raw.decoded.size() != int(kTokenBytes))
        return {};
    return hexDigest("quorvia-remembered-login", raw.decoded);
}

// Hashing the same password again draws a new salt and so changes the tag too; take the tag from
// the value finally stored.
QString passwordTag(const QString& storedPassword)
{
    return hexDigest("quorvia-login-password", storedPassword.toUtf8());
}

} // namespace qv
