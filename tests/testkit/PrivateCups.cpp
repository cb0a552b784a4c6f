/*
 * Runs a CUPS scheduler of the test's own in a temporary folder, with its own socket, queues and
 * backend, and examines what was printed through it. start writes the whole configuration and only
 * then launches cupsd. A job passes its queue's filters and reaches the backend, which leaves the
 * document, the options and the queue's name as files in the jobs folder. jobs and waitForJobs
 * watch that folder; driverSheetProblem judges a job from those files and the queue's driver.
 * runChild starts this same test program again with an environment that points at the socket, so
 * start has to have succeeded before.
 */
#include "PrivateCups.h"

#include "PdfText.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace qvtest {

namespace {

bool writeText(const QString& path, const QString& text, QFile::Permissions perms = {})
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(text.toUtf8());
    f.close();
    // Without perms the file keeps the permissions it was created with.
    return perms == QFile::Permissions{} || f.setPermissions(perms);
}

QString fixturePpd(const QString& queue) { return QStringLiteral(QUORVIA_TEST_FIXTURES) + u"/cups/"_s + queue + u".ppd"_s; }
QString driverPpd() { return fixturePpd(u"qvdriver"_s); }
// A maker's PDF driver as Debian's cups-filters ships it: both sides unless told
// otherwise, set through the printer's job language (PJL) ahead of the PDF.
QString vendorPpd() { return u"/usr/share/ppd/cupsfilters/Ricoh-PDF_Printer-PDF.ppd"_s; }

// One queue's block of printers.conf. The tag opens and closes the block and also makes the queue
// the default or not. The scheme of the DeviceURI names the backend, so qvfile:/x/jobs runs the
// program qvfile, which takes /x/jobs as its target folder.
QString queueEntry(const QString& tag, const QString& name, const QString& device, bool accepting, bool stopped)
{
    return u"<%1 %2>\nInfo Quorvia test queue\nDeviceURI qvfile:%3\nState %4\nAccepting %5\nShared No\n</%1>\n"_s.arg(
        tag, name, device, stopped ? u"Stopped"_s : u"Idle"_s, accepting ? u"Yes"_s : u"No"_s);
}

} // namespace

// Runs before the members are destroyed, so the scheduler is gone before its folder is.
PrivateCups::~PrivateCups() { stop(); }

// Returns an empty string once the scheduler listens, otherwise the reason it could not be
// started, which a test can show. Missing programs and drivers are reported before anything is
// launched.
QString PrivateCups::start(Default state)
{
    // With folders given, findExecutable looks only in these and not in PATH, which often lacks
    // the sbin folders for a normal user.
    const QString cupsd = QStandardPaths::findExecutable(u"cupsd"_s, {u"/usr/sbin"_s, u"/usr/local/sbin"_s});
    if (cupsd.isEmpty())
        return u"cupsd is not installed"_s;
    if (!m_dir.isValid())
        return u"no temporary folder"_s;
    const QString d = m_dir.path();
    for (const char* sub : {"spool", "cache", "state", "tmp", "ppd", "bin/backend", "jobs"})
        QDir(d).mkpath(QString::fromLatin1(sub));
    // the scheduler's own helpers, its backends replaced by ours alone
    for (const char* sub : {"filter", "daemon", "cgi-bin", "monitor", "notifier", "driver"})
        QFile::link(u"/usr/lib/cups/"_s + QString::fromLatin1(sub), d + u"/bin/"_s + QString::fromLatin1(sub));
    // only the socket in our folder: no TCP port that two runs could share
    const QString conf = u"LogLevel warn\nListen %1/cups.sock\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                         u"MaxJobs 0\nPreserveJobFiles No\nPreserveJobHistory Yes\n"
                         u"<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                         u"<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n"_s.arg(d);
    // ServerBin leads to our bin folder, where the links and the one backend are; every other path
    // also stays inside the temporary folder.
    QString files = u"FileDevice Yes\nServerRoot %1\nServerBin %1/bin\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                    u"StateDir %1/state\nTempDir %1/tmp\nErrorLog %1/error_log\nAccessLog %1/access_log\n"
                    u"PageLog %1/page_log\n"_s.arg(d);
    if (::geteuid() != 0) // a normal user's scheduler runs everything as that user
        files += u"User %1\nGroup %2\n"_s.arg(::geteuid()).arg(::getegid());
    const QString jobsDir = jobsFolder();
    // These three states move the default to a queue with a driver. In the others qvtest stays the
    // default, and Refusing and Stopped change that queue itself.
    const bool driverDefault = state == Default::Driver || state == Default::Office || state == Default::Vendor;
    const bool vendor = QFileInfo(vendorPpd()).isReadable();
    // Checked before the queues are written: the qvvendor entry is left out without its driver,
    // and the configuration would then have no default.
    if (state == Default::Vendor && !vendor)
        return u"the maker's driver "_s + vendorPpd() + u" (cups-filters) is not installed"_s;
    // Gives the default tag to the one queue the state names: for Office, qvoffice is
    // DefaultPrinter while qvtest, qvdriver and qvvendor are plain Printer entries.
    const auto tag = [state](Default of) { return state == of ? u"DefaultPrinter"_s : u"Printer"_s; };
    const QString printers =
        queueEntry(driverDefault ? u"Printer"_s : u"DefaultPrinter"_s, u"qvtest"_s, jobsDir,
                   state != Default::Refusing, state == Default::Stopped)
        + queueEntry(u"Printer"_s, u"qvrefuse"_s, jobsDir, false, false)
        + queueEntry(u"Printer"_s, u"qvstopped"_s, jobsDir, true, true)
        + queueEntry(tag(Default::Driver), u"qvdriver"_s, jobsDir, true, false)
        + queueEntry(tag(Default::Office), u"qvoffice"_s, jobsDir, true, false)
        + queueEntry(u"Printer"_s, u"qvuneven"_s, jobsDir, true, false)
        + (vendor ? queueEntry(tag(Default::Vendor), u"qvvendor"_s, jobsDir, true, false) : QString());
    // the driver queues' filter: the PDF laid onto the paper by cups-filters' pdftopdf
    if (driverDefault && !QFileInfo(u"/usr/lib/cups/filter/pdftopdf"_s).isExecutable())
        return u"the pdftopdf filter (cups-filters) is not installed"_s;
    // Copied in every state, as these queues are always configured. CUPS finds a queue's driver by
    // the name ppd/<queue>.ppd; qvtest, qvrefuse and qvstopped get none and stay raw. QFile::copy
    // does not overwrite, so a second start in the same folder ends here.
    for (const QString& queue : {u"qvdriver"_s, u"qvoffice"_s, u"qvuneven"_s})
        if (!QFile::copy(fixturePpd(queue), d + u"/ppd/"_s + queue + u".ppd"_s))
            return u"cannot copy the driver "_s + fixturePpd(queue);
    if (vendor && !QFile::copy(vendorPpd(), d + u"/ppd/qvvendor.ppd"_s))
        return u"cannot copy the driver "_s + vendorPpd();
    // each job as it came from its filters (none for a raw queue): $6 is the file, else
    // standard input; $5 the options the queue gave it, $PRINTER the queue
    const QString backend = u"#!/bin/sh\n"
                            u"if [ $# -eq 0 ]; then echo 'direct qvfile \"Unknown\" \"Quorvia test file\"'; exit 0; fi\n"
                            u"out=${DEVICE_URI#qvfile:}/$1\n"
                            u"printf '%s\\n' \"$5\" > \"$out.options\"\n"
                            u"printf '%s\\n' \"$PRINTER\" > \"$out.queue\"\n"
                            u"if [ -n \"$6\" ]; then cat \"$6\" > \"$out.prn.part\"; else cat > \"$out.prn.part\"; fi\n"
                            u"mv \"$out.prn.part\" \"$out.prn\"\n"_s;
    // owner-only: a scheduler running as root runs such a backend as root, which may
    // write into the test's own folder
    if (!writeText(d + u"/cupsd.conf"_s, conf) || !writeText(d + u"/cups-files.conf"_s, files)
        || !writeText(d + u"/printers.conf"_s, printers)
        || !writeText(d + u"/bin/backend/qvfile"_s, backend, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return u"cannot write the configuration"_s;
    if (::geteuid() == 0) {
        // a scheduler running as root runs the driver's filters as its own user "lp":
        // they pass through the folder and read the driver
        QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup
                                     | QFile::ExeOther);
        QFile::setPermissions(d + u"/ppd"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                 | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                 | QFile::ExeOther);
        // qvvendor.ppd may be absent; setting its permissions then just fails, and the result is
        // not looked at.
        for (const QString& queue : {u"qvdriver"_s, u"qvoffice"_s, u"qvuneven"_s, u"qvvendor"_s})
            QFile::setPermissions(d + u"/ppd/"_s + queue + u".ppd"_s,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    // Both output channels in one, so the readAll in the failure message below shows whatever the
    // scheduler said.
    m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
    m_cupsd.setWorkingDirectory(d);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"CUPS_SERVER"_s, socket());
    m_cupsd.setProcessEnvironment(env);
    // -f keeps cupsd in the foreground. Otherwise it would detach itself, and the state and
    // process id held by m_cupsd would no longer be the scheduler's.
    m_cupsd.start(cupsd, {u"-f"_s, u"-c"_s, d + u"/cupsd.conf"_s, u"-s"_s, d + u"/cups-files.conf"_s});
    if (!m_cupsd.waitForStarted(60000))
        return u"cupsd does not start: "_s + m_cupsd.errorString();
    // the socket appears once the scheduler listens
    QDeadlineTimer deadline(60000);
    // The 50 ms wait serves as the pause between looks and ends early when the scheduler exits,
    // for instance over a bad configuration.
    while (!QFileInfo::exists(socket()) && m_cupsd.state() == QProcess::Running && !deadline.hasExpired())
        m_cupsd.waitForFinished(50);
    // Reached with no socket also when the minute ran out while cupsd was still running; the error
    // log is then the likelier place for the cause.
    if (m_cupsd.state() != QProcess::Running || !QFileInfo::exists(socket()))
        return u"cupsd stopped: "_s + QString::fromLocal8Bit(m_cupsd.readAll()) + errorLog();
    return {};
}

void PrivateCups::stop()
{
    // A second call, such as the destructor's after an explicit stop, ends here.
    if (m_cupsd.state() == QProcess::NotRunning)
        return;
    // Taken before the waiting, because QProcess gives 0 once the process has ended.
    const qint64 pid = m_cupsd.processId();
    if (pid > 0)
        ::kill(pid_t(pid), SIGTERM);
    // Ten seconds for an orderly end, then SIGKILL; the second wait lets QProcess collect the
    // ended process.
    if (!m_cupsd.waitForFinished(10000) && pid > 0) {
        ::kill(pid_t(pid), SIGKILL);
        m_cupsd.waitForFinished(5000);
    }
}

QString PrivateCups::socket() const { return m_dir.path() + u"/cups.sock"_s; }

QString PrivateCups::jobsFolder() const { return m_dir.path() + u"/jobs"_s; }

// For a program that is to print to this scheduler. LPDEST and PRINTER are removed because they
// would override the default queue that start configured, and the offscreen platform needs no
// display.
QProcessEnvironment PrivateCups::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"CUPS_SERVER"_s, socket());
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.remove(u"LPDEST"_s);
    env.remove(u"PRINTER"_s);
    return env;
}

QStringList PrivateCups::jobs() const
{
    // The backend writes to .prn.part and renames it last, after the options and queue files. A
    // job listed here is therefore complete and has both companions.
    const QFileInfoList found =
        QDir(jobsFolder()).entryInfoList({u"*.prn"_s}, QDir::Files, QDir::Name);
    QList<std::pair<int, QString>> numbered;
    for (const QFileInfo& f : found)
        numbered.append({f.completeBaseName().toInt(), f.absoluteFilePath()});
    // Sorted by job number, since by name 10.prn would come before 9.prn.
    std::sort(numbered.begin(), numbered.end());
    QStringList out;
    for (const auto& [n, path] : numbered)
        out.append(path);
    return out;
}

QString PrivateCups::jobOptions(const QString& jobFile) const
{
    // The companion file has the job's base name: jobs/7.prn leads to jobs/7.options. A file that
    // cannot be opened gives an empty string.
    QFile f(QFileInfo(jobFile).path() + u'/' + QFileInfo(jobFile).completeBaseName() + u".options"_s);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// Works out the paper the driver was told to use. The .queue file leads to the driver, the driver
// gives its named sizes and its default, and the job's PageSize option picks one of them. pageSize
// stays empty when the job named no size, while mm then holds the default's.
PrivateCups::DriverPaper PrivateCups::driverPaper(const QString& jobFile) const
{
    // the driver's sizes in points, and its default
    QHash<QString, QSizeF> sizes;
    QString fallback;
    QFile queueFile(QFileInfo(jobFile).path() + u'/' + QFileInfo(jobFile).completeBaseName() + u".queue"_s);
    const QString queue =
        queueFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(queueFile.readAll()).trimmed() : QString();
    // Any queue name other than these three, an unreadable .queue file included, falls back to the
    // qvdriver PPD.
    QFile ppd(queue == u"qvoffice"_s || queue == u"qvuneven"_s ? fixturePpd(queue)
              : queue == u"qvvendor"_s                        ? vendorPpd()
                                                              : driverPpd());
    if (ppd.open(QIODevice::ReadOnly)) {
        // Matches lines such as *PaperDimension A4/A4: "595 842", taking A4, 595 and 842; a
        // translation after the slash is skipped.
        static const QRegularExpression dimension(uR"re(^\*PaperDimension ([^/:]+)[^:]*: "([0-9.]+) ([0-9.]+)")re"_s);
        static const QRegularExpression defaultSize(uR"(^\*DefaultPageSize: (\S+))"_s);
        for (const QString& line : QString::fromLatin1(ppd.readAll()).split(u'\n')) {
            if (const auto m = dimension.match(line); m.hasMatch())
                sizes.insert(m.captured(1), QSizeF(m.captured(2).toDouble(), m.captured(3).toDouble()));
            else if (const auto m2 = defaultSize.match(line); m2.hasMatch())
                fallback = m2.captured(1);
        }
    }
    DriverPaper paper;
    // Options stand apart by spaces as name=value; the 9 characters of "PageSize=" are cut off. If
    // the option comes twice, the last one counts.
    for (const QString& option : jobOptions(jobFile).split(u' ', Qt::SkipEmptyParts))
        if (option.startsWith(u"PageSize="_s))
            paper.pageSize = option.mid(9);
    static const QRegularExpression custom(uR"(^Custom\.([0-9.]+)x([0-9.]+)$)"_s);
    // A name the driver does not list gives an invalid QSizeF of -1 x -1, which cannot match a
    // real sheet in driverSheetProblem.
    QSizeF points = sizes.value(paper.pageSize.isEmpty() ? fallback : paper.pageSize);
    // A custom size carries its own measure in points: Custom.400x600 becomes 141.1 x 211.7 mm.
    // One with a unit behind the numbers does not match.
    if (const auto m = custom.match(paper.pageSize); m.hasMatch())
        points = QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
    paper.mm = points * (25.4 / 72);
    return paper;
}

// Returns an empty string when the job suits the sheet, otherwise the first problem found. It
// compares the paper given to the driver, then the page count, then each page's size and the
// direction of its text.
QString PrivateCups::driverSheetProblem(const QString& jobFile, QSizeF sheetMm, int pages) const
{
    const auto portrait = [](QSizeF s) { return QSizeF(qMin(s.width(), s.height()), qMax(s.width(), s.height())); };
    // Both sizes are turned upright first, so 297 x 210 equals 210 x 297 within 1 mm a side.
    // Orientation is therefore not seen here and needs the checks of its own below.
    const auto near = [&](QSizeF a, QSizeF b) {
        const QSizeF pa = portrait(a), pb = portrait(b);
        return qAbs(pa.width() - pb.width()) <= 1 && qAbs(pa.height() - pb.height()) <= 1;
    };
    const auto text = [](QSizeF s) { return u"%1 x %2 mm"_s.arg(s.width(), 0, 'f', 1).arg(s.height(), 0, 'f', 1); };
    const DriverPaper paper = driverPaper(jobFile);
    // The driver's paper must also be upright, whichever way the sheet lies; the extra 1 mm lets a
    // nearly square paper pass.
    if (!near(paper.mm, sheetMm) || paper.mm.width() > paper.mm.height() + 1)
        return u"the driver was given %1 (%2) for a sheet of %3"_s.arg(
            text(paper.mm), paper.pageSize.isEmpty() ? u"no size: its default"_s : paper.pageSize, text(sheetMm));
    const PdfText pdf = readPdf(jobFile);
    if (pdf.pages.size() != pages)
        return u"%1 pages in the job, %2 sent"_s.arg(pdf.pages.size()).arg(pages);
    // A square sheet counts as portrait.
    const bool landscape = sheetMm.width() > sheetMm.height();
    for (int i = 0; i < pdf.pages.size(); ++i) {
        if (!near(pdf.pages.at(i), sheetMm))
            return u"page %1 of the job is %2 for a sheet of %3"_s.arg(i + 1).arg(text(pdf.pages.at(i)), text(sheetMm));
        // the longest word tells which way the text runs on the paper
        const PdfWord* longest = nullptr;
        // The longest word is used because a short one misleads: a single "l" is taller than wide
        // even in upright text.
        for (const PdfWord& w : pdf.words) {
            const auto extent = [](const PdfWord& x) { return qMax(x.box.width(), x.box.height()); };
            if (w.page == i && (!longest || extent(w) > extent(*longest)))
                longest = &w;
        }
        if (!longest)
            return u"page %1 of the job holds no text"_s.arg(i + 1);
        // On a landscape sheet the text has to lie turned on the upright paper: a word 40 mm long
        // and 4 mm high then has a box 4 wide and 40 tall, so across is true and equals landscape.
        const bool across = longest->box.height() > longest->box.width();
        if (across != landscape)
            return u"the text of page %1 runs %2 on the paper, the sheet is %3"_s.arg(i + 1).arg(
                across ? u"along its length"_s : u"along its width"_s, landscape ? u"landscape"_s : u"portrait"_s);
    }
    return {};
}

bool PrivateCups::waitForJobs(int n, int ms) const
{
    QDeadlineTimer deadline(ms);
    // More jobs than n also satisfy the wait, and n = 0 returns at once. Jobs are counted before
    // the deadline is looked at, so one that arrives during the last pause still counts.
    while (jobs().size() < n) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Empty when there is no log yet; start appends it to its message when the scheduler ends early.
QString PrivateCups::errorLog() const
{
    QFile f(m_dir.path() + u"/error_log"_s);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

// Runs the tests that filter names in a new process of this same program, since the printing
// environment has to be in place when the program starts. Disabled tests run too, so a test meant
// only for such a child can be disabled in the normal run.
bool PrivateCups::runChild(const QString& filter, QString* output, int ms) const
{
    QProcess child;
    child.setProcessEnvironment(environment());
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setWorkingDirectory(QCoreApplication::applicationDirPath()); // an earlier test's folder may be gone
    child.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_filter="_s + filter, u"--gtest_also_run_disabled_tests"_s});
    const bool finished = child.waitForFinished(ms);
    // A child that hangs is killed and collected, so it does not outlive the call; the output it
    // wrote until then is still returned.
    if (!finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    const QString out = QString::fromLocal8Bit(child.readAll());
    if (output)
        *output = out;
    // An exit code of 0 is not enough: the summary of the test framework must be there as well, so
    // a child that quits early without one counts as failed.
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
           && out.contains(u"[  PASSED  ]"_s) && !out.contains(u"[  FAILED  ]"_s);
}

} // namespace qvtest
