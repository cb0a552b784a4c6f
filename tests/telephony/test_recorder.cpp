// The recorder on a fake capture device: what it writes, how a recording ends by
// itself (length limit, lost device, full disk) and that the file then plays.
#include "FakeCapture.h"
#include "OggVorbis.h"
#include "Recorder.h"
#include "SoundAnalysis.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace qv::tel;
using qvtest::FakeCaptureScript;

namespace {

// Tests set the script first, build a recorder with make(), wait with waitFor() and then decode
// the file that was written.
class RecorderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<FakeCaptureScript> script = std::make_shared<FakeCaptureScript>();
    QString path(const QString& n) const { return dir.path() + u'/' + n; }
    // The recorder gets the script that is current at the time of the call, so a test that
    // replaces the script must do so first. An empty problem gives a usable device.
    std::unique_ptr<CallRecorder> make(const QString& problem = {})
    {
        auto r = std::make_unique<CallRecorder>(nullptr, qvtest::fakeCaptureDevice(script, problem));
        r->setPollInterval(2);
        return r;
    }
    // Serves events until the condition holds (or a generous deadline passes).
    template <class F>
    static bool waitFor(F cond)
    {
        // The condition is evaluated once more at the end, so a timeout returns false, and it must
        // be harmless to call repeatedly. Events are served meanwhile to keep the recorder
        // polling.
        QDeadlineTimer deadline(60000);
        while (!cond() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return cond();
    }
    // A failed assertion in here leaves only this helper, not the test that called it.
    static void expectPlayable(const QString& file, double seconds, double freq)
    {
        OggVorbisAudio a;
        QString why;
        ASSERT_TRUE(readOggVorbis(file, &a, &why)) << why.toStdString();
        EXPECT_NEAR(a.seconds(), seconds, 0.05);
        // The check covers the 200 samples skipped at the start and the 2048 analysed, so the
        // pointer below stays inside the buffer.
        ASSERT_GT(a.samples.size(), 2048 + 200);
        EXPECT_NEAR(dominantFrequency(a.samples.constData() + 200, 2048, a.rate), freq, freq * 0.02);
    }
};

} // namespace

TEST_F(RecorderTest, StoppedAtAnyMomentTheFileHoldsWhatWasCaptured)
{
    auto rec = make();
    ASSERT_FALSE(rec->audioError());
    const QString file = path(u"a.ogg"_s);
    QString why;
    ASSERT_TRUE(rec->start(file, &why)) << why.toStdString();
    EXPECT_TRUE(rec->isRecording());
    ASSERT_TRUE(waitFor([&] { return rec->capturedSeconds() >= 0.35; }));
    // Has to be read before stop(), which puts the level back to zero.
    EXPECT_GT(rec->level(), 20); // a loud tone
    EXPECT_EQ(rec->stop(), QString());
    EXPECT_FALSE(rec->isRecording());
    EXPECT_EQ(rec->level(), 0);
    // Compared with what was really captured, not with 0.35, because capturing may have run past
    // the awaited value. The count is still available after the stop.
    expectPlayable(file, rec->capturedSeconds(), 440);
    // a second recording with the same recorder
    script->frequency = 880;
    script->handed = 0;
    ASSERT_TRUE(rec->start(path(u"b.ogg"_s)));
    ASSERT_TRUE(waitFor([&] { return rec->capturedSeconds() >= 0.3; }));
    rec->stop();
    expectPlayable(path(u"b.ogg"_s), rec->capturedSeconds(), 880);
}

// A recording that ends by itself reports it once, and the file plays.
TEST_F(RecorderTest, EndsByItselfAtTheLimitOrWhenTheDeviceGoes)
{
    // goneAfter is in samples, with -1 for a device that stays; seconds is the expected length of
    // the file.
    struct Case {
        const char* name;
        qint64 maxSeconds;
        qint64 goneAfter;
        double seconds;
        QString message;
    };
    // Each case leaves just one reason to end: a limit of 1 s with a lasting device, or a limit of
    // 100 s with a device that goes after 5 * 1102 samples, about 0.5 s.
    const Case cases[] = {
        {"length limit", 1, -1, 1.0, QString()},
        {"device gone", 100, 5 * 1102, 0.5, u"录音设备已断开，录音已停止。"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = std::make_shared<FakeCaptureScript>();
        script->goneAfter = c.goneAfter;
        auto rec = make();
        rec->setMaxSeconds(c.maxSeconds);
        // Set up before the start, so that no signal is missed.
        QSignalSpy ended(rec.get(), &CallRecorder::finished);
        const QString file = path(QLatin1StringView(c.name) + u".ogg"_s);
        ASSERT_TRUE(rec->start(file));
        ASSERT_TRUE(waitFor([&] { return ended.count() > 0; }));
        EXPECT_EQ(ended.count(), 1);
        EXPECT_EQ(ended.at(0).at(0).toString(), c.message);
        EXPECT_FALSE(rec->isRecording());
        // The message went out with the signal, so a later stop() returns an empty text and does
        // not report it again.
        EXPECT_EQ(rec->stop(), QString()); // nothing left to stop
        expectPlayable(file, c.seconds, 440);
    }
}

// The disk fills up: the file size limit of the process makes writes past it fail
// as a full disk does. The recording ends with a message and what was written plays.
TEST_F(RecorderTest, FullDiskEndsTheRecordingAndTheFilePlays)
{
    auto rec = make();
    QSignalSpy ended(rec.get(), &CallRecorder::finished);
    const QString file = path(u"full.ogg"_s);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal kills the process on a write past the limit. Ignored, the write fails
    // with an error the recorder can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered; with the hard limit unchanged, the old value can be restored
    // without privileges.
    small.rlim_cur = 12000; // headers and about a second of sound
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The outcomes are kept in variables, because an assertion failing here would leave the test
    // with the limit and the signal handling still changed for the whole process.
    const bool started = rec->start(file);
    const bool ends = started && waitFor([&] { return ended.count() > 0; });
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(started);
    ASSERT_TRUE(ends);
    EXPECT_TRUE(ended.at(0).at(0).toString().startsWith(u"录音文件无法写入"_s)) << ended.at(0).at(0).toString().toStdString();
    EXPECT_LE(QFile(file).size(), 12000);
    OggVorbisAudio a;
    ASSERT_TRUE(readOggVorbis(file, &a));
    EXPECT_GT(a.seconds(), 0.3);
    // The file may be shorter than the captured sound, since the last part no longer fitted, but
    // never noticeably longer.
    EXPECT_LT(a.seconds(), rec->capturedSeconds() + 0.01);
}

TEST_F(RecorderTest, UnusableOrBusyDeviceNeverRecords)
{
    // A missing device is known as soon as the recorder is built, while a busy one shows only when
    // start() tries to open it.
    auto broken = make(u"没有找到录音设备。"_s);
    EXPECT_TRUE(broken->audioError());
    EXPECT_EQ(broken->audioErrorText(), u"没有找到录音设备。"_s);
    QString why;
    EXPECT_FALSE(broken->start(path(u"x.ogg"_s), &why));
    EXPECT_EQ(why, u"没有找到录音设备。"_s);
    EXPECT_FALSE(broken->isRecording());
    EXPECT_EQ(script->opened.load(), 0);

    script->openFails = true;
    auto busy = make();
    EXPECT_FALSE(busy->audioError());
    EXPECT_FALSE(busy->start(path(u"y.ogg"_s), &why));
    EXPECT_EQ(why, u"device busy"_s);
    EXPECT_FALSE(busy->isRecording());
    // A start that fails must not leave an empty file behind.
    EXPECT_FALSE(QFile::exists(path(u"y.ogg"_s)));
}

TEST_F(RecorderTest, DestroyedWhileRecordingLeavesACompleteFile)
{
    const QString file = path(u"d.ogg"_s);
    {
        // The inner block destroys the recorder without a stop(), so its destructor has to
        // complete the file before it is read.
        auto rec = make();
        ASSERT_TRUE(rec->start(file));
        ASSERT_TRUE(waitFor([&] { return rec->capturedSeconds() >= 0.3; }));
    }
    OggVorbisAudio a;
    ASSERT_TRUE(readOggVorbis(file, &a));
    EXPECT_GE(a.seconds(), 0.29);
}
