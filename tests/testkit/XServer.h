#pragma once
// A private X server (Xvfb) for the tests that need a real one; empty display when
// Xvfb cannot be started here. One such server runs at a time on the machine (a lock
// file held while it lives): the tests on them time real input and copies, which
// parallel test programs starting servers side by side made miss.
#include "TestKit.h"

#include <QByteArray>
#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace qvtest {

class XServer {
public:
    // screen: Xvfb's "WxHxD" (a window and a drop target side by side need more room)
    explicit XServer(const char* screen = "320x240x24") : m_lock(QDir::temp().filePath(QStringLiteral("quorvia-test-xserver.lock")))
    {
        m_lock.setStaleLockTime(0);
        {
            // another test program's server may live a while yet: a wait, not a hang
            WaitForAnotherProgram waiting;
            m_lock.lock();
        }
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

    // ":N", empty when no server runs
    const QByteArray& display() const { return m_display; }

private:
    QLockFile m_lock;
    QProcess m_proc;
    QProcess m_wm;
    QByteArray m_display;
};

} // namespace qvtest
