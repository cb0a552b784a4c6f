#pragma once
// The public half of the maker's release key, compiled into the updater from the
// build setting QUORVIA_RELEASE_KEY (or cmake/release-key.pub). Its secret half
// never leaves the maker's signing machine (scripts/sign-release.py).
#include <QByteArray>

namespace qv::update {

// Empty when the program was built without a key: it then installs no update.
QByteArray builtInReleaseKey();

namespace detail {
// Another key to trust instead of the built-in one; null in the program. Only the
// test support, which signs its own releases, sets it.
const QByteArray*& releaseKeyOverride();
} // namespace detail

} // namespace qv::update
