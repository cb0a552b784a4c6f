#include "PasswordHash.h"

#include <QByteArray>
#include <QStringList>
#include <QSysInfo>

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

const char kTokenPrefix[] = "qv1:";
constexpr size_t kTokenBytes = 32;
constexpr size_t kMacBytes = 32;

QByteArray rememberMac(const QByteArray& nonce, int userId, const QString& storedPassword)
{
    QByteArray message("quorvia-remembered-login");
    message += '\0';
    message += QByteArray::number(userId);
    message += '\0';
    message += QSysInfo::machineUniqueId();
    message += '\0';
    message += storedPassword.toUtf8();
    QByteArray mac(static_cast<int>(kMacBytes), '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(mac.data()), kMacBytes,
                       reinterpret_cast<const unsigned char*>(message.constData()),
                       static_cast<unsigned long long>(message.size()),
                       reinterpret_cast<const unsigned char*>(nonce.constData()), kTokenBytes);
    sodium_memzero(message.data(), static_cast<size_t>(message.size()));
    return mac;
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

QString makeRememberToken(int userId, const QString& storedPassword)
{
    ensureSodium();
    QByteArray nonce(static_cast<int>(kTokenBytes), '\0');
    randombytes_buf(nonce.data(), kTokenBytes);
    const QByteArray mac = rememberMac(nonce, userId, storedPassword);
    return QLatin1String(kTokenPrefix) + QString::fromLatin1(nonce.toBase64(kB64)) + QLatin1Char(':') +
           QString::fromLatin1(mac.toBase64(kB64));
}

bool checkRememberToken(const QString& token, int userId, const QString& storedPassword)
{
    if (!token.startsWith(QLatin1String(kTokenPrefix)))
        return false;
    const QStringList parts = token.mid(int(sizeof kTokenPrefix) - 1).split(QLatin1Char(':'));
    if (parts.size() != 2)
        return false;
    const auto strict = kB64 | QByteArray::AbortOnBase64DecodingErrors;
    const auto nonce = QByteArray::fromBase64Encoding(parts[0].toLatin1(), strict);
    const auto mac = QByteArray::fromBase64Encoding(parts[1].toLatin1(), strict);
    if (!nonce || !mac || nonce.decoded.size() != int(kTokenBytes) || mac.decoded.size() != int(kMacBytes))
        return false;
    ensureSodium();
    const QByteArray expected = rememberMac(nonce.decoded, userId, storedPassword);
    return sodium_memcmp(expected.constData(), mac.decoded.constData(), kMacBytes) == 0;
}

} // namespace qv
