#include "ReleaseKey.h"

namespace qv::update {

// builtInReleaseKey() is written by the build from its key setting
// (cmake/QuorviaReleaseKey.cmake, library qv_release_key).

QByteArray releasePublicKey()
{
    if (const QByteArray* k = detail::releaseKeyOverride())
        return *k;
    return builtInReleaseKey();
}

namespace detail {
const QByteArray*& releaseKeyOverride()
{
    static const QByteArray* key = nullptr;
    return key;
}
} // namespace detail

} // namespace qv::update
