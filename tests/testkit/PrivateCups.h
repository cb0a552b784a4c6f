#pragma once
// A CUPS scheduler of the test's own: configuration, spool, logs and socket in a
// temporary folder, reached only through CUPS_SERVER (the socket), so it never meets
// the machine's own scheduler or another test's. Its queues are raw queues whose
// backend writes each job, as it came, to a file of the jobs folder
// ("<job number>.prn"). It is stopped by its process id when the object goes.
//
//     qvtest::PrivateCups cups;
//     if (QString why = cups.start(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
//     child.setProcessEnvironment(cups.environment());   // the program sees only it
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

namespace qvtest {

class PrivateCups {
public:
    // The state the default queue "qvtest" starts in; the queues "qvrefuse" (not
    // accepting jobs) and "qvstopped" (stopped) are always there too.
    enum class Default { Ready, Refusing, Stopped };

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
