// The data module's creation runs the schema upgrade chain and refuses a database
// of a newer program without touching it.
#include "Db.h"
#include "SchemaDef.h"
#include "TestKit.h"
#include "UnitDM.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace {

// The path is tried first beside this source file as the compiler saw it, then under the folder
// named by QUORVIA_SOURCE_DIR. The second path is returned without a check, so a file found in
// neither place shows up as a failed load in putVersion30().
QString schemaData(const QString& name)
{
    const QString here = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../schema/data/") + name;
    if (QFileInfo::exists(here))
        return here;
    return qEnvironmentVariable("QUORVIA_SOURCE_DIR") + QStringLiteral("/tests/schema/data/") + name;
}

class DataModuleUpgrade : public qvtest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        writeFile(QStringLiteral(".quorvia-installed"), "x");
    }
    QString mdb() const { return path(QStringLiteral("MassNote.mdb")); }
    // Runs statements on the database file as another tool would.
    void onFile(const char* sql)
    {
        sqlite3* h = nullptr;
        // ASSERT_EQ returns from this helper only, not from the test that called it; it keeps
        // sqlite3_exec from running on a handle that did not open.
        ASSERT_EQ(sqlite3_open(mdb().toUtf8().constData(), &h), SQLITE_OK);
        const int rc = sqlite3_exec(h, sql, nullptr, nullptr, nullptr);
        EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(h);
        sqlite3_close(h);
    }
    // The database of a shop at schema version 3.0.
    void putVersion30()
    {
        qv::schema::Schema s;
        QString error;
        ASSERT_TRUE(qv::schema::loadFiles({schemaData(QStringLiteral("v30.tables")), schemaData(QStringLiteral("v30.rows.sql"))},
                                          s, &error))
            << error.toStdString();
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(mdb().toUtf8().constData(), &h), SQLITE_OK);
        EXPECT_TRUE(qv::schema::createDatabase(h, s, &error)) << error.toStdString();
        sqlite3_exec(h, "DROP TABLE qv_ColumnSize", nullptr, nullptr, nullptr);
        // The handle is closed before the data module opens the same file, so the upgrade does not
        // compete with a connection of the test.
        sqlite3_close(h);
    }
    QByteArray bytes() const
    {
        QFile f(mdb());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(DataModuleUpgrade, AnOldDatabaseIsUpgradedAtStart)
{
    putVersion30();
    TDM_ADOConn dm;
    // the start routine's progress box is told from before the first change on
    std::vector<std::pair<int, int>> told;
    // The callback must be set before create(), because the upgrade chain runs inside that call.
    dm.setUpgradeProgress([&](int done, int total) { told.emplace_back(done, total); });
    ASSERT_TRUE(dm.create()) << dm.lastError().toStdString();
    EXPECT_TRUE(dm.notices().isEmpty()) << dm.notices().join(u'|').toStdString();
    // front() and back() need a filled vector, and two reports are the least that can show both a
    // start at 0 and an end where done equals total.
    ASSERT_GE(told.size(), 2u);
    EXPECT_EQ(told.front().first, 0);
    EXPECT_EQ(told.back().first, told.back().second);
    EXPECT_EQ(qv::db::scalar(dm.ADOConn(), QStringLiteral("select DBVersion from s_DBInfo")).toString(), QStringLiteral("4.2"));
    EXPECT_EQ(dm.getTitleName(), QStringLiteral("小店"));
    EXPECT_EQ(dm.getComport(), QStringLiteral("COM1"));
}

TEST_F(DataModuleUpgrade, AFailedStepIsReportedAndTheProgramGoesOn)
{
    putVersion30();
    onFile("DROP TABLE S_CustomSale"); // the first step cannot change its remark column
    TDM_ADOConn dm;
    ASSERT_TRUE(dm.create()) << dm.lastError().toStdString();
    // A failed step leaves create() true and is told as one notice; the assertion also guards the
    // front() below.
    ASSERT_EQ(dm.notices().size(), 1);
    const QString text = dm.notices().front();
    EXPECT_TRUE(text.startsWith(QStringLiteral("客户资料备注字段仍旧为100字节。"))) << text.toStdString();
    // Only the start of the copy's name is compared, up to the dash after the old version 3.0;
    // what follows the dash is left open.
    EXPECT_TRUE(text.contains(QStringLiteral("升级前的数据库已保存为：") + folder() + QStringLiteral("MassNote.mdb.v3.0-")))
        << text.toStdString();
    // The stored version stays at 3.0 because the very first step failed.
    EXPECT_EQ(qv::db::scalar(dm.ADOConn(), QStringLiteral("select DBVersion from s_DBInfo")).toString(), QStringLiteral("3.0"));
    EXPECT_EQ(dm.getComport(), QStringLiteral("COM1")); // the settings are loaded all the same
}

TEST_F(DataModuleUpgrade, ADatabaseOfANewerProgramIsRefusedUntouched)
{
    putTemplate(QStringLiteral("MassNote.mdb"));
    // 4.3 lies just above 4.2, the version an upgraded database ends at.
    onFile("UPDATE s_DBInfo SET DBVersion = '4.3'");
    // Read after the version edit, so that the edit itself does not count as a difference.
    const QByteArray before = bytes();
    TDM_ADOConn dm;
    EXPECT_FALSE(dm.create());
    EXPECT_TRUE(dm.failed());
    EXPECT_TRUE(dm.lastError().contains(QStringLiteral("4.3"))) << dm.lastError().toStdString();
    EXPECT_TRUE(dm.lastError().contains(QStringLiteral("新版本的程序"))) << dm.lastError().toStdString();
    // Comparing the whole file also catches a write that would leave every row the same.
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(QFile::exists(mdb() + QStringLiteral("-journal")));
    EXPECT_TRUE(dm.databaseFile().isEmpty());
}

} // namespace
