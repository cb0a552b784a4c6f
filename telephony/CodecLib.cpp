/*
 * Loads the Vorbis and FFT libraries at run time and binds their functions into one table, which
 * codecLib hands out whole or not at all.
 */
#include "CodecLib.h"
#include "LazyLibrary.h"
#include "Report.h"

#include <cstring>

namespace qv::tel {

namespace {
const CodecLib* load()
{
    static LazyLibrary vorbisfile("vorbisfile", 3), vorbisenc("vorbisenc", 2), fftw("fftw3", 3);
    // the Vorbis and Ogg functions are found through the libraries that load them
    auto from = [](const char* name) -> LazyLibrary& {
        // The name's prefix picks the library; vorbis_encode_ must be tested before the remaining
        // names fall to vorbisfile.
        if (std::strncmp(name, "fftw_", 5) == 0)
            return fftw;
        if (std::strncmp(name, "vorbis_encode_", 14) == 0)
            return vorbisenc;
        return vorbisfile;
    };
    static CodecLib lib{};
    QStringList missing;
// Each function is tried even after a failure, so the log names every missing one.
#define QV_CODEC_BIND(f)                                                                                              \
    if (!from(#f).bind(lib.f, #f))                                                                                    \
        missing << QStringLiteral(#f) + QStringLiteral(": ") + from(#f).error();
    QV_CODEC_FUNCTIONS(QV_CODEC_BIND)
#undef QV_CODEC_BIND
    if (missing.isEmpty())
        return &lib;
    qCWarning(lcTelephony).noquote() << "Ogg Vorbis and FFT libraries not available:"
                                     << missing.join(QStringLiteral("; "));
    return nullptr;
}
} // namespace

const CodecLib* codecLib()
{
    // A local static is initialised once, even with several threads calling; a failed load is kept
    // too and not tried again.
    static const CodecLib* const lib = load();
    return lib;
}

} // namespace qv::tel
