// Test programs run offscreen with a Chinese font, in a fresh program folder.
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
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
