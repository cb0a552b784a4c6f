// The serial link on a real terminal: a device that hangs up (a USB modem pulled out)
// is told as lost whatever the port's thread last failed at.
#include "SerialLink.h"
#include "TestKit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pulled USB modem and a pseudo terminal whose far end closed both hang up: reads
// then return nothing and set no error of their own, so what the port reports is the
// error its thread was left with. Each row leaves one there before the hang-up.
TEST(SerialLinkTest, AHungUpDeviceIsLostWhateverItsThreadLastFailedAt)
{
    const struct {
        int leftOver;
        const char* what;
    } cases[] = {
        {0, "nothing failed"},
        {EAGAIN, "a read that found nothing"},
        {EIO, "an input/output error"},
        {ENOENT, "a file looked for and not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int master = -1, slave = -1;
        char name[128] = {};
        termios raw{};
        cfmakeraw(&raw);
        ASSERT_EQ(openpty(&master, &slave, name, &raw, nullptr), 0);

        std::mutex lock;
        QByteArray got;
        std::atomic<int> lost{0};
        QString why;
        {
            qv::TSerialLink link(
                [&](const QByteArray& bytes) {
                    {
                        std::lock_guard l(lock);
                        got += bytes;
                    }
                    errno = c.leftOver; // what the thread's last failed call left
                },
                [&](const QString& w) {
                    {
                        std::lock_guard l(lock);
                        why = w;
                    }
                    ++lost;
                });
            QString error;
            ASSERT_TRUE(link.open(QString::fromLocal8Bit(name), 115200, &error)) << error.toStdString();
            const auto received = [&] {
                std::lock_guard l(lock);
                return got;
            };
            ASSERT_EQ(::write(master, "OK\r\n", 4), 4);
            ASSERT_TRUE(qvtest::pumpUntil([&] { return received() == "OK\r\n"; }));
            // still there: the next bytes come as ever and nothing is called lost
            ASSERT_EQ(::write(master, "RING\r\n", 6), 6);
            ASSERT_TRUE(qvtest::pumpUntil([&] { return received() == "OK\r\nRING\r\n"; }));
            EXPECT_EQ(lost, 0);
            EXPECT_TRUE(link.isOpen());

            ::close(master);
            ::close(slave);
            ASSERT_TRUE(qvtest::pumpUntil([&] { return lost > 0; })) << "the hang-up went unnoticed";
            EXPECT_EQ(lost, 1);
            EXPECT_FALSE(link.isOpen());
            {
                std::lock_guard l(lock);
                EXPECT_FALSE(why.isEmpty());
            }
            QString writeError;
            EXPECT_FALSE(link.write("AT\r", &writeError));
            EXPECT_FALSE(writeError.isEmpty());
        }
        EXPECT_EQ(lost, 1);
    }
}

} // namespace
