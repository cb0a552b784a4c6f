// Reading a Paradox table of the old calendar store, made here with pxlib.
#include "CodePage.h"
#include "ParadoxTable.h"
#include "ParadoxWriter.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
extern "C" { // the library's header declares plain C functions
#include <paradox.h>
}

namespace {

// Writes a two-row table through the test helper and reads it back, so writer and reader are
// checked against each other: one row has every field filled, the other has gaps.
TEST(ParadoxTable, ReadsTextsNumbersFlagsAndTimes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Events.db"));
    // Field entries are name, pxlib type and length, and row values go by position. The second row
    // gives an empty QVariant for the time and the text and ends after its fourth value, which
    // leaves the last two columns unset.
    ASSERT_TRUE(qvtest::writeParadoxTable(
        file,
        {{"RecordID", pxfLong, 4},
         {"StartTime", pxfTimestamp, 8},
         {"Description", pxfAlpha, 60},
         {"AllDayEvent", pxfLogical, 1},
         {"AlarmAdvance", pxfShort, 2},
         {"UserField0", pxfAlpha, 20}},
        {{7, QDateTime(QDate(2004, 2, 29), QTime(13, 45, 10)), QStringLiteral("张三生日"), 1, 15, QStringLiteral("2")},
         {8, QVariant(), QVariant(), 0}}));
    QString error;
    const auto t = qv::readParadoxTable(file, &error);
    ASSERT_TRUE(t.has_value()) << error.toStdString();
    EXPECT_EQ(t->fields.join(u','), QStringLiteral("RecordID,StartTime,Description,AllDayEvent,AlarmAdvance,UserField0"));
    // The lookup ignores case: "description" finds the field Description at index 2, and an
    // unknown name gives -1.
    EXPECT_EQ(t->fieldIndex(QStringLiteral("description")), 2);
    EXPECT_EQ(t->fieldIndex(QStringLiteral("Notes")), -1);
    ASSERT_EQ(t->rows.size(), 2u);
    const QVariantList& a = t->rows[0];
    EXPECT_EQ(a[0].toLongLong(), 7);
    // The time arrives as text with a blank between date and time; a QDateTime turned into text by
    // QVariant would have a "T" there.
    EXPECT_EQ(a[1].toString(), QStringLiteral("2004-02-29 13:45:10"));
    EXPECT_EQ(a[2].toString(), QStringLiteral("张三生日"));
    EXPECT_EQ(a[3].toLongLong(), 1);
    EXPECT_EQ(a[4].toLongLong(), 15);
    EXPECT_EQ(a[5].toString(), QStringLiteral("2"));
    const QVariantList& b = t->rows[1];
    EXPECT_EQ(b[0].toLongLong(), 8);
    // An unset field is an invalid QVariant, which keeps it apart from an empty text and from the
    // stored 0 of AllDayEvent below.
    EXPECT_FALSE(b[1].isValid());
    EXPECT_FALSE(b[2].isValid());
    EXPECT_EQ(b[3].toLongLong(), 0);
}

TEST(ParadoxTable, OtherFilesAreNoTables)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Events.db"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is no table at all, just some text that is long enough to look at");
    // Closing flushes the buffered text to disk; the reader opens the file by its path and could
    // otherwise find it empty.
    f.close();
    QString error;
    EXPECT_FALSE(qv::readParadoxTable(file, &error).has_value());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(qv::readParadoxTable(dir.filePath(QStringLiteral("none.db")), &error).has_value());
}

} // namespace

namespace {

QString fixture(const char* name)
{
    // The source folder is a string literal joined at compile time, so the fixtures are found
    // whatever the working directory is.
    return QStringLiteral(QUORVIA_SOURCE_ROOT "/tests/fuzz/paradox/") + QString::fromLatin1(name);
}

// The damaged files the fuzzer and the probes found: each is refused by the checks
// with its reason before pxlib sees it; sound tables read whole.
TEST(ParadoxTable, DamagedFilesAreRefusedBeforePxlibSeesThem)
{
    struct Case {
        const char* file;
        int rows;         // -1: refused
        const char* says; // part of the reason
    };
    // Sound tables carry an empty reason and each refused one a different piece of text, so a file
    // turned down by the wrong check fails as well.
    const Case cases[] = {
        {"valid-3-records.db", 3, ""},
        {"valid-8-blocks.db", 200, ""},
        {"damaged-73-bytes.db", -1, "太短"},
        {"damaged-block-chain-loop.db", -1, "数据块链"},
        {"damaged-number-field-60-bytes.db", -1, "字段类型或长度"},
        {"damaged-field-longer-than-record.db", -1, "字段长度与记录长度不符"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QString error;
        const auto t = qv::readParadoxTable(fixture(c.file), &error);
        if (c.rows < 0) {
            EXPECT_FALSE(t.has_value());
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << error.toStdString();
        } else {
            ASSERT_TRUE(t.has_value()) << error.toStdString();
            EXPECT_EQ(int(t->rows.size()), c.rows);
            // The last row lies at the end of the block chain, so its text shows that the chain
            // was followed all the way.
            EXPECT_EQ(t->rows.back().value(2).toString(), QStringLiteral("hello"));
        }
    }
}

// Takes one sound image and spoils it in one place at a time, so that a refusal can only come from
// that change. The check works on bytes alone and answers with an empty text when it finds no
// problem.
TEST(ParadoxTable, HeaderChecksCatchEachInconsistency)
{
    QFile f(fixture("valid-8-blocks.db"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    ASSERT_TRUE(qv::paradoxFileProblem(good).isEmpty()) << qv::paradoxFileProblem(good).toStdString();
    struct Change {
        const char* what;
        int at;
        // The arrays are built with an explicit length, because a zero byte would otherwise end
        // the literal.
        QByteArray bytes;
    };
    // Numbers are stored low byte first: C9 00 00 00 is 201, one record more than the table's 200,
    // and 09 00 is 9, one block more than its 8. The first block starts at 0x800 and the second
    // 2048 bytes later; the run of "x" fills everything from 0x1C3 up to the first block.
    const Change changes[] = {
        {"record size", 0x00, QByteArray("\x48\x00", 2)},
        {"header size past the end", 0x02, QByteArray("\x00\xF0", 2)},
        {"an index file", 0x04, QByteArray("\x01", 1)},
        {"block size", 0x05, QByteArray("\x05", 1)},
        {"more records than the blocks hold", 0x06, QByteArray("\xC9\x00\x00\x00", 4)},
        {"more blocks than the file", 0x0C, QByteArray("\x09\x00", 2)},
        {"first block outside", 0x0E, QByteArray("\x00\x00", 2)},
        {"last block not the chain's end", 0x10, QByteArray("\x07\x00", 2)},
        {"no fields", 0x21, QByteArray("\x00\x00", 2)},
        {"encrypted", 0x5C, QByteArray("\x01\x00\x00\x00", 4)},
        {"encrypted by the first mark", 0x25, QByteArray("\x00\xFF\x62\xFF", 4)},
        {"unknown version", 0x39, QByteArray("\x0D", 1)},
        {"unknown field type", 0x78, QByteArray("\x07", 1)},
        {"field name without its end", 0x1C3, QByteArray(0x800 - 0x1C3, 'x')},
        {"a block pointing back wrongly", 0x800 + 2048 + 2, QByteArray("\x05\x00", 2)},
        {"a block holding more than fits", 0x800 + 4, QByteArray("\xFF\x7F", 2)},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        QByteArray bad = good;
        // As many bytes are replaced as are put in, so nothing behind them shifts and the file
        // size stays right.
        bad.replace(c.at, c.bytes.size(), c.bytes);
        EXPECT_FALSE(qv::paradoxFileProblem(bad).isEmpty());
    }
    // Cut files are refused too: one that ends after 87 bytes, and one that lacks only its last
    // byte.
    EXPECT_FALSE(qv::paradoxFileProblem(good.left(0x57)).isEmpty());
    EXPECT_FALSE(qv::paradoxFileProblem(good.left(good.size() - 1)).isEmpty());
}

class ParadoxReaderProgram : public ::testing::Test {
protected:
    // The reader program and its time limit are set for the whole process; without this reset the
    // next test would run with the ones chosen here.
    void TearDown() override { qv::setParadoxReader({}); }
    static QString program(const char* name) { return QStringLiteral(QUORVIA_BIN_DIR "/") + QString::fromLatin1(name); }
};

TEST_F(ParadoxReaderProgram, HandsTheTableOverAsReadHere)
{
    QString error;
    const auto here = qv::readParadoxTable(fixture("valid-8-blocks.db"), &error);
    ASSERT_TRUE(here.has_value()) << error.toStdString();
    const auto apart = qv::readParadoxTableApart(fixture("valid-8-blocks.db"), &error);
    ASSERT_TRUE(apart.has_value()) << error.toStdString();
    EXPECT_EQ(apart->fields, here->fields);
    // Comparing all rows covers every value that crossed the process border, not just their
    // number.
    EXPECT_EQ(apart->rows, here->rows);
    // a refusal comes back with the reader's reason
    EXPECT_FALSE(qv::readParadoxTableApart(fixture("damaged-block-chain-loop.db"), &error).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("数据块链"))) << error.toStdString();
    // no file: nothing, and nothing to report
    error = QStringLiteral("x");
    // The error held "x" before the call, so finding it empty proves that the call cleared it.
    EXPECT_FALSE(qv::readParadoxTableApart(fixture("none.db"), &error).has_value());
    EXPECT_TRUE(error.isEmpty());
    // no reader program: said so
    qv::setParadoxReader(program("no-such-reader"));
    // The table is a sound one, so only the missing program can be the cause.
    EXPECT_FALSE(qv::readParadoxTableApart(fixture("valid-3-records.db"), &error).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("找不到读表程序"))) << error.toStdString();
}

// pxlib alone on the damaged files: the stack write kills the reader, the block
// loop never ends; both are reported, and this process goes on.
TEST_F(ParadoxReaderProgram, ACrashOrAHangOfTheReaderIsAReportedFailure)
{
    // the crash gets a generous limit, so that a slow start on a busy machine is not taken for a hang
    qv::setParadoxReader(program("pxread_unchecked"), 20000);
    QString error;
    EXPECT_FALSE(qv::readParadoxTableApart(fixture("damaged-number-field-60-bytes.db"), &error).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("异常结束"))) << error.toStdString();
    // The endless loop runs until the limit ends it, so this limit is short to keep the test
    // quick. The two messages differ, which tells a crash from a hang.
    qv::setParadoxReader(program("pxread_unchecked"), 1500);
    EXPECT_FALSE(qv::readParadoxTableApart(fixture("damaged-block-chain-loop.db"), &error).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("超时"))) << error.toStdString();
}

} // namespace
