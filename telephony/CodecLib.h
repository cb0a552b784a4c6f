#pragma once
// The Ogg Vorbis and FFT libraries as a table of their functions. The program does
// not link them: the table is filled at the first recording, playback or spectrum
// (platform/LazyLibrary.h), so the start of the program does not load the audio
// libraries and what they load in turn.
#include <fftw3.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>


#define QV_CODEC_FUNCTIONS(X)                                                                                         \
    X(vorbis_info_init) X(vorbis_info_clear) X(vorbis_comment_init) X(vorbis_comment_clear) X(vorbis_analysis_init)  \
    X(vorbis_block_init) X(vorbis_block_clear) X(vorbis_dsp_clear) X(vorbis_analysis_headerout)                      \
    X(vorbis_analysis_buffer) X(vorbis_analysis_wrote) X(vorbis_analysis_blockout) X(vorbis_analysis)                \
    X(vorbis_bitrate_addblock) X(vorbis_bitrate_flushpacket) X(vorbis_encode_init_vbr) X(ogg_stream_init)            \
    X(ogg_stream_clear) X(ogg_stream_packetin) X(ogg_stream_pageout_fill) X(ogg_stream_flush) X(ov_open_callbacks)   \
    X(ov_info) X(ov_read) X(ov_clear) X(ov_time_total) X(ov_pcm_total) X(ov_pcm_seek) X(fftw_alloc_real)             \
    X(fftw_alloc_complex) X(fftw_plan_dft_r2c_1d) X(fftw_execute) X(fftw_destroy_plan) X(fftw_free)

namespace qv::tel {

struct CodecLib {
#define QV_CODEC_MEMBER(f) decltype(&::f) f;
    QV_CODEC_FUNCTIONS(QV_CODEC_MEMBER)
#undef QV_CODEC_MEMBER
};

// The table, filled at the first call; nullptr when a library or one of its
// functions cannot be found (the reason is logged once). Thread-safe.
const CodecLib* codecLib();

} // namespace qv::tel
