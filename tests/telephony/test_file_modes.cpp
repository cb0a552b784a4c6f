// Every file the program creates is the user's alone (0600) whatever the umask: the
// dialing settings, the SMS pacing, the voice file's name, call recordings. A file
// that exists keeps its mode.
#include "CallRecording.h"
#include "DialSetup.h"
#include "PrivateFiles.h"
#include "SmsOutbox.h"
#include "TestKit.h"

#include <QFile>

#include <functional>
#include <sys/stat.h>

namespace {

using FileModes = qvtest::ProgramFolderTest;

int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

TEST_F(FileModes, EveryWriterMakesFilesOfTheUserAlone)
{
    const mode_t old = ::umask(022);
    struct Writer {
        const char* what;
        QString file;
        std::function<QString()> write; // the path written, empty on failure
    };
    const QString dir = folder();
    const std::vector<Writer> writers = {
        {"DialSetup.xml", dir + QStringLiteral("DialSetup.xml"),
         [dir] {
             return qv::tel::writeDialSetup(dir + QStringLiteral("DialSetup.xml"), qv::tel::DialSetup{},
                                                  qv::tel::DialWindow::DialUp)
                        ? dir + QStringLiteral("DialSetup.xml")
                        : QString();
         }},
        {"SmsCount.xml", dir + QStringLiteral("SmsCount.xml"),
         [dir] {
             return qv::sms::writePacing(dir + QStringLiteral("SmsCount.xml"), qv::sms::Pacing{})
                        ? dir + QStringLiteral("SmsCount.xml")
                        : QString();
         }},
        {"playfile.ini", dir + QStringLiteral("playfile.ini"),
         [dir] {
             return qv::writePrivateFile(dir + QStringLiteral("playfile.ini"), "/tmp/a.wav") ? dir + QStringLiteral("playfile.ini")
                                                                                           : QString();
         }},
        {"call recording", {},
         [dir] {
             return qv::tel::reserveRecordingFile(dir, QStringLiteral("13800001111"),
                                                        QDateTime(QDate(2026, 3, 4), QTime(9, 30)));
         }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what);
        const QString written = w.write();
        ASSERT_FALSE(written.isEmpty());
        EXPECT_EQ(modeOf(written), 0600);
        if (w.file.isEmpty())
            continue; // a recording is always a new file
        // what exists keeps its mode
        ASSERT_EQ(::chmod(QFile::encodeName(written).constData(), 0640), 0);
        ASSERT_EQ(w.write(), written);
        EXPECT_EQ(modeOf(written), 0640);
    }
    ::umask(old);
}

} // namespace
