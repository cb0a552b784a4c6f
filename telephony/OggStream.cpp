/*
 * Decodes an Ogg Vorbis file piece by piece as the sound output reads from the device. openFile
 * prepares the decoder, the format and the counters before it opens the QIODevice side. Each
 * readData then decodes into the caller's buffer, advances m_position and copies the first channel
 * into the ring that recentSamples reads. seekSample moves the decoder and m_position together but
 * leaves the ring alone.
 */
#include "OggStream.h"
#include "CodecLib.h"
#include "OggCallbacks.h"

#include <algorithm>
#include <cstring>

namespace qv::tel {

namespace {
constexpr int kRecentSamples = 2048;

} // namespace

struct OggVorbisStream::State {
    const CodecLib* c = nullptr; // set while open
    OggVorbis_File vf{};
    bool open = false;
};

OggVorbisStream::OggVorbisStream(QObject* parent)
    : QIODevice(parent), d(std::make_unique<State>()), m_recent(kRecentSamples, 0)
{
}

OggVorbisStream::~OggVorbisStream() { close(); }

bool OggVorbisStream::openFile(const QString& path)
{
    close();
    m_file.setFileName(path);
    d->c = codecLib();
    if (!d->c || path.isEmpty() || !m_file.open(QIODevice::ReadOnly))
        return false;
    // When this fails libvorbisfile has released vf itself, so only the file needs closing;
    // d->open stays false and close() skips ov_clear.
    if (d->c->ov_open_callbacks(&m_file, &d->vf, nullptr, 0, kQFileCallbacks) != 0) {
        m_file.close();
        return false;
    }
    d->open = true;
    const vorbis_info* vi = d->c->ov_info(&d->vf, -1);
    m_rate = int(vi->rate);
    m_channels = vi->channels;
    const ogg_int64_t total = d->c->ov_pcm_total(&d->vf, -1);
    m_total = total < 0 ? 0 : total;
    m_position = 0;
    m_eof = false;
    m_recent.fill(0);
    m_recentPos = 0;
    QIODevice::open(QIODevice::ReadOnly);
    return true;
}

void OggVorbisStream::close()
{
    if (d->open) {
        // The callbacks have no close function, so ov_clear leaves m_file open and it is closed
        // separately below.
        d->c->ov_clear(&d->vf);
        d->open = false;
    }
    m_file.close();
    if (isOpen())
        QIODevice::close();
}

bool OggVorbisStream::atEnd() const { return !d->open || m_eof; }

qint64 OggVorbisStream::bytesAvailable() const
{
    if (!d->open || m_eof)
        return QIODevice::bytesAvailable();
    return std::max<qint64>(0, (m_total - m_position) * m_channels * 2) + QIODevice::bytesAvailable();
}

bool OggVorbisStream::seekSample(qint64 sample)
{
    if (!d->open)
        return false;
    sample = std::clamp<qint64>(sample, 0, m_total);
    if (d->c->ov_pcm_seek(&d->vf, sample) != 0)
        return false;
    m_position = sample;
    // Jumping back clears the end mark, so reading resumes after the stream had run out.
    m_eof = sample >= m_total;
    return true;
}

QVector<int16_t> OggVorbisStream::recentSamples(int count) const
{
    count = std::min<int>(count, m_recent.size());
    QVector<int16_t> out(count);
    // m_recentPos is the next slot to write. With 2048 slots, m_recentPos 10 and count 20, the
    // indexes run from (10 - 20 + 4096) % 2048 = 2038 round to 9; the added size keeps the
    // dividend from going negative.
    for (int i = 0; i < count; ++i)
        out[i] = m_recent[(m_recentPos - count + i + m_recent.size() * 2) % m_recent.size()];
    return out;
}

qint64 OggVorbisStream::readData(char* data, qint64 maxSize)
{
    if (!d->open || m_eof)
        return 0;
    const qint64 frame = qint64(m_channels) * 2;
    // Only whole frames are handed out: a stereo frame is 4 bytes, so a request for 10 is cut to 8
    // and the channels stay aligned.
    maxSize -= maxSize % frame;
    qint64 done = 0;
    int section = 0;
    while (done < maxSize) {
        // One call may give less than asked, hence the loop. The arguments 0, 2, 1 ask for
        // little-endian, 16-bit, signed samples.
        const long got = d->c->ov_read(&d->vf, data + done, int(std::min<qint64>(maxSize - done, 4096)), 0, 2, 1, &section);
        if (got == OV_HOLE)
            continue;
        if (got <= 0) {
            m_eof = true; // the end, or a damaged tail: what came before has played
            break;
        }
        done += got;
    }
    const auto* s = reinterpret_cast<const int16_t*>(data);
    const qint64 frames = done / frame;
    for (qint64 i = 0; i < frames; ++i) {
        m_recent[m_recentPos] = s[i * m_channels];
        m_recentPos = (m_recentPos + 1) % m_recent.size();
    }
    m_position += frames;
    return done;
}

} // namespace qv::tel
