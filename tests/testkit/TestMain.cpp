// Test programs run offscreen (or on the platform QVTEST_QPA names) with a Chinese
// font, in a fresh program folder.
#include <gtest/gtest.h>

#include "Application.h"
#include "PasswordHash.h"
#include "Report.h"
#include "SecondCounter.h"

#include <QFontDatabase>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // a test that needs a real X server runs its part on it as a child of itself,
    // named by QVTEST_QPA
    const QByteArray platform = qgetenv("QVTEST_QPA");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    ::testing::InitGoogleTest(&argc, argv);
    qv::Application app(argc, argv);
    // hashes at the lowest cost: a login in a test takes milliseconds
    qv::setPasswordHashCost(qv::HashCost::Minimal);
    // started again by a test as the other counter on its database file
    if (qvtest::isSecondCounter(argc, argv))
        return qvtest::runSecondCounter(argc, argv);
    // the log of this test program goes to a folder of its own
    QTemporaryDir logDir;
    qv::installLogFile(logDir.path());
    if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) {
        std::fprintf(stderr, "No Chinese font is installed; install fonts-wqy-zenhei.\n");
        return 2;
    }
    return RUN_ALL_TESTS();
}
