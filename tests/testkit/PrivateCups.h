#pragma once
// A CUPS scheduler of the test's own: configuration, spool, logs and socket in a
// temporary folder, reached only through CUPS_SERVER (the socket), so it never meets
// the machine's own scheduler or another test's. Its queues write each job to a file
// of the jobs folder ("<job number>.prn", with the options the queue gave the job in
// "<job number>.options"): the raw queues as the job came, the driver queue
// "qvdriver" (tests/fixtures/cups/qvdriver.ppd: Letter, A4, A5, the DL envelope and
// custom sizes up to Letter's width) and the office printer's queue "qvoffice"
// (tests/fixtures/cups/qvoffice.ppd: A4 and Letter, both sides by default, 6 mm at
// each end and 4.2 mm at each side it cannot print on) and the queue "qvuneven" of a
// printer with uneven margins (tests/fixtures/cups/qvuneven.ppd: 18 pt at the left,
// 36 pt at the top, 6 pt at the right, 12 pt at the bottom) as the driver laid it
// onto the chosen paper. It is stopped by its process id when the object goes.
//
//     qvtest::PrivateCups cups;
//     if (QString why = cups.start(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
//     child.setProcessEnvironment(cups.environment());   // the program sees only it
#include <QProcess>
#include <QSizeF>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

namespace qvtest {

class PrivateCups {
public:
    // The state the default queue "qvtest" starts in, or Driver (Office, Vendor): the
    // driver queue "qvdriver" ("qvoffice", "qvvendor") is the default (and "qvtest" is
    // ready). The queues "qvrefuse" (not accepting jobs), "qvstopped" (stopped),
    // "qvdriver", "qvoffice" and "qvuneven" are always there too, "qvvendor" (a maker's PDF driver
    // of Debian's cups-filters: both sides unless told otherwise, set in PJL ahead of
    // the PDF) where that driver is installed; start(Vendor) says so where it is not.
    enum class Default { Ready, Refusing, Stopped, Driver, Office, Vendor };

    // The paper a job on a driver queue was given (mm, as its driver names it: in
    // portrait form), from the job's options: the PPD's size chosen, a custom size,
    // or the PPD's default paper when the job chose none.
    struct DriverPaper {
        QString pageSize; // the PPD's name ("A4", "Custom.396x680"), empty: none chosen
        QSizeF mm;
    };

    PrivateCups() = default;
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;
    ~PrivateCups();

    // Starts the scheduler; empty when it listens, else why not (the caller skips).
    QString start(Default state = Default::Ready);
    // Stops it by its process id (waits for it to go).
    void stop();

    QString socket() const;
    QString jobsFolder() const;
    // The process environment of a program that is to print here (CUPS_SERVER, the
    // offscreen platform).
    QProcessEnvironment environment() const;
    // The job files written so far, oldest first.
    QStringList jobs() const;
    // The options the queue gave a job ("copies=1 media=... PageSize=A4 ..."), by its job file.
    QString jobOptions(const QString& jobFile) const;
    DriverPaper driverPaper(const QString& jobFile) const;
    // Empty when a job of the driver queue went out on the paper of a sheet of sheetMm
    // (as laid out: wider than high when landscape) with pages pages: the paper the
    // driver was given and every page of the job file are the sheet within 1 mm, in
    // portrait form, and the text of a landscape sheet runs across the paper's length
    // (turned onto it), that of a portrait sheet along its width. Else what is wrong.
    QString driverSheetProblem(const QString& jobFile, QSizeF sheetMm, int pages) const;
    // Waits until at least n job files are there (false when ms pass first).
    bool waitForJobs(int n, int ms = 30000) const;
    QString errorLog() const;

    // Runs this test program again in a process of its own with environment(),
    // running only the tests the filter names (disabled ones included); returns
    // whether it passed, with its output in output.
    bool runChild(const QString& filter, QString* output, int ms = 120000) const;

private:
    QTemporaryDir m_dir;
    QProcess m_cupsd;
};

} // namespace qvtest
