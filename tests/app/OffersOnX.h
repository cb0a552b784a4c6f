#pragma once
// The real-X tests' shared pieces: a test of this program run as a child on its own
// X server with openbox, and another program offering something on the clipboard or
// the X selection (this test program run again as PasteHolder.DISABLED_Hold, in
// test_paste_x11.cpp).
#include "TestKit.h"
#include "XServer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <initializer_list>
#include <memory>

namespace qvtest {

// Runs the DISABLED_ test of this program that filter names in a child process on its
// own X server (Xvfb) with openbox, when real-X tests are asked for; skips where a tool
// is missing. The child's output, when asked for, also when it failed.
inline void runTestOnX(const QString& filter, int timeoutMs, std::initializer_list<const char*> tools,
                       QByteArray* output = nullptr)
{
    if (!realXTestsAsked())
        GTEST_SKIP() << kRealXTestsNotAsked;
    for (const char* tool : tools)
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed here";
    const auto server = XServer::forRealXTest("1280x900x24");
    if (server->display().isEmpty())
        GTEST_SKIP() << "no X server (Xvfb) here";
    ASSERT_TRUE(server->startWindowManager());
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(server->display()));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/quorvia-test-bus"));
    env.insert(QStringLiteral("QVTEST_QPA"), QStringLiteral("xcb"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + filter, QStringLiteral("--gtest_also_run_disabled_tests")});
    const bool finished = child.waitForFinished(timeoutMs);
    if (!finished)
        child.kill();
    child.waitForFinished(5000);
    const QByteArray out = child.readAll();
    if (output)
        *output = out;
    ASSERT_TRUE(finished) << out.constData();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "the program died:\n" << out.constData();
    EXPECT_EQ(child.exitCode(), 0) << out.constData();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
}

// What another program offers: text with control characters in it, an empty text,
// nothing (its owner quit), a picture only, HTML only, a long text ("long").
inline QString offeredText(QClipboard::Mode mode)
{
    return mode == QClipboard::Selection ? QStringLiteral(u"选中\u0000的\u001b字")
                                         : QStringLiteral(u"剪贴\u0000板\u0001文\r\n字\t尾");
}

// The long offer: 100,000 characters in lines, with a NUL and control characters.
inline QString longOffer()
{
    QString text;
    text.reserve(100000);
    const QString line = QStringLiteral(u"长文本\u0000一行\u0007\t0123456789\r\n");
    while (text.size() < 100000)
        text += line;
    text.truncate(100000);
    return text;
}

// The other program: the test program itself, run as PasteHolder.DISABLED_Hold, holds
// the clipboard or the selection until its standard input closes.
class OfferHolder {
public:
    // Makes another program offer what is named in the mode ("none": its owner quit).
    bool offer(QClipboard::Mode mode, const QString& what)
    {
        stop();
        m_holder = start(mode == QClipboard::Selection ? QStringLiteral("selection") : QStringLiteral("clipboard"),
                         what == QLatin1String("none") ? QStringLiteral("text") : what);
        if (!m_holder)
            return false;
        QByteArray out;
        if (!pumpUntil([&] {
                out += m_holder->readAllStandardOutput();
                return out.contains("held") || m_holder->state() == QProcess::NotRunning;
            }) || !out.contains("held"))
            return false;
        if (what == QLatin1String("none"))
            stop(); // the owner quits: nobody owns it now
        // the program sees the offer once the server told it of the new owner
        return pumpUntil([&] { return seenOffer(mode) == what; }, 20000);
    }

    void stop()
    {
        if (!m_holder)
            return;
        m_holder->closeWriteChannel();
        if (!m_holder->waitForFinished(20000)) {
            m_holder->kill();
            m_holder->waitForFinished(5000);
        }
        m_holder.reset();
    }

    ~OfferHolder() { stop(); }

    // What the program finds offered in the mode.
    static QString seenOffer(QClipboard::Mode mode)
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
        if (!data || data->formats().isEmpty())
            return QStringLiteral("none");
        if (data->hasText()) {
            const QString text = data->text();
            return text.isEmpty() ? QStringLiteral("empty") : text.size() >= 100000 ? QStringLiteral("long") : QStringLiteral("text");
        }
        if (data->hasImage())
            return QStringLiteral("image");
        if (data->hasHtml())
            return QStringLiteral("html");
        return QStringLiteral("other: ") + data->formats().join(QLatin1Char(' '));
    }

private:
    static std::unique_ptr<QProcess> start(const QString& mode, const QString& what)
    {
        auto holder = std::make_unique<QProcess>();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QVTEST_PASTE_MODE"), mode);
        env.insert(QStringLiteral("QVTEST_PASTE_OFFER"), what);
        holder->setProcessEnvironment(env);
        holder->setProcessChannelMode(QProcess::SeparateChannels);
        holder->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PasteHolder.DISABLED_Hold"),
                                                                QStringLiteral("--gtest_also_run_disabled_tests")});
        if (!holder->waitForStarted(30000))
            return nullptr;
        return holder;
    }

    std::unique_ptr<QProcess> m_holder;
};

} // namespace qvtest
