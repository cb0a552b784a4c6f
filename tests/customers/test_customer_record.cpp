// The customer record below the editor: reading, saving, the length check of the
// schema, texts with quote marks, and the re-filing of SMS and call records.
#include "CustomerRecord.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "PasswordHash.h"
#include "Statement.h"

#include <QSqlRecord>

using namespace Qt::StringLiterals;
using qv::customers::CustomerField;
using qv::customers::CustomerRecord;

namespace {

// Runs each case against the fixture's own database connection, so a case can save through the
// customer functions and then look at the raw rows with plain SQL. The two free helpers below work
// as a pair: fillDistinct() gives the columns known values and shown() turns a column back into
// text, both walking customerFields(), so a column added to that list is tested without a new line
// here.
class CustomerRecordTest : public qvtest::DatabaseTest {
protected:
    QSqlDatabase db() const { return dm->ADOConn(); }
    // toInt() turns a null or non-numeric result into 0, so this suits queries such as count(*)
    // that yield a number in every case.
    int count(const QString& sql, const QVariantList& p = {}) const { return qv::db::scalar(db(), sql, p).toInt(); }
};

// Gives every column of the record a value of its own, derived from seed, that
// fits its column.
void fillDistinct(CustomerRecord& r, int seed)
{
    // One-based position in customerFields(). It also advances for the myField columns, so a
    // generated value depends on the place of its column in the list.
    int n = 0;
    for (const CustomerField& f : qv::customers::customerFields()) {
        ++n;
        // A non-negative index means the value lives in the myField array and the member pointer
        // is not used. The text counts from one: index 0 with seed 1 gives 自定义1-1.
        if (f.myFieldIndex >= 0) {
            r.myField[f.myFieldIndex] = u"自定义%1-%2"_s.arg(f.myFieldIndex + 1).arg(seed);
            continue;
        }
        // The member is a variant of pointers to members of different types. The generic lambda is
        // instantiated for each of them, and if constexpr drops the assignments that would not
        // compile for that type.
        std::visit(
            [&](auto m) {
                using T = std::remove_cvref_t<decltype(r.*m)>;
                // With seed 1, position 12 gives the text "121", position 3 the date 2001-01-04,
                // position 4 the double 6.0 and position 5 the integer 6. A bool has only two
                // values, so it follows the seed alone: true for odd seeds, false for even ones,
                // the same in each bool column.
                if constexpr (std::is_same_v<T, QString>)
                    r.*m = u"%1%2"_s.arg(n).arg(seed); // short enough for every column
                else if constexpr (std::is_same_v<T, QDateTime>)
                    r.*m = QDateTime(QDate(2000 + seed, 1, 1).addDays(n), QTime(0, 0));
                else if constexpr (std::is_same_v<T, double>)
                    r.*m = n * 1.25 + seed;
                else if constexpr (std::is_same_v<T, bool>)
                    r.*m = seed % 2 == 1;
                else
                    r.*m = n + seed;
            },
            f.member);
    }
    // Set after the loop, so it replaces whatever the loop put there and stays within 0 to 2 for a
    // seed that is not negative: seed 1 gives 1, seed 2 gives 2.
    r.myInt1 = seed % 3;
}

// The value of one column of the record, as text for comparing and messages.
QString shown(const CustomerRecord& r, const CustomerField& f)
{
    // The same split as in fillDistinct(): array columns are read by index before the member
    // pointer is looked at.
    if (f.myFieldIndex >= 0)
        return r.myField[f.myFieldIndex];
    // std::visit needs one return type for all alternatives, hence the explicit QString on the
    // lambda.
    return std::visit(
        [&](auto m) -> QString {
            using T = std::remove_cvref_t<decltype(r.*m)>;
            // The ISO text drops milliseconds, and an invalid date becomes an empty text. A bool
            // has its own branch because it would otherwise print as a number. Doubles go through
            // QString::number() with its default of six significant digits, so finer differences
            // do not show in a comparison.
            if constexpr (std::is_same_v<T, QString>)
                return r.*m;
            else if constexpr (std::is_same_v<T, QDateTime>)
                return (r.*m).toString(Qt::ISODate);
            else if constexpr (std::is_same_v<T, bool>)
                return r.*m ? u"true"_s : u"false"_s;
            else
                return QString::number(r.*m);
        },
        f.member);
}

// Round trip of a new record: the save fills in the id, the load uses it, and each column is
// compared as text. Comparing records alone would miss two columns swapped in both the writing and
// the reading, so two columns are also read by name with plain SQL.
TEST_F(CustomerRecordTest, NewCustomerIsReadBackFieldByField)
{
    CustomerRecord r;
    fillDistinct(r, 1);
    r.nodeId = 1;
    qv::customers::saveCustomer(db(), r);
    // The save writes the new id into the record passed to it. An ASSERT, because the reads below
    // look the row up by this id.
    ASSERT_GT(r.customId, 0);

    bool found = false;
    const CustomerRecord back = qv::customers::loadCustomer(db(), r.customId, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(back.customId, r.customId);
    for (const CustomerField& f : qv::customers::customerFields())
        EXPECT_EQ(shown(back, f), shown(r, f)) << f.column.toStdString();
    // the values sit in their own columns
    EXPECT_EQ(qv::db::scalar(db(), u"select ContactEmail from S_CustomInfo where CustomId = ?"_s, {r.customId}),
              r.contactEmail);
    // Compares the stored text itself with toDbText(), which pins the date format in the column
    // and not just that a date survives the round trip.
    EXPECT_EQ(qv::db::scalar(db(), u"select curDate from S_CustomInfo where CustomId = ?"_s, {r.customId}).toString(),
              qv::db::toDbText(r.curDate));
}

// An editor holds a copy of the record that may be old by the time it is saved. The balance, the
// points and the last sale date are changed by SQL between the two saves, and the second save must
// leave those newer values alone.
TEST_F(CustomerRecordTest, UpdateWritesTheEditedColumnsAndKeepsBalanceAndDates)
{
    CustomerRecord r;
    fillDistinct(r, 1);
    qv::customers::saveCustomer(db(), r);
    // meanwhile a sale and a top-up change the balance, points and last sale date
    qv::db::run(db(), u"update S_CustomInfo set RemainMoney = 500, NowPoint = 7, LastSaleDate = '2030-05-05 00:00:00' "
                      u"where CustomId = ?"_s,
                {r.customId});

    CustomerRecord edited = r;
    fillDistinct(edited, 2);
    // The id decides between adding and updating, so it is put back after the refill. With the id
    // of the first save the second one updates that row, which the count of one row confirms.
    edited.customId = r.customId;
    qv::customers::saveCustomer(db(), edited);
    EXPECT_EQ(edited.customId, r.customId);
    EXPECT_EQ(count(u"select count(*) from S_CustomInfo"_s), 1);

    const CustomerRecord back = qv::customers::loadCustomer(db(), r.customId);
    for (const CustomerField& f : qv::customers::customerFields()) {
        // Only columns flagged as updated are compared. The others hold seed 2 values in the
        // edited record that the update does not write, so they would differ.
        if (f.updated) {
            EXPECT_EQ(shown(back, f), shown(edited, f)) << f.column.toStdString();
        }
    }
    EXPECT_DOUBLE_EQ(back.remainMoney, 500);
    EXPECT_DOUBLE_EQ(back.nowPoint, 7);
    EXPECT_EQ(back.lastSaleDate, QDateTime(QDate(2030, 5, 5), QTime(0, 0)));
}

// The save keeps null and empty apart: u""_s is an empty but non-null QString and is stored as '',
// while the untouched company and birth date are null and become NULL. The single space shows that
// the text is not trimmed either.
TEST_F(CustomerRecordTest, EmptyTextsAreNullAndExplicitEmptyTextStays)
{
    CustomerRecord r;
    r.customName = u""_s;
    r.postCode = u" "_s;
    qv::customers::saveCustomer(db(), r);
    EXPECT_EQ(count(u"select count(*) from S_CustomInfo where CustomName = '' and postCode = ' ' "
                    u"and CustomCompany is null and CustomBirth is null"_s),
              1);
}

// A positive id asks for an update. When no row has that id the save must throw: it neither
// succeeds silently nor adds the customer again.
TEST_F(CustomerRecordTest, UpdateOfAVanishedCustomerFails)
{
    CustomerRecord r;
    r.customId = 999;
    EXPECT_THROW(qv::customers::saveCustomer(db(), r), qv::db::DbError);
}

TEST_F(CustomerRecordTest, TextLongerThanItsColumnIsRefused)
{
    // The pointer to member lets one loop put the text into a different field each turn, while the
    // column name and limit give the expected message.
    struct Case {
        QString CustomerRecord::*member;
        const char* column;
        int limit;
    };
    const Case cases[] = {
        {&CustomerRecord::customName, "CustomName", 40},   {&CustomerRecord::customNo, "CustomNo", 20},
        {&CustomerRecord::mobileNo, "mobileNo", 200},      {&CustomerRecord::customAge, "CustomAge", 5},
        {&CustomerRecord::customNation, "CUSTOMNATION", 200}, {&CustomerRecord::strDef1, "StrDef1", 255},
        {&CustomerRecord::customMemo, "CustomMemo", 4000},
    };
    for (const Case& c : cases) {
        // Adds the column name to any failure of this turn, since all turns share the same lines.
        SCOPED_TRACE(c.column);
        CustomerRecord fits;
        // Exactly at the limit is still allowed. The character is one UTF-16 unit but three bytes
        // in UTF-8, so 40 of them in CustomName are 120 bytes and still fit, which a limit counted
        // in bytes would refuse.
        fits.*c.member = QString(c.limit, u'字'); // counted in characters, Chinese included
        EXPECT_TRUE(qv::customers::tooLongText(db(), fits).isEmpty());

        CustomerRecord r;
        r.*c.member = QString(c.limit + 1, u'字');
        // A try block instead of EXPECT_THROW, because the message is checked too. For CustomName
        // it must report a limit of 40 and 41 characters entered. Without the ADD_FAILURE a save
        // that went through would only show in the row count.
        try {
            qv::customers::saveCustomer(db(), r);
            ADD_FAILURE() << "saved";
        } catch (const qv::db::DbError& e) {
            EXPECT_EQ(e.text(), u"字段 %1 的内容太长：最多 %2 个字符，输入了 %3 个字符。"_s.arg(QLatin1StringView(c.column))
                                    .arg(c.limit)
                                    .arg(c.limit + 1));
        }
        // The refusal leaves no row behind. The database is shared by all turns, so a row left by
        // an earlier column would show here as well.
        EXPECT_EQ(count(u"select count(*) from S_CustomInfo"_s), 0);
    }
}

TEST_F(CustomerRecordTest, ARefusalNamesTheFieldAsTheWindowShowsIt)
{
    CustomerRecord r;
    r.companyAddress = QString(251, u'址');
    try {
        // The third argument maps a column name in lower case to the caption to show. The message
        // then says 单位地址 where it would otherwise carry the column name; the limit of 250 and the
        // 251 characters entered are reported as usual.
        qv::customers::saveCustomer(db(), r, {{u"companyaddress"_s, u"单位地址"_s}});
        ADD_FAILURE() << "saved";
    } catch (const qv::db::DbError& e) {
        EXPECT_EQ(e.text(), u"字段 单位地址 的内容太长：最多 250 个字符，输入了 251 个字符。"_s);
    }
    EXPECT_EQ(count(u"select count(*) from S_CustomInfo"_s), 0);
}

// A NUL inside a text never reaches the row: a reader that stops at NUL would take the
// text before it for the whole field.
TEST_F(CustomerRecordTest, ASavedTextHoldsNoNul)
{
    CustomerRecord r;
    r.nodeId = 1;
    // The _s literal carries its length, so the NUL really is inside the QString, which has three
    // characters here. Building it from a plain pointer would end the text at the NUL.
    r.customName = u"王\u0000五"_s;
    r.companyAddress = u"NUL\u0000mid路"_s;
    qv::customers::saveCustomer(db(), r);
    // Reads the column directly instead of through loadCustomer(). The column name is joined into
    // the statement because a placeholder can stand for a value only, not for a name.
    const auto stored = [&](const char* col) {
        return qv::db::scalar(db(), u"select "_s + QLatin1StringView(col) + u" from S_CustomInfo where CustomId = ?"_s,
                              {r.customId})
            .toString();
    };
    // Only the NUL is dropped and the parts on both sides are joined; the text is not cut off at
    // that point.
    EXPECT_EQ(stored("CompanyAddress"), u"NULmid路"_s);
    EXPECT_EQ(stored("CustomName"), u"王五"_s);
    // an update of a loaded record likewise
    CustomerRecord loaded = qv::customers::loadCustomer(db(), r.customId);
    loaded.companyAddress = u"新\u0000址"_s;
    qv::customers::saveCustomer(db(), loaded);
    EXPECT_EQ(stored("CompanyAddress"), u"新址"_s);
    // Lets the database search its own stored text, so the result does not depend on how the value
    // is converted on its way back.
    EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_CustomInfo where instr(CompanyAddress, char(0)) > 0"_s).toInt(), 0);
}

TEST_F(CustomerRecordTest, QuotesAndPercentInANameStayIntact)
{
    // In a raw literal the backslash before the closing parenthesis is an ordinary character, so
    // the name ends in a backslash. It holds an apostrophe, double quotes, both LIKE wildcards and
    // the escape character at once.
    const QString name = uR"(O'Brien "老王" 100%_x\)"_s;
    CustomerRecord r;
    r.customName = name;
    r.customCompany = u"A'B%"_s;
    r.mobileNo = u"13800000001"_s;
    qv::customers::saveCustomer(db(), r);
    CustomerRecord other;
    // The decoy for the search below: with % and _ left as wildcards, the pattern for 100%_ would
    // match 100XYx too.
    other.customName = u"O'Brien \"老王\" 100XYx\\"_s;
    qv::customers::saveCustomer(db(), other);

    EXPECT_EQ(qv::customers::loadCustomer(db(), r.customId).customName, name);
    // found by an escaped pattern, and only it
    QSqlQuery q = qv::db::run(db(), u"select CustomId from S_CustomInfo where CustomName like ? escape '\\'"_s,
                              {u"%"_s + qv::db::likeEscape(u"100%_"_s) + u"%"_s});
    // The escaped pattern is %100\%\_%, where only the outer percent signs are wildcards. It must
    // find the first customer and then no further row.
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), r.customId);
    EXPECT_FALSE(q.next());

    // the received SMS of the number take the name as it is
    qv::db::run(db(), u"insert into receive_Sms (MobileNo, sms_content) values ('13800000001', 'hi')"_s);
    qv::customers::refileReceivedSms(db(), r.mobileNo, u"我的'朋友"_s, r.customName, r.customCompany, u"移动"_s);
    QSqlQuery s = qv::db::run(db(), u"select nodeName, CustomName, CustomCompany, MobileType from receive_Sms"_s);
    ASSERT_TRUE(s.next());
    EXPECT_EQ(s.value(0).toString(), u"我的'朋友"_s);
    EXPECT_EQ(s.value(1).toString(), name);
    EXPECT_EQ(s.value(2).toString(), u"A'B%"_s);
    EXPECT_EQ(s.value(3).toString(), u"移动"_s);
}

// A call with customId -1 belongs to nobody yet, and only such calls may move. Desk numbers are
// looked up in userDefField4 and mobile numbers in userDefField5, by one function each, and both
// return how many calls they moved.
TEST_F(CustomerRecordTest, EarlierCallsGoToTheNewCustomer)
{
    const auto call = [this](int customId, const QString& desk, const QString& mobile) {
        qv::db::run(db(), u"insert into s_telRecord (customId, userDefField4, userDefField5) values (?, ?, ?)"_s,
                    {customId, desk, mobile});
    };
    call(-1, u"88776655"_s, {});
    call(-1, u"12345678"_s, {});
    call(-1, u"%"_s, {});                    // a stored number is no pattern
    call(-1, {}, {});                        // no number at all
    call(-1, {}, u"13900000002"_s);
    call(3, u"88776655"_s, u"13900000002"_s); // already someone's
    // The list holds 0755-88776655 while the call was stored as 88776655, so the number matches
    // without its area code. The mobile number is in the list too, but its unowned call has no
    // desk number and is not counted here.
    EXPECT_EQ(qv::customers::refileTelCalls(db(), 42, u"0755-88776655;13900000002"_s), 1);
    EXPECT_EQ(qv::customers::refileMobileCalls(db(), 42, u"13900000002"_s), 1);
    EXPECT_EQ(count(u"select count(*) from s_telRecord where customId = 42"_s), 2);
    // Left unowned are 12345678, the percent sign and the call without a number. The call of
    // customer 3 carries both numbers and still stays where it is.
    EXPECT_EQ(count(u"select count(*) from s_telRecord where customId = -1"_s), 3);
    EXPECT_EQ(count(u"select count(*) from s_telRecord where customId = 3"_s), 1);
}

// Each table also holds a row that must not count: another number for the sent SMS, customer 6 for
// the calls and the history.
TEST_F(CustomerRecordTest, CountsOfTheSideButtons)
{
    qv::db::run(db(), u"insert into s_smslog (MobileNo) values ('139'), ('139'), ('138')"_s);
    qv::db::run(db(), u"insert into receive_Sms (MobileNo) values ('139')"_s);
    qv::db::run(db(), u"insert into s_telRecord (customId) values (5), (5), (5), (6)"_s);
    qv::db::run(db(), u"insert into S_SaleMaster (SaleNo, CustomID, SaleMoney) values ('1', 5, 10.4), ('2', 5, 20.3)"_s);
    // The history rows are told apart by recNo: 'notice' and 'remark' have their own counters, and
    // the numbered row is the one counted as a contact.
    qv::db::run(db(), u"insert into S_CustomHistory (CustomId, recNo) values (5, '0000001'), (5, 'notice'), "
                      u"(5, 'remark'), (5, 'remark'), (6, 'remark')"_s);
    const auto c = qv::customers::loadCounts(db(), 5, u"139"_s);
    EXPECT_EQ(c.sentSms, 2);
    EXPECT_EQ(c.receivedSms, 1);
    EXPECT_EQ(c.calls, 3);
    EXPECT_EQ(c.sales, 2);
    // The total is rounded, not the single sales: 10.4 + 20.3 = 30.7 gives 31, while rounding each
    // sale first would give 10 + 20 = 30.
    EXPECT_DOUBLE_EQ(c.saleSum, 31);
    EXPECT_EQ(c.contacts, 1);
    EXPECT_EQ(c.notices, 1);
    EXPECT_EQ(c.remarks, 2);
    // A customer without rows and a null number give zeros. In particular the null number must not
    // pick up SMS of other people.
    const auto none = qv::customers::loadCounts(db(), 7, {});
    EXPECT_EQ(none.sentSms + none.receivedSms + none.calls + none.sales, 0);
}

// Looks at the stored column rather than the record: it must have the form of a hash, must not
// contain the password, and must verify against it.
TEST_F(CustomerRecordTest, CardPasswordIsStoredAsAHash)
{
    CustomerRecord r;
    r.setCardPassword(u"123456"_s);
    qv::customers::saveCustomer(db(), r);
    const QString stored =
        qv::db::scalar(db(), u"select cardPass from S_CustomInfo where CustomId = ?"_s, {r.customId}).toString();
    EXPECT_TRUE(qv::isPasswordHash(stored));
    EXPECT_FALSE(stored.contains(u"123456"_s));
    EXPECT_TRUE(qv::verifyPassword(u"123456"_s, stored));
    // Clearing the password must store an empty value, not the hash of an empty text. The record
    // kept its id from the first save, so this one updates the same row.
    r.setCardPassword({});
    qv::customers::saveCustomer(db(), r);
    EXPECT_TRUE(qv::customers::loadCustomer(db(), r.customId).cardPass.isEmpty());
}

TEST_F(CustomerRecordTest, InsertNamesTheColumnsInFieldOrder)
{
    // the statements are written out; their column lists must follow customerFields()
    QStringList all;
    for (const CustomerField& f : qv::customers::customerFields())
        all << f.column;
    QString insertSql;
    // If no statement has this name the text stays empty, and the check on the column list fails
    // instead of passing unnoticed.
    for (const auto* s : qv::db::Statement::all())
        if (QLatin1StringView(s->name()) == "customers.insert"_L1)
            insertSql = s->sql();
    // The whole list in parentheses is searched for, so the order, the separators and the absence
    // of extra columns are all checked. With one question mark for each column, the values can
    // follow the same order.
    EXPECT_TRUE(insertSql.contains(u"("_s + all.join(u", "_s) + u")"_s)) << insertSql.toStdString();
    EXPECT_EQ(insertSql.count(u'?'), all.size());
    // an update writes the changed columns only (see test_shared_save): each column
    // the record updates is one that exists
    for (const CustomerField& f : qv::customers::customerFields()) {
        if (f.updated) {
            // With limit 0 no row is needed, yet the database still has to resolve the column
            // name, so an unknown column throws even on an empty table.
            EXPECT_NO_THROW(qv::db::run(db(), u"select "_s + f.column + u" from S_CustomInfo limit 0"_s))
                << f.column.toStdString();
        }
    }
}

TEST_F(CustomerRecordTest, DirectoriesAndTypes)
{
    qv::db::run(db(), u"insert into S_ClassType (ClassId, prentId, nodeName) values (2, 1, '同学')"_s);
    qv::db::run(db(), u"insert into s_CustomType (CustomType) values ('VIP'), ('普通')"_s);
    const auto dirs = qv::customers::loadDirectoryList(db());
    // One directory was inserted but two are expected: the database already starts with a top
    // directory, whose parent is 0.
    ASSERT_EQ(dirs.size(), 2);
    EXPECT_EQ(dirs[0].parentId, 0);
    EXPECT_EQ(dirs[1].parentId, 1);
    EXPECT_EQ(dirs[1].name, u"同学"_s);
    EXPECT_EQ(qv::customers::loadCustomerTypes(db()), (QStringList{u"VIP"_s, u"普通"_s}));
}

} // namespace
