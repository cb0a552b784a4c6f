#include "ReleaseKey.h"

namespace qv::update {

QByteArray builtInReleaseKey()
{
    // made with `scripts/sign-release.py keygen`; a new key pair means a new
    // constant here and a program shipped with it before releases use the key
    return QByteArray::fromHex("c6979732f53275d0c9058b48258f479c69bf56f2bf1e8183b51b5707ca61d5e6");
}

namespace detail {
const QByteArray*& releaseKeyOverride()
{
    static const QByteArray* key = nullptr;
    return key;
}
} // namespace detail

} // namespace qv::update
