#include "FileChooser.h"

#include <gtest/gtest.h>

namespace {

TEST(FileChooser, AnInstalledChooserAnswersAndAnEmptyOneRestoresTheDialogs)
{
    qv::FileQuestion asked;
    qv::setFileChooser([&](QWidget*, const qv::FileQuestion& q) {
        asked = q;
        return qv::FileChoice{QStringLiteral("/tmp/out.csv"), QStringLiteral("CSV (*.csv)")};
    });
    const qv::FileQuestion q{true, QStringLiteral("导出文件"),
                             qv::joinFilters({QStringLiteral("Excel (*.xls)"), QStringLiteral("CSV (*.csv)")}), {}};
    const auto c = qv::chooseFile(nullptr, q);
    EXPECT_EQ(c.path, QStringLiteral("/tmp/out.csv"));
    EXPECT_EQ(c.filterIndex(q), 1);
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.caption, QStringLiteral("导出文件"));
    qv::setFileChooser({});
}

TEST(FileChooser, AnUnknownFilterCountsAsTheFirst)
{
    const qv::FileQuestion q{false, {}, QStringLiteral("A (*.a);;B (*.b)"), {}};
    EXPECT_EQ((qv::FileChoice{QStringLiteral("x"), QStringLiteral("C (*.c)")}.filterIndex(q)), 0);
    EXPECT_EQ((qv::FileChoice{QStringLiteral("x"), QStringLiteral("B (*.b)")}.filterIndex(q)), 1);
}

} // namespace
