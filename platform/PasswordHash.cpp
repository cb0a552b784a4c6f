#include "PasswordHash.h"

#include <QByteArray>

#include <sodium.h>

namespace qv {

namespace {

void ensureSodium()
{
    static const int ready = sodium_init(); // 0 first time, 1 when already done
    if (ready < 0)
        throw PasswordHashError("libsodium cannot be initialised");
}

// Cost of a new hash: the interactive settings, a fraction of a second per login;
// test programs lower it to the minimum.
HashCost g_cost = HashCost::Interactive;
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

QString hexDigest(const char* context, const QByteArray& data)
{
    QByteArray message(context);
    message += '\0';
    message += data;
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(message.constData()),
                       static_cast<unsigned long long>(message.size()), nullptr, 0);
    sodium_memzero(message.data(), static_cast<size_t>(message.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex());
}

bool equalConstantTime(const QByteArray& a, const QByteArray& b)
{
    // Digests of both sides have the same length, so the comparison does not
    // tell how long the stored text is or where it differs.
    unsigned char da[crypto_generichash_BYTES];
    unsigned char db[crypto_generichash_BYTES];
    crypto_generichash(da, sizeof da, reinterpret_cast<const unsigned char*>(a.constData()),
                       static_cast<unsigned long long>(a.size()), nullptr, 0);
    crypto_generichash(db, sizeof db, reinterpret_cast<const unsigned char*>(b.constData()),
                       static_cast<unsigned long long>(b.size()), nullptr, 0);
    return sodium_memcmp(da, db, sizeof da) == 0;
}

constexpr auto kB64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

} // namespace

void setPasswordHashCost(HashCost cost) { g_cost = cost; }
HashCost passwordHashCost() { return g_cost; }
bool passwordHashIsInteractive(const QString& stored)
{
    const QByteArray hash = stored.toLatin1();
    return isPasswordHash(stored) && crypto_pwhash_str_needs_rehash(hash.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                                    crypto_pwhash_MEMLIMIT_INTERACTIVE) == 0;
}

bool isPasswordHash(const QString& stored)
{
    return stored.startsWith(QLatin1String("$argon2id$")) || stored.startsWith(QLatin1String("$argon2i$"));
}

QString hashPassword(const QString& typed)
{
    const QString password = typed.trimmed();
    if (password.isEmpty())
        return QStringLiteral("");
    ensureSodium();
    QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()), opsLimit(),
                                     memLimit());
    sodium_memzero(pw.data(), static_cast<size_t>(pw.size()));
    if (rc != 0)
        throw PasswordHashError("the password hash cannot be made (out of memory)");
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString& typed, const QString& stored)
{
    const QString password = typed.trimmed();
    if (stored.isEmpty())
        return password.isEmpty();
    if (password.isEmpty())
        return false;
    ensureSodium();
    QByteArray pw = password.toUtf8();
    bool ok = false;
    if (isPasswordHash(stored)) {
        const QByteArray hash = stored.toLatin1();
        ok = crypto_pwhash_str_verify(hash.constData(), pw.constData(), static_cast<unsigned long long>(pw.size())) ==
             0;
    } else {
        ok = equalConstantTime(pw, stored.trimmed().toUtf8());
    }
    sodium_memzero(pw.data(), static_cast<size_t>(pw.size()));
    return ok;
}

bool passwordNeedsRehash(const QString& stored)
{
    if (stored.isEmpty())
        return false;
    if (!isPasswordHash(stored))
        return true;
    ensureSodium();
    const QByteArray hash = stored.toLatin1();
    return crypto_pwhash_str_needs_rehash(hash.constData(), opsLimit(), memLimit()) != 0;
}

QString newRememberToken()
{
    ensureSodium();
    QByteArray raw(static_cast<int>(kTokenBytes), '\0');
    randombytes_buf(raw.data(), kTokenBytes);
    const QString token = QLatin1String(kTokenPrefix) + QString::fromLatin1(raw.toBase64(kB64));
    sodium_memzero(raw.data(), kTokenBytes);
    return token;
}

QString rememberTokenHash(const QString& token)
{
    if (!token.startsWith(QLatin1String(kTokenPrefix)))
        return {};
    const auto raw = QByteArray::fromBase64Encoding(token.mid(int(sizeof kTokenPrefix) - 1).toLatin1(),
                                                    kB64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!raw || raw.decoded.size() != int(kTokenBytes))
        return {};
    ensureSodium();
    return hexDigest("quorvia-remembered-login", raw.decoded);
}

QString passwordTag(const QString& storedPassword)
{
    ensureSodium();
    return hexDigest("quorvia-login-password", storedPassword.toUtf8());
}

} // namespace qv
