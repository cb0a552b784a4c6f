#pragma once
// "播放录音": plays one call recording through the sound output, with play,
// pause/continue, stop, a position bar that seeks, the total length and a small
// live spectrum. Opened through play(), which presses "播放" and shows it
// modally; it frees itself when it closes.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <memory>

class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace qv::tel {
class OggVorbisStream;
class PcmOutput;
}

class TFPlayOgg : public QDialog {
    Q_OBJECT
public:
    explicit TFPlayOgg(QWidget* parent = nullptr);
    ~TFPlayOgg() override;

    // The recording to play, shared by every instance of the window.
    void setFileName(const QString& sFileName);
    static QString fileName();
    // Plays a recording: a player with the extra window flags given, started at
    // once and shown modally unless starting closed it; it frees itself.
    static void play(QWidget* parent, const QString& sFileName, Qt::WindowFlags extra = {});

    // The output's progress through the file, 0..100.
    int progress() const;
    bool isPlaying() const;
    bool isPaused() const;
    // The bar heights the picture shows now.
    QVector<int> spectrum() const { return m_bars; }

public slots:
    void btnPlayClick();
    void btnPauseClick();
    void btnStopClick();
    // Every 50 ms while playing: the spectrum and the position bar.
    void tmrSpectrumTimer();

protected:
    void done(int r) override;

private:
    // the controls, found by their object names from outside
    QLabel* lblTotalTime = nullptr;
    QSlider* tbPosition = nullptr;
    QPushButton* btnPlay = nullptr;
    QPushButton* btnPause = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnClose = nullptr;
    QLabel* imgSpectrum = nullptr;
    QTimer* tmrSpectrum = nullptr;

    void startOutput(qint64 fromSample);
    void outputStateChanged();
    void positionMoved(int value);
    void drawSpectrum();
    qint64 playedSamples() const;

    qv::tel::OggVorbisStream* m_stream = nullptr;
    std::unique_ptr<qv::tel::PcmOutput> m_sink;
    qint64 m_base = 0; // the sample the output started at
    bool m_restarting = false;
    bool m_settingBar = false;
    QVector<int> m_bars;
};
