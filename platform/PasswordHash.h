#pragma once
// Passwords of the login users (and of member cards) are kept as salted, slow
// hashes (libsodium crypto_pwhash_str, Argon2id). The empty text stands for
// "no password", as a null or empty column always did.
//
// A remembered login keeps a random token instead of the password: the token is
// tied to the user id, to the user's stored password value and to this machine,
// so it stops working as soon as the password changes and can never be turned
// back into the password.
#include <QString>
#include <stdexcept>

namespace qv {

class PasswordHashError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Both ends take the password with its outer blanks removed, so what the login
// checks is what the editor stored, and a box of blanks is no password.
//
// The value to store for a password. The empty password gives the empty text
// ("no password"); any other text gives a "$argon2id$..." string of about 100
// characters. Throws PasswordHashError when
// the hash cannot be made (out of memory) rather than returning something that
// would read as "no password".
QString hashPassword(const QString& password);

// True when the typed password opens the stored value. A null or empty stored
// value opens only with the empty password. Stored values that are not hashes
// (plain text written by an older build) are compared exactly, in constant time;
// the caller then replaces them with hashPassword (see passwordNeedsRehash).
bool verifyPassword(const QString& password, const QString& stored);

// The cost of new hashes. The program always uses Interactive; test programs set
// Minimal so that logins in tests take milliseconds.
enum class HashCost { Interactive, Minimal };
void setPasswordHashCost(HashCost cost);
HashCost passwordHashCost();
// True when the stored value is a hash of at least the interactive cost.
bool passwordHashIsInteractive(const QString& stored);

// True when the stored value is a hash made by hashPassword.
bool isPasswordHash(const QString& stored);

// True when a non-empty stored value should be replaced after a successful
// check: plain text, or a hash made with weaker settings than the current ones.
bool passwordNeedsRehash(const QString& stored);

// A new remembered-login token for the user, bound to his stored password value
// (the hash, or empty for "no password") and to this machine.
QString makeRememberToken(int userId, const QString& storedPassword);

// True when the token was made by makeRememberToken for this user, this stored
// password value and this machine.
bool checkRememberToken(const QString& token, int userId, const QString& storedPassword);

} // namespace qv
