/*
 * Encodes 16-bit samples into an Ogg Vorbis file while they arrive, and reads such files back
 * whole or just for their length. On the writing side open() puts out the headers, each write()
 * feeds the encoder and drains the finished pages to disk, and finish() ends the stream and
 * releases the encoder. The first failed page marks the writer as failed until the next open().
 * The QFile callbacks defined here serve the readers below and the player's stream.
 */
#include "OggVorbis.h"
#include "CodecLib.h"
#include "OggCallbacks.h"
#include "PrivateFiles.h"

#include <QFile>

#include <cstdlib>
#include <ctime>

using namespace Qt::StringLiterals;

namespace qv::tel {

namespace {
// The fill size in bytes given to ogg_stream_pageout_fill; a smaller value puts pages on disk
// sooner at the cost of more page headers.
constexpr int kPageFill = 1024;
}

struct OggVorbisWriter::State {
    const CodecLib* c = nullptr; // set while open
    QFile file;
    ogg_stream_state os{};
    vorbis_info vi{};
    vorbis_comment vc{};
    vorbis_dsp_state vd{};
    vorbis_block vb{};
    bool open = false;
    bool failed = false;
    qint64 samples = 0;
    QString error;

    // A failure is sticky: once a page is lost, later ones are refused, so the file does not go on
    // after a gap. The flush hands each page to the system before the next one is made.
    bool writePage(const ogg_page& og)
    {
        if (failed)
            return false;
        if (file.write(reinterpret_cast<const char*>(og.header), og.header_len) != og.header_len
            || file.write(reinterpret_cast<const char*>(og.body), og.body_len) != og.body_len
            || !file.flush()) {
            failed = true;
            error = file.errorString();
            return false;
        }
        return true;
    }
    // Runs the encoder over what it has been given and writes the finished pages.
    bool drain(bool flushAll)
    {
        // Data passes through three stages: blocks from the encoder, packets from the bitrate
        // manager, pages from the Ogg stream. Each inner loop empties its stage before the next
        // block is taken. Audio too short for a block or a page stays inside the libraries until a
        // later call; flushAll forces out the last, partly filled page.
        while (c->vorbis_analysis_blockout(&vd, &vb) == 1) {
            c->vorbis_analysis(&vb, nullptr);
            c->vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (c->vorbis_bitrate_flushpacket(&vd, &op)) {
                c->ogg_stream_packetin(&os, &op);
                ogg_page og;
                // small pages: what is on disk is never more than a moment behind
                while (c->ogg_stream_pageout_fill(&os, &og, kPageFill))
                    if (!writePage(og))
                        return false;
            }
        }
        if (flushAll) {
            ogg_page og;
            while (c->ogg_stream_flush(&os, &og))
                if (!writePage(og))
                    return false;
        }
        return !failed;
    }
    void release()
    {
        // The block and the dsp state refer to vi, so vi is cleared after them. This must run once
        // per opened stream, which finish() ensures by checking open.
        c->ogg_stream_clear(&os);
        c->vorbis_block_clear(&vb);
        c->vorbis_dsp_clear(&vd);
        c->vorbis_comment_clear(&vc);
        c->vorbis_info_clear(&vi);
        file.close();
        open = false;
    }
};

OggVorbisWriter::OggVorbisWriter() : d(std::make_unique<State>()) {}
OggVorbisWriter::~OggVorbisWriter() { finish(); }

bool OggVorbisWriter::open(const QString& path)
{
    finish();
    d->failed = false;
    d->error.clear();
    d->samples = 0;
    // A recording is written as it is encoded, so not through writePrivateFile; it keeps
    // that routine's rules: a new file is 0600 (both sides of a call are in it) and a
    // link of another user is never written through.
    if (qv::isForeignSymlink(path)) {
        d->error = u"the recording file is another user's link: "_s + path;
        return false;
    }
    // The link check and the library load come before the file is opened with Truncate, so a
    // failure in either leaves an existing recording as it was.
    const CodecLib* c = codecLib();
    if (!c) {
        d->error = u"the Ogg Vorbis libraries cannot be loaded"_s;
        return false;
    }
    d->file.setFileName(path);
    if (!d->file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        d->error = d->file.errorString();
        return false;
    }
    d->c = c;
    c->vorbis_info_init(&d->vi);
    if (c->vorbis_encode_init_vbr(&d->vi, kRecordChannels, kRecordRate, kRecordQuality) != 0) {
        c->vorbis_info_clear(&d->vi);
        d->file.close();
        d->error = u"Vorbis encoder refused the format"_s;
        return false;
    }
    c->vorbis_comment_init(&d->vc);
    c->vorbis_analysis_init(&d->vd, &d->vi);
    c->vorbis_block_init(&d->vd, &d->vb);
    // a serial number of its own per stream
    static unsigned counter = 0;
    // Streams opened within the same second share the time part, but the counter differs, so their
    // numbers differ too.
    c->ogg_stream_init(&d->os, int((unsigned(std::time(nullptr)) * 2654435761u) ^ ++counter));
    ogg_packet h, hc, hb;
    c->vorbis_analysis_headerout(&d->vd, &d->vc, &h, &hc, &hb);
    c->ogg_stream_packetin(&d->os, &h);
    c->ogg_stream_packetin(&d->os, &hc);
    c->ogg_stream_packetin(&d->os, &hb);
    // Set before the header pages are written: if one of them fails, the later finish(), from the
    // destructor or the next open(), still releases the encoder and closes the file.
    d->open = true;
    // the headers stand on pages of their own, before any audio
    ogg_page og;
    while (c->ogg_stream_flush(&d->os, &og))
        if (!d->writePage(og))
            return false;
    return true;
}

bool OggVorbisWriter::write(const int16_t* samples, qsizetype count)
{
    if (!d->open || d->failed)
        return false;
    const CodecLib* c = d->c;
    qsizetype done = 0;
    while (done < count) {
        // Feeding in pieces keeps the encoder's buffer small: 10000 samples go in as 4096, 4096
        // and 1808, with a drain after each.
        const int n = int(std::min<qsizetype>(count - done, 4096));
        float** buf = c->vorbis_analysis_buffer(&d->vd, n);
        // Scales to the encoder's float range: -32768 becomes -1.0 and 16384 becomes 0.5. Only the
        // first channel's buffer is filled.
        for (int i = 0; i < n; ++i)
            buf[0][i] = samples[done + i] / 32768.0f;
        c->vorbis_analysis_wrote(&d->vd, n);
        done += n;
        if (!d->drain(false))
            return false;
    }
    // Counted only when the whole call succeeded; a write that fails halfway adds nothing.
    d->samples += count;
    return true;
}

bool OggVorbisWriter::finish()
{
    if (!d->open)
        return !d->failed;
    const CodecLib* c = d->c;
    // A count of zero tells the encoder that no more audio comes, so it gives up what it still
    // holds. It must precede the last drain, and write() never sends it because its loop stops at
    // count.
    c->vorbis_analysis_wrote(&d->vd, 0); // the end of stream
    const bool ok = d->drain(true);
    d->release();
    return ok;
}

bool OggVorbisWriter::isOpen() const { return d->open; }
qint64 OggVorbisWriter::samplesWritten() const { return d->samples; }
QString OggVorbisWriter::error() const { return d->error; }

namespace {
// Follows fread: the result counts whole items, not bytes, and is 0 both at the end and on a read
// error.
size_t readCb(void* ptr, size_t size, size_t n, void* src)
{
    auto* f = static_cast<QFile*>(src);
    const qint64 got = f->read(static_cast<char*>(ptr), qint64(size * n));
    return got <= 0 ? 0 : size_t(got) / size;
}
int seekCb(void* src, ogg_int64_t off, int whence)
{
    auto* f = static_cast<QFile*>(src);
    qint64 pos = off;
    if (whence == SEEK_CUR)
        pos += f->pos();
    else if (whence == SEEK_END)
        pos += f->size();
    return f->seek(pos) ? 0 : -1;
}
long tellCb(void* src) { return long(static_cast<QFile*>(src)->pos()); }
} // namespace

// With no close function the QFile stays the caller's, and it must outlive the OggVorbis_File that
// reads through it. The extern declaration in OggCallbacks.h gives this constant external linkage,
// so other sources can use it.
const ov_callbacks kQFileCallbacks{readCb, seekCb, nullptr, tellCb};

// Decodes the whole file into memory, channels interleaved. *out is assigned only after a full
// decode, so on failure it keeps its old content; both out and error may be null.
bool readOggVorbis(const QString& path, OggVorbisAudio* out, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const CodecLib* c = codecLib();
    if (!c)
        return fail(u"the Ogg Vorbis libraries cannot be loaded"_s);
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return fail(u"cannot open"_s);
    OggVorbis_File vf;
    if (c->ov_open_callbacks(&f, &vf, nullptr, 0, kQFileCallbacks) != 0)
        return fail(u"not Ogg Vorbis"_s);
    const vorbis_info* vi = c->ov_info(&vf, -1);
    OggVorbisAudio a;
    a.rate = int(vi->rate);
    a.channels = vi->channels;
    char buf[8192];
    int section = 0;
    bool ok = true;
    for (;;) {
        const long got = c->ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section);
        if (got == 0)
            break;
        if (got < 0) {
            // A hole is a gap in the data that decoding can step over; any other negative result
            // ends the read as damaged.
            if (got == OV_HOLE)
                continue;
            ok = false;
            break;
        }
        const auto* s = reinterpret_cast<const int16_t*>(buf);
        for (long i = 0; i < got / 2; ++i)
            a.samples.append(s[i]);
    }
    c->ov_clear(&vf);
    if (!ok)
        return fail(u"damaged stream"_s);
    if (out)
        *out = std::move(a);
    return true;
}

double oggVorbisLength(const QString& path)
{
    const CodecLib* c = codecLib();
    if (!c)
        return -1;
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return -1;
    OggVorbis_File vf;
    if (c->ov_open_callbacks(&f, &vf, nullptr, 0, kQFileCallbacks) != 0)
        return -1;
    // The length comes from the stream's positions without decoding the audio; a negative library
    // code is turned into the same -1 as the other failures.
    const double t = c->ov_time_total(&vf, -1);
    c->ov_clear(&vf);
    return t < 0 ? -1 : t;
}

} // namespace qv::tel
