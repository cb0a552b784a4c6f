#pragma once
// Passwords of the login users (and of member cards) are kept as salted, slow
// hashes (libsodium crypto_pwhash_str, Argon2id). The empty text stands for
// "no password", as a null or empty column always did.
//
// A remembered login keeps a random token instead of the password, in the user's
// own settings store; the database keeps only a hash of it beside the user id (see
// shell/Login). Reading the database gives nothing to log in with: a token counts
// only once its hash has been written there.
#include <QString>
#include <stdexcept>

namespace qv {

class PasswordHashError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Both ends take the password with its outer blanks removed (inner blanks count),
// so what the login checks is what the editor stored, and a box of blanks is no
// password.
//
// The value to store for a password. The empty password gives the empty text
// ("no password"); any other text gives a "$argon2id$..." string of about 100
// characters. Throws PasswordHashError when
// the hash cannot be made (out of memory) rather than returning something that
// would read as "no password".
QString hashPassword(const QString& password);

// True when the typed password, its outer blanks removed, opens the stored value.
// A null or empty stored value opens only with the empty password (or blanks).
// Stored values that are not hashes (plain text written by an older build) are
// compared with their outer blanks removed too, in constant time; the caller then
// replaces them with hashPassword (see passwordNeedsRehash).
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

// A new remembered-login token: 32 random bytes as text for the settings store.
QString newRememberToken();

// The hash under which the database keeps a token (64 hex digits); empty for a
// text that is not a token of newRememberToken's form.
QString rememberTokenHash(const QString& token);

// A fingerprint of a stored password value (hash, or empty for "no password"),
// kept beside a token so that the token stops opening once the value changes.
QString passwordTag(const QString& storedPassword);

} // namespace qv
