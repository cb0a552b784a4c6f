// Recording files: the Ogg Vorbis round trip of a tone, streams stopped at any
// moment, the file names and the copy into the settings' folder.
#include "CallRecording.h"
#include "CodecLib.h"
#include "OggVorbis.h"
#include "SoundAnalysis.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace qv::tel;

namespace {

// The fake audio source: a sine tone handed out in capture-sized blocks.
class ToneSource {
public:
    ToneSource(double freq, double amplitude = 0.5) : m_freq(freq), m_amp(amplitude) {}
    // The position carries on from one block to the next, so the tone has no jumps at block
    // borders, which would add other frequencies.
    QVector<int16_t> next(int count)
    {
        QVector<int16_t> b(count);
        // The amplitude is a share of full scale: 0.5 peaks near 16384 and 1.0 at 32767. Anything
        // above 1.0 would no longer fit into 16 bits.
        for (int i = 0; i < count; ++i, ++m_n)
            b[i] = int16_t(std::lround(m_amp * 32767 * std::sin(2 * M_PI * m_freq * m_n / kRecordRate)));
        return b;
    }

private:
    double m_freq, m_amp;
    qint64 m_n = 0;
};

// Writes a complete file in blocks and returns the writer's own count of samples. With zero
// samples no block is written, and finish() alone has to produce a valid stream.
qint64 record(const QString& path, double freq, qint64 samples, int block = 1102)
{
    OggVorbisWriter w;
    EXPECT_TRUE(w.open(path)) << w.error().toStdString();
    ToneSource src(freq);
    for (qint64 done = 0; done < samples;) {
        // The last block is cut to what is left: 2000 samples go out as 1102 and 898.
        const int n = int(std::min<qint64>(block, samples - done));
        const auto b = src.next(n);
        EXPECT_TRUE(w.write(b.constData(), n));
        done += n;
    }
    EXPECT_TRUE(w.finish());
    return w.samplesWritten();
}

// Pages of an Ogg file as libogg sees them.
struct PageInfo {
    bool bos, eos;
    // For Vorbis this is the number of samples complete at the end of the page, or -1 when no
    // packet ends on it.
    qint64 granule;
    int serial;
};
// Hands the whole file to libogg at once, so running out of data means the end of the file.
std::vector<PageInfo> pagesOf(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ogg_sync_state oy;
    ogg_sync_init(&oy);
    char* buf = ogg_sync_buffer(&oy, bytes.size());
    memcpy(buf, bytes.constData(), size_t(bytes.size()));
    // libogg must be told how many bytes were copied into its buffer before it looks for pages.
    ogg_sync_wrote(&oy, bytes.size());
    std::vector<PageInfo> pages;
    ogg_page og;
    int r;
    // The call returns 1 for a page, 0 when no further page is complete, and a negative value when
    // it had to skip bytes. Skipped bytes fail the test, but the loop goes on to the next page.
    while ((r = ogg_sync_pageout(&oy, &og)) != 0) {
        EXPECT_EQ(r, 1) << "bytes outside any page";
        if (r == 1)
            pages.push_back({ogg_page_bos(&og) != 0, ogg_page_eos(&og) != 0, ogg_page_granulepos(&og),
                             ogg_page_serialno(&og)});
    }
    ogg_sync_clear(&oy);
    return pages;
}

class RecordingFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& n) const { return dir.path() + u'/' + n; }
};

} // namespace

// The parameter is the tone's frequency in Hz and its length in seconds.
class ToneRoundTrip : public RecordingFiles, public ::testing::WithParamInterface<std::pair<double, double>> {};

TEST_P(ToneRoundTrip, DecodesToTheSameLengthAndFrequency)
{
    const auto [freq, seconds] = GetParam();
    const QString file = path(u"tone.ogg"_s);
    record(file, freq, qint64(seconds * kRecordRate));
    OggVorbisAudio a;
    QString why;
    ASSERT_TRUE(readOggVorbis(file, &a, &why)) << why.toStdString();
    EXPECT_EQ(a.rate, kRecordRate);
    EXPECT_EQ(a.channels, 1);
    EXPECT_NEAR(a.seconds(), seconds, 0.2);
    EXPECT_NEAR(oggVorbisLength(file), seconds, 0.2);
    // The analysis reads 8192 samples from position 1000 on, past the onset of the tone, so a
    // shorter result must stop the test here.
    ASSERT_GT(a.samples.size(), 8192 + 2000);
    const double got = dominantFrequency(a.samples.constData() + 1000, 8192, a.rate);
    EXPECT_NEAR(got, freq, freq * 0.02) << "decoded tone at " << got << " Hz";
}
INSTANTIATE_TEST_SUITE_P(Tones, ToneRoundTrip,
                         ::testing::Values(std::pair{440.0, 3.0}, std::pair{1000.0, 1.5}, std::pair{2500.0, 2.0}));

// A stream stopped after any number of samples is whole: headers first, granule
// positions rising, the last page ends the stream at the number of samples written.
TEST_F(RecordingFiles, StoppedAtAnyMomentIsAWholeStream)
{
    // The lengths cover no sound at all, a single sample, less than a second, and a long odd
    // number: 12345 * 3 + 17 = 37052.
    for (qint64 samples : {qint64(0), qint64(1), qint64(777), qint64(11025), qint64(12345 * 3 + 17)}) {
        SCOPED_TRACE(samples);
        const QString file = path(u"cut.ogg"_s);
        // With blocks of 333 the cut seldom falls on a block border: 777 samples go out as 333,
        // 333 and 111.
        record(file, 700, samples, 333);
        const auto pages = pagesOf(file);
        // Even without sound there are the first header's own page, at least one page with the
        // other headers, and the page that ends the stream.
        ASSERT_GE(pages.size(), 3u);
        EXPECT_TRUE(pages.front().bos);
        EXPECT_TRUE(pages.back().eos);
        qint64 last = 0;
        for (const PageInfo& p : pages) {
            // One serial number throughout means a single logical stream.
            EXPECT_EQ(p.serial, pages.front().serial);
            // Pages on which no packet ends carry no position and are left out of the order check.
            if (p.granule >= 0) {
                EXPECT_GE(p.granule, last);
                last = p.granule;
            }
        }
        // The decoder uses this last position to cut the padding of the final block. That is why
        // the decoded size can be compared exactly below.
        EXPECT_EQ(pages.back().granule, samples);
        OggVorbisAudio a;
        ASSERT_TRUE(readOggVorbis(file, &a));
        EXPECT_EQ(a.samples.size(), samples);
    }
}

// What is on disk while the writer runs plays up to a moment ago: a recording
// cut off by a vanished device or a crash keeps what was said.
TEST_F(RecordingFiles, FileSoFarPlaysWhileTheWriterRuns)
{
    const QString file = path(u"live.ogg"_s);
    OggVorbisWriter w;
    ASSERT_TRUE(w.open(file));
    ToneSource src(500);
    for (int i = 0; i < 20; ++i) { // 2 s
        const auto b = src.next(1102);
        ASSERT_TRUE(w.write(b.constData(), b.size()));
    }
    // Copied before finish(), so the snapshot holds just what had reached the disk by then.
    ASSERT_TRUE(QFile::copy(file, path(u"snapshot.ogg"_s)));
    OggVorbisAudio a;
    ASSERT_TRUE(readOggVorbis(path(u"snapshot.ogg"_s), &a));
    // Up to a second of the 2 s may still be waiting in the writer.
    EXPECT_GT(a.seconds(), 1.0);
    EXPECT_TRUE(w.finish());
}

TEST_F(RecordingFiles, InvalidEmptyOrMissingFilesAreRefused)
{
    QFile f(path(u"text.ogg"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("OggS but not really a stream at all");
    f.close();
    QFile e(path(u"empty.ogg"_s));
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    e.close();
    // The first file begins with the bytes of a real page, so its refusal takes more than a look
    // at the first four.
    for (const QString& p : {path(u"text.ogg"_s), path(u"empty.ogg"_s), path(u"none.ogg"_s), QString()}) {
        OggVorbisAudio a;
        EXPECT_FALSE(readOggVorbis(p, &a)) << p.toStdString();
        // A negative length means unreadable; zero would be the length of a valid stream without
        // sound.
        EXPECT_LT(oggVorbisLength(p), 0);
    }
}

TEST_F(RecordingFiles, WriterReportsAFolderItCannotWrite)
{
    OggVorbisWriter w;
    // The writer doesn't create missing folders; that has to be done before open().
    EXPECT_FALSE(w.open(path(u"no/such/folder/x.ogg"_s)));
    EXPECT_FALSE(w.error().isEmpty());
    // After a failed open even an empty write is refused.
    EXPECT_FALSE(w.write(nullptr, 0));
}

TEST(RecordingNames, KeyKeepsOnlyLettersAndDigits)
{
    // The minus of "-1" stays, while the one inside "+86 138-0013" goes. Letters are not limited
    // to ASCII, path separators and dots disappear, and a key of dots alone ends up empty.
    const std::pair<QString, QString> cases[] = {
        {u"13800138000"_s, u"13800138000"_s}, {u"-1"_s, u"-1"_s},          {u"42"_s, u"42"_s},
        {u"../../etc/passwd"_s, u"etcpasswd"_s}, {u"+86 138-0013"_s, u"861380013"_s}, {u"a/b\\c:d"_s, u"abcd"_s},
        {u"张三"_s, u"张三"_s},                {u"..."_s, QString()},
    };
    for (const auto& [key, want] : cases)
        EXPECT_EQ(fileKey(key), want) << key.toStdString();
}

TEST_F(RecordingFiles, NameIsKeyAndTimeWithoutLeadingZeros)
{
    const QDateTime at(QDate(2024, 3, 5), QTime(9, 7, 2));
    // The date and time parts are put together unpadded: 2024, 3, 5, 9, 7, 2 gives 202435972.
    EXPECT_EQ(reserveRecordingFile(dir.path(), u"-1"_s, at), path(u"-1_202435972.ogg"_s));
    EXPECT_EQ(reserveRecordingFile(dir.path(), u"../x"_s, at), path(u"x_202435972.ogg"_s));
    // Nothing has been recorded, yet both files exist: reserving a name creates the file, which is
    // how a later call finds the name taken.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

// Two recordings of one key within one second no longer overwrite each other.
TEST_F(RecordingFiles, TwoRecordingsInOneSecondGiveTwoFiles)
{
    const QDateTime at(QDate(2024, 12, 31), QTime(23, 59, 59));
    const QString a = reserveRecordingFile(dir.path(), u"7"_s, at);
    // The same key and second again: the first file is already there, so the name gets "_2".
    const QString b = reserveRecordingFile(dir.path(), u"7"_s, at);
    EXPECT_EQ(a, path(u"7_20241231235959.ogg"_s));
    EXPECT_EQ(b, path(u"7_20241231235959_2.ogg"_s));
    // The writer has to accept the file that the reservation left behind. Different tones then
    // show that neither recording went into the other's file.
    record(a, 440, 11025);
    record(b, 880, 11025);
    OggVorbisAudio ra, rb;
    ASSERT_TRUE(readOggVorbis(a, &ra));
    ASSERT_TRUE(readOggVorbis(b, &rb));
    EXPECT_NEAR(dominantFrequency(ra.samples.constData(), 4096, kRecordRate), 440, 9);
    EXPECT_NEAR(dominantFrequency(rb.samples.constData(), 4096, kRecordRate), 880, 18);
}

TEST_F(RecordingFiles, RecordFolderIsMadeWhenMissing)
{
    const QString f = recordFolder(dir.path());
    EXPECT_EQ(f, dir.path() + u"/Record"_s);
    EXPECT_TRUE(ensureRecordFolder(f));
    EXPECT_TRUE(QFileInfo(f).isDir());
    // A plain file in the place of the parent folder makes creation fail for every user.
    QFile blocker(path(u"file"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(ensureRecordFolder(path(u"file/Record"_s)));
    EXPECT_EQ(cannotCreateText(u"/x/Record"_s), u"Cannot create /x/Record"_s);
}

TEST_F(RecordingFiles, CopyIntoTheSettingsFolder)
{
    QDir(dir.path()).mkpath(u"Record"_s);
    QDir(dir.path()).mkpath(u"copies"_s);
    const QString rec = path(u"Record/5_2024111.ogg"_s);
    record(rec, 440, 2000);

    // A blank setting means no copy is wanted: the name stays as it is and there is nothing to
    // tell the user.
    CopyResult none = copyRecording(rec, u" "_s);
    EXPECT_EQ(none.fileName, rec);
    EXPECT_TRUE(none.message.isEmpty());

    // fileName is the name to go on with. When the copy is not made it is the original, so the
    // caller always has a recording that exists.
    CopyResult missing = copyRecording(rec, path(u"gone"_s));
    EXPECT_EQ(missing.fileName, rec);
    EXPECT_EQ(missing.message, u"录音文件夹不存在："_s + path(u"gone"_s) + u"，录音文件将保存至默认文件夹。"_s);

    CopyResult ok = copyRecording(rec, path(u"copies"_s));
    EXPECT_EQ(ok.fileName, path(u"copies/5_2024111.ogg"_s));
    EXPECT_TRUE(ok.message.isEmpty());
    EXPECT_TRUE(QFile::exists(ok.fileName));

    // an existing file there is never overwritten
    QFile::resize(ok.fileName, 10);
    CopyResult taken = copyRecording(rec, path(u"copies"_s));
    EXPECT_EQ(taken.fileName, rec);
    EXPECT_EQ(taken.message,
              u"复制录音文件出错，目标文件夹："_s + path(u"copies"_s) + u"可能没有写权限，录音文件将保存至默认文件夹。"_s);
    EXPECT_EQ(QFileInfo(ok.fileName).size(), 10);
}

TEST(RecordingLabels, ElapsedAndTotalLength)
{
    struct Case {
        qint64 secs;
        const char16_t* format;
        const char16_t* want;
    };
    // Hours run on past a day, which a plain time of day could not show: 86400 s gives 24:00:00
    // and 90003 s gives 25:00:03. The number of H letters decides whether the hour is padded.
    const Case elapsed[] = {
        {0, u"H:mm:ss", u"0:00:00"},        {65, u"H:mm:ss", u"0:01:05"},         {65, u"HH:mm:ss", u"00:01:05"},
        {86399, u"H:mm:ss", u"23:59:59"},   {86400, u"H:mm:ss", u"24:00:00"},     {90003, u"HH:mm:ss", u"25:00:03"},
    };
    for (const Case& c : elapsed)
        EXPECT_EQ(elapsedText(c.secs, QString::fromUtf16(c.format)), QString::fromUtf16(c.want)) << c.secs;
    // Minutes are not padded and do not turn into hours, while seconds have two digits: 65 s gives
    // 1 and 05, 600 s gives 10 and 00.
    const std::pair<qint64, const char16_t*> total[] = {
        {59, u"录音总时长：0分59秒"}, {600, u"录音总时长：10分00秒"}, {65, u"录音总时长：1分05秒"}, {0, u"录音总时长：0分00秒"}};
    for (const auto& [secs, want] : total)
        EXPECT_EQ(totalLengthText(secs), QString::fromUtf16(want)) << secs;
}

TEST(RecordingLevel, SilenceAndFullScale)
{
    QVector<int16_t> quiet(1102, 0);
    EXPECT_EQ(levelValue(quiet.constData(), quiet.size()), 0);
    // Amplitude 1.0 reaches the largest 16-bit value, so this is the loudest tone the source can
    // make.
    ToneSource loud(440, 1.0);
    const auto b = loud.next(1102);
    EXPECT_GE(levelValue(b.constData(), b.size()), 38);
    const QVector<int> bars = spectrumBars(b.constData(), b.size(), 51);
    ASSERT_EQ(bars.size(), 32);
    // the tone's bar stands out
    const int k = int(440.0 / (kRecordRate / 2.0) * 32);
    EXPECT_EQ(*std::max_element(bars.begin(), bars.end()), bars[k]);
}


// The program does not link the Ogg Vorbis and FFT libraries: their first use opens
// them and finds every function the recorder, the player and the spectrum call.
TEST(CodecLibraries, TheFirstUseFindsEveryFunction)
{
    // The last check calls this again and expects the same pointer, so the libraries are set up
    // once and then shared.
    const qv::tel::CodecLib* c = qv::tel::codecLib();
    // Stops the test here, because the checks below read members through the pointer.
    ASSERT_NE(c, nullptr);
#define QV_CODEC_CHECK(f) EXPECT_NE(reinterpret_cast<const void*>(c->f), nullptr) << #f;
    // The list applies the check to each of its functions, so one added there is covered without a
    // change here, and #f puts its name into the failure text.
    QV_CODEC_FUNCTIONS(QV_CODEC_CHECK)
#undef QV_CODEC_CHECK
    EXPECT_EQ(qv::tel::codecLib(), c);
}
