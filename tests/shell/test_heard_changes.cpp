// Change notices heard from SQLite: every row a statement writes tells its entity with
// the id its table's entry names, once per entity and kind at the commit, never after
// a rollback; whatever wrote it (a rule, raw SQL, a trigger, another connection).
#include "Changes.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "NoticeLog.h"
#include "SchemaDef.h"
#include "Savepoint.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

struct HeardNotice {
    qv::Entity entity;
    QList<qint64> ids;
    qv::ChangeKind kind;
};

class HeardWrites : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        m_connection = QObject::connect(&qv::changes(), &qv::ChangeNotifier::changed,
                                        [this](qv::Entity e, const QList<qint64>& ids, qv::ChangeKind k) {
                                            heard.append({e, ids, k});
                                        });
    }
    void TearDown() override
    {
        QObject::disconnect(m_connection);
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    qint64 exec(const QString& sql, const QVariantList& params = {})
    {
        return qv::db::run(db(), sql, params).lastInsertId().toLongLong();
    }
    int number(const QString& sql, const QVariantList& params = {})
    {
        return qv::db::scalar(db(), sql, params).toInt();
    }
    // The notices of an entity heard so far, as "kind:ids" with the ids sorted.
    QStringList of(qv::Entity e) const
    {
        QStringList out;
        for (const HeardNotice& n : heard) {
            if (n.entity != e)
                continue;
            QList<qint64> ids = n.ids;
            std::sort(ids.begin(), ids.end());
            QStringList t;
            for (qint64 id : ids)
                t << QString::number(id);
            out << u"%1:%2"_s.arg(int(n.kind)).arg(t.join(u','));
        }
        return out;
    }
    QList<HeardNotice> heard;
    QMetaObject::Connection m_connection;
};

QString kindIds(qv::ChangeKind k, int id) { return u"%1:%2"_s.arg(int(k)).arg(id); }

// One table of an entity: how a row is added by raw SQL (after the set-up its row
// needs) and the id the notice must name for it.
struct HeardTableCase {
    const char* table;
    qv::Entity entity;
    const char* setUp; // rows the row needs, or nullptr
    const char* insert;
    const char* idOfRow; // the id named, from the row (rowid ?)
    bool partOfRecord;   // the id names the record the row is part of: always Changed
};

const HeardTableCase kHeardTables[] = {
    {"S_CustomInfo", qv::Entity::Customer, nullptr, "insert into S_CustomInfo (nodeId, CustomName) values (1, 'x')",
     "select CustomId from S_CustomInfo where rowid = ?", false},
    {"S_MONEYLOG2", qv::Entity::Customer, "insert into S_CustomInfo (nodeId, CustomName) values (1, 'm')",
     "insert into S_MONEYLOG2 (CUSTOMID, CHARGEMONEY) values ((select max(CustomId) from S_CustomInfo), 5)",
     "select CUSTOMID from S_MONEYLOG2 where rowid = ?", true},
    {"S_ClassType", qv::Entity::Directory, nullptr, "insert into S_ClassType (prentId, nodeName) values (0, 'd')",
     "select ClassId from S_ClassType where rowid = ?", false},
    {"S_CustomHistory", qv::Entity::ContactRecord, nullptr,
     "insert into S_CustomHistory (CustomId, recNo, recSubject) values (1, '0000001', 's')",
     "select CHistoryID from S_CustomHistory where rowid = ?", false},
    {"s_telRecord", qv::Entity::Call, nullptr, "insert into s_telRecord (customId, FileName) values (1, 'f')",
     "select TelRecordID from s_telRecord where rowid = ?", false},
    {"s_smslog", qv::Entity::SentSms, nullptr, "insert into s_smslog (MobileNo, SmsInfo) values ('13800000000', 'm')",
     "select SmsLogID from s_smslog where rowid = ?", false},
    {"receive_Sms", qv::Entity::ReceivedSms, nullptr,
     "insert into receive_Sms (MobileNo, sms_content) values ('13800000000', 'm')",
     "select sms_id from receive_Sms where rowid = ?", false},
    {"Events", qv::Entity::Reminder, nullptr, "insert into Events (Description) values ('e')",
     "select RecordID from Events where rowid = ?", false},
    {"S_SaleMaster", qv::Entity::Sale, nullptr, "insert into S_SaleMaster (SaleNo, CustomID) values ('202401010001', 1)",
     "select SaleMasterID from S_SaleMaster where rowid = ?", false},
    {"S_SaleSlave", qv::Entity::Sale, "insert into S_SaleMaster (SaleNo) values ('202401010002')",
     "insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount) values ('202401010002', 1, 1)",
     "select SaleMasterID from S_SaleMaster join S_SaleSlave using (SaleNo) where S_SaleSlave.rowid = ?", true},
    {"S_RECIEVELIST", qv::Entity::Sale, "insert into S_SaleMaster (SaleNo) values ('202401010003')",
     "insert into S_RECIEVELIST (SaleNo, RECIEVEMONEY) values ('202401010003', 3)",
     "select SaleMasterID from S_SaleMaster join S_RECIEVELIST using (SaleNo) where S_RECIEVELIST.rowid = ?", true},
    {"S_GoodsLib", qv::Entity::Goods, nullptr, "insert into S_GoodsLib (GoodsTypeId, GoodsName) values (1, 'g')",
     "select GoodsLibId from S_GoodsLib where rowid = ?", false},
    {"S_GOODSSPLITSETUP", qv::Entity::Goods, nullptr,
     "insert into S_GOODSSPLITSETUP (BIGGOODSID, SMALLGOODSID, SPLITNUM) values (7, 8, 10)",
     "select BIGGOODSID from S_GOODSSPLITSETUP where rowid = ?", true},
    {"S_BuyMaster", qv::Entity::BuyBill, nullptr, "insert into S_BuyMaster (BuyNo) values ('202401010001')",
     "select BuyMasterID from S_BuyMaster where rowid = ?", false},
    {"S_BuySlave", qv::Entity::BuyBill, "insert into S_BuyMaster (BuyNo) values ('202401010002')",
     "insert into S_BuySlave (BuyNo, GoodsLibId) values ('202401010002', 1)",
     "select BuyMasterID from S_BuyMaster join S_BuySlave using (BuyNo) where S_BuySlave.rowid = ?", true},
    {"S_BUYPAYLIST", qv::Entity::BuyBill, "insert into S_BuyMaster (BuyNo) values ('202401010003')",
     "insert into S_BUYPAYLIST (BUYNO, BUYPAYMONEY) values ('202401010003', 2)",
     "select BuyMasterID from S_BuyMaster, S_BUYPAYLIST where S_BuyMaster.BuyNo = S_BUYPAYLIST.BUYNO and "
     "S_BUYPAYLIST.rowid = ?",
     true},
    {"S_GoodsProvider", qv::Entity::Provider, nullptr, "insert into S_GoodsProvider (GProviderName) values ('p')",
     "select GProviderID from S_GoodsProvider where rowid = ?", false},
    {"S_PayoutList", qv::Entity::Payout, nullptr, "insert into S_PayoutList (PayoutName, PayoutMoney) values ('p', 1)",
     "select PayoutListID from S_PayoutList where rowid = ?", false},
    {"S_IncomeList", qv::Entity::Income, nullptr, "insert into S_IncomeList (IncomeName, IncomeMoney) values ('i', 1)",
     "select IncomeListId from S_IncomeList where rowid = ?", false},
    {"S_Sms", qv::Entity::SmsTemplate, nullptr, "insert into S_Sms (ClassId, SmsContent) values (1, 't')",
     "select SmsID from S_Sms where rowid = ?", false},
    {"Ready_sms", qv::Entity::Outbox, nullptr, "insert into Ready_sms (SmsInfo, MobileNo) values ('t', '13800000000')",
     "select readySmsId from Ready_sms where rowid = ?", false},
    {"S_User", qv::Entity::User, nullptr, "insert into S_User (user_name) values ('u')",
     "select User_Id from S_User where rowid = ?", false},
    {"s_CustomType", qv::Entity::CustomerType, nullptr, "insert into s_CustomType (CustomType) values ('t')",
     "select TypeId from s_CustomType where rowid = ?", false},
    {"S_NotesDes", qv::Entity::Notebook, nullptr, "insert into S_NotesDes (NotesTypeId, NotesSubject) values (1, 's')",
     "select NotesDesId from S_NotesDes where rowid = ?", false},
    {"S_ChatType", qv::Entity::ChatPhrase, nullptr, "insert into S_ChatType (parentId, nodeName) values (0, 'c')",
     "select ClassId from S_ChatType where rowid = ?", false},
    {"s_PrintCoverTemp", qv::Entity::Envelope, nullptr, "insert into s_PrintCoverTemp (CustomId) values (1)",
     "select PrintCoverTempID from s_PrintCoverTemp where rowid = ?", false},
};

TEST_F(HeardWrites, EveryTableOfTheSchemaTellsAnEntityOrSaysNone)
{
    EXPECT_EQ(qv::db::tablesWithoutNotice(db()), QStringList{});
    // every entry with an entity names a column of its table
    const QHash<QString, qv::db::TableNotice> map = qv::tableNotices();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it->entity < 0)
            continue;
        const QSqlRecord columns = db().record(it.key());
        EXPECT_FALSE(columns.isEmpty()) << "no table " << it.key().toStdString();
        EXPECT_TRUE(columns.contains(it->idColumn)) << it.key().toStdString() << "." << it->idColumn.toStdString();
    }
    // the program's tables are all in it (the map names no table of its own invention)
    for (const qv::schema::Table& t : qv::schema::programSchema().tables)
        EXPECT_TRUE(map.contains(t.name)) << t.name.toStdString();
    // and the connections set up here hear their writes
    EXPECT_TRUE(qv::db::hearsWrites(db()));
}

TEST_F(HeardWrites, ARawWriteOfEveryEntityIsHeardOnceWithItsIdsAtTheCommitAndNeverAfterARollback)
{
    for (const HeardTableCase& c : kHeardTables) {
        SCOPED_TRACE(c.table);
        const QString table = QString::fromLatin1(c.table);
        if (c.setUp)
            exec(QString::fromLatin1(c.setUp));
        heard.clear();
        // outside a transaction: its own transaction, told as the statement returns
        const qint64 rowid = exec(QString::fromLatin1(c.insert));
        const int id = number(QString::fromLatin1(c.idOfRow), {rowid});
        const qv::ChangeKind added = c.partOfRecord ? qv::ChangeKind::Changed : qv::ChangeKind::Added;
        const qv::ChangeKind removed = c.partOfRecord ? qv::ChangeKind::Changed : qv::ChangeKind::Removed;
        EXPECT_EQ(of(c.entity), QStringList{kindIds(added, id)});

        // in a transaction that rolls back: nothing, neither before nor after
        heard.clear();
        const QString update = u"update %1 set rowid = rowid where rowid = ?"_s.arg(table);
        {
            qv::db::Transaction t(db());
            exec(update, {rowid});
            exec(update, {rowid});
        }
        EXPECT_EQ(of(c.entity), QStringList{});

        // in one that commits: nothing before the commit, then once
        {
            qv::db::Transaction t(db());
            exec(update, {rowid});
            exec(update, {rowid});
            EXPECT_EQ(of(c.entity), QStringList{});
            t.commit();
        }
        EXPECT_EQ(of(c.entity), QStringList{kindIds(qv::ChangeKind::Changed, id)});

        // a delete names the row as it was
        heard.clear();
        {
            qv::db::Transaction t(db());
            exec(u"delete from %1 where rowid = ?"_s.arg(table), {rowid});
            t.commit();
        }
        EXPECT_EQ(of(c.entity), QStringList{kindIds(removed, id)});
    }
}

// A write straight on the driver, outside the program's statements and transactions,
// is told after its commit, never from inside SQLite's commit hook: a receiver that
// reads the database there would use the connection in the middle of the commit.
TEST_F(HeardWrites, AWriteStraightOnTheDriverIsToldAfterItsCommit)
{
    int readInReceiver = -1;
    const auto reader = QObject::connect(&qv::changes(), &qv::ChangeNotifier::changed, [&](qv::Entity e) {
        if (e == qv::Entity::Provider)
            readInReceiver = number(u"select count(*) from S_GoodsProvider"_s);
    });
    QSqlQuery q(db());
    ASSERT_TRUE(q.exec(u"insert into S_GoodsProvider (GProviderName) values ('straight')"_s));
    const int id = q.lastInsertId().toInt();
    EXPECT_TRUE(of(qv::Entity::Provider).isEmpty()) << "told inside the commit";
    qvtest::pumpEvents();
    QObject::disconnect(reader);
    EXPECT_EQ(of(qv::Entity::Provider), QStringList{kindIds(qv::ChangeKind::Added, id)});
    EXPECT_EQ(readInReceiver, 1);
}

TEST_F(HeardWrites, SqlNoRuleExpectedIsHeardToo)
{
    exec(u"insert into S_GoodsProvider (GProviderName) values ('a')"_s);
    exec(u"insert into S_GoodsProvider (GProviderName) values ('b')"_s);
    const QList<int> all = [this] {
        QList<int> ids;
        qv::db::readRows(db(), u"select GProviderID from S_GoodsProvider order by 1"_s, {},
                         [&](const qv::db::RowView& r) { ids << r.toInt(0); });
        return ids;
    }();

    // INSERT ... SELECT: every row it made
    heard.clear();
    exec(u"insert into S_GoodsProvider (GProviderName) select GProviderName || '2' from S_GoodsProvider"_s);
    ASSERT_EQ(of(qv::Entity::Provider).size(), 1);
    EXPECT_EQ(heard.first().ids.size(), all.size());

    // DELETE with no WHERE (SQLite would empty the table without visiting its rows)
    heard.clear();
    const int count = number(u"select count(*) from S_GoodsProvider"_s);
    exec(u"delete from S_GoodsProvider"_s);
    ASSERT_EQ(of(qv::Entity::Provider).size(), 1);
    EXPECT_EQ(heard.first().kind, qv::ChangeKind::Removed);
    EXPECT_EQ(heard.first().ids.size(), count);

    // a trigger's rows: the customers' number index keeps its changed keys through one
    heard.clear();
    exec(u"insert into S_CustomInfo (nodeId, CustomName, mobileNo) values (1, 't', '13900000000')"_s);
    EXPECT_EQ(of(qv::Entity::Customer).size(), 1);
    EXPECT_EQ(heard.size(), 1) << "the index's own tables tell nothing";

    // a part rolled back to its savepoint is not told, the rest is
    heard.clear();
    {
        qv::db::Transaction t(db());
        exec(u"insert into S_IncomeList (IncomeName) values ('kept')"_s);
        {
            qv::db::Savepoint part(db());
            exec(u"insert into S_PayoutList (PayoutName) values ('undone')"_s);
        }
        t.commit();
    }
    EXPECT_EQ(of(qv::Entity::Income).size(), 1);
    EXPECT_EQ(of(qv::Entity::Payout), QStringList{});
}

// A transaction that goes on past a statement SQLite undid, and commits: the notices
// name the rows stored, never those the undone statement wrote before it failed nor
// those a ROLLBACK TO written as SQL took back; an id is told as SQLite keeps it, also
// above 2^31. Each case runs its statements in one transaction (a refused one caught,
// as a caller that goes on does), then commits; the Income notices after the commit
// must name exactly the incomes then in the table.
TEST_F(HeardWrites, TheNoticesAfterACommitNameOnlyTheRowsStored)
{
    struct Statement {
        const char16_t* sql;
        bool refused = false; // SQLite refuses it: the error is caught and the transaction goes on
    };
    const struct {
        const char* name;
        std::vector<Statement> statements;
        QList<qint64> added; // the incomes the notice must name, stored
    } cases[] = {
        {"a multi-row insert refused by the unique key at its last row",
         {{u"insert into S_IncomeList (IncomeListId, IncomeName) values (900001, 'a'), (900002, 'b'), (900001, 'c')",
           true}},
         {}},
        {"the refused insert between two that are stored",
         {{u"insert into S_IncomeList (IncomeListId, IncomeName) values (900010, 'kept')"},
          {u"insert into S_IncomeList (IncomeListId, IncomeName) values (900011, 'a'), (900010, 'twice')", true},
          {u"insert into S_IncomeList (IncomeListId, IncomeName) values (900012, 'kept too')"}},
         {900010, 900012}},
        {"a multi-row update refused at its second row",
         {{u"insert into S_IncomeList (IncomeListId, IncomeName) values (900020, 'x'), (900022, 'y'), (900023, 'z')"},
          {u"update S_IncomeList set IncomeListId = IncomeListId + 1 where IncomeListId in (900020, 900022)", true}},
         {900020, 900022, 900023}},
        {"ROLLBACK TO written as SQL, then RELEASE",
         {{u"insert into S_IncomeList (IncomeListId, IncomeName) values (900030, 'before')"},
          {u"SAVEPOINT part"},
          {u"insert into S_IncomeList (IncomeListId, IncomeName) values (900031, 'undone'), (900032, 'undone')"},
          {u"ROLLBACK TO part"},
          {u"RELEASE part"},
          {u"insert into S_IncomeList (IncomeListId, IncomeName) values (900033, 'after')"}},
         {900030, 900033}},
        {"ROLLBACK TO an outer savepoint past a released inner one, spelled otherwise",
         {{u"savepoint \"Outer\""},
          {u"insert into S_IncomeList (IncomeListId, IncomeName) values (900040, 'undone')"},
          {u"SAVEPOINT inner_part"},
          {u"insert into S_IncomeList (IncomeListId, IncomeName) values (900041, 'undone')"},
          {u"RELEASE SAVEPOINT inner_part"},
          {u"/* back */ rollback transaction to savepoint OUTER"},
          {u"insert into S_IncomeList (IncomeListId, IncomeName) values (900042, 'kept')"},
          {u"release outer"}},
         {900042}},
        {"ROLLBACK TO a savepoint that stays open and is rolled back to again",
         {{u"SAVEPOINT again"},
          {u"insert into S_IncomeList (IncomeListId, IncomeName) values (900050, 'undone')"},
          {u"ROLLBACK TO again"},
          {u"insert into S_IncomeList (IncomeListId, IncomeName) values (900051, 'kept')"},
          {u"RELEASE again"}},
         {900051}},
        {"an id above 2^31",
         {{u"insert into S_IncomeList (IncomeListId, IncomeName) values (3000000000, 'big')"},
          {u"insert into S_IncomeList (IncomeListId, IncomeName) values (3000000001, 'a'), (3000000000, 'again')",
           true}},
         {3000000000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec(u"delete from S_IncomeList where IncomeListId >= 900000"_s);
        qvtest::NoticeLog log;
        {
            qv::db::Transaction t(db());
            for (const Statement& st : c.statements) {
                const QString sql = QString::fromUtf16(st.sql);
                if (!st.refused) {
                    exec(sql);
                    continue;
                }
                try {
                    exec(sql);
                    ADD_FAILURE() << "not refused: " << sql.toStdString();
                } catch (const qv::db::DbError& e) {
                    EXPECT_TRUE(e.isConstraint()) << e.text().toStdString();
                }
            }
            EXPECT_TRUE(log.notices.isEmpty()) << "a notice before the commit";
            t.commit();
        }
        QList<qint64> stored;
        qv::db::readRows(db(), u"select IncomeListId from S_IncomeList where IncomeListId >= 900000 order by 1"_s, {},
                         [&](const qv::db::RowView& r) { stored << r.toInt64(0); });
        EXPECT_EQ(stored, c.added);
        QList<qint64> told = log.ids(qv::Entity::Income, qv::ChangeKind::Added).values();
        std::sort(told.begin(), told.end());
        EXPECT_EQ(told, c.added);
        EXPECT_TRUE(log.ids(qv::Entity::Income, qv::ChangeKind::Changed).isEmpty());
        EXPECT_TRUE(log.ids(qv::Entity::Income, qv::ChangeKind::Removed).isEmpty());
    }
}

TEST_F(HeardWrites, WritesOfAnotherConnectionOrThreadOfTheProcessAreHeard)
{
    // another connection of the program's thread on the same file
    {
        QString error;
        ASSERT_TRUE(qv::db::openExisting(u"heard_other"_s, dm->databaseFile(), &error)) << error.toStdString();
        QSqlDatabase other = QSqlDatabase::database(u"heard_other"_s, false);
        EXPECT_TRUE(qv::db::hearsWrites(other));
        const qint64 id =
            qv::db::run(other, u"insert into S_GoodsProvider (GProviderName) values ('o')"_s).lastInsertId().toLongLong();
        EXPECT_EQ(of(qv::Entity::Provider), QStringList{kindIds(qv::ChangeKind::Added, int(id))});
        other.close();
    }
    QSqlDatabase::removeDatabase(u"heard_other"_s);

    // a worker thread's connection: told on the program's thread
    heard.clear();
    qint64 workerId = -1;
    const QString file = dm->databaseFile();
    QThread* worker = QThread::create([&] {
        {
            QString error;
            if (!qv::db::openExisting(u"heard_worker"_s, file, &error))
                return;
            QSqlDatabase w = QSqlDatabase::database(u"heard_worker"_s, false);
            qv::db::Transaction t(w);
            workerId = qv::db::run(w, u"insert into S_IncomeList (IncomeName) values ('w')"_s).lastInsertId().toLongLong();
            t.commit();
            w.close();
        }
        QSqlDatabase::removeDatabase(u"heard_worker"_s);
    });
    worker->start();
    worker->wait();
    delete worker;
    ASSERT_GT(workerId, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(of(qv::Entity::Income), QStringList{kindIds(qv::ChangeKind::Added, int(workerId))});
}

// A connection's hearing ends with it: closing frees its state (in a worker thread,
// connection after connection, also one closed in the middle of a transaction,
// whose rows are never told), and a connection closed and opened again under its
// name hears its writes through a state of its own.
TEST_F(HeardWrites, AClosedConnectionLeavesNoHearingBehind)
{
    const int before = qv::db::heardStatesForTest();
    const QString file = dm->databaseFile();
    int opened = 0;
    QThread* worker = QThread::create([&] {
        for (int i = 0; i < 40; ++i) {
            {
                if (!qv::db::openExisting(u"heard_cycle"_s, file, nullptr))
                    return;
                QSqlDatabase w = QSqlDatabase::database(u"heard_cycle"_s, false);
                if (!qv::db::hearsWrites(w))
                    return;
                ++opened;
                if (i % 2 == 0) {
                    qv::db::Transaction t(w);
                    qv::db::run(w, u"insert into S_IncomeList (IncomeName) values ('c')"_s);
                    t.commit();
                } else {
                    // closed with the transaction open: SQLite rolls it back
                    qv::db::run(w, u"begin"_s);
                    qv::db::run(w, u"insert into S_PayoutList (PayoutName) values ('never')"_s);
                }
                w.close();
            }
            QSqlDatabase::removeDatabase(u"heard_cycle"_s);
        }
    });
    worker->start();
    worker->wait();
    delete worker;
    ASSERT_EQ(opened, 40);
    EXPECT_EQ(qv::db::heardStatesForTest(), before);
    QCoreApplication::processEvents();
    EXPECT_EQ(of(qv::Entity::Income).size(), 20);
    EXPECT_TRUE(of(qv::Entity::Payout).isEmpty());

    // closed and opened again under the same name, on this thread
    heard.clear();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QString error;
        ASSERT_TRUE(qv::db::openExisting(u"heard_again"_s, file, &error)) << error.toStdString();
        QSqlDatabase again = QSqlDatabase::database(u"heard_again"_s, false);
        EXPECT_EQ(qv::db::heardStatesForTest(), before + 1);
        const qint64 id =
            qv::db::run(again, u"insert into S_GoodsProvider (GProviderName) values ('a')"_s).lastInsertId().toLongLong();
        EXPECT_EQ(of(qv::Entity::Provider), QStringList{kindIds(qv::ChangeKind::Added, int(id))});
        heard.clear();
        again.close();
        EXPECT_EQ(qv::db::heardStatesForTest(), before);
    }
    QSqlDatabase::removeDatabase(u"heard_again"_s);
    EXPECT_EQ(qv::db::heardStatesForTest(), before);
}

} // namespace
