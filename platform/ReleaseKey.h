#pragma once
// The public half of the maker's release key: the updater installs only a package
// whose manifest it signed, and the version check offers no update without it. The
// key is a build setting (QUORVIA_RELEASE_KEY, or cmake/release-key.pub; see
// cmake/QuorviaReleaseKey.cmake), compiled into the library qv_release_key. Its
// secret half never leaves the maker's signing machine (scripts/sign-release.py).
#include <QByteArray>

namespace qv::update {

// The key the program was built with (32 bytes); empty when the build had none.
QByteArray builtInReleaseKey();
// The key to trust: the built-in one, unless the test support named another.
// Empty when the program was built without a key: it then installs no update.
QByteArray releasePublicKey();

namespace detail {
// Another key to trust instead of the built-in one; null in the program. Only the
// test support, which signs its own releases, sets it.
const QByteArray*& releaseKeyOverride();
} // namespace detail

} // namespace qv::update
