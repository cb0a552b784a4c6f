/*
 * Loads, checks and saves one customer row, and reads the counts and lists that go with it. A
 * single ordered list, customerFields(), ties each column to its place in CustomerRecord; loading,
 * the length check, the insert and the update all go through it with setFrom() and valueOf(). A
 * loaded record carries loadedValues, which saveCustomer() hands to the update together with the
 * new values, so they must be kept from load to save. Separate statements pass earlier calls and
 * messages on to a customer by phone number.
 */
#include "CustomerRecord.h"

#include "Db.h"
#include "FieldTable.h"
#include "LoadedRow.h"
#include "Money.h"
#include "PasswordHash.h"
#include "Statement.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace qv::customers {

namespace {

// The columns of insert and update appear in the order of customerFields().
const db::Statement kSelect{"customers.select", u"select * from S_CustomInfo where CustomId = ?"};
// Values are bound by position. A new column needs its name, its mark and its entry in
// makeFields() at the same place, or the values after it land in the wrong columns. CustomId is
// not listed, because the database assigns it.
const db::Statement kInsert{
    "customers.insert",
    u"insert into S_CustomInfo (nodeId, CustomName, CustomSex, customType, MyField10, CustomAge, CustomPart, "
    u"CustomPosition, postCode, CustomCity, userDefField3, CUSTOMREGION, mobileNo, MobileType, CustomProvince, "
    u"ContactTel, CustomCompany, CompanyAddress, customweb, userDefField1, MyField11, MyDbField3, StrDef3, "
    u"CUSTOMNATION, ContactEmail, contactFax, PersonId, CustomBirth, userDefField5, userDefField4, StrDef1, "
    u"AlarmDate, CustomWork, curDate, CustomMemo, StrDef2, MyField1, MyField2, MyField3, MyField4, MyField5, "
    u"MyField6, MyField7, MyField8, MyField9, beginDate, endDate, fee, CustomNo, MyInt1, AlarmContent, cardPass, "
    u"LastTraceDate, LastSmsDate, LastSaleDate, NowPoint, totalPoint, RemainMoney, BirthAlarm, MyField12) "
    u"values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    u"?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"};
// SQLite does not enforce a declared text length, so the limits are read from this table and
// checked before writing.
const db::Statement kLengths{"customers.lengths",
                             u"select ColumnName, MaxLength from qv_ColumnSize where TableName = 'S_CustomInfo'"};
// Touches each received message of the number, including those that already carry a customer's
// name.
const db::Statement kRefileSms{"customers.refileReceivedSms",
                               u"update receive_Sms set nodeName = ?, CustomName = ?, CustomCompany = ?, "
                               u"MobileType = ? where MobileNo = ?"};
// A customId of -1 stands for a call without a customer. Testing for it keeps calls already given
// to someone else where they are.
const db::Statement kRecordRefileMobileCalls{
    "customers.refileMobileCalls",
    u"update s_telRecord set customId = ? where customId = -1 and userDefField5 = ?"};
// The desk number of the call must occur inside the customer's phone text. instr
// compares plainly: a stored number cannot act as a pattern.
const db::Statement kRefileTelCalls{
    "customers.refileTelCalls",
    u"update s_telRecord set customId = ? where customId = -1 and length(userDefField4) > 0 "
    u"and instr(?, userDefField4) > 0"};
const db::Statement kCountSentSms{"customers.countSentSms", u"select count(*) from s_smslog where MobileNo = ?"};
const db::Statement kCountReceivedSms{"customers.countReceivedSms",
                                      u"select count(*) from receive_Sms where MobileNo = ?"};
const db::Statement kCountCalls{"customers.countCalls", u"select count(*) from s_telRecord where customId = ?"};
// With no sales the sum is null, which reads as 0. The rounding gives whole currency units.
const db::Statement kSaleTotals{"customers.saleTotals",
                                u"select count(*), round(sum(SaleMoney)) from S_SaleMaster where CustomID = ?"};
// One pass sorts the history into three counts by recNo. The sum over no rows is null, hence the
// coalesce. A row whose recNo is null falls into none of the three, since neither comparison is
// true for it.
const db::Statement kHistoryCounts{
    "customers.historyCounts",
    u"select coalesce(sum(case when recNo <> 'notice' and recNo <> 'remark' then 1 else 0 end), 0), "
    u"coalesce(sum(case when recNo = 'notice' then 1 else 0 end), 0), "
    u"coalesce(sum(case when recNo = 'remark' then 1 else 0 end), 0) from S_CustomHistory where CustomId = ?"};
const db::Statement kRecordDirectories{"customers.directories",
                                 u"select ClassId, prentId, nodeName from S_ClassType order by ClassId"};
const db::Statement kTypes{"customers.types", u"select CustomType from s_CustomType order by TypeId"};
const db::Statement kSaveFaceNum{"customers.saveFaceNum", u"update S_ComSetup set faceNum = ?"};

// A null string is written as null and an empty one as empty text. setFrom() keeps the same
// difference when reading, so a load followed by a save does not turn one into the other.
QVariant textValue(const QString& s) { return s.isNull() ? QVariant() : QVariant(s); }
// An invalid date means no date and is written as null.
QVariant dateValue(const QDateTime& d) { return d.isValid() ? QVariant(db::toDbText(d)) : QVariant(); }

QVariant valueOf(const CustomerRecord& r, const CustomerField& f)
{
    // This test must come before the visit: for the numbered fields the member pointer is only a
    // filler, and following it would return the customer's name.
    if (f.myFieldIndex >= 0)
        return textValue(r.myField[f.myFieldIndex]);
    // The visit yields the pointer to the record's member, and the member's type picks the
    // conversion. A bool is stored as 1 or 0; numbers go through unchanged.
    return std::visit(
        [&r](auto m) -> QVariant {
            using T = std::remove_cvref_t<decltype(r.*m)>;
            if constexpr (std::is_same_v<T, QString>)
                return textValue(r.*m);
            else if constexpr (std::is_same_v<T, QDateTime>)
                return dateValue(r.*m);
            else if constexpr (std::is_same_v<T, bool>)
                return QVariant(r.*m ? 1 : 0);
            else
                return QVariant(r.*m);
        },
        f.member);
}

// The reverse of valueOf(); the two must treat each type alike, or a value would change merely by
// being loaded and saved.
void setFrom(CustomerRecord& r, const CustomerField& f, const QVariant& v)
{
    if (f.myFieldIndex >= 0) {
        r.myField[f.myFieldIndex] = v.isNull() ? QString() : v.toString();
        return;
    }
    // Null becomes a null string, an invalid date, false or 0 according to the member. A type
    // without its own branch ends in toInt(), so a new kind of member that does not fit an int
    // needs a branch here.
    std::visit(
        [&r, &v](auto m) {
            using T = std::remove_cvref_t<decltype(r.*m)>;
            if constexpr (std::is_same_v<T, QString>)
                r.*m = v.isNull() ? QString() : v.toString();
            else if constexpr (std::is_same_v<T, QDateTime>)
                r.*m = v.isNull() ? QDateTime() : db::parseDateTime(v);
            else if constexpr (std::is_same_v<T, bool>)
                r.*m = v.toInt() != 0;
            else if constexpr (std::is_same_v<T, double>)
                r.*m = v.toDouble();
            else
                r.*m = v.toInt();
        },
        f.member);
}

CustomerField field(const char* column, CustomerField::Member m, bool updated = true)
{
    // The -1 says that the field has a member of its own; an index from 0 up would be taken as a
    // place in the myField array.
    return CustomerField{QString::fromLatin1(column), m, -1, updated};
}

QList<CustomerField> makeFields()
{
    using R = CustomerRecord;
    // The order here is what binds values to columns, so entries may be moved only together with
    // kInsert.
    QList<CustomerField> f{
        field("nodeId", &R::nodeId),
        field("CustomName", &R::customName),
        field("CustomSex", &R::customSex),
        field("customType", &R::customType),
        field("MyField10", &R::myField10),
        field("CustomAge", &R::customAge),
        field("CustomPart", &R::customPart),
        field("CustomPosition", &R::customPosition),
        field("postCode", &R::postCode),
        field("CustomCity", &R::customCity),
        field("userDefField3", &R::userDefField3),
        field("CUSTOMREGION", &R::customRegion),
        field("mobileNo", &R::mobileNo),
        field("MobileType", &R::mobileType),
        field("CustomProvince", &R::customProvince),
        field("ContactTel", &R::contactTel),
        field("CustomCompany", &R::customCompany),
        field("CompanyAddress", &R::companyAddress),
        field("customweb", &R::customWeb),
        field("userDefField1", &R::userDefField1),
        field("MyField11", &R::myField11),
        field("MyDbField3", &R::myDbField3),
        field("StrDef3", &R::strDef3),
        field("CUSTOMNATION", &R::customNation),
        field("ContactEmail", &R::contactEmail),
        field("contactFax", &R::contactFax),
        field("PersonId", &R::personId),
        field("CustomBirth", &R::customBirth),
        field("userDefField5", &R::userDefField5),
        field("userDefField4", &R::userDefField4),
        field("StrDef1", &R::strDef1),
        field("AlarmDate", &R::alarmDate),
        field("CustomWork", &R::customWork),
        field("curDate", &R::curDate),
        field("CustomMemo", &R::customMemo),
        field("StrDef2", &R::strDef2),
    };
    // These nine live in an array, so they are found by index: i = 0 gives column MyField1 and
    // place 0. The pointer to customName only fills the slot and is never followed. MyField10 to
    // MyField12 have members of their own and are listed by hand.
    for (int i = 0; i < 9; ++i)
        f.append(CustomerField{u"MyField%1"_s.arg(i + 1), &R::customName, i, true});
    // The last eight entries pass false for updated, but they must stay in the list, because the
    // insert names their columns too.
    f.append({
        field("beginDate", &R::beginDate),
        field("endDate", &R::endDate),
        field("fee", &R::fee),
        field("CustomNo", &R::customNo),
        field("MyInt1", &R::myInt1),
        field("AlarmContent", &R::alarmContent),
        field("cardPass", &R::cardPass),
        field("LastTraceDate", &R::lastTraceDate, false),
        field("LastSmsDate", &R::lastSmsDate, false),
        field("LastSaleDate", &R::lastSaleDate, false),
        field("NowPoint", &R::nowPoint, false),
        field("totalPoint", &R::totalPoint, false),
        field("RemainMoney", &R::remainMoney, false),
        field("BirthAlarm", &R::birthAlarm, false),
        field("MyField12", &R::myField12, false),
    });
    return f;
}

int countOf(const QSqlDatabase& db, const QString& sql, const QVariant& key)
{
    return db::scalar(db, sql, {key}).toInt();
}

} // namespace

const QString kStaleCustomerText = u"该客户资料已被其他用户修改，请重新打开后再修改。"_s;

// Only the hash is kept. saveCustomer() writes cardPass as it stands, so a plain password must go
// through this method and not be assigned to the member.
void CustomerRecord::setCardPassword(const QString& plain) { cardPass = qv::hashPassword(plain); }

const QList<CustomerField>& customerFields()
{
    // Built on the first call and kept until the program ends, so references to the list stay
    // valid.
    static const QList<CustomerField> fields = makeFields();
    return fields;
}

CustomerRecord loadCustomer(const QSqlDatabase& db, int customId, bool* found)
{
    CustomerRecord r;
    // the loaded values are the row's own, compared as stored
    const bool has = db::loadFieldRow(db, kSelect, customId, u"CustomId"_s, r.customId, r, customerFields(), setFrom,
                                      [](const CustomerRecord&, const CustomerField&, const QVariant& v) { return v; });
    // The pointer is optional; passing it is the direct way to learn that no row has this id.
    if (found)
        *found = has;
    return r;
}

QString tooLongText(const QSqlDatabase& db, const CustomerRecord& r, const QHash<QString, QString>& captions)
{
    // Pairs each column with the very value a save would write, so the check and the save see the
    // same text. An empty result means that everything fits.
    QList<std::pair<QString, QVariant>> values;
    for (const CustomerField& f : customerFields())
        // the payment password is stored as a hash this program makes, never as typed
        if (f.column != u"cardPass"_s)
            values.append({f.column, valueOf(r, f)});
    return tooLongText(db, values, captions);
}

QString tooLongText(const QSqlDatabase& db, const QList<std::pair<QString, QVariant>>& values,
                    const QHash<QString, QString>& captions)
{
    QHash<QString, int> limits = db::columnLimits(db, kLengths);
    // Inserting replaces an existing entry, so the memo's limit is this constant whatever the
    // table says. The key is in lower case, unlike the column name in customerFields().
    limits.insert(u"custommemo"_s, kMemoMaxLength);
    return db::firstTooLong(limits, values, captions);
}

void saveCustomer(const QSqlDatabase& db, CustomerRecord& r, const QHash<QString, QString>& captions)
{
    // The checks run before the transaction begins, so a text that is too long is refused with
    // nothing written.
    const QString tooLong = tooLongText(db, r, captions);
    if (!tooLong.isEmpty())
        throw db::DbError(tooLong, db::DbError::Kind::Statement, 18 /* SQLITE_TOOBIG */);
    money::refuseOutOfShownRange(r.fee, u"费用"_s);

    // The record is changed only after a commit. If a statement throws, the id and loadedValues
    // are still the old ones, and a new customer still counts as new when the save is tried again.
    db::Transaction t(db);
    const QVariantList values = db::fieldValues(r, customerFields(), valueOf);
    if (r.isNew()) {
        QSqlQuery q = db::run(db, kInsert, values);
        // The id comes from the query that did the insert and is read before anything else runs on
        // the connection.
        const int id = q.lastInsertId().toInt();
        t.commit();
        r.customId = id;
        // What was just written becomes the loaded state, so the next save of this record is an
        // update measured against it.
        r.loadedValues = values;
        return;
    }
    const db::FieldUpdate u = db::fieldUpdate(customerFields(), r.loadedValues, values);
    // Two refusal texts are handed over: one for a row that another user has changed since it was
    // loaded, one for a row that is gone.
    db::writeLoadedRow(db, u"S_CustomInfo"_s, u"CustomId"_s, r.customId, u.columns, kStaleCustomerText,
                       u"客户资料已不存在（编号 %1）。"_s.arg(r.customId));
    t.commit();
    // A record that came without loaded values gets them by reading the row again, after the
    // commit so that the stored state is seen. Otherwise the written values are merged into those
    // already held. Either way a second save can follow without reopening the customer.
    if (!u.loaded)
        r.loadedValues = loadCustomer(db, r.customId).loadedValues;
    else
        u.takeWritten(r.loadedValues);
}

void refileReceivedSms(const QSqlDatabase& db, const QString& mobileNo, const QString& nodeName,
                       const QString& customName, const QString& customCompany, const QString& mobileType)
{
    // The number comes last here although it is the first argument, because its mark stands in the
    // where clause after the four new values.
    db::run(db, kRefileSms, {nodeName, customName, customCompany, mobileType, mobileNo});
}

int refileMobileCalls(const QSqlDatabase& db, int customId, const QString& mobileNo)
{
    // Returns how many calls were handed over; the mobile number must equal the call's
    // userDefField5 exactly.
    return db::run(db, kRecordRefileMobileCalls, {customId, mobileNo}).numRowsAffected();
}

int refileTelCalls(const QSqlDatabase& db, int customId, const QString& contactTel)
{
    // The customer's phone text is the one searched, so a text of "5551234/5559876" takes calls
    // from either number. The length test in the statement matters: an empty number is found in
    // any text, and without the test calls lacking a desk number would all go to this customer.
    return db::run(db, kRefileTelCalls, {customId, contactTel}).numRowsAffected();
}

CustomerCounts loadCounts(const QSqlDatabase& db, int customId, const QString& mobileNo)
{
    CustomerCounts c;
    // Messages are matched by number alone. Without a number both queries are skipped, so that
    // messages stored with an empty number are not counted for this customer.
    if (!mobileNo.isEmpty()) {
        c.sentSms = countOf(db, kCountSentSms, mobileNo);
        c.receivedSms = countOf(db, kCountReceivedSms, mobileNo);
    }
    // Calls, unlike messages, are counted by customer id, so calls refiled to the customer are
    // included.
    c.calls = countOf(db, kCountCalls, customId);
    QSqlQuery q = db::run(db, kSaleTotals, {customId});
    if (q.next()) {
        c.sales = q.value(0).toInt();
        c.saleSum = q.value(1).toDouble();
    }
    QSqlQuery h = db::run(db, kHistoryCounts, {customId});
    if (h.next()) {
        c.contacts = h.value(0).toInt();
        c.notices = h.value(1).toInt();
        c.remarks = h.value(2).toInt();
    }
    return c;
}

QList<Directory> loadDirectoryList(const QSqlDatabase& db)
{
    QList<Directory> out;
    // Gives flat rows in order of id; parents are not checked or resolved here.
    QSqlQuery q = db::run(db, kRecordDirectories);
    while (q.next())
        out.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()});
    return out;
}

QStringList loadCustomerTypes(const QSqlDatabase& db)
{
    QStringList out;
    // The order of TypeId, not the alphabet, decides how the types are listed.
    QSqlQuery q = db::run(db, kTypes);
    while (q.next())
        out.append(q.value(0).toString());
    return out;
}

// The index goes into the setup table and not into a customer's row, so it is one setting for the
// whole database.
void saveFaceNum(const QSqlDatabase& db, int index) { db::run(db, kSaveFaceNum, {index}); }

} // namespace qv::customers
