/*
 * Replaces the file dialogs with a function that records the question and gives a fixed answer, so
 * the tests need no user. The answer's filter text is matched against the filters of the question
 * to find its index, and the export code turns that choice into an extension. The installed
 * function is shared state and holds references to locals, so each test that sets one ends by
 * setting an empty one.
 */
#include "FileChooser.h"
#include "GridExportFile.h"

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
    // The CSV filter is the second one joined, hence index 1.
    EXPECT_EQ(c.filterIndex(q), 1);
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.caption, QStringLiteral("导出文件"));
    qv::setFileChooser({});
}

TEST(FileChooser, AnUnknownFilterCountsAsTheFirst)
{
    // Filters are separated by ";;", so B has index 1, while C is not in the list and gives 0.
    const qv::FileQuestion q{false, {}, QStringLiteral("A (*.a);;B (*.b)"), {}};
    EXPECT_EQ((qv::FileChoice{QStringLiteral("x"), QStringLiteral("C (*.c)")}.filterIndex(q)), 0);
    EXPECT_EQ((qv::FileChoice{QStringLiteral("x"), QStringLiteral("B (*.b)")}.filterIndex(q)), 1);
}

// The question of an export, and the extension a name typed without one gets: the
// chosen kind's, the first kind's when the answer names none.
TEST(FileChooser, AnExportFileGetsTheChosenKindsExtension)
{
    struct Case {
        const char16_t* path;
        const char16_t* filter;
        const char16_t* expected;
    };
    // A missing extension is added and one already typed is kept, even against the chosen filter.
    // The dot in the folder v1.2 does not count as one, and an empty path stays empty.
    const Case cases[] = {
        {u"/tmp/out", u"文本文件(*.txt)", u"/tmp/out.txt"},
        {u"/tmp/out", u"Excel文件(*.xls)", u"/tmp/out.xls"},
        {u"/tmp/out", u"HTML网页(*.htm *.html)", u"/tmp/out.htm"},
        {u"/tmp/out", u"", u"/tmp/out.xls"},
        {u"/tmp/out.csv", u"文本文件(*.txt)", u"/tmp/out.csv"},
        {u"/tmp/v1.2/out", u"文本文件(*.txt)", u"/tmp/v1.2/out.txt"},
        {u"", u"文本文件(*.txt)", u""},
    };
    // The order matters: the first kind, .xls, is used when the answer names no filter.
    const QList<qv::grid::ExportFileKind> kinds{{QStringLiteral("Excel文件(*.xls)"), QStringLiteral(".xls")},
                                                {QStringLiteral("HTML网页(*.htm *.html)"), QStringLiteral(".htm")},
                                                {QStringLiteral("文本文件(*.txt)"), QStringLiteral(".txt")}};
    for (const Case& c : cases) {
        qv::FileQuestion asked;
        // Installed anew in each pass because it refers to that pass's asked and c.
        qv::setFileChooser([&](QWidget*, const qv::FileQuestion& q) {
            asked = q;
            return qv::FileChoice{QString::fromUtf16(c.path), QString::fromUtf16(c.filter)};
        });
        EXPECT_EQ(qv::grid::chooseExportFile(nullptr, kinds), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.path).toStdString() << " " << QString::fromUtf16(c.filter).toStdString();
        EXPECT_TRUE(asked.save);
        EXPECT_EQ(asked.caption, QStringLiteral("导出文件"));
        EXPECT_EQ(asked.filters, QStringLiteral("Excel文件(*.xls);;HTML网页(*.htm *.html);;文本文件(*.txt)"));
    }
    qv::setFileChooser({});
}

} // namespace
