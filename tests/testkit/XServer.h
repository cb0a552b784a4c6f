#pragma once
// A private X server (Xvfb) for the tests that need a real one; empty display when
// Xvfb cannot be started here. One such server runs at a time on the machine (a lock
// file held while it lives): the tests on them time real input and copies, which
// parallel test programs starting servers side by side made miss. The wait for that
// lock has a limit on one holder (QVTEST_XSERVER_WAIT seconds, else 15 minutes): a
// holder that never lets go fails the waiting test with its process and command line.
#include "TestKit.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <memory>

namespace qvtest {

// The real-X tests (ctest label realx) time real input on their own server and run
// only when asked for, alone, in the script's X stage: QUORVIA_REAL_X_TESTS=1.
inline bool realXTestsAsked() { return qEnvironmentVariable("QUORVIA_REAL_X_TESTS") == QLatin1String("1"); }
inline constexpr const char* kRealXTestsNotAsked = "real X tests run with QUORVIA_REAL_X_TESTS=1";

class XServer {
public:
    // screen: Xvfb's "WxHxD" (a window and a drop target side by side need more room)
    explicit XServer(const char* screen = "320x240x24") : m_lock(lockPath())
    {
        m_lock.setStaleLockTime(0);
        if (!takeLock())
            return;
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        m_proc.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QString::fromLatin1(screen)});
        // the server writes its display number once it accepts clients
        QByteArray out;
        while (!out.contains('\n') && m_proc.waitForReadyRead(60000))
            out += m_proc.readAllStandardOutput();
        bool ok = false;
        const int n = out.trimmed().toInt(&ok);
        if (ok)
            m_display = ":" + QByteArray::number(n);
    }
    ~XServer()
    {
        if (m_wm.state() != QProcess::NotRunning) {
            m_wm.terminate();
            m_wm.waitForFinished(2000);
        }
        m_proc.terminate();
        m_proc.waitForFinished(2000);
    }

    // Starts a window manager (openbox) on the server, as a desktop has one: it
    // activates the windows shown and keeps _NET_ACTIVE_WINDOW. False when openbox
    // is not installed or did not come up.
    bool startWindowManager()
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (exe.isEmpty() || m_display.isEmpty())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
        m_wm.setProcessEnvironment(env);
        m_wm.setProcessChannelMode(QProcess::SeparateChannels);
        m_wm.setStandardErrorFile(QProcess::nullDevice());
        // the start command runs once openbox manages the screen
        m_wm.start(exe, {QStringLiteral("--sm-disable"), QStringLiteral("--startup"), QStringLiteral("echo wm-ready")});
        QByteArray out;
        while (!out.contains("wm-ready") && m_wm.waitForReadyRead(60000))
            out += m_wm.readAllStandardOutput();
        return out.contains("wm-ready");
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // The server of a real-X test, or nullptr when real-X tests were not asked for: a
    // test that is going to skip decides so before it waits for another program's server.
    static std::unique_ptr<XServer> forRealXTest(const char* screen = "320x240x24")
    {
        if (!realXTestsAsked())
            return nullptr;
        return std::make_unique<XServer>(screen);
    }

    // The machine-wide lock file.
    static QString lockPath() { return QDir::temp().filePath(QStringLiteral("quorvia-test-xserver.lock")); }

    // ":N", empty when no server runs
    const QByteArray& display() const { return m_display; }

private:
    // Waits for the machine-wide lock; a failure of the test, naming the holder, when one
    // holder keeps it past the limit.
    bool takeLock()
    {
        bool set = false;
        const int seconds = qEnvironmentVariableIntValue("QVTEST_XSERVER_WAIT", &set);
        const qint64 limitMs = (set && seconds > 0 ? seconds : 15 * 60) * qint64(1000);
        // another test program's server may live a while yet: a wait, not a hang
        WaitForAnotherProgram waiting;
        qint64 holder = -1;
        QElapsedTimer heldSince;
        while (!m_lock.tryLock(500)) {
            if (m_lock.error() != QLockFile::LockFailedError) {
                ADD_FAILURE() << "the private X server's lock " << lockPath().toStdString() << " cannot be taken ("
                              << int(m_lock.error()) << ")";
                return false;
            }
            qint64 pid = 0;
            QString host, program;
            if (!m_lock.getLockInfo(&pid, &host, &program))
                continue; // between two holders
            if (pid != holder) {
                holder = pid;
                heldSince.start();
            }
            if (heldSince.elapsed() >= limitMs) {
                ADD_FAILURE() << "the private X server's lock " << lockPath().toStdString() << " is still held after "
                              << limitMs / 1000 << " s by process " << pid << " (" << holderCommand(pid, program)
                              << "); QVTEST_XSERVER_WAIT sets how many seconds a test waits for one holder";
                return false;
            }
        }
        return true;
    }
    // The holder's command line (which test program, and which of its tests), else the
    // program name the lock file gives.
    static std::string holderCommand(qint64 pid, const QString& program)
    {
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QByteArray line = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        while (line.endsWith('\0'))
            line.chop(1);
        if (line.isEmpty())
            return program.toStdString();
        return line.replace('\0', ' ').toStdString();
    }

    QLockFile m_lock;
    QProcess m_proc;
    QProcess m_wm;
    QByteArray m_display;
};

} // namespace qvtest
