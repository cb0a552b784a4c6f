// The recorder and the player on a real sound server: this program starts a
// PulseAudio server of its own (a private runtime folder, a null sink as the
// output and a 440 Hz sine source as the input), records the tone through
// QtMultimedia into Ogg Vorbis, decodes it, plays a recording back and stops the
// server at the end. Without the server the tests skip, saying why.
#include "CallRecording.h"
#include "OggVorbis.h"
#include "PlayOgg.h"
#include "RecordCall.h"
#include "Recorder.h"
#include "SoundAnalysis.h"
#include "TestKit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using namespace qv::tel;
using qvtest::child;

namespace {

constexpr double kTone = 440.0;

// One PulseAudio server for the whole test program.
class PulseServer : public ::testing::Environment {
public:
    void SetUp() override
    {
        const QString exe = QStandardPaths::findExecutable(u"pulseaudio"_s);
        if (exe.isEmpty()) {
            s_problem = "the program pulseaudio is not installed (Debian package pulseaudio)";
            return;
        }
        m_dir = std::make_unique<QTemporaryDir>();
        const QString rt = m_dir->path() + u"/run"_s;
        QDir().mkpath(rt);
        QFile::setPermissions(rt, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString socket = rt + u"/native"_s;
        QFile script(m_dir->path() + u"/server.pa"_s);
        if (!script.open(QIODevice::WriteOnly)) {
            s_problem = "cannot write the server's start script";
            return;
        }
        script.write(("load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket.toLocal8Bit()
                      + "\n"
                        "load-module module-null-sink sink_name=qvnull\n"
                        "load-module module-sine-source source_name=qvsine rate=11025 frequency="
                      + QByteArray::number(int(kTone))
                      + "\n"
                        "set-default-source qvsine\n"
                        "set-default-sink qvnull\n"));
        script.close();
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(u"HOME"_s, m_dir->path());
        m_env.insert(u"XDG_RUNTIME_DIR"_s, rt);
        m_env.insert(u"PULSE_RUNTIME_PATH"_s, rt);
        m_env.remove(u"PULSE_SERVER"_s);
        m_exe = exe;
        // as a daemon, the start returns once the server is ready (or has failed)
        const int rc = run({u"-D"_s, u"-n"_s, u"-F"_s, script.fileName(), u"--exit-idle-time=-1"_s,
                            u"--disable-shm=yes"_s, u"--log-target=file:"_s + m_dir->path() + u"/server.log"_s});
        if (rc != 0 || !QFile::exists(socket)) {
            s_problem = "the PulseAudio server did not start (exit " + std::to_string(rc) + "); see its log";
            return;
        }
        if (!stopAfterThisProgram()) {
            run({u"--kill"_s});
            s_problem = "cannot start the process that stops the server at the end";
            return;
        }
        qputenv("PULSE_SERVER", (u"unix:"_s + socket).toLocal8Bit());
        s_problem.clear();
    }
    // Empty when the server runs.
    static std::string problem() { return s_problem; }

private:
    int run(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(m_exe, args);
        if (!p.waitForFinished(10000))
            return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // The sound server's client library aborts now and then when its server goes away
    // while this program still holds a connection, or as the program's static objects
    // are torn down. So the server is stopped only once this program has ended: a
    // shell waits for the end of a pipe that only this program holds open, then stops
    // the server and removes its folder. The program itself ends right after its
    // results (ExitAfterResults).
    bool stopAfterThisProgram()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        m_dir->setAutoRemove(false);
        const QByteArray sh = "/bin/sh";
        const QByteArray script = "cat >/dev/null; \"$0\" --kill; rm -rf \"$1\"";
        const QByteArray exe = m_exe.toLocal8Bit(), dir = m_dir->path().toLocal8Bit();
        const char* argv[] = {sh.constData(), "-c", script.constData(), exe.constData(), dir.constData(), nullptr};
        QList<QByteArray> envText;
        for (const QString& e : m_env.toStringList())
            envText << e.toLocal8Bit();
        std::vector<const char*> envp;
        for (const QByteArray& e : envText)
            envp.push_back(e.constData());
        envp.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // only calls that are safe between fork and exec
            ::dup2(fds[0], 0);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::setsid();
            ::execve(argv[0], const_cast<char* const*>(argv), const_cast<char* const*>(envp.data()));
            ::_exit(127);
        }
        ::close(fds[0]);
        if (pid < 0) {
            ::close(fds[1]);
            return false;
        }
        // the write end stays open until this program ends
        return true;
    }

    static inline std::string s_problem = "the PulseAudio server was not started";
    std::unique_ptr<QTemporaryDir> m_dir;
    QProcessEnvironment m_env;
    QString m_exe;
};

// Ends this program as soon as its results are out, with their exit code, without
// tearing down the static objects the sound server's client library aborts in.
class ExitAfterResults : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override
    {
        std::fflush(stdout);
        std::fflush(stderr);
        std::quick_exit(unit.Passed() ? 0 : 1);
    }
};

[[maybe_unused]] auto* const g_server = ::testing::AddGlobalTestEnvironment(new PulseServer);
[[maybe_unused]] const bool g_exitAfterResults = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ExitAfterResults);
    return true;
}();

#define REQUIRE_SERVER()                                                                                               \
    do {                                                                                                               \
        if (!PulseServer::problem().empty())                                                                           \
            GTEST_SKIP() << "no sound server for the real audio chain: " << PulseServer::problem();                    \
    } while (0)

template <class F>
bool serveUntil(F cond, int msecs = 60000)
{
    QDeadlineTimer deadline(msecs);
    while (!cond() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return cond();
}

// Grabs a window as PNG when QUORVIA_GRAB_DIR names a folder (to look at it).
void grabFor(QWidget* w, const char* name)
{
    const QString dir = qEnvironmentVariable("QUORVIA_GRAB_DIR");
    if (!dir.isEmpty())
        w->grab().save(dir + u'/' + QLatin1StringView(name) + u".png"_s);
}

class RealAudio : public qvtest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        REQUIRE_SERVER();
    }
    // A recording of the tone made by the writer (for the player).
    QString toneFile(double seconds)
    {
        const QString f = path(u"tone.ogg"_s);
        OggVorbisWriter w;
        EXPECT_TRUE(w.open(f));
        QVector<int16_t> s(qsizetype(seconds * kRecordRate));
        for (qsizetype i = 0; i < s.size(); ++i)
            s[i] = int16_t(std::lround(16000 * std::sin(2 * M_PI * 1000.0 * double(i) / kRecordRate)));
        EXPECT_TRUE(w.write(s.constData(), s.size()));
        EXPECT_TRUE(w.finish());
        return f;
    }
};

} // namespace

// The tone of the server's input, recorded for about a second, decodes to the
// recording's length and the tone's frequency.
TEST_F(RealAudio, RecordsTheServersToneAtItsLengthAndFrequency)
{
    CallRecorder rec(nullptr, systemCaptureDevice());
    ASSERT_FALSE(rec.audioError()) << rec.audioErrorText().toStdString();
    const QString file = path(u"real.ogg"_s);
    QString why;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(rec.start(file, &why)) << why.toStdString();
    ASSERT_TRUE(serveUntil([&] { return rec.capturedSeconds() >= 1.0; }));
    EXPECT_GT(rec.level(), 10);
    EXPECT_EQ(rec.stop(), QString());
    const double wall = clock.elapsed() / 1000.0;

    OggVorbisAudio a;
    ASSERT_TRUE(readOggVorbis(file, &a, &why)) << why.toStdString();
    EXPECT_EQ(a.rate, kRecordRate);
    EXPECT_EQ(a.channels, 1);
    // the file holds what was captured, and no more sound than the server can have
    // made meanwhile: PulseAudio's sine source hands its sound on up to its configured
    // latency (2 s) ahead of the clock, whatever latency the recording asks for (how far
    // the capture falls behind the clock is left alone: a loaded machine decides that)
    EXPECT_NEAR(a.seconds(), rec.capturedSeconds(), 0.2);
    EXPECT_GE(a.seconds(), 1.0 - 0.2);
    EXPECT_LE(a.seconds(), wall + 2.2);
    ASSERT_GT(a.samples.size(), 4096 + 1000);
    const double f = dominantFrequency(a.samples.constData() + a.samples.size() / 2 - 2048, 4096, a.rate);
    EXPECT_NEAR(f, kTone, kTone * 0.02);
}

// The recording pane on the real input, as it looks while it records.
TEST_F(RealAudio, PaneRecordsFromTheServer)
{
    TFRecordCall pane;
    pane.resize(420, 110);
    pane.show();
    ASSERT_FALSE(pane.audioError());
    child<QPushButton>(&pane, "btnRecord")->click();
    ASSERT_TRUE(pane.isRecording());
    ASSERT_TRUE(serveUntil([&] { return pane.recorder()->capturedSeconds() >= 0.5; }));
    pane.tmrDisplayTimer();
    EXPECT_GT(child<QProgressBar>(&pane, "pbLevel")->value(), 10);
    grabFor(&pane, "record_pane_recording");
    child<QPushButton>(&pane, "btnStop")->click();
    EXPECT_GT(oggVorbisLength(pane.fileName()), 0.4);
}

// Play, the spectrum of the tone, pause and continue, the bar that seeks, and
// closing while paused stops the output.
TEST_F(RealAudio, PlaysPausesSeeksAndStopsOnClose)
{
    // long enough to be still playing whenever a loaded machine lets the checks run
    const QString file = toneFile(20);
    QPointer<TFPlayOgg> p = new TFPlayOgg;
    p->setFileName(file);
    p->show();
    child<QPushButton>(p.data(), "btnPlay")->click();
    EXPECT_FALSE(child<QPushButton>(p, "btnPlay")->isEnabled());
    EXPECT_TRUE(child<QSlider>(p, "tbPosition")->isEnabled());
    EXPECT_EQ(child<QLabel>(p, "lblTotalTime")->text(), u"录音总时长：0分20秒"_s);
    EXPECT_TRUE(child<QTimer>(p, "tmrSpectrum")->isActive());
    ASSERT_TRUE(serveUntil([&] { return p->isPlaying() && p->progress() > 5; }));
    ASSERT_TRUE(serveUntil([&] {
        const QVector<int> b = p->spectrum();
        return !b.isEmpty() && *std::max_element(b.begin(), b.end()) > 20;
    }));
    // the tone's bar is the highest
    const QVector<int> bars = p->spectrum();
    const int k = int(1000.0 / (kRecordRate / 2.0) * 32);
    EXPECT_EQ(std::max_element(bars.begin(), bars.end()) - bars.begin(), k);
    grabFor(p.data(), "player_playing");

    auto* pause = child<QPushButton>(p.data(), "btnPause");
    pause->click();
    EXPECT_EQ(pause->text(), u"继续"_s);
    EXPECT_TRUE(p->isPaused());
    pause->click();
    EXPECT_EQ(pause->text(), u"暂停"_s);
    EXPECT_FALSE(p->isPaused());

    child<QSlider>(p, "tbPosition")->setValue(60);
    EXPECT_GE(p->progress(), 58);
    pause->click();
    ASSERT_TRUE(p->isPaused());
    p->close();
    EXPECT_FALSE(p->isPaused());
    EXPECT_FALSE(p->isPlaying());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(p.isNull()); // it freed itself
}
