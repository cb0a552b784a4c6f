// Two counters on one database file, as two copies of the program on a shared file:
// the other counter is a second process (qvtest::SecondCounter). Every save of a row
// a window loaded is tried with both counters loading the row first and then saving
// one after the other: changes to different columns both stay, a change to a column
// the first counter changed meanwhile is refused with the record's text and writes
// nothing, and a row with empty (NULL) number columns takes an unrelated edit from
// each counter. Saved lines move their bill's total and the stock by what the stored
// line changed, and amounts stored with more decimals than their boxes show stay as
// stored until the user changes them.
#include "BatchEditRules.h"
#include "BatchGoodsRules.h"
#include "BuyBillRules.h"
#include "BuyPayList.h"
#include "CustomerOpeners.h"
#include "FinanceOpeners.h"
#include "FinanceOpenings.h"
#include "GoodsOpeners.h"
#include "GoodsOpenings.h"
#include "EditType.h"
#include "EditSMSType.h"
#include "EditSmsLib.h"
#include "ManIncomeList.h"
#include "ManPayoutName.h"
#include "ModiBuyDetail.h"
#include "ModiSaleDetail.h"
#include "RecieveList.h"
#include "SalePay.h"
#include "Openings.h"
#include "SalesOpeners.h"
#include "SalesOpenings.h"
#include "WindowOpeners.h"
#include "ContactRecords.h"
#include "CompanyRecord.h"
#include "CustomerRecord.h"
#include "CustomerSettings.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "LoadedRow.h"
#include "EditPerson.h"
#include "GridEdit.h"
#include "ChatRules.h"
#include "GoodsBuyRules.h"
#include "GoodsLibRules.h"
#include "GoodsRecord.h"
#include "IncomeRules.h"
#include "NoticeRules.h"
#include "NotesRules.h"
#include "PayoutListRules.h"
#include "PayoutRules.h"
#include "ProviderRules.h"
#include "Report.h"
#include "SaleRecord.h"
#include "SaleMoney.h"
#include "ScheduleRules.h"
#include "SaleSave.h"
#include "SmsLibRules.h"
#include "SecondCounter.h"
#include "TopLevels.h"
#include "UserRules.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlRecord>
#include <QTimer>
#include <sqlite3.h>

#include <functional>
#include <string_view>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Save = std::function<void()>;
// Loads the row key on db and returns the save that sets one of the two columns the
// case edits (x or y) to value.
using Edit = std::function<Save(const QSqlDatabase& db, const QString& key, bool x, const QString& value)>;

// One kind of stored record with all that both processes need to try it. The same table is built
// in each process, and name is the only link between them: the second process looks up its edit by
// it, and several tests pick cases by it, so a renamed case has to be renamed in those lookups
// too.
struct CounterSaveCase {
    const char* name;
    // Table and column names are pasted into the SQL text with arg(), because SQL cannot bind
    // identifiers; only the key goes in as a bound value. They must therefore be plain names that
    // exist in the schema.
    const char* table;
    const char* keyColumn;
    const char* x; // the column both counters change in the refused case
    const char* y; // the column the second counter changes in the other case; none for a one-column record
    // a fresh row with its number columns empty; its key
    std::function<QString(const QSqlDatabase&)> insert;
    // Works in two steps on purpose. Calling it reads the row at once, like opening an editor, and
    // the Save it returns writes later. The tests put the other counter's load or save between the
    // two steps, so a case that read its row only inside the Save would never meet a stale row.
    Edit edit;
    const QString* staleText; // the record's refusal (read when the test runs: texts of other files)
    // Needed where y is not a text column and the edit sets a fixed value of its own. The SMS
    // template's y edit sets class 902, for example, so the column is compared with "902"; left
    // empty, the test expects the text it passed in, 乙改的.
    QString yStored = {}; // what y then holds when not the value given
    bool namesRow = false; // the refusal names the row: "\n甲（编号 key）" after the record's text
};

// A cell of a batch grid: the grid read the row when it showed it (now); the cell
// (x or y) is typed and saved later by save.
Edit gridCellEdit(const QString& table, const QString& keyColumn, const QString& x, const QString& y,
                  std::function<void(const QSqlDatabase&, const qv::grid::GridEdits&)> save)
{
    // Captures by copy, since the returned function outlives this call and its arguments. The case
    // table keeps it for the rest of the run.
    return [=](const QSqlDatabase& db, const QString& key, bool isX, const QString& value) -> Save {
        const QString field = isX ? x : y;
        // Read now and not in the inner function: this is the value the grid would have on screen,
        // and it has to be the one from before the other counter's save.
        const QVariant shown = qv::db::scalar(db, u"select %1 from %2 where %3 = ?"_s.arg(field, table, keyColumn), {key});
        return [db, key, field, shown, value, save] {
            qv::grid::GridEdits edits;
            // A changed cell travels as row id, new value and the value shown before. The last is
            // what lets the save tell a cell the other counter changed meanwhile from one that is
            // still as shown.
            edits.changed.append({key.toInt(), {{field, value}}, {{field, shown}}});
            save(db, edits);
        };
    };
}

// SQLite keeps this id per connection and moves it with each insert, so it has to be asked for
// right after the insert it belongs to. The callers use it as the row's key, which holds where the
// key column is the table's rowid.
QString lastId(const QSqlDatabase& db) { return qv::db::scalar(db, u"select last_insert_rowid()"_s).toString(); }

// A row of S_CustomHistory of a kind ("notice", "remark" or a serial), its empty
// columns NULL.
QString historyRow(const QSqlDatabase& db, const QString& recNo)
{
    // recNo alone decides the kind here; the contact record, memo and special reminder cases share
    // this table and differ in the recNo they pass and in the function that saves them.
    qv::db::run(db, u"insert into S_CustomHistory (CustomId, recNo, whoDo, recTime, recSubject, howDo, isDone) "
                    u"values (null, ?, null, '2026-12-01', '主题', '0', 1)"_s,
                {recNo});
    return lastId(db);
}

// A goods of its own for a line case (the stock each line case moves).
int lineGoods(const QSqlDatabase& db)
{
    // The stock of 100 is the starting point of the 102 and 98 expected in the line test. Each
    // call adds a new row, so one case's stock movement does not show in another's; the rows all
    // carry the number L1 and are told apart by id only.
    qv::db::run(db, u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsStock, BuyNowPrice, LastPrice) "
                    u"values (1, 'L1', '线', 100, 6, 10)"_s);
    return lastId(db).toInt();
}

// A saved stock-in bill of one line, 5 at 10 (50.00); the line's id.
QString buyLineRow(const QSqlDatabase& db)
{
    // Lives as long as the process, so each further call gets a new bill number even when several
    // tests run one after the other.
    static int n = 0;
    // Eight digits of date and a counter padded to four: the first call gives 202612150001, the
    // second 202612150002. Other cases that write bills use another day as their prefix, which
    // keeps the numbers apart within one table.
    const QString no = u"20261215%1"_s.arg(++n, 4, 10, QLatin1Char('0'));
    const int goods = lineGoods(db);
    // The header is stored to agree with its single line: total 50, paid 0, open 50. The line test
    // later expects this total to become 70, so the two inserts have to be changed together.
    qv::db::run(db, u"insert into S_BuyMaster (BuyNo, BuyDate, BuyMoney, PAYMONEY, NOTPAY, StrDef1) "
                    u"values (?, '2026-12-15 09:00:00', 50, 0, 50, '0.00')"_s,
                {no});
    qv::db::run(db, u"insert into S_BuySlave (BuyNo, GoodsLibId, BuySlaveAmount, BuySlavePrice, BuySlaveMoney) "
                    u"values (?, ?, 5, 10, 50)"_s,
                {no, goods});
    // Must follow the insert of the line. The goods and the bill header were inserted on the same
    // connection before, and an earlier call would return one of their ids.
    return lastId(db);
}

// A saved sale of one line, 5 at 10 (50.00, cost 6); the line's id.
QString saleLineRow(const QSqlDatabase& db)
{
    static int n = 0;
    // Uses the same digits as the stock-in bills above, which is no clash because sales are stored
    // in S_SaleMaster and stock-in bills in S_BuyMaster.
    const QString no = u"20261215%1"_s.arg(++n, 4, 10, QLatin1Char('0'));
    const int goods = lineGoods(db);
    // The 20 in mrefDef1 fits the line that follows: 5 pieces at 10 against a cost of 6 leave 5 ×
    // 4 = 20. As with the total of 50, a change to the line's numbers needs this one changed too.
    qv::db::run(db, u"insert into S_SaleMaster (SaleNo, SaleDate, SaleMoney, RECIEVEMONEY, NOTRECIEVEMONEY, mrefDef1) "
                    u"values (?, '2026-12-15 09:00:00', 50, 0, 50, 20)"_s,
                {no});
    qv::db::run(db, u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney, "
                    u"SaleSlavePoint, srefDef1) values (?, ?, 5, 10, 50, 0, 6)"_s,
                {no, goods});
    return lastId(db);
}

// The table is built on first use, which is already during static initialisation, when the edits
// are registered below. It then stays until the process ends, so references to its entries remain
// valid. One test takes the customer and the goods by position, as entries 5 and 6, so new cases
// belong after those two or that test has to follow.
const std::vector<CounterSaveCase>& saveCases()
{
    static const std::vector<CounterSaveCase> cases{
        {"sale header", "S_SaleMaster", "SaleNo", "SaleRemark", "HowSend",
         [](const QSqlDatabase& db) {
             // The prefix 20261214 differs from those of the sale line, receipt and decimal
             // receipt cases, which insert into the same table. Equal prefixes would give equal
             // sale numbers, because each case counts from 1 on its own.
             static int n = 0;
             const QString no = u"20261214%1"_s.arg(++n, 4, 10, QLatin1Char('0'));
             qv::db::run(db, u"insert into S_SaleMaster (SaleNo, SaleDate, SaleMoney, mintDef2, mrefDef2, DecMoney) "
                             u"values (?, '2026-12-14 09:00:00', 10, null, null, null)"_s,
                         {no});
             // The key of a sale is its number and not the rowid, so lastId would be wrong here.
             return no;
         },
         [](const QSqlDatabase& db, const QString& key, bool x, const QString& value) -> Save {
             const auto h = qv::sales::loadSaleHeader(db, key);
             // Two values of the same type are kept from here on: the one loaded and, inside the
             // Save, a copy with the change. The save is handed both and can work out from the
             // difference which column this counter touched.
             const auto loaded = qv::sales::headerEditOf(*h);
             return [db, key, loaded, x, value] {
                 // The copy is made in the Save so that loaded keeps the state at opening time.
                 // Changing loaded itself would make old and new equal, and the edit would look
                 // like no change.
                 auto e = loaded;
                 (x ? e.remark : e.howSend) = value;
                 // This save reports a missing row by returning false. It is turned into an
                 // exception so that it cannot pass as a successful save; the stale refusal is
                 // expected with its own text, which "gone" would not match.
                 if (!qv::sales::saveSaleHeaderEdit(db, key, loaded, e))
                     throw qv::db::DbError(u"gone"_s);
             };
         },
         &qv::sales::kStaleSaleText},
        {"stock-in bill header", "S_BuyMaster", "BuyNo", "BuySubject", "BuyRemark",
         [](const QSqlDatabase& db) {
             static int n = 0;
             const QString no = u"20261214%1"_s.arg(++n, 4, 10, QLatin1Char('0'));
             // Total, paid and open amounts are all NULL. The two edits touch only subject and
             // remark, so a save that took NULL and 0 for different values would make the second
             // counter's edit fail.
             qv::db::run(db, u"insert into S_BuyMaster (BuyNo, BuyDate, BuyMoney, PAYMONEY, NOTPAY) "
                             u"values (?, '2026-12-14 09:00:00', null, null, null)"_s,
                         {no});
             return no;
         },
         [](const QSqlDatabase& db, const QString& key, bool x, const QString& value) -> Save {
             // The loaded bill is dereferenced without a check, which relies on the row inserted
             // just before. A key with no row must not be passed to these edits.
             const auto loaded = *qv::goods::loadBuyBill(db, key);
             return [db, key, loaded, x, value] {
                 auto e = loaded;
                 (x ? e.subject : e.remark) = value;
                 if (!qv::goods::saveBuyBillHeader(db, key, loaded, e))
                     throw qv::db::DbError(u"gone"_s);
             };
         },
         &qv::goods::kStaleBuyBillText},
        {"provider", "S_GoodsProvider", "GProviderID", "GTel", "GProviderName",
         [](const QSqlDatabase& db) {
             qv::db::run(db, u"insert into S_GoodsProvider (GProviderNo, GProviderName) values ('P1', '供应商')"_s);
             return lastId(db);
         },
         [](const QSqlDatabase& db, const QString& key, bool x, const QString& value) -> Save {
             // Held by shared_ptr because a std::function has to be copyable and a value captured
             // by copy is const inside the lambda. The pointer lets the Save change the record,
             // and copies of the Save work on the same one.
             auto p = std::make_shared<qv::goods::Provider>(qv::goods::loadProvider(db, key.toLongLong()));
             return [db, p, x, value] {
                 // This record keeps its columns in a map by column name, so the keys have to be
                 // spelled like the x and y columns of the case.
                 p->values.insert(x ? u"GTel"_s : u"GProviderName"_s, value);
                 // No separate loaded value is handed over here: the record that was loaded and
                 // then changed is the save's only input besides the connection. The customer,
                 // goods and contact cases work the same way.
                 qv::goods::saveProvider(db, *p);
             };
         },
         &qv::goods::kStaleProviderText},
        {"note", "S_NotesDes", "NotesDesId", "NotesSubject", "NotesDes",
         [](const QSqlDatabase& db) {
             // The folder and the text are NULL. The second counter's edit fills NotesDes from
             // NULL, so an empty column that gains a value is tried as a change too.
             qv::db::run(db, u"insert into S_NotesDes (NotesTypeId, NotesDate, NotesSubject, NotesDes) "
                             u"values (null, '2026-12-14 00:00:00', '主题', null)"_s);
             return lastId(db);
         },
         [](const QSqlDatabase& db, const QString& key, bool x, const QString& value) -> Save {
             const auto loaded = qv::history::loadNote(db, key.toLongLong());
             return [db, loaded, x, value] {
                 auto n = *loaded;
                 (x ? n.NotesSubject : n.NotesDes) = value;
                 // The edited copy comes first and the loaded note second. The payout, income and
                 // type cases below use the same order.
                 qv::history::saveNote(db, n, loaded);
             };
         },
         &qv::history::kStaleNoteText},
        {"shop record", "S_CompanyName", "rowid", "CompanyTel", "CompanyName",
         [](const QSqlDatabase& db) {
             // The shop record is read without a key, so the table must hold one row and no other.
             // The old row is removed first on each insert, because both rounds of the test call
             // this.
             qv::db::run(db, u"delete from S_CompanyName"_s);
             qv::db::run(db, u"insert into S_CompanyName (CompanyName) values ('本店')"_s);
             return lastId(db);
         },
         [](const QSqlDatabase& db, const QString&, bool x, const QString& value) -> Save {
             const auto loaded = qv::company::read(db);
             return [db, loaded, x, value] {
                 auto r = loaded;
                 (x ? r.tel : r.name) = value;
                 qv::company::save(db, loaded, r);
             };
         },
         &qv::company::kStaleCompanyText},
        {"customer", "S_CustomInfo", "CustomId", "mobileNo", "CustomCompany",
         [](const QSqlDatabase& db) {
             // fee and MyInt1 are left NULL for the test of empty number columns, which names
             // them; filling them here would break it.
             qv::db::run(db, u"insert into S_CustomInfo (CustomName, nodeId, curDate, fee, MyInt1, NowPoint) "
                             u"values ('甲', 1, '2026-12-01 00:00:00', null, null, null)"_s);
             return lastId(db);
         },
         [](const QSqlDatabase& db, const QString& key, bool x, const QString& value) -> Save {
             auto r = std::make_shared<qv::customers::CustomerRecord>(qv::customers::loadCustomer(db, key.toInt()));
             return [db, r, x, value] {
                 (x ? r->mobileNo : r->customCompany) = value;
                 qv::customers::saveCustomer(db, *r);
             };
         },
         &qv::customers::kStaleCustomerText},
        {"goods", "S_GoodsLib", "GoodsLibId", "GoodsName", "GoodsRemark",
         [](const QSqlDatabase& db) {
             // GoodsStock, riskyStock and GoodsPoint have to stay NULL here as well, since the
             // empty-column test checks them after a save of the name.
             qv::db::run(db, u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsStock, riskyStock, "
                             u"GoodsPoint, SaleAmount) values (1, 'G1', '商品', null, null, null, null)"_s);
             return lastId(db);
         },
         [](const QSqlDatabase& db, const QString& key, bool x, const QString& value) -> Save {
             auto r = std::make_shared<qv::goods::GoodsRecord>(qv::goods::loadGoods(db, key.toInt()));
             return [db, r, x, value] {
                 (x ? r->goodsName : r->goodsRemark) = value;
                 qv::goods::saveGoods(db, *r);
             };
         },
         &qv::goods::kStaleGoodsText},
        {"contact record", "S_CustomHistory", "CHistoryID", "recSubject", "recContent",
         [](const QSqlDatabase& db) { return historyRow(db, u"0000001"_s); },
         [](const QSqlDatabase& db, const QString& key, bool x, const QString& value) -> Save {
             // The loader's result is dereferenced and copied into a shared record, which the Save
             // can change and then pass on as a whole.
             auto r = std::make_shared<qv::history::ContactRecord>(*qv::history::loadContactRecord(db, key.toLongLong()));
             return [db, r, x, value] {
                 (x ? r->recSubject : r->recContent) = value;
                 qv::history::SaveRequest req;
                 // A fixed day in place of the clock's, so the stored row is the same whenever the
                 // test runs.
                 req.today = QDate(2026, 12, 14);
                 qv::history::saveContactRecord(db, *r, req);
             };
         },
         &qv::history::kStaleContactText},
        {"memo", "S_CustomHistory", "CHistoryID", "recSubject", "NextContent",
         [](const QSqlDatabase& db) { return historyRow(db, u"remark"_s); },
         [](const QSqlDatabase& db, const QString& key, bool x, const QString& value) -> Save {
             auto r = std::make_shared<qv::history::ContactRecord>(*qv::history::loadContactRecord(db, key.toLongLong()));
             return [db, r, x, value] {
                 (x ? r->recSubject : r->NextContent) = value;
                 // Same table and same loader as the contact record, but another save function
                 // with its own y column. This is why the memo is a case of its own, although the
                 // refusal text is the same.
                 qv::history::saveMemo(db, *r);
             };
         },
         &qv::history::kStaleContactText},
        {"special reminder", "S_CustomHistory", "CHistoryID", "recSubject", "recContent",
         [](const QSqlDatabase& db) { return historyRow(db, u"notice"_s); },
         [](const QSqlDatabase& db, const QString& key, bool x, const QString& value) -> Save {
             auto r = std::make_shared<qv::history::ContactRecord>(*qv::history::loadContactRecord(db, key.toLongLong()));
             return [db, r, x, value] {
                 (x ? r->recSubject : r->recContent) = value;
                 // The name and the day are constants and equal in both processes, so they add no
                 // difference between the two saves beyond the edited column.
                 qv::history::saveSpecialReminder(db, *r, u"甲"_s, QDate(2026, 12, 14));
             };
         },
         &qv::history::kStaleContactText},
        {"payout", "S_PayoutList", "PayoutListID", "PayoutListMemo", "PayoutName",
         [](const QSqlDatabase& db) {
             qv::db::run(db, u"insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) "
                             u"values ('2026-12-14 09:00:00', '房租', null)"_s);
             return lastId(db);
         },
         [](const QSqlDatabase& db, const QString& key, bool x, const QString& value) -> Save {
             const auto loaded = qv::finance::loadPayout(db, key.toInt());
             return [db, loaded, x, value] {
                 // loaded is an optional-like result and is passed on whole to the save below, so
                 // only the copy taken out of it is changed.
                 auto p = *loaded;
                 (x ? p.memo : p.name) = value;
                 qv::finance::savePayout(db, p, loaded);
             };
         },
         &qv::finance::kStalePayoutText},
        {"payout item", "S_PayoutType", "PayoutTypeId", "PayoutTypeMemo", "PayoutName",
         [](const QSqlDatabase& db) {
             qv::db::run(db, u"insert into S_PayoutType (PayoutNo, PayoutName, PayoutMoney) values ('9', '水费', null)"_s);
             return lastId(db);
         },
         [](const QSqlDatabase& db, const QString& key, bool x, const QString& value) -> Save {
             const auto loaded = qv::finance::loadPayoutType(db, key.toInt());
             return [db, loaded, x, value] {
                 auto t = *loaded;
                 (x ? t.memo : t.name) = value;
                 qv::finance::savePayoutType(db, t, loaded);
             };
         },
         &qv::finance::kStalePayoutTypeText},
        {"income", "S_IncomeList", "IncomeListId", "IncomeListMemo", "IncomeName",
         [](const QSqlDatabase& db) {
             qv::db::run(db, u"insert into S_IncomeList (IncomeDate, IncomeName, IncomeMoney) "
                             u"values ('2026-12-14 09:00:00', '利息', null)"_s);
             return lastId(db);
         },
         [](const QSqlDatabase& db, const QString& key, bool x, const QString& value) -> Save {
             const auto loaded = qv::finance::loadIncome(db, key.toInt());
             return [db, loaded, x, value] {
                 auto i = *loaded;
                 (x ? i.memo : i.name) = value;
                 qv::finance::saveIncome(db, i, loaded);
             };
         },
         &qv::finance::kStaleIncomeText},
        {"SMS template", "S_Sms", "SmsID", "SmsContent", "ClassId",
         [](const QSqlDatabase& db) {
             // Runs once for each template inserted, hence "or ignore": the two classes are there
             // from the second call on. Both must exist because the y edit moves a template from
             // 901 to 902.
             qv::db::run(db, u"insert or ignore into S_SmsClass (ClassId, ClassName) values (901, '节日'), (902, '促销')"_s);
             qv::db::run(db, u"insert into S_Sms (ClassId, SmsContent) values (901, '节日快乐')"_s);
             return lastId(db);
         },
         [](const QSqlDatabase& db, const QString& key, bool x, const QString& value) -> Save {
             const auto loaded = qv::smslib::loadTemplate(db, key.toInt());
             return [db, loaded, x, value] {
                 auto t = *loaded;
                 // The class is a number, so the y edit cannot store the text it is given. It sets
                 // 902 whatever the value, and the case expects that in yStored.
                 if (x)
                     t.content = value;
                 else
                     t.classId = 902;
                 qv::smslib::saveTemplate(db, t, loaded);
             };
         },
         &qv::smslib::kStaleSmsTemplateText, u"902"_s},
        {"SMS class", "S_SmsClass", "ClassId", "ClassName", nullptr,
         [](const QSqlDatabase& db) {
             // The number makes each class name new, so that repeated inserts do not produce the
             // same name twice. This record has a single column to edit, so y is null and the test
             // runs just the round with the refusal.
             static int n = 0;
             qv::db::run(db, u"insert into S_SmsClass (ClassName) values (?)"_s, {u"类别%1"_s.arg(++n)});
             return lastId(db);
         },
         [](const QSqlDatabase& db, const QString& key, bool, const QString& value) -> Save {
             const QString loaded = qv::smslib::className(db, key.toInt()).value_or(QString());
             // The new name comes before the loaded one. Both are QStrings, so the compiler would
             // accept them swapped, and the save would then compare against the wrong text.
             return [db, key, loaded, value] { qv::smslib::saveClass(db, key.toInt(), value, loaded); };
         },
         &qv::smslib::kStaleSmsClassText},
        {"goods type", "S_GoodsType", "GoodsTypeId", "TypeName", "TypeNo",
         [](const QSqlDatabase& db) {
             qv::db::run(db, u"insert into S_GoodsType (PARENTID, TypeName, TypeNo) values (0, '文具', null)"_s);
             return lastId(db);
         },
         [](const QSqlDatabase& db, const QString& key, bool x, const QString& value) -> Save {
             qv::goods::TypeRecord loaded;
             QSqlQuery q = qv::db::run(db, u"select PARENTID, TypeName, TypeNo from S_GoodsType where GoodsTypeId = ?"_s,
                                       {key.toInt()});
             // A QSqlQuery stands before its first row after running; without this step the values
             // read below would be invalid and the record empty.
             q.next();
             // Filled by position: id, parent, name, number. TypeNo is NULL in the inserted row
             // and becomes an empty string here, so the save has to treat the two as the same for
             // the first counter's change of the name to go through.
             loaded = {key.toInt(), q.value(0).toInt(), q.value(1).toString(), q.value(2).toString()};
             return [db, loaded, x, value] {
                 auto t = loaded;
                 (x ? t.name : t.typeNo) = value;
                 qv::goods::saveGoodsType(db, t, loaded);
             };
         },
         &qv::goods::kStaleGoodsTypeText},
        {"chat phrase", "s_ChatInfo", "nodeId", "chatText", nullptr,
         [](const QSqlDatabase& db) {
             static int n = 0;
             // The folder number is chosen here, 901 for the first call, and not taken from the
             // database. It is also the key, because a phrase is looked up by its folder.
             const int folder = 900 + ++n;
             qv::chat::savePhrase(db, folder, u"您好"_s);
             return QString::number(folder);
         },
         [](const QSqlDatabase& db, const QString& key, bool, const QString& value) -> Save {
             const auto loaded = qv::chat::loadPhrase(db, key.toInt());
             // A folder without a phrase counts as an empty loaded text. As with the SMS class,
             // the new text comes before the loaded one and both have the same type.
             return [db, key, loaded, value] { qv::chat::savePhrase(db, key.toInt(), value, loaded.value_or(QString())); };
         },
         &qv::chat::kStalePhraseText},
        {"user", "S_User", "User_Id", "user_name", "L3",
         [](const QSqlDatabase& db) {
             // the names the edits give are free again: user names are unique
             qv::db::run(db, u"update S_User set user_name = user_name || User_Id where user_name in ('甲改的', '乙改的')"_s);
             // The id is the highest one plus 1; coalesce makes it 1 on an empty table, where
             // max() gives NULL. It also makes the user name unique, for example 收银7 for id 7.
             const int id = qv::db::scalar(db, u"select coalesce(max(User_Id), 0) + 1 from S_User"_s).toInt();
             // L3 starts at 0 so that granting that right in the y edit is a real change, seen
             // afterwards as 1 in the column.
             qv::db::run(db, u"insert into S_User (User_Id, user_name, L1, L3, L11) values (?, ?, 0, 0, 0)"_s,
                         {id, u"收银%1"_s.arg(id)});
             return QString::number(id);
         },
         [](const QSqlDatabase& db, const QString& key, bool x, const QString& value) -> Save {
             const auto loaded = qv::users::readUser(db, key.toInt());
             return [db, loaded, x, value] {
                 // The edit is put together field by field from the loaded user, because its type
                 // differs from what readUser returns. A field left out would go to the save with
                 // its default and not with the stored value.
                 qv::users::UserEdit e;
                 e.id = loaded.id;
                 e.name = x ? value : loaded.name;
                 e.rights = loaded.rights;
                 if (!x)
                     e.rights[3] = true;
                 e.loaded = loaded;
                 // Any outcome but Saved becomes an error, so a save that was turned down cannot
                 // look like a success. The stale case is expected with the record's own text, and
                 // "not saved" would fail that comparison.
                 if (qv::users::saveUser(db, e) != qv::users::SaveOutcome::Saved)
                     throw qv::db::DbError(u"not saved"_s);
             };
         },
         &qv::users::kStaleUserText, u"1"_s},
        {"customer type", "s_CustomType", "TypeId", "CustomType", "remark",
         [](const QSqlDatabase& db) {
             qv::db::run(db, u"insert into s_CustomType (CustomType, fee, remark) values ('会员', null, null)"_s);
             return lastId(db);
         },
         [](const QSqlDatabase& db, const QString& key, bool x, const QString& value) -> Save {
             const auto loaded = qv::customers::loadCustomerType(db, key.toInt());
             return [db, loaded, x, value] {
                 auto t = *loaded;
                 (x ? t.name : t.remark) = value;
                 qv::customers::saveCustomerType(db, t, loaded);
             };
         },
         &qv::customers::kStaleCustomerTypeText},
        {"user fields", "S_MyField", "MyFieldID", "MyFieldShow", "IsShow",
         [](const QSqlDatabase& db) {
             // These rows are not inserted but taken from the table: the one with the lowest id is
             // set back to no label and not shown. Each round therefore starts from the same
             // state, even though both use the same row.
             const QString id = qv::db::scalar(db, u"select min(MyFieldID) from S_MyField"_s).toString();
             qv::db::run(db, u"update S_MyField set MyFieldShow = null, IsShow = 0 where MyFieldID = ?"_s, {id});
             return id;
         },
         [](const QSqlDatabase& db, const QString& key, bool x, const QString& value) -> Save {
             // Loads the rows of the whole table, as the save takes them all together. The key
             // only selects which row is changed, in the loop below.
             const auto loaded = qv::customers::loadUserFieldRows(db);
             return [db, key, loaded, x, value] {
                 auto rows = loaded;
                 for (auto& r : rows)
                     if (r.id == key.toInt()) {
                         if (x)
                             r.label = value;
                         else
                             r.shown = true;
                     }
                 // Both complete lists are passed, changed and loaded. Rows that are equal in both
                 // must not be taken for this counter's changes, or the other counter's label
                 // would be overwritten by the old one.
                 qv::customers::saveUserFieldRows(db, rows, loaded);
             };
         },
         &qv::customers::kStaleUserFieldsText, u"1"_s},
        {"notebook folder", "S_NotesType", "NotesTypeId", "NotesTypeName", nullptr,
         [](const QSqlDatabase& db) {
             static int n = 0;
             qv::db::run(db, u"insert into S_NotesType (NotesTypeName) values (?)"_s, {u"文件夹%1"_s.arg(++n)});
             return lastId(db);
         },
         [](const QSqlDatabase& db, const QString& key, bool, const QString& value) -> Save {
             const auto loaded = qv::history::loadFolder(db, key.toInt());
             return [db, loaded, value] {
                 // The folder goes in with its id and the new name, and the old name follows
                 // separately as the text to compare with.
                 qv::history::NotesFolder f{loaded->NotesTypeId, value};
                 qv::history::saveFolder(db, f, loaded->NotesTypeName);
             };
         },
         &qv::history::kStaleFolderText},
        {"schedule event", "Events", "RecordID", "Description", "Notes",
         [](const QSqlDatabase& db) {
             qv::sched::Event ev;
             ev.StartTime = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
             // 1800 seconds, so the event runs from 9:00 to 9:30.
             ev.EndTime = ev.StartTime.addSecs(1800);
             ev.Description = u"回访"_s;
             qv::sched::insertEvent(db, ev);
             // The insert writes the new id back into ev, which is why the event is a variable and
             // its key is read only after the insert.
             return QString::number(ev.RecordID);
         },
         [](const QSqlDatabase& db, const QString& key, bool x, const QString& value) -> Save {
             const auto loaded = qv::sched::loadEvent(db, key.toLongLong());
             return [db, loaded, x, value] {
                 auto e = *loaded;
                 (x ? e.Description : e.Note) = value;
                 // False means that no event was updated. It is raised as an error for the same
                 // reason as in the sale header case.
                 if (!qv::sched::updateEvent(db, e, *loaded))
                     throw qv::db::DbError(u"gone"_s);
             };
         },
         &qv::sched::kStaleEventText},
        {"receipt", "S_RECIEVELIST", "RECIEVELISTID", "RECIEVEMEMO", "RECIEVEMONEY",
         [](const QSqlDatabase& db) {
             // A receipt belongs to a sale, so each one gets a new sale of 100. The amounts the
             // edits set stay below that total.
             static int n = 0;
             const QString no = u"20261213%1"_s.arg(++n, 4, 10, QLatin1Char('0'));
             qv::db::run(db, u"insert into S_SaleMaster (SaleNo, SaleDate, SaleMoney) "
                             u"values (?, '2026-12-13 09:00:00', 100)"_s,
                         {no});
             qv::db::run(db, u"insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY, RECIEVEMEMO) "
                             u"values (?, '2026-12-13 09:00:00', null, null)"_s,
                         {no});
             return lastId(db);
         },
         [](const QSqlDatabase& db, const QString& key, bool x, const QString& value) -> Save {
             const auto loaded = qv::sales::loadReceipt(db, key.toInt());
             return [db, loaded, x, value] {
                 auto r = *loaded;
                 // Money cannot hold the text passed in, so the y edit sets 99 and ignores the
                 // value. Read back as text the stored 99.0 gives "99", which is what yStored
                 // holds.
                 if (x)
                     r.memo = value;
                 else
                     r.money = 99.0;
                 qv::sales::changeReceipt(db, r, *loaded);
             };
         },
         &qv::sales::kStaleReceiptText, u"99"_s},
        {"stock-in payment", "S_BUYPAYLIST", "BUYPAYLISTID", "BUYPAYMEMO", "BUYPAYMONEY",
         [](const QSqlDatabase& db) {
             static int n = 0;
             const QString no = u"20261213%1"_s.arg(++n, 4, 10, QLatin1Char('0'));
             // The bill starts with 0 paid and 100 open while its payment row has a NULL amount,
             // so the y edit takes the payment from empty to 99.
             qv::db::run(db, u"insert into S_BuyMaster (BuyNo, BuyDate, BuyMoney, PAYMONEY, NOTPAY) "
                             u"values (?, '2026-12-13 09:00:00', 100, 0, 100)"_s,
                         {no});
             qv::db::run(db, u"insert into S_BUYPAYLIST (BUYNO, BUYPAYDATE, BUYPAYMONEY, BUYPAYMEMO) "
                             u"values (?, '2026-12-13 09:00:00', null, null)"_s,
                         {no});
             return lastId(db);
         },
         [](const QSqlDatabase& db, const QString& key, bool x, const QString& value) -> Save {
             const auto loaded = qv::goods::loadBuyPayment(db, key.toInt());
             return [db, loaded, x, value] {
                 auto p = *loaded;
                 if (x)
                     p.memo = value;
                 else
                     p.money = 99.0;
                 qv::goods::changeBuyPayment(db, p, *loaded);
             };
         },
         &qv::goods::kStaleBuyPaymentText, u"99"_s},
        {"stock-in line", "S_BuySlave", "BuySlaveID", "BuySlaveRemark", "BuySlaveAmount", buyLineRow,
         [](const QSqlDatabase& db, const QString& key, bool x, const QString& value) -> Save {
             // The stored line is turned into the editor's entry form first. The save compares two
             // entries, so both must come from the same conversion.
             const auto loaded = qv::goods::buyLineEntryOf(*qv::goods::loadBuyLine(db, key.toInt()));
             return [db, key, loaded, x, value] {
                 auto e = loaded;
                 // The value is not used for the quantity: y means 7 instead of 5 in both
                 // processes. The line test builds its expected stock and total on that 7.
                 if (x)
                     e.remark = value;
                 else
                     e.amount = 7;
                 // The loaded entry comes before the changed one here, the reverse of the payout
                 // and note saves. Both arguments have the same type, so a swap would compile.
                 qv::goods::changeBuyLine(db, key.toInt(), loaded, e);
             };
         },
         &qv::goods::kStaleBuyLineText, u"7"_s},
        {"sale line", "S_SaleSlave", "SaleSlaveID", "SaleSlaveRemark", "SaleSlaveAmount", saleLineRow,
         [](const QSqlDatabase& db, const QString& key, bool x, const QString& value) -> Save {
             const auto loaded = qv::sales::saleLineEntryOf(*qv::sales::loadSaleLine(db, key.toInt()));
             return [db, key, loaded, x, value] {
                 auto e = loaded;
                 if (x) {
                     e.remark = value;
                 } else {
                     e.amount = 7; // as the editor recomputes the amount
                     // 7 pieces at 10. The entry carries the money itself, so a changed amount
                     // without it would leave 50 beside a quantity of 7.
                     e.money = 70;
                 }
                 // The time of the change is passed in as a constant, so the result does not
                 // depend on when the test runs.
                 qv::sales::changeSaleLine(db, key.toInt(), loaded, e, QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
             };
         },
         &qv::sales::kStaleSaleLineText, u"7"_s},
        {"batch edit grid", "S_CustomInfo", "CustomId", "mobileNo", "CustomCompany",
         [](const QSqlDatabase& db) {
             // The name must be 甲, because this case sets namesRow and the expected refusal names
             // the row as 甲 with its id. The mobile number is filled, so the refused round starts
             // from a shown value that is not NULL.
             qv::db::run(db, u"insert into S_CustomInfo (CustomName, nodeId, mobileNo, CustomCompany) "
                             u"values ('甲', 1, '13900000000', null)"_s);
             return lastId(db);
         },
         gridCellEdit(u"S_CustomInfo"_s, u"CustomId"_s, u"mobileNo"_s, u"CustomCompany"_s,
                      [](const QSqlDatabase& db, const qv::grid::GridEdits& edits) {
                          qv::customers::saveBatchEdit(db, edits);
                      }),
         &qv::customers::kStaleCustomerText, {}, true},
        {"goods batch grid", "S_GoodsLib", "GoodsLibId", "GoodsRemark", "StrDef1",
         [](const QSqlDatabase& db) {
             // Named 甲 for the refusal text, unlike the goods case above, which does not name its
             // row.
             qv::db::run(db, u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsStock, GoodsPrice) "
                             u"values (1, 'G1', '甲', null, null)"_s);
             return lastId(db);
         },
         gridCellEdit(u"S_GoodsLib"_s, u"GoodsLibId"_s, u"GoodsRemark"_s, u"StrDef1"_s,
                      [](const QSqlDatabase& db, const qv::grid::GridEdits& edits) {
                          // This save returns its refusal as text instead of throwing it. Raising
                          // it here makes it reach the test in the same way as the refusals of the
                          // other cases.
                          const QString refusal = qv::goods::saveGoodsBatch(db, edits, 1);
                          if (!refusal.isEmpty())
                              throw qv::db::DbError(refusal);
                      }),
         &qv::goods::kStaleGoodsText, {}, true},
    };
    return cases;
}

// Rows whose stored amounts carry more decimals than their boxes show (imports and
// older files hold 12.345): what the windows hand back for a box the user did not
// touch is the loaded value itself.
using DecimalEdit = std::function<Save(const QSqlDatabase& db, const QString& key, char what, const QString& value)>;
// Like CounterSaveCase, but x and y are both changes beside the amounts, and the amount gets an
// edit of its own. This separates two questions: whether an untouched amount survives, and whether
// a touched one is stored and guarded.
struct DecimalCase {
    const char* name;
    const char* table;
    const char* keyColumn;
    const char* x; // a text column this counter changes
    const char* y; // a text column the other counter changes
    // All of them are checked to be unchanged after the x and y edits; the 'n' edit and its check
    // use the first only. The list must not be empty, because the test takes its front().
    std::vector<std::pair<const char*, double>> numbers; // stored with their decimals; the first is the one edited
    std::function<QString(const QSqlDatabase&)> insert;
    DecimalEdit edit; // what: 'x', 'y' or 'n' (the first number set to value)
    const QString* staleText;
    QString yStored = {}; // what y then holds when not the value given
};

// Built once and kept, like saveCases(). Several names occur in both tables, so these edits are
// registered under "decimals " and the name.
const std::vector<DecimalCase>& decimalCases()
{
    static const std::vector<DecimalCase> cases{
        {"payout", "S_PayoutList", "PayoutListID", "PayoutListMemo", "PayoutName", {{"PayoutMoney", 12.345}},
         [](const QSqlDatabase& db) {
             qv::db::run(db, u"insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) "
                             u"values ('2026-12-14 09:00:00', '房租', 12.345)"_s);
             return lastId(db);
         },
         [](const QSqlDatabase& db, const QString& key, char what, const QString& value) -> Save {
             const auto loaded = qv::finance::loadPayout(db, key.toInt());
             return [db, loaded, what, value] {
                 auto p = *loaded;
                 (what == 'x' ? p.memo : p.name) = value;
                 // The line above has no branch for 'n' and has just written the amount's text
                 // into the name. The name is put back first, so that the save carries one change,
                 // the money.
                 if (what == 'n') {
                     p.name = loaded->name;
                     p.money = value.toDouble();
                 }
                 qv::finance::savePayout(db, p, loaded);
             };
         },
         &qv::finance::kStalePayoutText},
        {"payout item", "S_PayoutType", "PayoutTypeId", "PayoutTypeMemo", "PayoutName", {{"PayoutMoney", 12.345}},
         [](const QSqlDatabase& db) {
             qv::db::run(db, u"insert into S_PayoutType (PayoutNo, PayoutName, PayoutMoney) values ('8', '电费', 12.345)"_s);
             return lastId(db);
         },
         [](const QSqlDatabase& db, const QString& key, char what, const QString& value) -> Save {
             const auto loaded = qv::finance::loadPayoutType(db, key.toInt());
             return [db, loaded, what, value] {
                 auto t = *loaded;
                 // Here the amount is branched off before the text columns, so nothing has to be
                 // put back. An unknown letter falls through to the y column.
                 if (what == 'n')
                     t.money = value.toDouble();
                 else
                     (what == 'x' ? t.memo : t.name) = value;
                 qv::finance::savePayoutType(db, t, loaded);
             };
         },
         &qv::finance::kStalePayoutTypeText},
        {"income", "S_IncomeList", "IncomeListId", "IncomeListMemo", "IncomeName", {{"IncomeMoney", 12.345}},
         [](const QSqlDatabase& db) {
             qv::db::run(db, u"insert into S_IncomeList (IncomeDate, IncomeName, IncomeMoney) "
                             u"values ('2026-12-14 09:00:00', '利息', 12.345)"_s);
             return lastId(db);
         },
         [](const QSqlDatabase& db, const QString& key, char what, const QString& value) -> Save {
             const auto loaded = qv::finance::loadIncome(db, key.toInt());
             return [db, loaded, what, value] {
                 auto i = *loaded;
                 if (what == 'n')
                     i.money = value.toDouble();
                 else
                     (what == 'x' ? i.memo : i.name) = value;
                 qv::finance::saveIncome(db, i, loaded);
             };
         },
         &qv::finance::kStaleIncomeText},
        {"customer type", "s_CustomType", "TypeId", "remark", "CustomType", {{"fee", 12.345}},
         [](const QSqlDatabase& db) {
             qv::db::run(db, u"insert into s_CustomType (CustomType, fee, remark) values ('金卡', 12.345, null)"_s);
             return lastId(db);
         },
         [](const QSqlDatabase& db, const QString& key, char what, const QString& value) -> Save {
             const auto loaded = qv::customers::loadCustomerType(db, key.toInt());
             return [db, loaded, what, value] {
                 auto t = *loaded;
                 if (what == 'n')
                     t.fee = value.toDouble();
                 else
                     (what == 'x' ? t.remark : t.name) = value;
                 qv::customers::saveCustomerType(db, t, loaded);
             };
         },
         &qv::customers::kStaleCustomerTypeText},
        {"goods prices", "S_GoodsLib", "GoodsLibId", "GoodsRemark", "GoodsName",
         {{"GoodsPrice", 12.345}, {"BuyNowPrice", 3.3333}},
         [](const QSqlDatabase& db) {
             // Two prices are stored with extra decimals but only GoodsPrice is ever edited.
             // BuyNowPrice, 3.3333, shows that a goods save leaves its other prices alone as well.
             qv::db::run(db, u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsPrice, BuyNowPrice, "
                             u"IntDef1) values (1, 'D1', '茶', 12.345, 3.3333, 2)"_s);
             return lastId(db);
         },
         [](const QSqlDatabase& db, const QString& key, char what, const QString& value) -> Save {
             auto r = std::make_shared<qv::goods::GoodsRecord>(qv::goods::loadGoods(db, key.toInt()));
             return [db, r, what, value] {
                 if (what == 'n')
                     r->goodsPrice = value.toDouble();
                 else
                     (what == 'x' ? r->goodsRemark : r->goodsName) = value;
                 qv::goods::saveGoods(db, *r);
             };
         },
         &qv::goods::kStaleGoodsText},
        {"customer fee", "S_CustomInfo", "CustomId", "mobileNo", "CustomCompany", {{"fee", 12.345}},
         [](const QSqlDatabase& db) {
             qv::db::run(db, u"insert into S_CustomInfo (CustomName, nodeId, curDate, fee) "
                             u"values ('乙', 1, '2026-12-01 00:00:00', 12.345)"_s);
             return lastId(db);
         },
         [](const QSqlDatabase& db, const QString& key, char what, const QString& value) -> Save {
             auto r = std::make_shared<qv::customers::CustomerRecord>(qv::customers::loadCustomer(db, key.toInt()));
             return [db, r, what, value] {
                 if (what == 'n')
                     r->fee = value.toDouble();
                 else
                     (what == 'x' ? r->mobileNo : r->customCompany) = value;
                 qv::customers::saveCustomer(db, *r);
             };
         },
         &qv::customers::kStaleCustomerText},
        {"receipt", "S_RECIEVELIST", "RECIEVELISTID", "RECIEVEMEMO", "RECIEVEDATE", {{"RECIEVEMONEY", 12.345}},
         [](const QSqlDatabase& db) {
             static int n = 0;
             // The prefix 20261216 keeps these sales apart from those of the plain receipt case,
             // which counts from 1 under 20261213 in the same table.
             const QString no = u"20261216%1"_s.arg(++n, 4, 10, QLatin1Char('0'));
             qv::db::run(db, u"insert into S_SaleMaster (SaleNo, SaleDate, SaleMoney) "
                             u"values (?, '2026-12-13 09:00:00', 100)"_s,
                         {no});
             qv::db::run(db, u"insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY) "
                             u"values (?, '2026-12-13 09:00:00', 12.345)"_s,
                         {no});
             return lastId(db);
         },
         [](const QSqlDatabase& db, const QString& key, char what, const QString& value) -> Save {
             const auto loaded = qv::sales::loadReceipt(db, key.toInt());
             return [db, loaded, what, value] {
                 auto r = *loaded;
                 // Three ways for three columns: amount, memo or date. The date cannot take the
                 // given text, so y sets 12 December 8:00, and yStored holds that moment as the
                 // database stores it.
                 if (what == 'n')
                     r.money = value.toDouble();
                 else if (what == 'x')
                     r.memo = value;
                 else
                     r.date = QDateTime(QDate(2026, 12, 12), QTime(8, 0));
                 qv::sales::changeReceipt(db, r, *loaded);
             };
         },
         &qv::sales::kStaleReceiptText, u"2026-12-12 08:00:00"_s},
    };
    return cases;
}

// The second process knows each case's edit by its name; its argument is
// "key|x or y|value".
const bool kRegistered = [] {
    // Runs before main, in both processes, so the edits are known by the time the second process
    // is asked for one. The lambdas keep a reference to their case, which is valid because the
    // tables are static and never change.
    for (const CounterSaveCase& c : saveCases())
        qvtest::CounterEditAdder(c.name, [&c](const QSqlDatabase& db, const QString& arg) {
            // "17|y|乙改的" becomes key 17, column y and the new text. The value must not contain a
            // "|" itself, as only the third part is used. value(n) gives an empty string for a
            // missing part, so a short argument does not fail here.
            const QStringList a = arg.split(u'|');
            // Anything but "x" means y, so a misspelt letter would edit the y column without an
            // error.
            return c.edit(db, a.value(0), a.value(1) == u"x"_s, a.value(2));
        });
    for (const DecimalCase& c : decimalCases())
        qvtest::CounterEditAdder(QByteArray("decimals " + QByteArray(c.name)).constData(),
                                 [&c](const QSqlDatabase& db, const QString& arg) {
                                     const QStringList a = arg.split(u'|');
                                     // The letter is taken with at(0), which needs a character to
                                     // be there; an empty part is passed on as a zero character
                                     // instead.
                                     return c.edit(db, a.value(0), a.value(1).isEmpty() ? '\0' : a.value(1).at(0).toLatin1(), a.value(2));
                                 });
    // The result carries no information. It gives the initialiser a variable to run for, and the
    // first test asserts it so that the variable is used.
    return true;
}();

// Shares the connection and two ways of reading a stored row. Both ask the database afresh instead
// of using the program's loaders, so a loader that hides a difference cannot hide it from the
// tests.
class TwoCounters : public qvtest::DatabaseTest {
protected:
    // A QSqlDatabase is a handle, so the copy returned here works on the same connection as the
    // program's own code.
    QSqlDatabase db() const { return dm->ADOConn(); }
    // The row as stored, every column.
    QVariantList row(const CounterSaveCase& c, const QString& key) const
    {
        // Reads all columns and not just the edited ones, so that a refused save which changed
        // some other column is noticed.
        QSqlQuery q = qv::db::run(db(), u"select * from %1 where %2 = ?"_s.arg(QLatin1StringView(c.table),
                                                                               QLatin1StringView(c.keyColumn)),
                                  {key});
        QVariantList out;
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                out << q.value(i);
        // A missing row gives an empty list, and two empty lists are equal. The test therefore
        // checks the x column as well after comparing rows.
        return out;
    }
    QVariant column(const CounterSaveCase& c, const char* name, const QString& key) const
    {
        return qv::db::scalar(db(), u"select %1 from %2 where %3 = ?"_s.arg(QLatin1StringView(name),
                                                                           QLatin1StringView(c.table),
                                                                           QLatin1StringView(c.keyColumn)),
                              {key});
    }
};

// Each case runs in two rounds with a fresh row. The order is fixed: the other counter loads, this
// one loads and saves, then the other saves what it loaded before. load() and save() return an
// empty text on success and the error's text otherwise.
TEST_F(TwoCounters, EverySaveOfALoadedRowKeepsTheOtherCountersChange)
{
    ASSERT_TRUE(kRegistered);
    // Given the path of the file this fixture has open, so both processes work on the same
    // database through connections of their own.
    qvtest::SecondCounter other(dm->databaseFile());
    ASSERT_TRUE(other.started());
    for (const CounterSaveCase& c : saveCases()) {
        // Names the case in failure messages; without it a failed line in this loop would not tell
        // which record it was.
        SCOPED_TRACE(c.name);
        if (c.y) {
            // different columns, each counter's row loaded with its number columns empty
            const QString key = c.insert(db());
            ASSERT_EQ(other.load(QString::fromUtf8(c.name), key + u"|y|乙改的"_s), QString());
            // The row is read here, and nothing is written until mine() is called. Both counters
            // now hold the same old state.
            const Save mine = c.edit(db(), key, true, u"甲改的"_s);
            mine();
            EXPECT_EQ(other.save(), QString());
            EXPECT_EQ(column(c, c.x, key).toString(), u"甲改的"_s);
            EXPECT_EQ(column(c, c.y, key).toString(), c.yStored.isEmpty() ? u"乙改的"_s : c.yStored);
        }
        {
            // the same column: the later save is refused and writes nothing
            const QString key = c.insert(db());
            ASSERT_EQ(other.load(QString::fromUtf8(c.name), key + u"|x|乙改的"_s), QString());
            const Save mine = c.edit(db(), key, true, u"甲改的"_s);
            mine();
            // Taken after this counter's save and before the other's, so the comparison below
            // covers exactly what the refused save may have written.
            const QVariantList first = row(c, key);
            // The complete text is compared. For the two batch grids it ends with the row, for
            // example 甲（编号 12） for key 12, as a grid can save several rows at once.
            EXPECT_EQ(other.save(), *c.staleText + (c.namesRow ? u"\n甲（编号 %1）"_s.arg(key) : QString()));
            EXPECT_EQ(row(c, key), first);
            EXPECT_EQ(column(c, c.x, key).toString(), u"甲改的"_s);
        }
    }
}

// The first two-counter test compares only x and y, so a 0 written over a NULL beside them could
// pass there if both sides treated the two alike. Here the columns themselves are asked for
// between the two saves.
TEST_F(TwoCounters, EmptyNumberColumnsStayEmptyWhenNobodyTypedInThem)
{
    // the goods and the customer show NULL numbers as empty or 0: a save of another
    // column writes no 0 there, so the other counter's save finds them as it loaded them
    qvtest::SecondCounter other(dm->databaseFile());
    ASSERT_TRUE(other.started());
    const struct {
        const char* name;
        const char* emptyColumns;
    } cases[] = {{"goods", "GoodsStock, riskyStock, GoodsPoint"}, {"customer", "fee, MyInt1"}};
    for (const auto& n : cases) {
        SCOPED_TRACE(n.name);
        // Looked up by name, so this test does not depend on the order of the case table; the
        // assertion after it catches a renamed case before the iterator is used.
        const auto it = std::find_if(saveCases().begin(), saveCases().end(),
                                     [&](const CounterSaveCase& c) { return QByteArray(c.name) == n.name; });
        ASSERT_NE(it, saveCases().end());
        const QString key = it->insert(db());
        ASSERT_EQ(other.load(QString::fromUtf8(n.name), key + u"|y|乙改的"_s), QString());
        // Loads and saves in one go. That is enough, since the other counter has read its row one
        // line earlier.
        it->edit(db(), key, true, u"甲改的"_s)();
        // coalesce returns its first value that is not NULL, so "is null" gives 1 only if all
        // listed columns are NULL. SQLite's coalesce needs at least two arguments, so a list of a
        // single column would fail as SQL.
        EXPECT_EQ(qv::db::scalar(db(), u"select coalesce(%1) is null from %2 where %3 = ?"_s
                                           .arg(QString::fromUtf8(n.emptyColumns).replace(u", "_s, u", "_s),
                                                QLatin1StringView(it->table), QLatin1StringView(it->keyColumn)),
                                 {key})
                      .toInt(),
                  1);
        EXPECT_EQ(other.save(), QString());
        EXPECT_EQ(column(*it, it->x, key).toString(), u"甲改的"_s);
        EXPECT_EQ(column(*it, it->y, key).toString(), u"乙改的"_s);
    }
}

TEST_F(TwoCounters, ALineEditKeepsTheOtherCountersQuantityAndItsTotalsAndStock)
{
    // this counter changes the quantity 5 to 7; the other, whose editor was open
    // before, then changes only the remark: the 7 stays, and so do the total and the
    // stock it moved. The other's quantity of its own is refused and writes nothing.
    qvtest::SecondCounter other(dm->databaseFile());
    ASSERT_TRUE(other.started());
    const struct {
        const char* name;
        const char* bill;  // the header's total column
        const char* billOf; // the line's column naming its bill
        const char* billTable;
        // The change counts and not the whole line: 7 − 5 = 2, so stock-in gives 100 + 2 = 102 and
        // a sale 100 − 2 = 98. A save that booked the full 7 again would end at 107 or 93.
        double stockAfter; // 100 before, the line was 5
    } cases[] = {{"stock-in line", "BuyMoney", "BuyNo", "S_BuyMaster", 102},
                 {"sale line", "SaleMoney", "SaleNo", "S_SaleMaster", 98}};
    for (const auto& l : cases) {
        SCOPED_TRACE(l.name);
        const auto it = std::find_if(saveCases().begin(), saveCases().end(),
                                     [&](const CounterSaveCase& c) { return QByteArray(c.name) == l.name; });
        ASSERT_NE(it, saveCases().end());
        const CounterSaveCase& c = *it;
        // Finds the bill and the goods through the line itself, since the insert returns only the
        // line's id. Returns stock first and total second, and the structured binding below relies
        // on that order.
        const auto stockAndTotal = [&](const QString& key) {
            const QString bill = column(c, l.billOf, key).toString();
            const QString goods = column(c, "GoodsLibId", key).toString();
            return std::pair{
                qv::db::scalar(db(), u"select GoodsStock from S_GoodsLib where GoodsLibId = ?"_s, {goods}).toDouble(),
                qv::db::scalar(db(), u"select %1 from %2 where %3 = ?"_s.arg(QLatin1StringView(l.bill),
                                                                            QLatin1StringView(l.billTable),
                                                                            QLatin1StringView(l.billOf)),
                               {bill})
                    .toDouble()};
        };
        {
            const QString key = c.insert(db());
            ASSERT_EQ(other.load(QString::fromUtf8(c.name), key + u"|x|乙的备注"_s), QString());
            // false selects the y edit, the quantity; the value is empty because that edit always
            // sets 7.
            c.edit(db(), key, false, {})();
            EXPECT_EQ(other.save(), QString());
            EXPECT_DOUBLE_EQ(column(c, c.y, key).toDouble(), 7);
            EXPECT_EQ(column(c, c.x, key).toString(), u"乙的备注"_s);
            const auto [stock, total] = stockAndTotal(key);
            EXPECT_DOUBLE_EQ(stock, l.stockAfter);
            // Seven at 10, that is the old 50 plus 20. The other counter's later save of the
            // remark must not put back the 50 it knew.
            EXPECT_DOUBLE_EQ(total, 70);
        }
        {
            const QString key = c.insert(db());
            // The other counter also wants 7, the very number stored by then. It is still expected
            // to be refused, because what counts is that the stored 5 it loaded has changed, not
            // that the two new values agree.
            ASSERT_EQ(other.load(QString::fromUtf8(c.name), key + u"|y|"_s), QString());
            c.edit(db(), key, false, {})();
            // A dump of the whole database and not of one row: a line save also reaches the bill's
            // total and the stock, which are stored in other tables.
            const QString before = qvtest::dumpOf(db());
            EXPECT_EQ(other.save(), *c.staleText);
            EXPECT_EQ(qvtest::dumpOf(db()), before);
        }
    }
}

TEST_F(TwoCounters, StoredDecimalsStayUnlessTheUserChangesTheAmount)
{
    // amounts stored with a third decimal: an unrelated change of each counter both
    // stay and leave the amounts to the last digit; the amount itself can be changed,
    // and the other counter's change of it is then refused with nothing written
    qvtest::SecondCounter other(dm->databaseFile());
    ASSERT_TRUE(other.started());
    for (const DecimalCase& c : decimalCases()) {
        SCOPED_TRACE(c.name);
        // Has to match the name built at registration, prefix and space included, or the other
        // process would not find this edit.
        const QString name = u"decimals "_s + QString::fromUtf8(c.name);
        const auto value = [&](const char* col, const QString& key) {
            return qv::db::scalar(db(), u"select %1 from %2 where %3 = ?"_s.arg(QLatin1StringView(col),
                                                                               QLatin1StringView(c.table),
                                                                               QLatin1StringView(c.keyColumn)),
                                  {key});
        };
        {
            const QString key = c.insert(db());
            ASSERT_EQ(other.load(name, key + u"|y|乙改的"_s), QString());
            c.edit(db(), key, 'x', u"甲改的"_s)();
            EXPECT_EQ(other.save(), QString());
            EXPECT_EQ(value(c.x, key).toString(), u"甲改的"_s);
            EXPECT_EQ(value(c.y, key).toString(), c.yStored.isEmpty() ? u"乙改的"_s : c.yStored);
            // Compared with EXPECT_EQ and not EXPECT_DOUBLE_EQ, which allows a small distance.
            // 12.345 must come back as the same double, so a save that rounds to 12.35 fails, and
            // so does one that is off in the last digit.
            for (const auto& [col, stored] : c.numbers)
                EXPECT_EQ(value(col, key).toDouble(), stored) << col; // not rounded, to the last digit
        }
        {
            const QString key = c.insert(db());
            ASSERT_EQ(other.load(name, key + u"|n|30"_s), QString());
            // Run inside EXPECT_NO_THROW, so a wrong refusal of this counter's own change is
            // reported for its case and the loop goes on.
            EXPECT_NO_THROW(c.edit(db(), key, 'n', u"20"_s)());
            EXPECT_EQ(value(c.numbers.front().first, key).toDouble(), 20);
            // Taken after 20 is stored. The other counter's 30 must leave everything as it is
            // here, the amount included.
            const QString before = qvtest::dumpOf(db());
            EXPECT_EQ(other.save(), *c.staleText);
            EXPECT_EQ(qvtest::dumpOf(db()), before);
        }
    }
}

// An editor opened on a row it cannot read, because the other counter holds the file
// past the busy time-out or deleted the row: the program's text, and no editor left
// open, empty and savable.
TEST_F(TwoCounters, AnEditorThatCannotReadItsRowClosesWithTheProgramsText)
{
    // Clears the registered openers when the test ends, also when an ASSERT returns early, so they
    // do not stay behind for later tests.
    struct OpenersGone {
        ~OpenersGone() { qv::clearOpeners(); }
    } openersGone;
    qv::customers::registerCustomerOpeners();
    qv::goods::registerGoodsOpeners();
    qv::sales::registerSalesOpeners();
    qv::finance::registerFinanceOpeners();
    // Inserts a new row of the named case and returns its key. An unknown name marks the test as
    // failed and gives an empty key, so the cause is shown beside the failures that follow from
    // it.
    const auto keyOf = [this](const char* name) {
        for (const CounterSaveCase& c : saveCases())
            if (qstrcmp(c.name, name) == 0)
                return c.insert(db());
        ADD_FAILURE() << "no case " << name;
        return QString();
    };
    const QString customer = keyOf("customer");
    const QString goods = keyOf("goods");
    const QString payout = keyOf("payout");
    const QString income = keyOf("income");
    const QString sale = keyOf("sale header");
    const QString buyBill = keyOf("stock-in bill header");
    const QString customerType = keyOf("customer type");
    const QString payoutItem = keyOf("payout item");
    const QString receipt = keyOf("receipt");
    const QString payment = keyOf("stock-in payment");
    const QString smsTemplate = keyOf("SMS template");
    const QString smsClass = keyOf("SMS class");
    // The sale header case has no lines, so the sale line editor gets one here, on the sale and
    // the goods inserted above.
    qv::db::run(db(), u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney) "
                      u"values (?, ?, 1, 2, 2)"_s,
                {sale, goods});
    const QString saleLine = lastId(db());
    qv::db::run(db(), u"insert into S_BuySlave (BuyNo, GoodsLibId, BuySlaveAmount, BuySlavePrice, BuySlaveMoney) "
                      u"values ('202612140001', ?, 1, 2, 2)"_s,
                {goods});
    const QString buyLine = lastId(db());

    // key is a row that exists, used while the file is locked. goneText belongs to the second pass
    // with a key no row has; where the text contains a number it is 999999, the id used there.
    struct Case {
        const char* name;
        const char* windowClass;
        QString key;
        QString goneText;
        // opens the editor as its opener does
        std::function<void(const QString& key)> open;
    };
    const QList<Case> cases{
        {"customer editor", "TFEditPerson", customer, u"客户资料已不存在（编号 999999）。"_s,
         [](const QString& k) { qv::openWindow(qv::OpenCustomerEditor{.customId = k.toInt()}); }},
        {"goods editor", "TFEditGoodsLib", goods, u"商品资料已不存在（编号 999999）。"_s,
         [](const QString& k) { qv::openWindow(qv::OpenGoodsEditor{.goodsLibId = k.toInt()}); }},
        {"payout editor", "TFEditPayoutList", payout, u"该支出记录已不存在！"_s,
         [](const QString& k) { qv::openWindow(qv::OpenPayoutEditor{.payoutListId = k.toInt()}); }},
        {"saved sale", "TFEditGoodsSale", sale, u"该销售单不存在！"_s,
         [](const QString& k) { qv::openWindow(qv::OpenSaleEntry{.saleNo = k}); }},
        {"saved stock-in bill", "TFEditGoodsBuy", buyBill, u"该入库单已不存在！"_s,
         [](const QString& k) { qv::openWindow(qv::OpenBuyBillEntry{.append = false, .buyNo = k}); }},
        // the line editors run from their bill, which shows them only when they loaded
        {"sale line editor", "TFModiSaleDetail", saleLine, u"记录不存在！"_s,
         [](const QString& k) {
             TFModiSaleDetail w;
             // These editors are not opened by openWindow but asked directly whether they loaded.
             // False tells the caller not to show them, so the EXPECT inside open is the real
             // check for this group.
             EXPECT_FALSE(w.EditState(k));
         }},
        {"stock-in line editor", "TFModiBuyDetail", buyLine, u"该入库明细已不存在！"_s,
         [](const QString& k) {
             TFModiBuyDetail w;
             EXPECT_FALSE(w.EditState(k));
         }},
        {"income editor", "TFEditIncomeList", income, u"该收入记录已不存在。"_s,
         [](const QString& k) {
             TFEditIncomeList w;
             EXPECT_FALSE(w.EditState(k));
         }},
        // the settings lists likewise
        {"customer type editor", "TFEditType", customerType, u"该客户类型已不存在！"_s,
         [](const QString& k) {
             TFEditType w;
             EXPECT_FALSE(w.EditState(k));
         }},
        {"payout item editor", "TFEditPayoutName", payoutItem, u"该支出项目已不存在！"_s,
         [](const QString& k) {
             TFEditPayoutName w;
             EXPECT_FALSE(w.EditState(k));
         }},
        // the money rows of a bill and the fees of a sale, run from their bill
        {"receipt editor", "TFEditRecieveList", receipt, u"该收款记录已不存在！"_s,
         [](const QString& k) {
             TFEditRecieveList w;
             // Takes the id as a number, unlike the editors above, which take the key as text.
             EXPECT_FALSE(w.EditState(k.toInt()));
         }},
        {"stock-in payment editor", "TFEditBuyPayList", payment, u"该付款记录已不存在！"_s,
         [](const QString& k) {
             TFEditBuyPayList w;
             EXPECT_FALSE(w.EditState(k.toInt()));
         }},
        {"fees of a sale", "TFSalePay", sale, u"该销售单不存在！"_s,
         [](const QString& k) {
             TFSalePay w;
             EXPECT_FALSE(w.EditState(k));
         }},
        // the SMS template library's editors
        {"SMS template editor", "TFEditSmsLib", smsTemplate, u"该短信模板已不存在！"_s,
         [](const QString& k) {
             TFEditSmsLib w;
             EXPECT_FALSE(w.EditState(k));
         }},
        {"SMS class editor", "TFEditSMSType", smsClass, u"该短信类别已不存在！"_s,
         [](const QString& k) {
             TFEditSMSType w;
             EXPECT_FALSE(w.EditState(k));
         }},
    };
    // Opens the case's editor; true when a window of it was shown (it is closed then).
    const auto openedAWindow = [](const Case& c) {
        bool shown = false;
        // Queued before the editor is opened. An editor that did appear would run its own event
        // loop inside open(), and only a timer already waiting can look at it and close it from
        // there.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->inherits(c.windowClass)) {
                    shown = true;
                    // Without this an editor shown by mistake would keep its loop running, and the
                    // test would hang instead of failing.
                    if (auto* d = qobject_cast<QDialog*>(w))
                        d->reject();
                }
        });
        c.open(c.key);
        // An open() that returns without running an event loop leaves the timer still pending. It
        // has to fire here, because its lambda refers to shown, which is gone once this function
        // returns.
        QCoreApplication::processEvents();
        return shown;
    };
    // Counts hidden windows too. An editor that was created, failed to load and was never
    // destroyed is not visible, but it shows up here.
    const auto remaining = [](const char* cls) {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits(cls))
                ++n;
        return n;
    };

    // the other counter holds the file: the program's busy text
    {
        qvtest::SecondCounter other(dm->databaseFile());
        ASSERT_TRUE(other.started());
        // The reads themselves have to fail in this part, so it asks for the exclusive lock. The
        // last test uses lock() instead, since there the editor must still load its row.
        ASSERT_EQ(other.lockExclusive(), QString());
        // this counter waits a tenth of a second, not the program's seconds
        sqlite3_busy_timeout(qv::db::rawHandle(db()), 100);
        // a window that reads more than its row may say so more than once
        boxes->expectAny();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Drops the boxes of the case before, so that the texts checked below belong to this
            // one.
            boxes->clear();
            EXPECT_FALSE(openedAWindow(c)) << "the editor was shown without its row";
            EXPECT_EQ(remaining(c.windowClass), 0);
            // Checked first, because the loop below would pass without checking anything if no box
            // had appeared.
            ASSERT_FALSE(boxes->texts().isEmpty());
            for (const QString& text : boxes->texts()) {
                // Only the end is fixed, as the words before it differ from window to window. The
                // next check keeps SQLite's own "locked" out of the whole text.
                EXPECT_TRUE(text.endsWith(qv::db::busyText())) << text.toStdString();
                EXPECT_FALSE(text.contains(u"locked"_s)) << text.toStdString();
            }
        }
        boxes->expectAny(false);
        ASSERT_EQ(other.release(), QString());
    }
    // Back to five seconds for the second pass, which is about missing rows and should not fail
    // over a short wait.
    sqlite3_busy_timeout(qv::db::rawHandle(db()), 5000);

    // the other counter deleted the row: the record's own words
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes->clear();
        boxes->expect();
        Case gone = c;
        // Compared through string_view, since == between two char pointers compares addresses.
        // These three windows are opened by a bill number, the others by a numeric id.
        const bool billNo = c.windowClass == std::string_view("TFEditGoodsSale") ||
                            c.windowClass == std::string_view("TFEditGoodsBuy") ||
                            c.windowClass == std::string_view("TFSalePay");
        // Nothing is really deleted: a key that no row has gives the editor the same result, an
        // empty read. The bill number lies in 2099, far from the numbers the cases hand out.
        gone.key = billNo ? u"209901010001"_s : u"999999"_s;
        EXPECT_FALSE(openedAWindow(gone)) << "the editor was shown without its row";
        EXPECT_EQ(remaining(c.windowClass), 0);
        // Comparing with a list of one text also proves that there was exactly one box.
        EXPECT_EQ(boxes->texts(), QStringList{c.goneText});
    }
}

TEST_F(TwoCounters, ALockHeldPastTheBusyTimeOutShowsTheProgramsText)
{
    // Entries 5 and 6 of the case table, customer and goods. Both rows are inserted before the
    // other counter takes its lock; after that this counter cannot write.
    const QString customer = saveCases()[5].insert(db());
    const int goods = saveCases()[6].insert(db()).toInt();
    qvtest::SecondCounter other(dm->databaseFile());
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.lock(), QString());
    // this counter waits a tenth of a second, not the program's seconds
    sqlite3_busy_timeout(qv::db::rawHandle(db()), 100);
    // Looks for two pieces of lower-level messages, SQLite's word "locked" and a phrase about
    // failing to fetch a row, which the shop's staff should not see.
    const auto noSqliteText = [](const QString& text) {
        EXPECT_FALSE(text.contains(u"locked"_s)) << text.toStdString();
        EXPECT_FALSE(text.contains(u"无法获取行"_s)) << text.toStdString();
    };

    // the customer editor: its box carries the program's busy text
    {
        // A QPointer turns null if the window is deleted on its own, so the delete further down
        // cannot free it twice.
        QPointer<TFEditPerson> w = new TFEditPerson;
        FEditPerson = w;
        // Succeeds although the other counter holds its lock, as this only reads. The failure is
        // meant to come at the save.
        w->EditState(customer);
        w->show();
        auto* mobile = qvtest::child<QLineEdit>(w, "DBE_mobilenum");
        ASSERT_TRUE(mobile);
        mobile->setFocus();
        mobile->selectAll();
        // Typed as a key event and not set with setText(), so the field goes through the same path
        // as a user's input. With the old text selected, the new number replaces it in one event.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, u"13911112222"_s);
        QApplication::sendEvent(mobile, &key);
        // Announced before the click, because the box appears while click() is still running.
        boxes->expect();
        qvtest::child<QPushButton>(w, "BB_save")->click();
        ASSERT_EQ(boxes->calls().size(), 1u);
        EXPECT_EQ(boxes->texts().value(0), u"无法保存人员信息。\n\r\n\r"_s + qv::db::busyText());
        noSqliteText(boxes->texts().value(0));
        // The editor has to stay open after the failed save, so that what the user typed is not
        // lost.
        EXPECT_TRUE(w->isVisible());
        delete w.data();
        boxes->clear();
    }
    // a new sale: nothing stored, the program's text
    {
        qv::sales::SaleDraft d;
        d.saleDate = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
        qv::sales::SaleLineDraft l;
        l.goodsLibId = goods;
        l.amount = 1;
        l.price = 2;
        l.money = 2;
        d.lines.push_back(l);
        // This save reports the lock as an outcome, whereas the stock-in bill below throws an
        // error. Both ways have to lead to the same busy text.
        const auto r = qv::sales::saveNewSale(db(), d, d.saleDate);
        EXPECT_EQ(r.outcome, qv::sales::SaleSaveResult::Outcome::Busy);
        EXPECT_EQ(qv::sales::saleBusyText(), qv::db::busyText());
    }
    // a new stock-in bill: the error's text is the program's, SQLite's only in the log
    {
        qv::goods::BuyBillDraft d;
        d.buyDate = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
        qv::goods::BuyLineDraft l;
        l.goodsLibId = goods;
        l.amount = 1;
        l.price = 2;
        d.lines.push_back(l);
        try {
            qv::goods::saveNewBuyBill(db(), d, d.buyDate.date());
            // Reached only if the save did not throw; without it a save that went through under
            // the lock would pass unnoticed.
            ADD_FAILURE() << "saved under another counter's lock";
        } catch (const qv::db::DbError& e) {
            EXPECT_TRUE(e.isBusy());
            boxes->expect();
            // Shows the error in the way a window would, to check the text the user sees and not
            // just the kind of error. The box is announced one line earlier.
            qv::reportError(lcGoods, nullptr, u"无法保存。"_s, e);
            EXPECT_EQ(boxes->texts().value(0), u"无法保存。\n\r\n\r"_s + qv::db::busyText());
            noSqliteText(boxes->texts().value(0));
        }
    }
    ASSERT_EQ(other.release(), QString());
    // The log is read back from its file, so lines still waiting to be written have to be put
    // there first.
    qv::flushLogFile();
    QFile log(qv::logFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The counterpart of the box checks: the user does not see SQLite's message, but it has to be
    // kept in the log, where the cause can be looked up.
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(u"database is locked"_s));
    qvtest::deleteTopLevels<TFEditPerson>();
}

} // namespace
