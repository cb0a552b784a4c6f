// The schema upgrade chain: a database of version 3.0 (and of every later version)
// comes up to the template's schema with its rows; a failing step leaves the last
// completed version and the next run finishes; unknown versions run nothing; newer
// versions are refused untouched.
#include "Clock.h"
#include "ParadoxTable.h"
#include "Db.h"
#include "ParadoxWriter.h"
#include "SchemaDef.h"
#include "TableRebuild.h"
#include "TestKit.h"
#include "UnitDM.h"
#include "Upgrade.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <algorithm>
#include <csignal>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" { // the library's header declares plain C functions
#include <paradox.h>
}

using qv::schema::UpgradeResult;
using Status = qv::schema::UpgradeResult::Status;

namespace {

QString dataFile(const QString& name)
{
    const QString here = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/data/") + name;
    if (QFileInfo::exists(here))
        return here;
    return qEnvironmentVariable("QUORVIA_SOURCE_DIR") + QStringLiteral("/tests/schema/data/") + name;
}

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lines of b that a lacks and the other way round, for short failure messages.
QString lineDifference(const QString& a, const QString& b)
{
    const QStringList la = a.split(QLatin1Char('\n')), lb = b.split(QLatin1Char('\n'));
    QStringList out;
    for (const QString& l : la)
        if (!lb.contains(l))
            out << QStringLiteral("- ") + l;
    for (const QString& l : lb)
        if (!la.contains(l))
            out << QStringLiteral("+ ") + l;
    return out.join(QLatin1Char('\n'));
}

// A plain SQLite handle of its own on a file, as another tool would open it.
class RawDb {
public:
    explicit RawDb(const QString& path, bool readOnly = true)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_h, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE,
                            nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << path.toStdString();
            sqlite3_close(m_h);
            m_h = nullptr;
        }
    }
    ~RawDb() { sqlite3_close(m_h); }
    sqlite3* get() const { return m_h; }

    std::vector<QStringList> rows(const QString& sql) const
    {
        std::vector<QStringList> out;
        sqlite3_stmt* st = nullptr;
        if (!m_h || sqlite3_prepare_v2(m_h, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql.toStdString() << ": " << (m_h ? sqlite3_errmsg(m_h) : "no database");
            return out;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList r;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                r << (t ? QString::fromUtf8(t) : QStringLiteral("<null>"));
            }
            out.push_back(r);
        }
        sqlite3_finalize(st);
        return out;
    }
    // rows joined by ';', columns by '|'
    QString text(const QString& sql) const
    {
        QStringList out;
        for (const QStringList& r : rows(sql))
            out << r.join(QLatin1Char('|'));
        return out.join(QLatin1Char(';'));
    }

private:
    sqlite3* m_h = nullptr;
};

// Everything that makes up a schema, one line per table column, index and declared
// length, in a fixed order, names in lower case.
std::set<QString> describeSchema(const RawDb& db)
{
    std::set<QString> out;
    for (const QStringList& t : db.rows(QStringLiteral(
             "select name from sqlite_master where type = 'table' and name not like 'sqlite_%' order by name"))) {
        const QString table = t[0];
        int position = 0;
        for (const QStringList& c : db.rows(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table))) {
            const char* type = nullptr;
            const char* coll = nullptr;
            int notNull = 0, pk = 0, autoinc = 0;
            sqlite3_table_column_metadata(db.get(), "main", table.toUtf8().constData(), c[1].toUtf8().constData(),
                                          &type, &coll, &notNull, &pk, &autoinc);
            out.insert(QStringLiteral("column %1 #%2 %3 type=%4 collate=%5 notnull=%6 default=%7 pk=%8 autoinc=%9")
                           .arg(table.toLower())
                           .arg(position++)
                           .arg(c[1].toLower(), c[2].toUpper(), QString::fromUtf8(coll).toUpper(), c[3], c[4], c[5])
                           .arg(autoinc));
        }
    }
    for (const QStringList& i : db.rows(QStringLiteral(
             "select name, tbl_name, sql from sqlite_master where type = 'index' and sql is not null"))) {
        QString unique;
        for (const QStringList& l : db.rows(QStringLiteral("PRAGMA index_list(\"%1\")").arg(i[1])))
            if (l[1] == i[0])
                unique = l[2];
        QStringList cols;
        for (const QStringList& x : db.rows(QStringLiteral("PRAGMA index_xinfo(\"%1\")").arg(i[0])))
            if (x[5] == QLatin1String("1"))
                cols << x[2].toLower() + (x[3] == QLatin1String("1") ? QStringLiteral(" desc ") : QStringLiteral(" ")) +
                            x[4].toUpper();
        const qsizetype where = i[2].lastIndexOf(QLatin1String(" where "), -1, Qt::CaseInsensitive);
        out.insert(QStringLiteral("index %1 on %2 unique=%3 (%4) where %5")
                       .arg(i[0].toLower(), i[1].toLower(), unique, cols.join(QStringLiteral(", ")),
                            where < 0 ? QString() : i[2].mid(where + 7).simplified()));
    }
    for (const QStringList& l : db.rows(QStringLiteral("select TableName, ColumnName, MaxLength from qv_ColumnSize")))
        out.insert(QStringLiteral("length %1.%2 %3").arg(l[0].toLower(), l[1].toLower(), l[2]));
    return out;
}

// The lines only one side has, marked with the side.
QString schemaDifference(const std::set<QString>& want, const std::set<QString>& have)
{
    QStringList d;
    for (const QString& w : want)
        if (!have.count(w))
            d << QStringLiteral("template only: ") + w;
    for (const QString& h : have)
        if (!want.count(h))
            d << QStringLiteral("upgraded only: ") + h;
    return d.join(QLatin1Char('\n'));
}

// Every row of every table, for "nothing changed".
QString dump(const QString& path)
{
    RawDb db(path);
    QStringList out;
    for (const QStringList& t : db.rows(QStringLiteral("select name, sql from sqlite_master order by type, name"))) {
        out << t.join(QLatin1Char('|'));
        if (t[1].startsWith(QLatin1String("CREATE TABLE")))
            out << db.text(QStringLiteral("select * from \"%1\" order by 1").arg(t[0]));
    }
    return out.join(QLatin1Char('\n'));
}

// The rows of the 3.0 shop and of what was entered at 3.2 and 3.3, after the chain.
const struct {
    const char* sql;
    const char* result; // rows joined by ';', columns by '|'
} kUpgradedRows[] = {
    {"select DBVersion, UserDefField1, UserDefField2, UserDefField3, UserDefField5 from s_DBInfo", "4.2|2023-1-1|yes|yes|yes"},
    {"select CompanyName, CompanyRemark, CompanyAddress from S_CompanyName", "小店|老店|<null>"},
    {"select CustomId, length(CustomMemo), fee, CustomBirth, AlarmContent, BirthAlarm, totalPoint, MyField1 "
     "from S_CustomInfo order by CustomId",
     "1|100|12.34|1980-02-29 00:00:00|无|1|<null>|<null>;2|<null>|0.1|<null>|充值扣款|0|<null>|<null>"},
    // the discount keeps its decimals; blanks become Null
    {"select CustomSaleId, DisCountMoney, typeof(DisCountMoney), Remark from S_CustomSale order by 1",
     "1|12.5|real|首单;2|1234.75|real|<null>;3|<null>|null|;4|<null>|null|<null>;5|3.0|real|整数"},
    // cost prices from the last purchase price; pinyin initials; amounts as numbers
    {"select GoodsLibId, BuyNowPrice, GoodsStock, typeof(GoodsStock), SaleAmount, riskyStock, GOODSPY, LastSaleDate "
     "from S_GoodsLib order by 1",
     "1|2.125|10.0|real|3.0|2.0|KKKL|<null>;2|1.25|7.0|real|2.0|0.0|KQS|<null>;3|0.0|1.0|real|1.0|<null>|MB|<null>"},
    {"select SaleSlaveID, SaleSlaveAmount, typeof(SaleSlaveAmount), srefDef1 from S_SaleSlave order by 1",
     "1|3.0|real|2.125;2|2.0|real|1.25;3|1.0|real|<null>"},
    // profit 7.5 - 3 * 2.125 + 4.5 - 2 * 1.25 = 3.125, fees 1.5 + 0.125, both rounded to cents
    {"select SaleNo, mintDef1, mrefDef1, mrefDef2, RECIEVEMONEY, NOTRECIEVEMONEY from S_SaleMaster order by 1",
     "202301020001|-1|3.13|1.63|12.0|0.0;202301020002|<null>|<null>|0.0|0.0|20.25;"
     "202301020003|<null>|<null>|<null>|0.0|0.13"},
    {"select SaleNo, RECIEVEDATE, RECIEVEMONEY from S_RECIEVELIST", "202301020001|2023-01-02 00:00:00|12.0"},
    {"select BuyNo, PAYMONEY, NOTPAY from S_BuyMaster order by 1",
     "202301010001|100.13|0.0;202301010002|0.0|50.5;202301010003|7.0|0.0"},
    {"select BUYNO, BUYPAYDATE, BUYPAYMONEY from S_BUYPAYLIST order by 1",
     "202301010001|2023-01-05 00:00:00|100.13;202301010003|<null>|7.0"},
    {"select BuySlaveAmount, BuySlavePrice, BuySlaveMoney from S_BuySlave", "40.0|2.503125|100.125"},
    {"select User_Id, user_name, L1 + L11 + L30, GETMAXREC from S_User order by 1", "1|系统管理员|0|<null>;2|店员|0|<null>"},
    {"select SmsInfo, priorType, whoSend, cur_time from Ready_sms", "你好|1|默认|2023-01-01 08:00:00"},
    {"select sms_content, isRead from receive_Sms", "收到|<null>"},
    {"select customId, FileName, RecordTime, userDefField6, userDefField10 from s_telRecord", "1|a.wav|00:01:05|<null>|<null>"},
    {"select CustomId, StrDef1 from Temp_Ready_sms", "1|<null>"},
    {"select ResourceID, Description from Resources", "1|Admin"},
    {"select count(*) from S_PayoutList", "4"},
};

class Upgrade : public qvtest::ProgramFolderTest {
protected:
    void TearDown() override
    {
        close();
        ProgramFolderTest::TearDown();
    }

    QString dbPath() const { return path(QStringLiteral("MassNote.mdb")); }

    // Writes the 3.0 database with its rows into the program folder and opens it.
    void makeV30(const QString& version = QStringLiteral("3.0"))
    {
        close();
        QFile::remove(dbPath());
        qv::schema::Schema s;
        QString error;
        ASSERT_TRUE(qv::schema::loadFiles({dataFile(QStringLiteral("v30.tables")), dataFile(QStringLiteral("v30.rows.sql"))},
                                          s, &error))
            << error.toStdString();
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &h), SQLITE_OK);
        const bool made = qv::schema::createDatabase(h, s, &error);
        // no length table yet in those days
        sqlite3_exec(h, "DROP TABLE qv_ColumnSize", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, "UPDATE s_DBInfo SET DBVersion = ?1", -1, &st, nullptr);
        const QByteArray v = version.toUtf8();
        sqlite3_bind_text(st, 1, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_finalize(st);
        sqlite3_close(h);
        ASSERT_TRUE(made) << error.toStdString();
        open();
    }
    void open()
    {
        QString error;
        ASSERT_TRUE(qv::db::openExisting(kConnection, dbPath(), &error)) << error.toStdString();
        db = QSqlDatabase::database(kConnection, false);
        // the tests need no protection against a power cut
        qv::db::run(db, QStringLiteral("PRAGMA synchronous=OFF"));
    }
    void close()
    {
        db = QSqlDatabase();
        if (QSqlDatabase::contains(kConnection)) {
            QSqlDatabase::database(kConnection, false).close();
            QSqlDatabase::removeDatabase(kConnection);
        }
    }
    void runRows(const QString& file)
    {
        for (const QString& st : qv::schema::splitStatements(readText(dataFile(file))))
            qv::db::run(db, st);
    }
    // The program's options; the rows of 3.2 and 3.3 are entered when the chain
    // reaches those versions, as the shop did.
    qv::schema::UpgradeOptions options()
    {
        qv::schema::UpgradeOptions o;
        o.programFolder = folder();
        o.roundMoney = &TDM_ADOConn::SSWR;
        o.pinyin = &TDM_ADOConn::transGB2PY;
        o.afterStep = [this](const QString& version) {
            if (version == QLatin1String("3.2"))
                runRows(QStringLiteral("v32.rows.sql"));
            if (version == QLatin1String("3.3"))
                runRows(QStringLiteral("v33.rows.sql"));
        };
        return o;
    }
    UpgradeResult upgrade(const qv::schema::UpgradeOptions& o) { return qv::schema::upgradeDatabase(db, o); }

    void expectTemplateSchema()
    {
        RawDb want(qvtest::builtTemplatePath());
        RawDb have(dbPath());
        const QString diff = schemaDifference(describeSchema(want), describeSchema(have));
        EXPECT_TRUE(diff.isEmpty()) << diff.toStdString();
        // the template's own rows of the user-defined field labels
        const QString labels = QStringLiteral("select MyFieldName, MyFieldDefault, MyFieldShow, IsShow from S_MyField order by 1");
        EXPECT_EQ(have.text(labels), want.text(labels));
    }
    void expectUpgradedRows()
    {
        RawDb have(dbPath());
        for (const auto& c : kUpgradedRows)
            EXPECT_EQ(have.text(QString::fromUtf8(c.sql)).toStdString(), c.result) << c.sql;
        // the counters go on past deleted rows, also through the rebuilt tables
        qv::db::run(db, QStringLiteral("insert into S_CustomInfo (nodeId, CustomName) values (1, '新客户')"));
        EXPECT_EQ(qv::db::scalar(db, QStringLiteral("select max(CustomId) from S_CustomInfo")).toInt(), 4);
        qv::db::run(db, QStringLiteral("delete from S_CustomInfo where CustomId = 4"));
    }
    QStringList backups() const
    {
        return QDir(folder()).entryList({QStringLiteral("MassNote.mdb.*.bak")}, QDir::Files, QDir::Name);
    }

    static inline const QString kConnection = QStringLiteral("upgrade_test");
    QSqlDatabase db;
};

TEST_F(Upgrade, FromVersion30ToTheTemplatesSchema)
{
    makeV30();
    for (const char* name : {"GLCustomInfo.ini", "GLGoodsLib.ini", "BillStyle.ini", "GLCustomHis.ini"})
        writeFile(QString::fromLatin1(name), "[Sec]\n");
    const UpgradeResult r = upgrade(options());
    EXPECT_EQ(r.status, Status::Upgraded) << r.message.toStdString();
    EXPECT_EQ(r.startVersion, QStringLiteral("3.0"));
    EXPECT_EQ(r.version, QStringLiteral("4.2"));
    EXPECT_TRUE(r.message.isEmpty()) << r.message.toStdString();
    EXPECT_EQ(r.done.join(QLatin1Char(' ')),
              QStringLiteral("3.1 3.2 rights amounts discount calls 3.3 3.4 3.5 3.6 3.7 3.8 3.9 4.0 4.1 4.2 schema"));
    // the steps made every table and column as the template has it: the last part
    // only adds what the template has beyond version 4.2
    for (const QString& change : r.changes) {
        const bool expected = change.startsWith(QLatin1String("create index")) ||
                              change.startsWith(QLatin1String("remake index INDEX_THEMASTERSALENO")) ||
                              change == QLatin1String("create qv_ColumnSize") ||
                              change == QLatin1String("create table S_LoginToken") ||
                              change == QLatin1String("add column s_smslog.SmsText") ||
                              change == QLatin1String("add column s_DBInfo.SchemaCheck") ||
                              change == QLatin1String("make substring index IX_CustomInfo_numbers") ||
                              change.startsWith(QLatin1String("rebuild table Ready_sms (differing priorType,whoSend; missing 6)")) ||
                              change.startsWith(QLatin1String("rebuild table receive_Sms (differing isRead)"));
        EXPECT_TRUE(expected) << change.toStdString();
    }
    expectTemplateSchema();
    expectUpgradedRows();

    // grid layouts of the changed tables are rebuilt by their windows
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("GLCustomInfo.ini"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("GLGoodsLib.ini"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("BillStyle.ini"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("GLCustomHis.ini"))));

    // the safety copy is the 3.0 database, readable by the user only
    ASSERT_EQ(backups().size(), 1);
    EXPECT_EQ(r.backupFile, path(backups().front()));
    EXPECT_TRUE(backups().front().startsWith(QLatin1String("MassNote.mdb.v3.0-")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(r.backupFile).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(RawDb(r.backupFile).text(QStringLiteral("select DBVersion from s_DBInfo")), QStringLiteral("3.0"));

    // the next start has nothing to do
    const UpgradeResult again = upgrade(options());
    EXPECT_EQ(again.status, Status::UpToDate);
    EXPECT_TRUE(again.done.isEmpty()) << again.done.join(u' ').toStdString();
    EXPECT_EQ(backups().size(), 1);
}

class UpgradeFrom : public Upgrade, public ::testing::WithParamInterface<QString> {};

TEST_P(UpgradeFrom, EveryVersionOfTheChain)
{
    const QString start = GetParam();
    makeV30();
    if (start != QLatin1String("3.0")) {
        // a database that an older program brought to this version
        auto o = options();
        o.stopAtVersion = start;
        const UpgradeResult partial = upgrade(o);
        ASSERT_EQ(partial.status, Status::Upgraded) << partial.message.toStdString();
        ASSERT_EQ(RawDb(dbPath()).text(QStringLiteral("select DBVersion from s_DBInfo")), start);
    }
    const UpgradeResult r = upgrade(options());
    EXPECT_EQ(r.status, Status::Upgraded) << r.message.toStdString();
    EXPECT_EQ(r.startVersion, start);
    EXPECT_EQ(r.version, QStringLiteral("4.2"));
    expectTemplateSchema();
    expectUpgradedRows();
}

INSTANTIATE_TEST_SUITE_P(Versions, UpgradeFrom, ::testing::ValuesIn(qv::schema::chainVersions()),
                         [](const auto& p) { return QString(p.param).replace(u'.', u'_').toStdString(); });

struct FailCase {
    const char* step;
    const char* versionLeft;
    const char* text;       // the box begins with it
    bool withError;         // the error text follows
    bool information;       // information icon
};

const FailCase kFailCases[] = {
    {"3.1", "3.0", "客户资料备注字段仍旧为100字节。", false, false},
    {"3.2", "3.1", "升级数据库出错。\r\n", true, false},
    {"amounts", "3.2", "进销存的数量字段仍旧为整型。", false, true},
    {"3.6", "3.5", "升级数据库出错3.6。\r\n", true, false},
    {"3.9", "3.8", "升级数据库出错3.9。\r\n", true, false},
    {"4.0", "3.9", "升级数据库出错4.0。\r\n", true, false},
    {"4.2", "4.1", "update 42 Error:", true, false},
    {"schema", "4.2", "升级数据库出错。\r\n", true, false},
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.step; }

class UpgradeFailing : public Upgrade, public ::testing::WithParamInterface<FailCase> {};

TEST_P(UpgradeFailing, LeavesTheLastVersionAndTheNextStartFinishes)
{
    const FailCase& c = GetParam();
    const QString step = QString::fromLatin1(c.step);
    const QString left = QString::fromLatin1(c.versionLeft);
    // the database as an older program left it at the last completed version
    QString reference;
    if (step != QLatin1String("amounts")) {
        makeV30();
        auto upTo = options();
        upTo.stopAtVersion = left;
        upgrade(upTo);
        close();
        reference = dump(dbPath());
    }

    makeV30();
    auto o = options();
    o.beforeCommit = [&](const QString& name) {
        if (name == step)
            throw qv::db::DbError(QStringLiteral("disk full"));
    };
    const UpgradeResult r = upgrade(o);
    EXPECT_EQ(r.status, Status::Failed);
    EXPECT_EQ(r.failedStep, QString::fromLatin1(c.step));
    EXPECT_EQ(r.version, QString::fromLatin1(c.versionLeft));
    EXPECT_EQ(RawDb(dbPath()).text(QStringLiteral("select DBVersion from s_DBInfo")), QString::fromLatin1(c.versionLeft));
    EXPECT_TRUE(r.message.startsWith(QString::fromUtf8(c.text))) << r.message.toStdString();
    EXPECT_EQ(r.message.contains(QLatin1String("disk full")), c.withError) << r.message.toStdString();
    EXPECT_EQ(r.messageIsInformation, c.information);
    EXPECT_TRUE(r.message.endsWith(QStringLiteral("升级前的数据库已保存为：") + r.backupFile)) << r.message.toStdString();
    EXPECT_TRUE(QFile::exists(r.backupFile));
    close();
    if (!reference.isEmpty()) {
        // nothing of the failed step stays behind
        const QString after = dump(dbPath());
        EXPECT_TRUE(after == reference) << lineDifference(reference, after).toStdString();
    } else {
        // the amounts are still whole numbers and the marker is unset
        RawDb raw(dbPath());
        EXPECT_EQ(raw.text(QStringLiteral("select type from pragma_table_info('S_GoodsLib') where name = 'GoodsStock'")),
                  QStringLiteral("INTEGER"));
        EXPECT_EQ(raw.text(QStringLiteral("select UserDefField2, UserDefField3 from s_DBInfo")),
                  QStringLiteral("<null>|yes"));
    }
    open();

    const UpgradeResult next = upgrade(options());
    EXPECT_EQ(next.status, Status::Upgraded) << next.message.toStdString();
    EXPECT_EQ(next.startVersion, QString::fromLatin1(c.versionLeft));
    EXPECT_EQ(next.done.front(), QString::fromLatin1(c.step));
    expectTemplateSchema();
    expectUpgradedRows();
}

INSTANTIATE_TEST_SUITE_P(Steps, UpgradeFailing, ::testing::ValuesIn(kFailCases), [](const auto& p) {
    return QString::fromLatin1(p.param.step).replace(u'.', u'_').toStdString();
});

} // namespace

namespace {

TEST_F(Upgrade, UnknownVersionsRunNothing)
{
    for (const char* version : {"", "abc", "2.9", "3.10", "4.2 ", "v4.1"}) {
        SCOPED_TRACE(version);
        makeV30(QString::fromLatin1(version));
        close();
        const QString before = dump(dbPath());
        open();
        const UpgradeResult r = upgrade(options());
        EXPECT_EQ(r.status, Status::UnknownVersion);
        EXPECT_EQ(r.startVersion, QString::fromLatin1(version));
        EXPECT_TRUE(r.done.isEmpty());
        EXPECT_TRUE(r.message.isEmpty()) << r.message.toStdString();
        EXPECT_TRUE(qv::schema::newerDatabaseRefusal(dbPath()).isEmpty());
        close();
        EXPECT_TRUE(dump(dbPath()) == before) << lineDifference(before, dump(dbPath())).toStdString();
        EXPECT_TRUE(backups().isEmpty());
    }
}

TEST_F(Upgrade, ADatabaseOfANewerProgramIsRefusedUntouched)
{
    for (const char* version : {"4.3", "5.0", "10.1"}) {
        SCOPED_TRACE(version);
        makeV30(QString::fromLatin1(version));
        close();
        const QByteArray bytes = readBytes(dbPath());
        ASSERT_FALSE(bytes.isEmpty());

        // read before any connection opens the file
        EXPECT_EQ(qv::schema::readFileVersion(dbPath()), QString::fromLatin1(version));
        const QString refusal = qv::schema::newerDatabaseRefusal(dbPath());
        EXPECT_TRUE(refusal.contains(QString::fromLatin1(version))) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QStringLiteral("4.2"))) << refusal.toStdString();
        EXPECT_EQ(readBytes(dbPath()), bytes);
        EXPECT_FALSE(QFile::exists(dbPath() + QStringLiteral("-wal")));

        // the chain itself refuses too, and writes nothing
        open();
        const QString before = dump(dbPath());
        const UpgradeResult r = upgrade(options());
        EXPECT_EQ(r.status, Status::NewerVersion);
        EXPECT_EQ(r.message, refusal);
        EXPECT_TRUE(r.done.isEmpty());
        close();
        EXPECT_EQ(dump(dbPath()), before);
        EXPECT_TRUE(backups().isEmpty());
    }
    EXPECT_FALSE(qv::schema::readFileVersion(path(QStringLiteral("none.mdb"))).has_value());
}

TEST_F(Upgrade, TheTemplateIsUpToDate)
{
    putTemplate(QStringLiteral("MassNote.mdb"));
    open();
    close();
    const QString before = dump(dbPath());
    open();
    const UpgradeResult r = upgrade(options());
    EXPECT_EQ(r.status, Status::UpToDate);
    EXPECT_EQ(r.version, QStringLiteral("4.2"));
    EXPECT_TRUE(r.schemaChecked);
    EXPECT_TRUE(r.done.isEmpty()) << r.done.join(u' ').toStdString();
    EXPECT_TRUE(r.changes.isEmpty()) << r.changes.join(u'\n').toStdString();
    close();
    // nothing changed but the check mark
    const QString mark = RawDb(dbPath()).text(QStringLiteral("select SchemaCheck from s_DBInfo"));
    EXPECT_TRUE(mark.startsWith(QString::fromLatin1(qv::schema::programSchemaDigest()))) << mark.toStdString();
    EXPECT_EQ(dump(dbPath()).replace(mark, QStringLiteral("<null>")), before);
    EXPECT_TRUE(backups().isEmpty());

    // the next start sees the mark and compares nothing
    const QByteArray bytes = readBytes(dbPath());
    open();
    const UpgradeResult again = upgrade(options());
    EXPECT_EQ(again.status, Status::UpToDate);
    EXPECT_FALSE(again.schemaChecked);
    EXPECT_TRUE(again.changes.isEmpty()) << again.changes.join(u'\n').toStdString();
    close();
    EXPECT_EQ(readBytes(dbPath()), bytes);
}

// A database changed after its last comparison (by hand, by another program, by a
// restore) is compared again and brought to the schema, and then marked again.
TEST_F(Upgrade, AChangeAfterTheCheckMarkIsComparedAgain)
{
    const struct {
        const char* what;
        const char* sql;
        const char* change; // the start of a change the comparison makes
    } cases[] = {
        {"a dropped column", "ALTER TABLE S_CompanyName DROP COLUMN CompanyFax", "rebuild table S_CompanyName"},
        {"a dropped index", "DROP INDEX IX_CustomInfo_mobileNo", "create index IX_CustomInfo_mobileNo"},
        // a database the program marked before it kept the company index
        {"the company index missing", "DROP INDEX IX_CustomInfo_CustomCompany", "create index IX_CustomInfo_CustomCompany"},
        {"an edited length", "UPDATE qv_ColumnSize SET MaxLength = 3 WHERE TableName = 'S_CustomInfo' "
                             "AND ColumnName = 'CustomName'", "refill qv_ColumnSize"},
        {"a length row deleted", "DELETE FROM qv_ColumnSize WHERE TableName = 'S_CompanyName'", "refill qv_ColumnSize"},
        {"a dropped length table", "DROP TABLE qv_ColumnSize", "create qv_ColumnSize"},
        {"the mark of another program", "UPDATE s_DBInfo SET SchemaCheck = 'x' || substr(SchemaCheck, 2)", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        close();
        QFile::remove(dbPath());
        putTemplate(QStringLiteral("MassNote.mdb"));
        open();
        ASSERT_TRUE(upgrade(options()).schemaChecked);
        ASSERT_FALSE(upgrade(options()).schemaChecked);
        close();
        {
            RawDb raw(dbPath(), false);
            ASSERT_EQ(sqlite3_exec(raw.get(), c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw.get());
        }
        open();
        const UpgradeResult r = upgrade(options());
        EXPECT_EQ(r.status, c.change ? Status::Upgraded : Status::UpToDate) << r.message.toStdString();
        EXPECT_TRUE(r.schemaChecked);
        if (c.change)
            EXPECT_TRUE(std::any_of(r.changes.begin(), r.changes.end(),
                                    [&](const QString& x) { return x.startsWith(QString::fromLatin1(c.change)); }))
                << r.changes.join(u'\n').toStdString();
        else
            EXPECT_TRUE(r.changes.isEmpty()) << r.changes.join(u'\n').toStdString();
        // the next start finds nothing (it compares once more unless the changes gave
        // back the marked state); then the mark holds
        const UpgradeResult next = upgrade(options());
        EXPECT_TRUE(next.changes.isEmpty()) << next.changes.join(u'\n').toStdString();
        EXPECT_FALSE(upgrade(options()).schemaChecked);
        close();
        expectTemplateSchema();
    }
}

// A database of an old program is brought up the chain and to the schema; the
// starts after that compare until one finds nothing to change.
TEST_F(Upgrade, AnOldDatabaseIsMarkedOnlyOnceItMatchesTheSchema)
{
    makeV30();
    const UpgradeResult r = upgrade(options());
    ASSERT_EQ(r.status, Status::Upgraded) << r.message.toStdString();
    EXPECT_TRUE(r.schemaChecked);
    EXPECT_FALSE(r.changes.isEmpty());
    EXPECT_EQ(RawDb(dbPath()).text(QStringLiteral("select SchemaCheck from s_DBInfo")), QStringLiteral("<null>"));
    const UpgradeResult second = upgrade(options());
    EXPECT_EQ(second.status, Status::UpToDate);
    EXPECT_TRUE(second.schemaChecked);
    EXPECT_TRUE(second.changes.isEmpty()) << second.changes.join(u'\n').toStdString();
    EXPECT_FALSE(upgrade(options()).schemaChecked);
    // a chain stopped below the program's version compares nothing and marks nothing
    close();
    QFile::remove(dbPath());
    makeV30();
    auto o = options();
    o.stopAtVersion = QStringLiteral("4.1");
    const UpgradeResult stopped = upgrade(o);
    EXPECT_FALSE(stopped.schemaChecked);
}

TEST_F(Upgrade, AStepHalfDoneByAnOlderProgramRunsAgain)
{
    // an older program committed the columns of 3.9 but failed to record the version
    makeV30();
    auto o = options();
    o.stopAtVersion = QStringLiteral("3.8");
    ASSERT_EQ(upgrade(o).status, Status::Upgraded);
    qv::db::run(db, QStringLiteral("alter table S_GoodsLib add column GOODSPY varchar(100) collate nocase"));
    qv::db::run(db, QStringLiteral("alter table S_CustomInfo add column CUSTOMNATION varchar(200) collate nocase"));
    const UpgradeResult r = upgrade(options());
    EXPECT_EQ(r.status, Status::Upgraded) << r.message.toStdString();
    EXPECT_EQ(r.done.join(u' '), QStringLiteral("3.9 4.0 4.1 4.2 schema"));
    expectTemplateSchema();
    expectUpgradedRows();
}

TEST_F(Upgrade, RepeatedSaleNumbersKeepAPlainIndex)
{
    makeV30();
    auto o = options();
    o.afterStep = [&](const QString& version) {
        options().afterStep(version);
        if (version == QLatin1String("3.2"))
            qv::db::run(db, QStringLiteral("insert into S_SaleMaster (SaleNo, SaleMoney) values ('202301020001', 1)"));
    };
    const UpgradeResult r = upgrade(o);
    EXPECT_EQ(r.status, Status::Upgraded) << r.message.toStdString();
    ASSERT_EQ(r.notes.size(), 1);
    EXPECT_TRUE(r.notes.front().contains(QLatin1String("INDEX_THEMASTERSALENO"))) << r.notes.front().toStdString();
    RawDb raw(dbPath());
    EXPECT_EQ(raw.text(QStringLiteral("select \"unique\" from pragma_index_list('S_SaleMaster') "
                                      "where name = 'INDEX_THEMASTERSALENO'")),
              QStringLiteral("0"));
    // the other unique rules hold
    EXPECT_EQ(raw.text(QStringLiteral("select \"unique\" from pragma_index_list('S_BuyMaster') "
                                      "where name = 'UQ_BuyMaster_BuyNo'")),
              QStringLiteral("1"));
    // the database still differs from the schema: every start tries the rule again,
    // and keeps it once the repeated numbers are gone
    const UpgradeResult again = upgrade(options());
    EXPECT_TRUE(again.schemaChecked);
    EXPECT_EQ(again.notes.size(), 1);
    qv::db::run(db, QStringLiteral("delete from S_SaleMaster where SaleNo = '202301020001' and SaleMoney = 1"));
    const UpgradeResult cleaned = upgrade(options());
    EXPECT_TRUE(cleaned.schemaChecked);
    EXPECT_TRUE(cleaned.notes.isEmpty()) << cleaned.notes.join(u'\n').toStdString();
    EXPECT_EQ(RawDb(dbPath()).text(QStringLiteral("select \"unique\" from pragma_index_list('S_SaleMaster') "
                                                  "where name = 'INDEX_THEMASTERSALENO'")),
              QStringLiteral("1"));
}

TEST_F(Upgrade, ADiscountThatIsNoNumberStaysText)
{
    makeV30();
    qv::db::run(db, QStringLiteral("insert into S_CustomSale (CustomId, DisCountMoney) values (1, '九折')"));
    const UpgradeResult r = upgrade(options());
    EXPECT_EQ(r.status, Status::Upgraded) << r.message.toStdString();
    EXPECT_FALSE(r.done.contains(QStringLiteral("discount")));
    // the last part gives the column the program's type; the texts stay as they were
    // (numbers written as text read as numbers, as in any number column)
    RawDb raw(dbPath());
    EXPECT_EQ(raw.text(QStringLiteral("select DisCountMoney, typeof(DisCountMoney) from S_CustomSale order by CustomSaleId"))
                  .toStdString(),
              "12.5|real; 1,234.75 |text;|text;<null>|null;3.0|real;九折|text");
}

} // namespace

namespace {

// The old calendar store's table, as a version before 3.3 left it in "Data".
bool writeOldEvents(const QString& file, const std::vector<std::vector<QVariant>>& records)
{
    return qvtest::writeParadoxTable(file,
                                     {{"RecordID", pxfLong, 4},
                                      {"StartTime", pxfTimestamp, 8},
                                      {"EndTime", pxfTimestamp, 8},
                                      {"ResourceID", pxfLong, 4},
                                      {"Description", pxfAlpha, 100},
                                      {"AllDayEvent", pxfLogical, 1},
                                      {"AlarmAdvance", pxfShort, 2},
                                      {"UserField0", pxfAlpha, 20},
                                      {"UserField1", pxfAlpha, 20}},
                                     records);
}

TEST_F(Upgrade, OldCalendarEventsAreCopied)
{
    makeV30();
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("Data")));
    ASSERT_TRUE(writeOldEvents(path(QStringLiteral("Data/Events.db")),
                               {{5, QDateTime(QDate(2003, 5, 1), QTime(9, 30)), QDateTime(QDate(2003, 5, 1), QTime(10, 0)),
                                 1, QStringLiteral("回访张三"), 0, 15, QStringLiteral("1"), QStringLiteral("12")},
                                {6, QDateTime(QDate(2003, 6, 2), QTime(0, 0)), QVariant(), 1, QStringLiteral("李四生日"),
                                 QVariant(), QVariant(), QStringLiteral("2"), QStringLiteral("2")}}));
    const UpgradeResult r = upgrade(options());
    EXPECT_EQ(r.status, Status::Upgraded) << r.message.toStdString();
    EXPECT_TRUE(r.message.isEmpty()) << r.message.toStdString();
    EXPECT_EQ(RawDb(dbPath()).text(QStringLiteral(
                  "select RecordID, StartTime, EndTime, ResourceID, Description, AllDayEvent, AlarmAdvance, UserField0, "
                  "UserField1, Notes from Events order by RecordID")),
              QStringLiteral("5|2003-05-01 09:30:00|2003-05-01 10:00:00|1|回访张三|0|15|1|12|<null>;"
                             "6|2003-06-02 00:00:00|<null>|1|李四生日|0|<null>|2|2|<null>"));
    expectTemplateSchema();
}

// A time stamp far beyond any calendar (2.5e44 ms, and one just past 9999-12-31) is
// no date: its field is left empty, the record and the others are upgraded.
TEST_F(Upgrade, AnOldTimeStampOutsideTheCalendarIsAnEmptyField)
{
    makeV30();
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("Data")));
    const double pastTheLastDay = 3652060.0 * 86400000.0;
    ASSERT_TRUE(writeOldEvents(path(QStringLiteral("Data/Events.db")),
                               {{5, QDateTime(QDate(2003, 5, 1), QTime(9, 30)), QVariant(2.5e44), 1,
                                 QStringLiteral("回访张三")},
                                {6, QVariant(pastTheLastDay), QDateTime(QDate(9999, 12, 31), QTime(23, 0)), 1,
                                 QStringLiteral("李四生日")},
                                {7, QDateTime(QDate(2003, 6, 2), QTime(8, 0)), QVariant(), 1, QStringLiteral("王五")}}));
    const UpgradeResult r = upgrade(options());
    EXPECT_EQ(r.status, Status::Upgraded) << r.message.toStdString();
    EXPECT_TRUE(r.message.isEmpty()) << r.message.toStdString();
    EXPECT_EQ(RawDb(dbPath()).text(QStringLiteral(
                  "select RecordID, StartTime, EndTime, Description from Events order by RecordID")),
              QStringLiteral("5|2003-05-01 09:30:00|<null>|回访张三;"
                             "6|<null>|9999-12-31 23:00:00|李四生日;"
                             "7|2003-06-02 08:00:00|<null>|王五"));
}

TEST_F(Upgrade, OldCalendarEventsThatCannotBeWrittenAreReportedAndTheOthersKept)
{
    makeV30();
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("Data")));
    // two events with one number among good ones
    ASSERT_TRUE(writeOldEvents(path(QStringLiteral("Data/Events.db")),
                               {{5, QVariant(), QVariant(), 1, QStringLiteral("一")},
                                {5, QVariant(), QVariant(), 1, QStringLiteral("二")},
                                {7, QVariant(), QVariant(), 1, QStringLiteral("三")}}));
    const UpgradeResult r = upgrade(options());
    EXPECT_EQ(r.status, Status::Upgraded);
    EXPECT_EQ(r.version, QStringLiteral("4.2"));
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("添加事件出错。\r\n"))) << r.message.toStdString();
    // the rejected row is named by its number, once
    EXPECT_TRUE(r.message.contains(QStringLiteral("\r\n5: "))) << r.message.toStdString();
    EXPECT_EQ(r.message.count(QStringLiteral("\r\n5: ")), 1) << r.message.toStdString();
    EXPECT_FALSE(r.message.contains(QStringLiteral("\r\n7: "))) << r.message.toStdString();
    EXPECT_EQ(RawDb(dbPath()).text(QStringLiteral("select RecordID, Description from Events order by RecordID")),
              QStringLiteral("5|一;7|三"));
    expectUpgradedRows();
}

TEST_F(Upgrade, ADataFolderWithoutAnEventsTableIsPassedOver)
{
    makeV30();
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("Data")));
    const UpgradeResult r = upgrade(options());
    EXPECT_EQ(r.status, Status::Upgraded);
    EXPECT_TRUE(r.message.isEmpty()) << r.message.toStdString();
    EXPECT_EQ(RawDb(dbPath()).text(QStringLiteral("select count(*) from Events")), QStringLiteral("0"));
}

// Damaged old calendar files (one pxlib writes past a stack buffer for, one whose
// blocks loop for ever, one it reads past its buffer for, one cut short, one that
// is no table, one whose password mark would have pxlib decrypt it for minutes): each
// upgrade finishes with the events skipped and reported, also when the reader
// itself crashes or hangs on the file.
TEST_F(Upgrade, ADamagedEventsTableIsReportedAndTheUpgradeFinishes)
{
    const QString fixtures = QStringLiteral(QUORVIA_SOURCE_ROOT "/tests/fuzz/paradox/");
    struct Case {
        const char* file;
        const char* reader; // nullptr: the program's own
        const char* says;
    };
    const Case cases[] = {
        {"damaged-number-field-60-bytes.db", nullptr, "字段类型或长度"},
        {"damaged-block-chain-loop.db", nullptr, "数据块链"},
        {"damaged-field-longer-than-record.db", nullptr, "字段长度与记录长度不符"},
        {"damaged-73-bytes.db", nullptr, "太短"},
        {nullptr, nullptr, "不是 Paradox"},
        // a header that holds together but for its first password mark
        {"../../fixtures/paradox/first-password-mark-pxlib-hangs.db", nullptr, "密码保护"},
        {"damaged-number-field-60-bytes.db", "pxread_unchecked", "异常结束"},
        {"damaged-block-chain-loop.db", "pxread_unchecked", "超时"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "text");
        SCOPED_TRACE(c.reader ? c.reader : "quorvia-pxread");
        makeV30();
        QDir(path(QStringLiteral("Data"))).removeRecursively();
        ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("Data")));
        if (c.file)
            ASSERT_TRUE(QFile::copy(fixtures + QString::fromLatin1(c.file), path(QStringLiteral("Data/Events.db"))));
        else
            writeFile(QStringLiteral("Data/Events.db"), QByteArray(200, 'x'));
        // only the hangs wait for the limit; the others get room for a slow start on a busy machine
        const bool hangs = QString::fromUtf8(c.says) == QStringLiteral("超时");
        qv::setParadoxReader(c.reader ? QStringLiteral(QUORVIA_BIN_DIR "/") + QString::fromLatin1(c.reader) : QString(),
                             hangs ? 1500 : 20000);
        const UpgradeResult r = upgrade(options());
        qv::setParadoxReader({});
        EXPECT_EQ(r.status, Status::Upgraded) << r.message.toStdString();
        EXPECT_EQ(r.version, QStringLiteral("4.2"));
        EXPECT_TRUE(r.message.startsWith(QStringLiteral("添加事件出错。\r\nData/Events.db："))) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.says))) << r.message.toStdString();
        EXPECT_EQ(RawDb(dbPath()).text(QStringLiteral("select count(*) from Events")), QStringLiteral("0"));
        expectUpgradedRows();
    }
}

} // namespace

namespace {

// ---- the safety copy ----

// Two starts that fail at the first step keep the one copy taken before it; the
// start that completes the chain keeps exactly that one.
TEST_F(Upgrade, FailedStartsInARowShareOneSafetyCopyAndTheCompletedChainKeepsIt)
{
    makeV30();
    auto failing = options();
    failing.beforeCommit = [](const QString& step) {
        if (step == QLatin1String("3.1"))
            throw qv::db::DbError(QStringLiteral("disk full"));
    };
    qv::Clock::setFixed(QDateTime(QDate(2026, 5, 1), QTime(8, 0)));
    const UpgradeResult first = upgrade(failing);
    ASSERT_EQ(first.status, Status::Failed);
    ASSERT_EQ(backups().size(), 1);
    qv::Clock::setFixed(QDateTime(QDate(2026, 5, 1), QTime(8, 5)));
    const UpgradeResult second = upgrade(failing);
    ASSERT_EQ(second.status, Status::Failed);
    EXPECT_EQ(second.backupFile, first.backupFile);
    EXPECT_TRUE(second.message.endsWith(QStringLiteral("升级前的数据库已保存为：") + first.backupFile))
        << second.message.toStdString();
    EXPECT_EQ(backups().size(), 1);

    qv::Clock::setFixed(QDateTime(QDate(2026, 5, 2), QTime(8, 0)));
    const UpgradeResult done = upgrade(options());
    EXPECT_EQ(done.status, Status::Upgraded) << done.message.toStdString();
    EXPECT_EQ(done.backupFile, first.backupFile);
    ASSERT_EQ(backups(), QStringList{QFileInfo(first.backupFile).fileName()});
    EXPECT_EQ(RawDb(first.backupFile).text(QStringLiteral("select DBVersion from s_DBInfo")), QStringLiteral("3.0"));
    qv::Clock::reset();
}

TEST_F(Upgrade, NoRoomForTheSafetyCopyChangesNothingAndSaysWhy)
{
    makeV30();
    close();
    const QString before = dump(dbPath());
    open();
    auto o = options();
    o.freeSpace = [this](const QString& f) {
        EXPECT_EQ(QDir(f), QDir(folder()));
        return qint64(200 * 1024);
    };
    const UpgradeResult r = upgrade(o);
    EXPECT_EQ(r.status, Status::Failed);
    EXPECT_EQ(r.failedStep, QStringLiteral("copy"));
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("不能建立数据库升级前的副本，数据库没有升级。\r\n磁盘空间不足：")))
        << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(QStringLiteral("只有 0.2 MB 可用"))) << r.message.toStdString();
    EXPECT_TRUE(r.backupFile.isEmpty());
    close();
    EXPECT_TRUE(dump(dbPath()) == before);
    EXPECT_TRUE(QDir(folder()).entryList({QStringLiteral("MassNote.mdb.*")}, QDir::Files).isEmpty());
}

// The program killed while it writes the safety copy: no copy of the final name
// exists until it is whole; the next start removes the unfinished one and its
// journal, and a copy an older program left that is no database, and makes a good one.
TEST_F(Upgrade, AKillDuringTheSafetyCopyLeavesNoCopyThatIsNotWhole)
{
    makeV30();
    // enough pages that the copy is written in many pieces
    qv::db::run(db, QStringLiteral("create table Filler (b blob)"));
    qv::db::run(db, QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 4000) "
                                   "insert into Filler select randomblob(4000) from n"));
    close();
    const QString folderPath = folder();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // the program: killed as soon as part of the copy is on the disk
        open();
        static QString watched;
        watched = folderPath;
        sqlite3* h = *static_cast<sqlite3**>(db.driver()->handle().data());
        sqlite3_progress_handler(
            h, 200,
            [](void*) {
                for (const QFileInfo& f : QDir(watched).entryInfoList(QDir::Files | QDir::Hidden))
                    if (f.fileName().contains(QLatin1String(".bak")) && f.size() > 1024 * 1024)
                        ::raise(SIGKILL);
                return 0;
            },
            nullptr);
        upgrade(options());
        ::_exit(3); // the copy finished: the test cannot show anything
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended with " << status;
    EXPECT_TRUE(backups().isEmpty()) << backups().join(u' ').toStdString();
    // nothing in sight: the unfinished copy is a hidden part (with its journal)
    EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("MassNote.mdb.v*")}, QDir::Files).join(u' ').toStdString(), "");
    const QStringList left =
        QDir(folder()).entryList({QStringLiteral(".MassNote.mdb.v*")}, QDir::Files | QDir::Hidden);
    ASSERT_FALSE(left.isEmpty());
    for (const QString& name : left)
        EXPECT_TRUE(name.endsWith(QLatin1String(".part")) || name.endsWith(QLatin1String(".part-journal")))
            << name.toStdString();
    EXPECT_TRUE(std::any_of(left.begin(), left.end(), [](const QString& n) { return n.endsWith(QLatin1String(".part")); }));
    // and a copy of an older program that was cut short
    writeFile(QStringLiteral("MassNote.mdb.v3.0-20200101-000000.bak"), QByteArray(8192, '\0'));

    open();
    const UpgradeResult r = upgrade(options());
    EXPECT_EQ(r.status, Status::Upgraded) << r.message.toStdString();
    EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("MassNote.mdb.v*")}, QDir::Files),
              QStringList{QFileInfo(r.backupFile).fileName()});
    // the killed copy's part and journal went with the next copy
    EXPECT_EQ(QDir(folder()).entryList({QStringLiteral(".MassNote.mdb.v*")}, QDir::Files | QDir::Hidden).join(u' ').toStdString(),
              "");
    RawDb copy(r.backupFile);
    EXPECT_EQ(copy.text(QStringLiteral("select DBVersion from s_DBInfo")), QStringLiteral("3.0"));
    EXPECT_EQ(copy.text(QStringLiteral("select count(*) from Filler")), QStringLiteral("4000"));
    EXPECT_EQ(copy.text(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
}

// The progress is told before the first change and after every part; a database
// with nothing to do tells nothing.
TEST_F(Upgrade, ProgressIsToldFromBeforeTheFirstStep)
{
    makeV30();
    std::vector<std::pair<int, int>> told;
    bool copyExisted = true;
    auto o = options();
    o.progress = [&](int done, int total) {
        if (told.empty())
            copyExisted = !backups().isEmpty();
        told.emplace_back(done, total);
    };
    int toldBeforeFirstStep = -1;
    o.beforeCommit = [&](const QString&) {
        if (toldBeforeFirstStep < 0)
            toldBeforeFirstStep = int(told.size());
    };
    const UpgradeResult r = upgrade(o);
    ASSERT_EQ(r.status, Status::Upgraded) << r.message.toStdString();
    ASSERT_FALSE(told.empty());
    EXPECT_FALSE(copyExisted); // before the safety copy
    EXPECT_EQ(told.front().first, 0);
    EXPECT_GE(toldBeforeFirstStep, 1);
    const int total = told.front().second;
    EXPECT_EQ(int(told.size()), 1 + int(r.done.size()));
    for (size_t i = 1; i < told.size(); ++i) {
        EXPECT_EQ(told[i].second, total);
        EXPECT_GE(told[i].first, told[i - 1].first);
        EXPECT_LE(told[i].first, total);
    }

    told.clear();
    EXPECT_EQ(upgrade(o).status, Status::UpToDate);
    EXPECT_TRUE(told.empty());
}

} // namespace
