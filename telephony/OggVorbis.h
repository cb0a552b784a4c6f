#pragma once
// Ogg Vorbis files of call recordings: the writer the recorder feeds with 16-bit
// mono samples, and the reader that playback and the tests use.
#include <QString>
#include <QVector>
#include <cstdint>
#include <memory>

namespace qv::tel {

// The recording format: 16-bit mono at 11025 samples per second, Vorbis quality 0.2.
constexpr int kRecordRate = 11025;
constexpr int kRecordChannels = 1;
constexpr float kRecordQuality = 0.2f;

// Writes one Ogg Vorbis stream. Every finished page goes to the file at once, so a
// file whose writer was stopped at any moment holds a complete stream: headers,
// pages with granule positions, and (after finish) the end-of-stream page.
class OggVorbisWriter {
public:
    OggVorbisWriter();
    ~OggVorbisWriter(); // finishes an open stream
    OggVorbisWriter(const OggVorbisWriter&) = delete;
    OggVorbisWriter& operator=(const OggVorbisWriter&) = delete;

    // Creates (overwriting) the file and writes the stream headers; false with error().
    bool open(const QString& path);
    // Encodes samples; false once the file cannot be written (full disk ...).
    bool write(const int16_t* samples, qsizetype count);
    // Ends the stream with its end-of-stream page and closes the file.
    bool finish();

    bool isOpen() const;
    qint64 samplesWritten() const;
    QString error() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

// A decoded recording.
struct OggVorbisAudio {
    int rate = 0;
    int channels = 0;
    QVector<int16_t> samples; // interleaved
    double seconds() const { return rate && channels ? double(samples.size()) / rate / channels : 0.0; }
};

// Reads a whole Ogg Vorbis file; false (with the reason in *error) for an empty,
// missing or not Ogg Vorbis file.
bool readOggVorbis(const QString& path, OggVorbisAudio* out, QString* error = nullptr);
// Only checks that the file opens as Ogg Vorbis and returns its length in seconds (-1 when not).
double oggVorbisLength(const QString& path);

} // namespace qv::tel
