#pragma once
// libvorbisfile reads a recording through an open QFile, handed over as its data source.
#include <vorbis/vorbisfile.h> // the types only: the functions come through CodecLib.h

namespace qv::tel {

extern const ov_callbacks kQFileCallbacks;

} // namespace qv::tel
