/*
 * Plays one Ogg recording: m_stream decodes the file and m_sink pulls the samples from it.
 * btnPlayClick() opens both, and startOutput() is the one place that starts the output, for a
 * fresh play as well as for a seek. A 50 ms timer moves the position bar, redraws the spectrum and
 * checks for the end of the file. Two flags keep the object's own actions from being taken for
 * outside events: m_restarting silences outputStateChanged() while the output is being stopped or
 * started, and m_settingBar silences positionMoved() while the code moves the bar.
 */
#include "PlayOgg.h"

#include "CallRecording.h"
#include "MediaBackend.h"
#include "OggStream.h"
#include "SoundAnalysis.h"

#include "MsgBox.h"
#include "Report.h"
#include "WindowKit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Out = qv::tel::PcmOutput;

namespace {
QString& sharedFileName()
{
    static QString name;
    return name;
}
// the window colour (sky blue) and the spectrum's lines (aqua)
const QColor kSkyBlue(0xA6, 0xCA, 0xF0);
const QColor kAqua(0x00, 0xFF, 0xFF);
constexpr int kSpectrumWidth = 37;
constexpr int kSpectrumHeight = 51;
constexpr int kSpectrumSamples = 512;
} // namespace

TFPlayOgg::TFPlayOgg(QWidget* parent) : QDialog(parent), m_bars(32, 0)
{
    setWindowTitle(u"播放录音"_s);
    // The window deletes itself when closed, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kSkyBlue);
    setPalette(pal);
    setAutoFillBackground(true);

    m_stream = new qv::tel::OggVorbisStream(this);
    lblTotalTime = qv::ui::make<QLabel>(this, "lblTotalTime", u"录音总时长：0分0秒"_s);
    tbPosition = qv::ui::make<QSlider>(this, "tbPosition");
    tbPosition->setOrientation(Qt::Horizontal);
    tbPosition->setRange(0, 100);
    tbPosition->setEnabled(false);
    btnPlay = qv::ui::make<QPushButton>(this, "btnPlay", u"播放"_s);
    btnPause = qv::ui::make<QPushButton>(this, "btnPause", u"暂停"_s);
    btnStop = qv::ui::make<QPushButton>(this, "btnStop", u"停止"_s);
    btnClose = qv::ui::make<QPushButton>(this, "btnClose", u"关闭(&X)"_s);
    // Otherwise Enter could press one of these buttons, as push buttons in a dialog are
    // auto-default.
    for (QPushButton* b : {btnPlay, btnPause, btnStop, btnClose})
        b->setAutoDefault(false);
    imgSpectrum = qv::ui::make<QLabel>(this, "imgSpectrum");
    imgSpectrum->setFixedSize(kSpectrumWidth, kSpectrumHeight);
    tmrSpectrum = new QTimer(this);
    tmrSpectrum->setObjectName(u"tmrSpectrum"_s);
    tmrSpectrum->setInterval(50);

    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(lblTotalTime);
    left->addWidget(tbPosition);
    top->addLayout(left, 1);
    top->addWidget(imgSpectrum);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnPlay, btnPause, btnStop, btnClose})
        buttons->addWidget(b);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(buttons);
    setFixedSize(360, 120);

    connect(btnPlay, &QPushButton::clicked, this, &TFPlayOgg::btnPlayClick);
    connect(btnPause, &QPushButton::clicked, this, &TFPlayOgg::btnPauseClick);
    connect(btnStop, &QPushButton::clicked, this, &TFPlayOgg::btnStopClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(tmrSpectrum, &QTimer::timeout, this, &TFPlayOgg::tmrSpectrumTimer);
    connect(tbPosition, &QSlider::valueChanged, this, &TFPlayOgg::positionMoved);
    drawSpectrum();
    // move() sets the top left corner, so half the own size is taken off: a parent centre of (800,
    // 500) gives (621, 441) for this 360 x 120 window.
    if (parent)
        move(parent->window()->geometry().center() - rect().center());
}

TFPlayOgg::~TFPlayOgg()
{
    if (m_sink) {
        // Keeps the stop from calling back into a window that is being destroyed. The output
        // itself goes with the members, before the stream, which is a child object and is deleted
        // later by QObject.
        m_restarting = true;
        m_sink->stop();
    }
}

void TFPlayOgg::setFileName(const QString& sFileName) { sharedFileName() = sFileName; }
QString TFPlayOgg::fileName() { return sharedFileName(); }

void TFPlayOgg::play(QWidget* parent, const QString& sFileName, Qt::WindowFlags extra)
{
    // The message boxes in btnPlayClick() run an event loop in which the parent, and the player
    // with it, may be destroyed; the pointer is then null and exec() is skipped.
    QPointer<TFPlayOgg> player = new TFPlayOgg(parent);
    if (extra)
        player->setWindowFlags(player->windowFlags() | extra);
    player->setFileName(sFileName);
    player->btnPlayClick();
    if (player)
        player->exec(); // frees itself when it closes
}

void TFPlayOgg::btnPlayClick()
{
    // The old output must stop before openFile() changes the stream it reads from.
    if (m_sink) {
        m_restarting = true;
        m_sink->stop();
        m_restarting = false;
    }
    if (!m_stream->openFile(sharedFileName())) {
        qv::messageBox(this, u"录音文件无效！"_s, u"提示"_s, qv::MbIcon::Warning);
        return;
    }
    QString why;
    // The old output is released before a new one is asked for, since the new file may need
    // another rate or channel count.
    m_sink.reset();
    m_sink = qv::tel::media().pcmOutput(m_stream->rate(), m_stream->channels(), &why);
    if (!m_sink) {
        qCWarning(lcTelephony) << "no sound output to play" << sharedFileName() << why;
        qv::hintWarning(u"没有找到放音设备。"_s, this);
        m_stream->close();
        return;
    }
    m_sink->onStateChanged([this] { outputStateChanged(); });
    btnPlay->setEnabled(false);
    startOutput(0);
    lblTotalTime->setText(qv::tel::totalLengthText(qint64(m_stream->totalSeconds())));
    tbPosition->setEnabled(true);
    tmrSpectrum->start();
}

// Restarts the output at a sample. The order matters: the output stops before the stream is moved
// under it, and m_base is read back from the stream before playing starts, because playedSamples()
// adds the played time to it.
void TFPlayOgg::startOutput(qint64 fromSample)
{
    m_restarting = true;
    m_sink->stop();
    m_stream->seekSample(fromSample);
    m_base = m_stream->position();
    m_sink->start(m_stream);
    m_restarting = false;
}

void TFPlayOgg::btnPauseClick()
{
    // Idle counts as playing, since the output may just be short of data. Once the reader is at
    // its end a pause is no longer taken; in that case, as with no output, only the caption is
    // reset.
    if (m_sink && (m_sink->state() == Out::State::Active || m_sink->state() == Out::State::Idle)
        && !m_stream->atEnd()) {
        m_sink->suspend();
        btnPause->setText(u"继续"_s);
    } else {
        if (m_sink && m_sink->state() == Out::State::Suspended)
            m_sink->resume();
        btnPause->setText(u"暂停"_s);
    }
}

void TFPlayOgg::btnStopClick()
{
    if (m_sink) {
        m_restarting = true;
        m_sink->stop();
        m_restarting = false;
    }
    // The bar keeps its place and stays enabled, but positionMoved() ignores it while the output
    // is stopped, and the next play starts at sample 0.
    btnPlay->setEnabled(true);
    btnPause->setText(u"暂停"_s);
    tmrSpectrum->stop();
}

qint64 TFPlayOgg::playedSamples() const
{
    if (!m_sink)
        return 0;
    // Start sample plus played time in samples: base 44100 and 2000000 µs at rate 22050 give
    // 88200. Multiplying before dividing keeps parts of a second; the limit below keeps the result
    // within the file.
    const qint64 played = m_base + m_sink->processedUSecs() * m_stream->rate() / 1000000;
    return std::min(played, m_stream->totalSamples());
}

int TFPlayOgg::progress() const
{
    if (!m_sink || m_stream->totalSamples() <= 0)
        return 0;
    // Whole percent, rounded down: 88200 of 882000 samples give 10. The test above also avoids a
    // division by zero.
    return int(playedSamples() * 100 / m_stream->totalSamples());
}

bool TFPlayOgg::isPlaying() const { return m_sink && m_sink->state() == Out::State::Active; }
bool TFPlayOgg::isPaused() const { return m_sink && m_sink->state() == Out::State::Suspended; }

void TFPlayOgg::tmrSpectrumTimer()
{
    // the spectrum of what the output is playing now
    const QVector<int16_t> s = m_stream->recentSamples(kSpectrumSamples);
    // Paused or stopped output gives 32 empty bars, so the picture goes flat.
    m_bars = isPlaying() ? qv::tel::spectrumBars(s.constData(), int(s.size()), kSpectrumHeight) : QVector<int>(32, 0);
    drawSpectrum();
    if (m_sink && m_sink->state() != Out::State::Stopped) {
        // setValue() emits valueChanged, which would otherwise seek on every tick.
        m_settingBar = true;
        tbPosition->setValue(progress());
        m_settingBar = false;
        outputStateChanged(); // an end the output did not report as a change
    }
}

void TFPlayOgg::drawSpectrum()
{
    QPixmap pm(kSpectrumWidth, kSpectrumHeight);
    pm.fill(kSkyBlue);
    QPainter p(&pm);
    p.setPen(kAqua);
    for (int i = 0; i < m_bars.size(); ++i)
        if (m_bars[i] > 0)
            p.drawLine(2 * i, kSpectrumHeight - 1, 2 * i, kSpectrumHeight - m_bars[i]);
    p.end();
    imgSpectrum->setPixmap(pm);
}

void TFPlayOgg::positionMoved(int value)
{
    if (m_settingBar || !m_sink || m_sink->state() == Out::State::Stopped)
        return;
    // the reader jumps by the difference between the bar and the output
    const qint64 jump = qint64(value - progress()) * m_stream->totalSamples() / 100;
    const bool paused = isPaused();
    startOutput(playedSamples() + jump);
    // startOutput() always starts playing, so a paused player has to be suspended again after a
    // seek.
    if (paused)
        m_sink->suspend();
}

void TFPlayOgg::outputStateChanged()
{
    if (m_restarting || !m_sink)
        return;
    // the end of the file: the output has played everything the reader had
    if (m_stream->atEnd() && m_sink->state() == Out::State::Idle) {
        m_restarting = true;
        m_sink->stop();
        m_restarting = false;
        btnPlay->setEnabled(true);
        btnPause->setText(u"暂停"_s);
        tbPosition->setEnabled(false);
        m_settingBar = true;
        // Progress is rounded down and may have stopped short of 100.
        tbPosition->setValue(100);
        m_settingBar = false;
        tmrSpectrum->stop();
        m_bars.fill(0);
        drawSpectrum();
    }
}

void TFPlayOgg::done(int r)
{
    // the output stops before the window goes, also when paused
    if (m_sink) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_restarting = true;
        m_sink->stop();
        m_restarting = false;
        QApplication::restoreOverrideCursor();
    }
    tmrSpectrum->stop();
    // This closes the window and leads to its deletion, so output and timer are already stopped
    // here.
    QDialog::done(r);
}
