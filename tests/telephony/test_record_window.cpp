// The recording pane on a fake capture device, and the player's refusals that need
// no sound output.
#include "CallRecording.h"
#include "UserSettings.h"
#include "DatabaseTest.h"
#include "FakeCapture.h"
#include "OggVorbis.h"
#include "PlayOgg.h"
#include "RecordCall.h"

#include "Clock.h"
#include "Db.h"
#include "ListFile.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSqlQuery>

using namespace Qt::StringLiterals;
using namespace qv::tel;
using qvtest::child;

namespace {

// Each test gets its own capture script, a clock that stands still and a call row to look at. A
// test first sets the script, the settings or files in the program folder, then calls open(),
// clicks the pane's buttons and compares the row, the files and the message boxes.
class RecordPane : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        script = std::make_shared<qvtest::FakeCaptureScript>();
        // The pane is constructed without a device argument, so the default has to be in place
        // before open(). The problem text is empty here, which stands for a usable device.
        setDefaultCaptureDevice(qvtest::fakeCaptureDevice(script, problem));
        // File names are built from this moment without leading zeros: 2024, 3, 5, 9, 7, 2 becomes
        // 202435972. Time moves on only where a test calls advance().
        qv::Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2)));
    }
    void TearDown() override
    {
        // Destroying a pane that still records writes to its call row, so it has to go while the
        // database of the base fixture is there.
        pane.reset();
        // The default device outlives the test, so the system's one is put back for whatever runs
        // next in this process.
        setDefaultCaptureDevice(systemCaptureDevice());
        DatabaseTest::TearDown();
    }
    // The new pane is constructed before the assignment destroys the old one, so for a moment both
    // exist unless the test has reset the pane itself.
    TFRecordCall* open()
    {
        pane = std::make_unique<TFRecordCall>();
        pane->recorder()->setPollInterval(2);
        // This creates the call row that telRecordId() refers to. The fifth argument ends up in
        // userDefField1 and at the front of the recording's file name.
        pane->appendRecord(u"7"_s, u"0571"_s, u"88001234"_s, QString(), u"057188001234"_s, u"座机来电"_s);
        return pane.get();
    }
    // Reads the row afresh on each call. When there is no such row the map is empty and its values
    // turn into empty strings, so a comparison fails without a crash. It needs a living pane for
    // the id.
    QVariantMap row() const
    {
        QSqlQuery q = qv::db::run(dm->ADOConn(),
                                  u"select FileName, RecordTime, userDefField10, userDefField6, userDefField1 "
                                  u"from s_telRecord where TelRecordID = ?"_s,
                                  {pane->telRecordId()});
        if (!q.next())
            return {};
        return {{u"FileName"_s, q.value(0)}, {u"RecordTime"_s, q.value(1)}, {u"start"_s, q.value(2)},
                {u"subject"_s, q.value(3)}, {u"number"_s, q.value(4)}};
    }
    // Serves events until some sound was captured.
    void capture(double seconds)
    {
        // The wait counts captured samples, not the fixed clock; the deadline runs on real time.
        // When it expires nothing is reported here, and the checks on the file length that follow
        // have to catch it.
        QDeadlineTimer deadline(60000);
        while (pane->recorder()->capturedSeconds() < seconds && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QString recordDir() const { return path(u"Record"_s); }

    QString problem;
    // Shared with the fake device, so a test can change the tone between two recordings of the
    // same pane.
    std::shared_ptr<qvtest::FakeCaptureScript> script;
    std::unique_ptr<TFRecordCall> pane;
};

} // namespace

TEST_F(RecordPane, RecordsTheCallIntoTheRecordFolderAndTheCallRow)
{
    open();
    ASSERT_GT(pane->telRecordId(), 0);
    EXPECT_EQ(row().value(u"number"_s).toString(), u"057188001234"_s);
    auto* start = child<QPushButton>(pane.get(), "btnRecord");
    auto* stop = child<QPushButton>(pane.get(), "btnStop");
    auto* play = child<QPushButton>(pane.get(), "btnPlay");
    auto* time = child<QLabel>(pane.get(), "lblTime");
    auto* level = child<QProgressBar>(pane.get(), "pbLevel");
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(play->isEnabled());

    start->click();
    EXPECT_TRUE(pane->isRecording());
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_FALSE(play->isEnabled());
    EXPECT_FALSE(level->isHidden());
    EXPECT_TRUE(child<QTimer>(pane.get(), "tmrDisplay")->isActive());
    // The name and the start time are in the row as soon as recording begins, not only after the
    // stop.
    const QString file = recordDir() + u"/057188001234_202435972.ogg"_s;
    EXPECT_EQ(row().value(u"FileName"_s).toString(), file);
    EXPECT_EQ(row().value(u"start"_s).toString(), u"2024-03-05 09:07:02"_s);

    capture(0.3);
    // The label follows the program's clock, not the sound: about 0.3 s is captured, yet the label
    // has to show 65 s.
    qv::Clock::advance(65'000);
    // The tick is called directly, so the check doesn't depend on when the display timer next
    // fires.
    pane->tmrDisplayTimer();
    EXPECT_EQ(time->text(), elapsedText(65, regionalLongTimeFormat()));
    EXPECT_GT(level->value(), 0);

    stop->click();
    EXPECT_FALSE(pane->isRecording());
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(play->isEnabled());
    EXPECT_TRUE(level->isHidden());
    qvtest::shot(pane.get(), "record_pane");
    EXPECT_FALSE(child<QTimer>(pane.get(), "tmrDisplay")->isActive());
    // The clock has not moved since the last tick, so the stored length and the label have to
    // agree exactly.
    EXPECT_EQ(row().value(u"RecordTime"_s).toString(), time->text());
    EXPECT_EQ(row().value(u"FileName"_s).toString(), file);
    // The file's length comes from the 0.3 s of sound and is untouched by the 65 s the clock was
    // advanced. The lower bound leaves some room.
    EXPECT_GT(oggVorbisLength(file), 0.25);
}

// The same caller twice within one second: two files, each call row its own.
TEST_F(RecordPane, TwoRecordingsInOneSecondKeepBothFiles)
{
    open();
    auto* start = child<QPushButton>(pane.get(), "btnRecord");
    auto* stop = child<QPushButton>(pane.get(), "btnStop");
    QStringList names;
    for (double f : {440.0, 880.0}) {
        // One pane and one call row serve both rounds. The clock stands still, so both starts want
        // the same name and the second has to get "_2".
        script->frequency = f;
        start->click();
        capture(0.3);
        stop->click();
        // Read after each stop, because the next start puts another name into the same row.
        names << row().value(u"FileName"_s).toString();
        script->handed = 0;
    }
    EXPECT_EQ(names, (QStringList{recordDir() + u"/057188001234_202435972.ogg"_s,
                                  recordDir() + u"/057188001234_202435972_2.ogg"_s}));
    for (const QString& n : names)
        EXPECT_GT(oggVorbisLength(n), 0.25) << n.toStdString();
}

TEST_F(RecordPane, TheCopyFolderOfTheSettingsGetsTheRecording)
{
    // The folder has to exist beforehand: copyRecording() keeps the default file name when its
    // target is missing.
    QDir().mkpath(path(u"copies"_s));
    qv::db::run(dm->ADOConn(), u"update S_ComSetup set userDefField5 = ?"_s, {path(u"copies"_s)});
    // The settings are selected again after the direct update and before the pane is opened, so
    // that the new folder is in effect for the recording.
    ASSERT_TRUE(dm->SelectComSetup());
    open();
    child<QPushButton>(pane.get(), "btnRecord")->click();
    capture(0.2);
    child<QPushButton>(pane.get(), "btnStop")->click();
    const QString copy = path(u"copies/057188001234_202435972.ogg"_s);
    // After the stop the row names the copy, while the file in the record folder stays as well.
    EXPECT_EQ(row().value(u"FileName"_s).toString(), copy);
    EXPECT_GT(oggVorbisLength(copy), 0.15);
    EXPECT_TRUE(QFile::exists(recordDir() + u"/057188001234_202435972.ogg"_s));
}

// No usable capture device: the pane says nothing, writes no file, and the call
// row still gets the name and the length.
TEST_F(RecordPane, WithoutACaptureDeviceNothingIsRecordedAndNothingSaid)
{
    problem = u"没有找到录音设备。"_s;
    // SetUp installed a device with an empty problem text, so one with the new text is installed
    // before the pane is built; audioError() is already true right after open().
    setDefaultCaptureDevice(qvtest::fakeCaptureDevice(script, problem));
    open();
    EXPECT_TRUE(pane->audioError());
    child<QPushButton>(pane.get(), "btnRecord")->click();
    // The buttons behave as in a real recording, although the device is never opened.
    EXPECT_TRUE(child<QPushButton>(pane.get(), "btnStop")->isEnabled());
    qv::Clock::advance(3000);
    child<QPushButton>(pane.get(), "btnStop")->click();
    EXPECT_EQ(script->opened.load(), 0);
    const QString file = recordDir() + u"/057188001234_202435972.ogg"_s;
    EXPECT_EQ(row().value(u"FileName"_s).toString(), file);
    // The length is taken from the clock, so 3 s are stored without a single sample captured.
    EXPECT_EQ(row().value(u"RecordTime"_s).toString(), elapsedText(3, regionalLongTimeFormat()));
    EXPECT_FALSE(QFile::exists(file));
    // CallRecorder::start() does hand back a problem text for such a device; the pane must not
    // turn it into a message box.
    EXPECT_TRUE(boxes->calls().empty());
}

// The time label and the stored length follow the program's time format, not the
// system's locale.
TEST_F(RecordPane, TimesFollowTheProgramsTimeFormat)
{
    // Nine seconds tell the formats apart: H gives "0:00:09" and HH gives "00:00:09".
    const struct {
        const char16_t* format;
        const char16_t* want;
    } cases[] = {{u"H:mm:ss", u"0:00:09"}, {u"HH:mm:ss", u"00:00:09"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.format).toStdString());
        qv::setRegionalTimeFormat(QString::fromUtf16(c.format));
        open();
        child<QPushButton>(pane.get(), "btnRecord")->click();
        capture(0.1);
        qv::Clock::advance(9000);
        pane->tmrDisplayTimer();
        EXPECT_EQ(child<QLabel>(pane.get(), "lblTime")->text(), QString::fromUtf16(c.want));
        child<QPushButton>(pane.get(), "btnStop")->click();
        EXPECT_EQ(row().value(u"RecordTime"_s).toString(), QString::fromUtf16(c.want));
        // The pane goes before the next round sets another format, so no pane lives through the
        // change.
        pane.reset();
    }
}

TEST_F(RecordPane, ARecordFolderThatCannotBeMadeStopsTheStart)
{
    // A plain file with the folder's name blocks its creation for every user, whereas missing
    // permissions would not stop root.
    writeFile(u"Record"_s, "not a folder");
    open();
    // Announced before the click, because the box appears while the click is being handled.
    boxes->expect();
    child<QPushButton>(pane.get(), "btnRecord")->click();
    EXPECT_TRUE(boxes->saw(u"Cannot create "_s + recordDir()));
    EXPECT_FALSE(pane->isRecording());
    EXPECT_TRUE(child<QPushButton>(pane.get(), "btnRecord")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(pane.get(), "btnStop")->isEnabled());
}

// A capture device that goes away ends the recording with a message; the call row
// gets its length and the file plays.
TEST_F(RecordPane, ALostDeviceEndsTheRecordingWithAMessage)
{
    // A block of 1102 samples is about a tenth of a second, so the device vanishes after some 0.4
    // s, the length checked at the end.
    script->goneAfter = 4 * 1102;
    open();
    boxes->expect();
    child<QPushButton>(pane.get(), "btnRecord")->click();
    QDeadlineTimer deadline(60000);
    // Nobody clicks Stop: the loop runs until the pane has left the recording state by itself.
    while (pane->isRecording() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(pane->isRecording());
    EXPECT_TRUE(boxes->saw(u"录音设备已断开，录音已停止。"_s));
    EXPECT_TRUE(child<QPushButton>(pane.get(), "btnRecord")->isEnabled());
    EXPECT_FALSE(row().value(u"RecordTime"_s).toString().isEmpty());
    EXPECT_NEAR(oggVorbisLength(row().value(u"FileName"_s).toString()), 0.4, 0.05);
}

TEST_F(RecordPane, ClosingWhileRecordingCompletesTheFileAndStoresTheSubject)
{
    // Written before open(), since the subject box is filled from this list when the pane is
    // built.
    qv::saveListFile(path(u"TelSubject.ini"_s), {u"报价"_s, u"售后"_s});
    open();
    auto* subject = child<QComboBox>(pane.get(), "cbSubject");
    EXPECT_EQ(subject->count(), 2);
    EXPECT_FALSE(pane->subjectChanged());
    child<QPushButton>(pane.get(), "btnRecord")->click();
    capture(0.3);
    // The quote and the SQL words would break a statement pasted together from strings, so finding
    // them unchanged in the row shows that the text is treated as data. The leading blanks stay in
    // the row but are trimmed in the subject list.
    subject->setEditText(u"  投诉 '); drop table s_telRecord; --"_s);
    EXPECT_TRUE(pane->subjectChanged());
    // Kept aside because row() asks the pane for the id, and the pane is about to be destroyed.
    const qint64 id = pane->telRecordId();
    pane.reset();
    // The global pointer has to be cleared on destruction, or later users would reach a dead pane.
    EXPECT_EQ(FRecordCall, nullptr);
    QSqlQuery q = qv::db::run(dm->ADOConn(), u"select FileName, RecordTime, userDefField6 from s_telRecord where TelRecordID = ?"_s, {id});
    ASSERT_TRUE(q.next());
    EXPECT_GT(oggVorbisLength(q.value(0).toString()), 0.25);
    EXPECT_FALSE(q.value(1).toString().isEmpty());
    EXPECT_EQ(q.value(2).toString(), u"  投诉 '); drop table s_telRecord; --"_s);
    EXPECT_EQ(qv::loadListFile(path(u"TelSubject.ini"_s)),
              (QStringList{u"报价"_s, u"售后"_s, u"投诉 '); drop table s_telRecord; --"_s}));
}

TEST_F(RecordPane, AnUnchangedOrKnownSubjectLeavesTheListAlone)
{
    qv::saveListFile(path(u"TelSubject.ini"_s), {u"报价"_s});
    // The null string stands for a box nobody touched, the second is already in the list, and the
    // third is nothing but blanks. None of them may add a line.
    for (const QString& text : {QString(), u"报价"_s, u"   "_s}) {
        open();
        pane->show();
        if (!text.isNull())
            child<QComboBox>(pane.get(), "cbSubject")->setEditText(text);
        pane.reset();
        EXPECT_EQ(qv::loadListFile(path(u"TelSubject.ini"_s)), QStringList{u"报价"_s}) << text.toStdString();
    }
}

TEST_F(RecordPane, TheAutomaticRecordingSwitchIsTheMarkerFile)
{
    const QString marker = path(u"fwtautorec.ini"_s);
    open();
    auto* box = child<QCheckBox>(pane.get(), "chkAutoRec");
    EXPECT_FALSE(box->isChecked());
    box->click(); // not shown: the switch does nothing
    EXPECT_FALSE(QFile::exists(marker));
    // The click has toggled the box although no marker was written, so it is put back to unchecked
    // before the pane is shown.
    box->setChecked(false);
    pane->show();
    box->click();
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_EQ(qv::loadListFile(marker), (QStringList{u"自动"_s, u"录音"_s}));
    box->click();
    EXPECT_FALSE(QFile::exists(marker));

    // An empty marker counts as on: the file's presence decides, not its content. It has to be
    // there before open(), which sets the box.
    writeFile(u"fwtautorec.ini"_s, "");
    open();
    EXPECT_TRUE(child<QCheckBox>(pane.get(), "chkAutoRec")->isChecked());
}

// The player tests need files and message boxes but no call row, so they do without the database
// fixture.
class Player : public qvtest::ProgramFolderTest {};

// An empty path, a missing, an empty and a non-Vorbis file: "录音文件无效！" and
// nothing plays.
TEST_F(Player, RefusesWhatIsNotARecording)
{
    writeFile(u"empty.ogg"_s, "");
    // It starts with the four bytes of a real Ogg page, so looking at those alone would not be
    // enough to refuse it.
    writeFile(u"text.ogg"_s, "OggS this is no stream");
    for (const QString& f : {QString(), path(u"none.ogg"_s), path(u"empty.ogg"_s), path(u"text.ogg"_s)}) {
        // The pointer turns null if the window gets destroyed on the way, and the delete at the
        // end of the round then does nothing.
        QPointer<TFPlayOgg> p = new TFPlayOgg;
        p->setFileName(f);
        boxes->expect();
        child<QPushButton>(p.data(), "btnPlay")->click();
        // An assertion and not an expectation, because the next checks read the first entry.
        ASSERT_EQ(boxes->calls().size(), 1u) << f.toStdString();
        EXPECT_EQ(boxes->calls()[0].text, u"录音文件无效！"_s);
        EXPECT_EQ(boxes->calls()[0].caption, u"提示"_s);
        EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Warning);
        EXPECT_TRUE(child<QPushButton>(p, "btnPlay")->isEnabled());
        EXPECT_FALSE(child<QSlider>(p, "tbPosition")->isEnabled());
        EXPECT_FALSE(p->isPlaying());
        // The seconds have a single zero here, while totalLengthText(0) would write "0分00秒".
        EXPECT_EQ(child<QLabel>(p, "lblTotalTime")->text(), u"录音总时长：0分0秒"_s);
        // Each round counts its boxes from zero, so the one just seen has to be dropped.
        boxes->clear();
        delete p.data();
    }
}

TEST_F(Player, PauseBeforePlayKeepsItsCaption)
{
    auto* p = new TFPlayOgg;
    EXPECT_EQ(p->windowTitle(), u"播放录音"_s);
    auto* pause = child<QPushButton>(p, "btnPause");
    pause->click();
    EXPECT_EQ(pause->text(), u"暂停"_s);
    // Clicked twice, since a caption that toggles by mistake would be right again after every
    // second click.
    pause->click();
    EXPECT_EQ(pause->text(), u"暂停"_s);
    EXPECT_FALSE(child<QSlider>(p, "tbPosition")->isEnabled());
    qvtest::shot(p, "player");
    delete p;
}
