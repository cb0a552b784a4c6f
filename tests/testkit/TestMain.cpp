// Test programs run offscreen with a Chinese font, in a fresh program folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) {
        std::fprintf(stderr, "No Chinese font is installed; install fonts-wqy-zenhei.\n");
        return 2;
    }
    return RUN_ALL_TESTS();
}
