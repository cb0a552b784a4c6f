#pragma once
// The player's reader: an Ogg Vorbis file decoded through libvorbisfile as a
// sequential stream of 16-bit samples that the sound output pulls, which can jump
// to any position and keeps the last samples it handed out for the spectrum.
#include <QFile>
#include <QIODevice>
#include <QVector>
#include <cstdint>
#include <memory>

namespace qv::tel {

class OggVorbisStream : public QIODevice {
    Q_OBJECT
public:
    explicit OggVorbisStream(QObject* parent = nullptr);
    ~OggVorbisStream() override;

    // Opens the file for reading; false (and closed) when it is empty, missing or
    // not Ogg Vorbis.
    bool openFile(const QString& path);
    void close() override;

    bool isSequential() const override { return true; }
    bool atEnd() const override;
    qint64 bytesAvailable() const override;

    int rate() const { return m_rate; }
    int channels() const { return m_channels; }
    qint64 totalSamples() const { return m_total; } // per channel
    double totalSeconds() const { return m_rate ? double(m_total) / m_rate : 0; }
    // The sample (per channel) the next read starts at.
    qint64 position() const { return m_position; }
    // Jumps to the sample (clamped to the file); false when the file refuses.
    bool seekSample(qint64 sample);
    // The last count samples handed out (first channel), oldest first, zeros
    // before anything was read.
    QVector<int16_t> recentSamples(int count) const;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    struct State;
    std::unique_ptr<State> d;
    QFile m_file;
    int m_rate = 0;
    int m_channels = 0;
    qint64 m_total = 0;
    qint64 m_position = 0;
    bool m_eof = false;
    QVector<int16_t> m_recent; // ring of the last samples
    int m_recentPos = 0;
};

} // namespace qv::tel
