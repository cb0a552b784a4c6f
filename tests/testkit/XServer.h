#pragma once
// A private X server (Xvfb) for the tests that need a real one; empty display when
// Xvfb cannot be started here. One such server runs at a time on the machine (a lock
// file held while it lives): the tests on them time real input and copies, which
// parallel test programs starting servers side by side made miss.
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
        m_lock.lock();
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        m_proc.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QString::fromLatin1(screen)});
        // the server writes its display number once it accepts clients
        QByteArray out;
        while (!out.contains('\n') && m_proc.waitForReadyRead(5000))
            out += m_proc.readAllStandardOutput();
        bool ok = false;
        const int n = out.trimmed().toInt(&ok);
        if (ok)
            m_display = ":" + QByteArray::number(n);
    }
    ~XServer()
    {
        m_proc.terminate();
        m_proc.waitForFinished(2000);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", empty when no server runs
    const QByteArray& display() const { return m_display; }

private:
    QLockFile m_lock;
    QProcess m_proc;
    QByteArray m_display;
};

} // namespace qvtest
