// The phone's contacts added to the customers: the columns each contact fills, the
// duplicate tests against the customers stored before the import, the window
// "将手机通讯录导入到系统中" through its opening, and a process killed while importing.
#include "DatabaseTest.h"

#include "CustomerOpeners.h"
#include "CustomerRecord.h"
#include "ImportNokiaPB.h"
#include "PhoneBookImport.h"

#include "Db.h"
#include "DirTree.h"
#include "LineGrid.h"
#include "PhoneContacts.h"
#include "TextOps.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using qv::PhoneContact;

namespace {

// Builds contacts and follows them through the import at three levels: the import functions called
// directly, the window that calls them, and a child process killed at chosen steps. The fixtures
// start from known customers, so each expected count is what was stored before plus the contacts
// that are no duplicates. A window test queues its message box answers first, then opens the
// window and acts on it from a timer. Whatever the level, a failed or broken import has to leave
// the customer count as it was.
PhoneContact contact(const QString& name, const QString& mobile, const QString& worktel = {},
                     const QString& nomaltel = {})
{
    PhoneContact c;
    c[PhoneContact::customname] = name;
    c[PhoneContact::mobileno] = mobile;
    c[PhoneContact::worktel] = worktel;
    c[PhoneContact::nomaltel] = nomaltel;
    return c;
}

class PhoneBookImportTest : public qvtest::DatabaseTest {
protected:
    // Customer 1 is what the duplicate tests compare with: one mobile, and a phone text holding
    // two numbers split by a blank, so a match has to find a number inside the text.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::db::run(db(), u"insert into S_ClassType (ClassId, nodeName, prentId) values (21, '同事', 0)"_s);
        qv::db::run(db(), u"insert into S_CustomInfo (CustomId, nodeId, CustomName, mobileNo, ContactTel) "
                          u"values (1, 21, '张三', '13800000001', '0571-88001234 66001122')"_s);
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    int customers() { return qvtest::countRowsIn(dm->databaseFile(), u"S_CustomInfo"_s); }
};

// Nearly every field gets a value of its own, so a value written to the wrong column shows up in
// the comparison below.
TEST_F(PhoneBookImportTest, ContactColumns)
{
    PhoneContact c;
    const std::pair<PhoneContact::Field, QString> values[] = {
        {PhoneContact::birthday, u"1980-05-01"_s}, {PhoneContact::companyname, u"A&B"_s},
        {PhoneContact::position, u"经理"_s},       {PhoneContact::nickname, u"小王"_s},
        {PhoneContact::customname, u"A&B O'Neil <x>"_s}, {PhoneContact::nomaltel, u"1"_s},
        {PhoneContact::worktel, u"2"_s},           {PhoneContact::hometel, u"3"_s},
        {PhoneContact::mobileno, u"13800138000"_s}, {PhoneContact::customfax, u"4"_s},
        {PhoneContact::street, u"路"_s},           {PhoneContact::city, u"杭州"_s},
        {PhoneContact::state, u"浙江"_s},          {PhoneContact::email, u"a@b.c"_s},
        {PhoneContact::web, u"w.cn"_s},            {PhoneContact::notes, u"备注"_s}};
    for (const auto& [f, v] : values)
        c[f] = v;
    const qv::customers::ContactImportResult r = qv::customers::importContacts(db(), 21, {c});
    ASSERT_EQ(r.added, 1);
    const qv::customers::CustomerRecord got = qv::customers::loadCustomer(db(), r.customIds.first());
    EXPECT_EQ(got.nodeId, 21);
    EXPECT_EQ(got.customName, u"A&B O'Neil <x>"_s); // plain, not escaped
    EXPECT_EQ(got.customCompany, u"A&B"_s);
    EXPECT_EQ(got.customBirth.date(), QDate(1980, 5, 1));
    // The common, work and home phones are joined in that order with one blank between them; empty
    // ones keep their blanks, as the contact without numbers shows further down.
    EXPECT_EQ(got.contactTel, u"1 2 3"_s);
    EXPECT_EQ(got.mobileNo, u"13800138000"_s);
    // The carrier is not part of the contact; it is worked out from the mobile number during the
    // import.
    EXPECT_EQ(got.mobileType, GetMobileCarrier(u"13800138000"_s));
    EXPECT_EQ(got.myField10, u"小王"_s);
    EXPECT_EQ(got.contactFax, u"4"_s);
    EXPECT_EQ(got.companyAddress, u"路"_s);
    EXPECT_EQ(got.customCity, u"杭州"_s);
    EXPECT_EQ(got.customProvince, u"浙江"_s);
    EXPECT_EQ(got.contactEmail, u"a@b.c"_s);
    EXPECT_EQ(got.customWeb, u"w.cn"_s);
    EXPECT_EQ(got.myField11, u"备注"_s);
    // no mobile: no carrier, both blanks of the phone text
    const auto r2 = qv::customers::importContacts(db(), 21, {contact(u"无号"_s, {})});
    const auto none = qv::customers::loadCustomer(db(), r2.customIds.first());
    EXPECT_TRUE(none.mobileType.isEmpty());
    EXPECT_EQ(none.contactTel, u"  "_s);
}

// A mobile number decides alone: a stored one makes a duplicate under any name, and a new one
// makes none even when name and work phone match. Without a mobile, the name and a phone must both
// belong to the same customer. When both phones are given the common one counts, so 66001122 is
// found although 99999999 is not held.
TEST_F(PhoneBookImportTest, DuplicatesAgainstTheStoredCustomers)
{
    struct Case {
        const char* name;
        PhoneContact c;
        bool duplicate;
    };
    // In the pattern case, 8800_234 would match the stored 88001234 if the underscore stood for
    // one character, as it does in an SQL LIKE; it has to be compared literally.
    const std::vector<Case> cases{
        {"mobile stored, whatever the name", contact(u"别人"_s, u"13800000001"_s), true},
        {"only a company phone held by a customer of that name", contact(u"张三"_s, {}, u"88001234"_s), true},
        {"common phone first", contact(u"张三"_s, {}, u"99999999"_s, u"66001122"_s), true},
        {"same phone, other name", contact(u"李四"_s, {}, u"88001234"_s), false},
        {"same name, phone not held", contact(u"张三"_s, {}, u"77001234"_s), false},
        {"neither number", contact(u"张三"_s, {}), false},
        {"a pattern character is no wildcard", contact(u"张三"_s, {}, u"8800_234"_s), false},
        {"a new mobile", contact(u"张三"_s, u"13900000009"_s, u"88001234"_s), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qv::customers::isStoredContact(db(), c.c), c.duplicate);
    }
    // two equal contacts of one download are both imported; a stored one is skipped
    const auto r = qv::customers::importContacts(
        db(), 21, {contact(u"新"_s, u"13700000001"_s), contact(u"新"_s, u"13700000001"_s), cases[0].c});
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(r.duplicates, 1);
    EXPECT_EQ(qv::customers::contactImportSummary(r), u"导入记录数：2\r\n\r\n重复记录1条没有导入。"_s);
    // With zero duplicates the summary ends after the count, without the blank line and second
    // sentence.
    EXPECT_EQ(qv::customers::contactImportSummary({3, 0, {}}), u"导入记录数：3"_s);
}

// The good contact comes first on purpose: its row would remain if contacts were committed one by
// one. The 300-character name of the second makes the import throw, and the count must then equal
// the one taken before.
TEST_F(PhoneBookImportTest, AFailureImportsNothing)
{
    const int before = customers();
    PhoneContact tooLong = contact(QString(300, u'长'), u"13700000002"_s);
    EXPECT_THROW(qv::customers::importContacts(db(), 21, {contact(u"好"_s, u"13700000001"_s), tooLong}),
                 qv::db::DbError);
    EXPECT_EQ(customers(), before);
}

// Adds the registered openers to the stored customers, since the window is reached through
// qv::openWindow and not constructed here.
class ImportWindowTest : public PhoneBookImportTest {
protected:
    void SetUp() override
    {
        PhoneBookImportTest::SetUp();
        qv::customers::registerCustomerOpeners();
    }
    void TearDown() override
    {
        // Cleared before the base class takes the database down, so no opener stays registered for
        // a later test.
        qv::clearOpeners();
        PhoneBookImportTest::TearDown();
    }
    // Opens the import through its opening; the window is handed to act once shown.
    qv::OpenImportNokiaPB::Result open(const qv::PhoneContacts& contacts, std::function<void(TFImportNokiaPB*)> act)
    {
        // Queued before openWindow, which gives its result only once the window is done with. Each
        // act therefore has to bring the window to its end: by an import that succeeds, or by
        // reject() after a refusal, a No or a failure.
        QTimer::singleShot(0, [act] {
            for (QWidget* t : QApplication::topLevelWidgets())
                if (auto* w = qobject_cast<TFImportNokiaPB*>(t); w && w->isVisible()) {
                    act(w);
                    return;
                }
        });
        return qv::openWindow(qv::OpenImportNokiaPB{.contacts = contacts});
    }
};

// Of the three contacts, the second has the mobile of the stored customer and is skipped. The
// third has no number at all, which makes no duplicate, so two are added and one is counted as a
// duplicate.
TEST_F(ImportWindowTest, ImportsIntoTheChosenDirectory)
{
    const qv::PhoneContacts contacts{contact(u"A&B O'Neil <x>"_s, u"13800138000"_s, u"01066001122"_s),
                                     contact(u"张三"_s, u"13800000001"_s), contact(u"王"_s, {})};
    boxes->answer(qv::MbResult::Yes); // the question
    boxes->expect();                  // the summary
    const auto r = open(contacts, [](TFImportNokiaPB* w) {
        EXPECT_EQ(qvtest::child<QLabel>(w, "L_count")->text(), u"记录数：3"_s);
        EXPECT_EQ(qvtest::child<QLineEdit>(w, "E_dir")->text(), u"我的朋友"_s);
        auto* grid = qvtest::child<QTableView>(w, "DBG_contacts");
        const auto* m = grid->model();
        // The grid lists what came from the phone, the later duplicate included; duplicates are
        // sorted out only when the import runs.
        EXPECT_EQ(m->rowCount(), 3);
        EXPECT_EQ(m->data(m->index(0, 0)).toString(), u"A&B O'Neil <x>"_s);
        EXPECT_TRUE(grid->isColumnHidden(4));  // 常用电话
        EXPECT_TRUE(grid->isColumnHidden(13)); // 生日
        EXPECT_EQ(m->headerData(10, Qt::Horizontal).toString(), u"工作传真"_s);
        w->resize(1100, 420);
        qvtest::shot(w, "import_nokia_pb");
        qvtest::child<QPushButton>(w, "BB_import")->click();
    });
    EXPECT_TRUE(r.imported);
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(r.duplicates, 1);
    // Stops the test here if a box is lacking, because the next lines index into the calls.
    ASSERT_GE(boxes->calls().size(), 2u);
    EXPECT_EQ(boxes->calls()[0].text, u"确实要将手机通讯薄导入到目录\"我的朋友\"中去吗？"_s);
    EXPECT_EQ(boxes->calls()[1].text, u"导入记录数：2\r\n\r\n重复记录1条没有导入。"_s);
    // the template's "我的朋友", chosen at first
    QSqlQuery q = qv::db::run(db(), u"select nodeName from S_CustomInfo join S_ClassType on ClassId = nodeId "
                                    u"where CustomName = ?"_s,
                              {u"A&B O'Neil <x>"_s});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), u"我的朋友"_s);
}

// Three ways to end without an import, each with its own opening: the question answered with No,
// an empty contact list, and no directory selected. The last two are told by a message.
TEST_F(ImportWindowTest, RefusalsAndNo)
{
    // no: nothing imported
    boxes->answer(qv::MbResult::No);
    const int before = customers();
    auto r = open({contact(u"新"_s, u"13700000001"_s)}, [](TFImportNokiaPB* w) {
        qvtest::child<QPushButton>(w, "BB_import")->click();
        w->reject();
    });
    EXPECT_FALSE(r.imported);
    EXPECT_EQ(customers(), before);
    // no contacts
    boxes->clear();
    boxes->expect();
    r = open({}, [](TFImportNokiaPB* w) {
        qvtest::child<QPushButton>(w, "BB_import")->click();
        w->reject();
    });
    EXPECT_TRUE(boxes->saw(u"没有记录！"_s));
    // no directory chosen
    boxes->clear();
    boxes->expect();
    r = open({contact(u"新"_s, u"13700000001"_s)}, [](TFImportNokiaPB* w) {
        // The tree opens with a directory already chosen, so the choice has to be taken away to
        // reach this refusal.
        qvtest::child<TDirTree>(w, "DBTV_dir")->setCurrentItem(nullptr);
        qvtest::child<QPushButton>(w, "BB_import")->click();
        w->reject();
    });
    EXPECT_TRUE(boxes->saw(u"请选择要导入的目录！"_s));
    EXPECT_EQ(customers(), before);
}

// The same pair of a good and a too long contact as in the direct test, now through the window:
// the error must end as a message and not escape the click.
TEST_F(ImportWindowTest, AFailedImportShowsItsTextAndImportsNothing)
{
    const int before = customers();
    boxes->answer(qv::MbResult::Yes); // the question
    boxes->expect();                  // the failure
    const auto r = open({contact(u"好"_s, u"13700000001"_s), contact(QString(300, u'长'), u"13700000002"_s)},
                        [](TFImportNokiaPB* w) {
                            qvtest::child<QPushButton>(w, "BB_import")->click();
                            w->reject();
                        });
    EXPECT_FALSE(r.imported);
    // Exactly the question and the failure; a summary after the failure would make a third box.
    ASSERT_EQ(boxes->calls().size(), 2u);
    // Only the opening words are compared, leaving the rest of the message free.
    EXPECT_TRUE(boxes->calls()[1].text.startsWith(u"无法导入手机通讯录。"_s)) << boxes->calls()[1].text.toStdString();
    EXPECT_EQ(customers(), before);
}

class PhoneBookImportKill : public qvtest::DatabaseTest {};

TEST_F(PhoneBookImportKill, EveryNewContactOrNone)
{
    // Shared memory spares the disk during the repeated runs; where the directory can't be made,
    // the test's own folder is used.
    QTemporaryDir shm(u"/dev/shm/qv-pbimport-XXXXXX"_s);
    const QString dbFile = shm.isValid() ? shm.filePath(u"MassNote.emp"_s) : path(u"crash.emp"_s);
    {
        // every tenth contact of the child is a customer already
        const QSqlDatabase db = dm->ADOConn();
        // One transaction for the 1000 inserts, so that they are committed once and not row by
        // row. The mobiles are 137 and the index padded to eight digits: index 20 gives
        // 13700000020.
        qv::db::Transaction t(db);
        for (int i = 0; i < 10000; i += 10)
            qv::db::run(db, u"insert into S_CustomInfo (nodeId, CustomName, mobileNo) values (1, 'c', ?)"_s,
                        {u"137%1"_s.arg(i, 8, 10, QLatin1Char('0'))});
        t.commit();
    }
    const QString source = dm->databaseFile();
    // The local connection handle has ended with the block above, and the fixture's database is
    // let go before its file is copied.
    dm.reset();
    ASSERT_TRUE(QFile::copy(source, dbFile));
    // a fifth of the contacts under the sanitizers, whose child runs several times slower
    const int contacts = qvtest::kSanitized ? 2000 : 10000;
    // For 10000 contacts this is 1000 + 9000 = 10000 customers, and for 2000 it is 1000 + 1800 =
    // 2800. The 1000 stored customers stay in either case.
    const int whole = 1000 + contacts * 9 / 10; // every tenth contact is a customer already
    const QString count = QString::number(contacts);
    // Run on the database a killed child leaves behind: the count is the one before the import or
    // the one after it, and any number between means that part of an import was kept.
    const auto check = [&](int) {
        const int n = qvtest::countRowsIn(dbFile, u"S_CustomInfo"_s);
        EXPECT_TRUE(n == 1000 || n == whole) << n;
    };
    // the import is one transaction: steps drawn from a whole run's, on a scratch copy;
    // six rounds, as the other imports' kill tests, since each runs half an import on
    // average
    const QString child = qvtest::binDir() + u"/phonebook_import_child"_s;
    const QString scratch = dbFile + u".whole"_s;
    ASSERT_TRUE(QFile::copy(dbFile, scratch));
    // Measured on the scratch copy because a whole run imports the contacts, and dbFile must still
    // be without them when the kills begin.
    const long steps = qvtest::stepsOfWholeRun(child, {scratch, count});
    ASSERT_GT(steps, 10);
    QFile::remove(scratch);
    // A fixed seed draws the same sequence of steps in each run, so a failure can be repeated.
    QRandomGenerator rng(20261214);
    const auto k =
        qvtest::killAtSteps("PhoneBookImportKill", child, {dbFile, count}, rng, qvtest::killRounds(6), steps, check);
    qvtest::printStepKills("PhoneBookImportKill", k, steps, steps);
    // The kills alone would also pass with a child that never imports anything; this and the final
    // count require one run to get to its end.
    EXPECT_TRUE(k.finished);
    EXPECT_EQ(qvtest::countRowsIn(dbFile, u"S_CustomInfo"_s), whole);
    RecordProperty("kills", k.kills);
}

} // namespace
