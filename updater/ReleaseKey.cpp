#include "ReleaseKey.h"

#include "ReleaseKeyValue.h"

namespace qv::update {

QByteArray builtInReleaseKey()
{
    // the build setting (updater/CMakeLists.txt), made with
    // `scripts/sign-release.py keygen`; a new key pair means a program shipped with
    // its public half before releases are signed with it
    return QByteArray::fromHex(QUORVIA_RELEASE_KEY_HEX);
}

namespace detail {
const QByteArray*& releaseKeyOverride()
{
    static const QByteArray* key = nullptr;
    return key;
}
} // namespace detail

} // namespace qv::update
