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

TEST(ParadoxTable, ReadsTextsNumbersFlagsAndTimes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Events.db"));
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
    EXPECT_EQ(t->fieldIndex(QStringLiteral("description")), 2);
    EXPECT_EQ(t->fieldIndex(QStringLiteral("Notes")), -1);
    ASSERT_EQ(t->rows.size(), 2u);
    const QVariantList& a = t->rows[0];
    EXPECT_EQ(a[0].toLongLong(), 7);
    EXPECT_EQ(a[1].toString(), QStringLiteral("2004-02-29 13:45:10"));
    EXPECT_EQ(a[2].toString(), QStringLiteral("张三生日"));
    EXPECT_EQ(a[3].toLongLong(), 1);
    EXPECT_EQ(a[4].toLongLong(), 15);
    EXPECT_EQ(a[5].toString(), QStringLiteral("2"));
    const QVariantList& b = t->rows[1];
    EXPECT_EQ(b[0].toLongLong(), 8);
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
    f.close();
    QString error;
    EXPECT_FALSE(qv::readParadoxTable(file, &error).has_value());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(qv::readParadoxTable(dir.filePath(QStringLiteral("none.db")), &error).has_value());
}

} // namespace
