#include "Upgrade.h"

#include "Clock.h"
#include "Db.h"
#include "JetFunctions.h"
#include "PrivateFiles.h"
#include "ParadoxTable.h"
#include "SchemaDef.h"
#include "Statement.h"
#include "TableRebuild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStorageInfo>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcUpgrade, "quorvia.schema.upgrade")

namespace qv::schema {

using qv::db::DbError;

QString programVersion() { return QStringLiteral("4.2"); }

const QStringList& chainVersions()
{
    static const QStringList versions = {
        QStringLiteral("3.0"), QStringLiteral("3.1"), QStringLiteral("3.2"), QStringLiteral("3.3"),
        QStringLiteral("3.4"), QStringLiteral("3.5"), QStringLiteral("3.6"), QStringLiteral("3.7"),
        QStringLiteral("3.8"), QStringLiteral("3.9"), QStringLiteral("4.0"), QStringLiteral("4.1"),
        QStringLiteral("4.2")};
    return versions;
}

VersionKind classifyVersion(const QString& version)
{
    if (chainVersions().contains(version))
        return VersionKind::Known;
    static const QRegularExpression number(QStringLiteral(R"(^(\d{1,4})\.(\d{1,4})$)"));
    const auto m = number.match(version);
    if (!m.hasMatch())
        return VersionKind::Unknown;
    const QStringList ours = programVersion().split(QLatin1Char('.'));
    const int major = m.captured(1).toInt(), minor = m.captured(2).toInt();
    const int ourMajor = ours[0].toInt(), ourMinor = ours[1].toInt();
    return major > ourMajor || (major == ourMajor && minor > ourMinor) ? VersionKind::Newer : VersionKind::Unknown;
}

std::optional<QString> readFileVersion(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    sqlite3* h = nullptr;
    // read-write without creating: reading a database in WAL mode needs its shared
    // memory file; nothing is written
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(h);
        return std::nullopt;
    }
    sqlite3_busy_timeout(h, 5000);
    std::optional<QString> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "select DBVersion from s_DBInfo", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        out = t ? QString::fromUtf8(t) : QString();
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

QString newerVersionRefusal(const QString& version)
{
    return QStringLiteral("数据库的版本是 %1，比本程序能使用的版本 %2 新，本程序不能打开它。\r\n请使用新版本的程序，"
                          "数据库没有被改动。")
        .arg(version, programVersion());
}

QString newerDatabaseRefusal(const QString& path)
{
    const auto v = readFileVersion(path);
    return v && classifyVersion(*v) == VersionKind::Newer ? newerVersionRefusal(*v) : QString();
}

namespace {

// ---- the statements ----

const qv::db::Statement kVersion{"upgrade.version",
    u"select DBVersion from s_DBInfo"};
const qv::db::Statement kAmountsMarker{"upgrade.amountsMarker", u"select UserDefField2 from s_DBInfo"};
const qv::db::Statement kRightsMarker{"upgrade.rightsMarker", u"select UserDefField3 from s_DBInfo"};
const qv::db::Statement kCallsMarker{"upgrade.callsMarker", u"select UserDefField5 from s_DBInfo"};
const qv::db::Statement kSchemaCheck{"upgrade.schemaCheck", u"select SchemaCheck from s_DBInfo"};
const qv::db::Statement kSetSchemaCheck{"upgrade.setSchemaCheck", u"update s_DBInfo set SchemaCheck = ?"};
const qv::db::Statement kSetVersion{"upgrade.setVersion",
    u"update s_DBInfo set DBVersion = ?"};
const qv::db::Statement kGoodsCost{"upgrade.goodsCost",
    u"update s_goodsLib set BuyNowPrice = LastPrice where (BuyNowPrice is null or BuyNowPrice = 0) "
    u"and LastPrice <> 0 and LastPrice is not null"};
const qv::db::Statement kLineCost{"upgrade.lineCost",
    u"update s_saleSlave set srefdef1 = (select g.BuyNowPrice from s_goodsLib g "
    u"where g.GoodsLibId = s_saleSlave.GoodsLibId and g.BuyNowPrice <> 0 limit 1)"};
const qv::db::Statement kProfits{"upgrade.profits",
    u"select saleNo, sum(saleSlaveMoney - saleSlaveAmount * srefdef1) as ProfitMoney from s_saleSlave "
    u"where srefdef1 <> 0 group by saleNo having sum(saleSlaveMoney - saleSlaveAmount * srefdef1) is not null"};
const qv::db::Statement kSetProfit{"upgrade.setProfit",
    u"update s_saleMaster set mintdef1 = -1, mrefdef1 = ? where saleNo = ?"};
const qv::db::Statement kFees{"upgrade.fees",
    u"select saleNo, sum(coalesce(PayoutMoney, 0)) as sumFee from s_payoutList "
    u"where length(saleNo) > 0 group by saleNo"};
const qv::db::Statement kSetFee{"upgrade.setFee",
    u"update s_saleMaster set mrefdef2 = ? where saleNo = ?"};
const qv::db::Statement kGoodsNames{"upgrade.goodsNames",
    u"select GoodsLibId, GoodsName from S_GoodsLib"};
const qv::db::Statement kSetPinyin{"upgrade.setPinyin",
    u"update S_GoodsLib set GOODSPY = ? where GoodsLibId = ?"};
const qv::db::Statement kSales{"upgrade.sales",
    u"SELECT SaleMasterID, saleNo, saleMoney, sendDate from S_SaleMaster"};
const qv::db::Statement kSaleOutstanding{"upgrade.saleOutstanding",
    u"update S_SaleMaster set NOTRECIEVEMONEY = ?, RECIEVEMONEY = 0 where SaleMasterID = ?"};
const qv::db::Statement kSaleReceived{"upgrade.saleReceived",
    u"update S_SaleMaster set RECIEVEMONEY = ?, NOTRECIEVEMONEY = 0 where SaleMasterID = ?"};
const qv::db::Statement kAddReceipt{"upgrade.addReceipt",
    u"insert into S_RECIEVELIST (SaleNo, RECIEVEMONEY, RECIEVEDATE) values (?, ?, ?)"};
const qv::db::Statement kBills{"upgrade.bills",
    u"SELECT BuyMasterID, BuyNo, BuyMoney, StrDef2 from S_BuyMaster"};
const qv::db::Statement kBillUnpaid{"upgrade.billUnpaid",
    u"update S_BuyMaster set NOTPAY = ?, PAYMONEY = 0 where BuyMasterID = ?"};
const qv::db::Statement kBillPaid{"upgrade.billPaid",
    u"update S_BuyMaster set PAYMONEY = ?, NOTPAY = 0 where BuyMasterID = ?"};
const qv::db::Statement kAddPayment{"upgrade.addPayment",
    u"insert into S_BUYPAYLIST (BUYNO, BUYPAYMONEY, BUYPAYDATE) values (?, ?, ?)"};
const qv::db::Statement kAdminResource{"upgrade.adminResource",
    u"insert or ignore into Resources (ResourceID, Description) values (1, 'Admin')"};
const qv::db::Statement kAddOldEvent{"upgrade.addOldEvent",
    u"insert into Events (RecordID, StartTime, EndTime, ResourceID, Description, Notes, Category, AllDayEvent, "
    u"DingPath, AlarmSet, AlarmAdvance, AlarmAdvanceType, SnoozeTime, RepeatCode, RepeatRangeEnd, CustomInterval, "
    u"UserField0, UserField1, UserField2, UserField3, UserField4, UserField5, UserField6, UserField7, UserField8, "
    u"UserField9) values (?, ?, ?, ?, ?, ?, ?, coalesce(?, 0), ?, coalesce(?, 0), ?, ?, ?, ?, ?, ?, "
    u"?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"};
const qv::db::Statement kMyFieldCount{"upgrade.myFieldCount",
    u"select count(*) from S_MyField"};
const qv::db::Statement kAddMyField{"upgrade.addMyField",
    u"insert into S_MyField (MyFieldName, MyFieldDefault, MyFieldShow, IsShow) "
    u"values (?, ?, ?, 1)"};
const qv::db::Statement kCardKind{"upgrade.cardKind",
    u"update S_CustomInfo set AlarmContent = '充值扣款' where AlarmContent = '销售时手动扣金额和次数(无卡)'"};
const qv::db::Statement kRightsDone{"upgrade.rightsDone",
    u"update s_DBInfo set UserDefField3 = 'yes'"};
const qv::db::Statement kAmountsDone{"upgrade.amountsDone",
    u"update s_DBInfo set UserDefField2 = 'yes'"};
const qv::db::Statement kCallsDone{"upgrade.callsDone",
    u"update s_DBInfo set UserDefField5 = 'yes'"};
const qv::db::Statement kDiscounts{"upgrade.discounts",
    u"select DisCountMoney from S_CustomSale"};
const qv::db::Statement kDatabaseList{"upgrade.databaseList",
    u"PRAGMA database_list"};
const qv::db::Statement kSafetyCopy{"upgrade.safetyCopy",
    u"VACUUM INTO ?"};
// the pages a copy takes: those in use
const qv::db::Statement kUsedBytes{"upgrade.usedBytes",
    u"select (page_count - freelist_count) * page_size from pragma_page_count(), pragma_freelist_count(), "
    u"pragma_page_size()"};

// The database's version row: the version and the markers of the one-shot fixes.
struct VersionRow {
    QString version;
    QString amounts; // UserDefField2
    QString rights;  // UserDefField3
    QString calls;   // UserDefField5
};

} // namespace

std::optional<QString> readDatabaseVersion(const QSqlDatabase& db)
{
    try {
        QSqlQuery q = qv::db::run(db, kVersion);
        if (q.next())
            return q.value(0).toString();
    } catch (const DbError&) {
    }
    return std::nullopt;
}

namespace {

std::optional<VersionRow> readVersionRow(const QSqlDatabase& db)
{
    VersionRow row;
    try {
        QSqlQuery q = qv::db::run(db, kVersion);
        if (!q.next())
            return std::nullopt;
        row.version = q.value(0).toString();
    } catch (const DbError&) {
        return std::nullopt;
    }
    // each marker alone: a database that lacks one runs its fix, which reports the fault
    auto marker = [&](const qv::db::Statement& select) {
        try {
            return qv::db::scalar(db, select).toString();
        } catch (const DbError&) {
            return QString();
        }
    };
    row.amounts = marker(kAmountsMarker);
    row.rights = marker(kRightsMarker);
    row.calls = marker(kCallsMarker);
    return row;
}

// Where a step is, while it runs: its connection and the failure text of the part
// running now.
class StepContext {
public:
    StepContext(const QSqlDatabase& db, const UpgradeOptions& o) : m_db(db), m_h(handleOf(db)), m_options(o) {}

    const QSqlDatabase& db() const { return m_db; }
    sqlite3* handle() const { return m_h; }
    const UpgradeOptions& options() const { return m_options; }

    // The failure text of what follows.
    void part(const QString& failureText) { m_failureText = failureText; }
    const QString& failureText() const { return m_failureText; }

    // Makes a table when the database lacks it. The columns are lines of the schema
    // files' form, so that their types go through the one type mapping.
    void create(const QString& table, const QString& columns)
    {
        const Table t = parse(table, columns);
        if (storedTableName(m_h, table).isEmpty())
            execRaw(m_h, createTableSql(t));
    }
    // Adds the columns the table lacks, after its last column.
    void add(const QString& table, const QString& columns)
    {
        addMissingColumns(m_h, table, parse(table, columns).columns);
    }
    // Gives a column another type; the table is rebuilt with its rows.
    void retype(const QString& table, const QString& column, const QString& typeWord, const QString& copyFrom = {})
    {
        const Table t = parse(table, column + QLatin1Char(' ') + typeWord);
        changeColumnType(m_h, table, column, columnDeclaration(t.columns.front()), copyFrom);
    }
    QSqlQuery sql(const QString& statement, const QVariantList& params = {})
    {
        return qv::db::run(m_db, statement, params);
    }
    void setVersion(const QString& version)
    {
        sql(kSetVersion, {version});
    }
    double money(double v) const { return m_options.roundMoney ? m_options.roundMoney(v) : v; }
    // Something the user is told that does not stop the step.
    void warn(const QString& text) { m_warnings << text; }
    const QStringList& warnings() const { return m_warnings; }
    QString pinyin(const QString& s) const { return m_options.pinyin ? m_options.pinyin(s) : QString(); }

private:
    static Table parse(const QString& table, const QString& columns)
    {
        Schema s;
        QString error;
        if (!parseTables(QStringLiteral("table %1\n%2").arg(table, columns), table, s, &error) || s.tables.empty())
            throw DbError(error);
        return s.tables.front();
    }

    QSqlDatabase m_db;
    sqlite3* m_h;
    const UpgradeOptions& m_options;
    QString m_failureText;
    QStringList m_warnings;
};

// ---- the tables the steps make, with the columns they had when made ----

const char* const kGoodsLib32 = R"(
  GoodsLibId      counter(1,1) primary key
  GoodsTypeId     INTEGER not Null
  GoodsNo         varchar(40)
  GoodsName       varchar(255)
  GoodsBar        varchar(100)
  GoodsUnit       varchar(10)
  GoodsPrice      real
  GoodsStock      integer
  BuyNowPrice     real
  LastPrice       real
  SaleAmount      integer
  BeginUpDate     dateTime
  GoodsPoint      real
  DaySale         real
  WeekSale        real
  MonthSale       real
  riskyStock      integer
  GoodsRemark     varchar(255)
  GoodsPic        varchar(255)
  StrDef{1..4}    varchar(100)
  IntDef{1..3}    integer
  RealDef1        real
)";

const char* const kGoodsType32 = R"(
  GoodsTypeId     counter(1,1) primary key
  TypeNo          varchar(20)
  TypeName        varchar(20)
  TypeRemark      varchar(255)
)";

const char* const kGoodsProvider32 = R"(
  GProviderID     counter(1,1) primary key
  GProviderNo     varchar(20)
  GProviderName   varchar(200)
  GProviderAdd    varchar(255)
  GWhatSale       varchar(255)
  GProviderLink   varchar(100)
  GTel            varchar(200)
  GMobileNo       varchar(100)
  GFax            varchar(200)
  GEmail          varchar(255)
  GWeb            varchar(255)
  GOpenBank       varchar(255)
  GBankID         varchar(255)
  GRateID         varchar(255)
  GbankName       varchar(255)
  GbankCard       varchar(255)
  GRemark         TEXT
  StrDef{1..8}    varchar(100)
)";

const char* const kBuyMaster32 = R"(
  BuyMasterID     counter(1,1) primary key
  BuyNo           varchar(20) not null
  BuyDate         dateTime
  BuyMoney        real
  GProviderID     integer
  BuySubject      varchar(255)
  BuyRemark       varchar(255)
  StrDef{1..5}    varchar(100)
)";

const char* const kBuySlave32 = R"(
  BuySlaveID      counter(1,1) primary key
  BuyNo           varchar(20) not null
  GoodsLibId      integer not null
  BuySlavePrice   real
  BuySlaveAmount  integer
  BuySlaveDisCount real
  BuySlaveMoney   real
  BuySlaveRemark  varchar(255)
  StrDef{1..5}    varchar(100)
)";

const char* const kSaleMaster32 = R"(
  SaleMasterID    counter(1,1) primary key
  SaleNo          varchar(20) not null
  SaleDate        dateTime
  SaleMoney       real
  CustomID        integer
  HowPay          varchar(100)
  HowSend         varchar(100)
  SendDate        DateTime
  SaleRemark      varchar(255)
  StrDef{1..5}    varchar(100)
)";

const char* const kSaleSlave32 = R"(
  SaleSlaveID     counter(1,1) primary key
  SaleNo          varchar(20) not null
  GoodsLibId      integer not null
  SaleSlavePrice  real
  SaleSlaveAmount integer
  SaleSlaveDisCount real
  SaleSlaveMoney  real
  SaleSlavePoint  real
  SaleSlaveRemark varchar(255)
  StrDef{1..5}    varchar(100)
)";

const char* const kNotesType32 = R"(
  NotesTypeId     counter(1,1) primary key
  NotesTypeName   varchar(100)
)";

const char* const kNotesDes32 = R"(
  NotesDesId      counter(1,1) primary key
  NotesTypeId     integer
  NotesDate       dateTime
  NotesSubject    varchar(255)
  NotesDes        memo
)";

const char* const kPayoutType33 = R"(
  PayoutTypeId    counter(1,1) primary key
  PayoutNo        varchar(10)
  PayoutName      varchar(100)
  PayoutMoney     currency
  PayoutTypeMemo  varchar(255)
  userDefField{1..5} varchar(255)
)";

const char* const kPayoutList33 = R"(
  PayoutListID    counter(1,1) primary key
  PayoutDate      datetime
  PayoutName      varchar(100)
  PayoutMoney     currency
  PayoutListMemo  varchar(255)
  SaleNo          varchar(20)
  userDefField{1..5} varchar(255)
)";

const char* const kIncomeList33 = R"(
  IncomeListId    counter(1,1) primary key
  IncomeDate      datetime
  IncomeName      varchar(100)
  IncomeMoney     currency
  IncomeListMemo  varchar(255)
  userDefField{1..5} varchar(255)
)";

const char* const kTempMonth33 = R"(
  TempMonthId     varchar(10) primary key
)";

const char* const kResources33 = R"(
  ResourceID      integer not null primary key
  Description     varchar(255)
  Notes           longtext
  ImageIndex      smallint
  ResourceActive  YesNo
  UserField{0..9} varchar(100)
)";

const char* const kRecordIds33 = R"(
  ResourceID      integer
  EventID         integer
  TaskID          integer
  ContactID       integer
)";

const char* const kEvents33 = R"(
  RecordID        integer not null primary key
  StartTime       DateTime
  EndTime         DateTime
  ResourceID      integer
  Description     varchar(255)
  Notes           longtext
  Category        integer
  AllDayEvent     YesNo
  DingPath        varchar(255)
  AlarmSet        YesNo
  AlarmAdvance    integer
  AlarmAdvanceType integer
  SnoozeTime      DateTime
  RepeatCode      integer
  RepeatRangeEnd  DateTime
  CustomInterval  integer
  UserField{0..9} varchar(100)
)";

const char* const kMyField33 = R"(
  MyFieldID       counter(1,1) primary key
  MyFieldName     varchar(20)
  MyFieldDefault  varchar(100)
  MyFieldShow     varchar(100)
  IsShow          YesNO
  userDefField{1..3} varchar(255)
)";

const char* const kMoneyLog36 = R"(
  MoneyLogId      counter(1,1) primary key
  LogFlag         integer
  LogTime         datetime
  OldMoney        real
  OldPoint        real
  OldCounter      integer
  NewMoney        real
  NewPoint        real
  NewCounter      integer
  IntDef{1..3}    integer
  RealDef{1..3}   real
  CustomID        integer
  OldEndDate      datetime
  newEndDate      datetime
  OldCardType     integer
  newCardType     integer
)";

const char* const kRecieveList39 = R"(
  RECIEVELISTID   counter(1,1) primary key
  SaleNo          Varchar(20)
  RECIEVEDATE     datetime
  RECIEVEMONEY    float
  RECIEVEMEMO     Varchar(255)
  RECIEVEDEF1     Varchar(255)
)";

const char* const kMoneyLog2_40 = R"(
  MONEYLOGID      counter(1,1) primary key
  LOGTIME         datetime
  LOGFLAG         INTEGER
  CUSTOMID        INTEGER
  SALENO          VARCHAR(20)
  USERNAME        VARCHAR(40)
  REMARK          VARCHAR(255)
  CHARGETYPE      VARCHAR(255)
  CHARGEMONEY     float
  SALEMONEY       float
  CHARGEBONUS     float
)";

const char* const kBuyPayList40 = R"(
  BUYPAYLISTID    counter(1,1) primary key
  BUYNO           varchar(20)
  BUYPAYDATE      datetime
  BUYPAYMONEY     float
  BUYPAYMEMO      varchar(255)
  BUYPAYDEF1      varchar(255)
)";

const char* const kAutoClassSetup41 = R"(
  AUTOCLASSID     counter(1,1) primary key
  CLASSID         integer
  SALEMONEY_LOW   float
)";

const char* const kGoodsSplitSetup41 = R"(
  GOODSSPLITSETUPID counter(1,1) primary key
  BIGGOODSID      integer
  SMALLGOODSID    integer
  SPLITNUM        float
)";

QString s(const char* text) { return QString::fromUtf8(text); }

// ---- the data fills ----

// Cost prices of goods and sale lines, then the profit and the fees of each sale.
void fillCostAndProfit(StepContext& c)
{
    c.part(QStringLiteral("更新商品库成本单价出错。\r\n"));
    c.sql(kGoodsCost);

    c.part(QStringLiteral("更新销售明细成本单价出错。\r\n"));
    c.sql(kLineCost);

    c.part(QStringLiteral("更新销售单利润出错。\r\n"));
    std::vector<std::pair<QVariant, double>> profits;
    {
        QSqlQuery q = c.sql(kProfits);
        while (q.next())
            profits.emplace_back(q.value(0), q.value(1).toDouble());
    }
    for (const auto& [saleNo, profit] : profits)
        c.sql(kSetProfit,
              {c.money(profit), saleNo});

    c.part(QStringLiteral("更新销售费用出错。\r\n"));
    std::vector<std::pair<QVariant, double>> fees;
    {
        QSqlQuery q = c.sql(kFees);
        while (q.next())
            fees.emplace_back(q.value(0), q.value(1).toDouble());
    }
    for (const auto& [saleNo, fee] : fees)
        c.sql(kSetFee, {c.money(fee), saleNo});
}

// Pinyin initials of every goods name.
void fillGoodsPinyin(StepContext& c)
{
    c.part(QStringLiteral("PY出错:v3.9。\r\n"));
    std::vector<std::pair<QVariant, QString>> goods;
    {
        QSqlQuery q = c.sql(kGoodsNames);
        while (q.next())
            goods.emplace_back(q.value(0), q.value(1).toString());
    }
    for (const auto& [id, name] : goods)
        c.sql(kSetPinyin, {c.pinyin(name), id});
}

bool emptyValue(const QVariant& v) { return v.isNull() || v.toString().trimmed().isEmpty(); }

// Received and outstanding money of old sales; a sale with a completion date was
// received in full on that date.
void fillReceipts(StepContext& c)
{
    c.part(QStringLiteral("更新RecieveList出错3.9。\r\n"));
    struct Sale {
        QVariant id, saleNo, sendDate;
        double money;
    };
    std::vector<Sale> sales;
    {
        QSqlQuery q = c.sql(kSales);
        while (q.next())
            sales.push_back({q.value(0), q.value(1), q.value(3), q.value(2).toDouble()});
    }
    for (const Sale& sale : sales) {
        const double money = c.money(sale.money);
        if (emptyValue(sale.sendDate)) {
            c.sql(kSaleOutstanding,
                  {money, sale.id});
            continue;
        }
        c.sql(kSaleReceived,
              {money, sale.id});
        c.sql(kAddReceipt,
              {sale.saleNo, money, sale.sendDate});
    }
}

// Paid and unpaid money of old stock-in bills; a bill with a payment date was paid in
// full on that date.
void fillBuyPayments(StepContext& c)
{
    c.part(QStringLiteral("更新入库单付款记录出错4.0。\r\n"));
    struct Bill {
        QVariant id, buyNo, paidOn;
        double money;
    };
    std::vector<Bill> bills;
    {
        QSqlQuery q = c.sql(kBills);
        while (q.next())
            bills.push_back({q.value(0), q.value(1), q.value(3), q.value(2).toDouble()});
    }
    for (const Bill& bill : bills) {
        const double money = c.money(bill.money);
        if (emptyValue(bill.paidOn)) {
            c.sql(kBillUnpaid, {money, bill.id});
            continue;
        }
        c.sql(kBillPaid, {money, bill.id});
        // a payment date that reads as no date leaves the payment without a date
        const auto date = qv::jet::cdate(bill.paidOn);
        c.sql(kAddPayment,
              {bill.buyNo, money, date ? QVariant(qv::db::toDbText(*date)) : QVariant()});
    }
}

// A failure of one row's values rather than of the database.
bool isRowError(const DbError& e)
{
    switch (e.primaryCode()) {
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
        return true;
    default:
        return false;
    }
}

// The events left out, by their numbers: the first ones named with the reason,
// then how many more.
QString oldEventsReport(const QStringList& skipped)
{
    constexpr int kNamed = 20;
    QString text = QStringLiteral("以下 %1 个旧事件没有复制（事件编号: 原因）：").arg(skipped.size());
    for (int i = 0; i < skipped.size() && i < kNamed; ++i)
        text += QStringLiteral("\r\n") + skipped[i];
    if (skipped.size() > kNamed)
        text += QStringLiteral("\r\n……另有 %1 个").arg(skipped.size() - kNamed);
    return text;
}

// Events of the calendar store of old versions, a Paradox table in the folder "Data"
// of the program folder. A folder without a readable table is passed over; rows
// that cannot be written are reported and the step goes on without them.
void copyOldEvents(StepContext& c)
{
    const QString folder = c.options().programFolder;
    if (folder.isEmpty() || !QFileInfo(QDir(folder).filePath(QStringLiteral("Data"))).isDir())
        return;
    QString why;
    const auto table = qv::readParadoxTableApart(QDir(folder).filePath(QStringLiteral("Data/Events.db")), &why);
    if (!table) {
        // no table: nothing to copy; an unreadable one is reported and passed over
        if (!why.isEmpty())
            c.warn(QStringLiteral("添加事件出错。\r\nData/Events.db：") + why);
        qCInfo(lcUpgrade).noquote() << "no old calendar events copied:" << why;
        return;
    }
    c.part(QStringLiteral("添加事件出错。\r\n"));
    static const char* const columns[] = {
        "RecordID", "StartTime", "EndTime", "ResourceID", "Description", "Notes", "Category", "AllDayEvent",
        "DingPath", "AlarmSet", "AlarmAdvance", "AlarmAdvanceType", "SnoozeTime", "RepeatCode", "RepeatRangeEnd",
        "CustomInterval", "UserField0", "UserField1", "UserField2", "UserField3", "UserField4", "UserField5",
        "UserField6", "UserField7", "UserField8", "UserField9"};
    std::vector<int> at;
    for (const char* name : columns)
        at.push_back(table->fieldIndex(QString::fromLatin1(name)));
    // row by row, each under a savepoint of its own: a row that cannot be written
    // (a repeated number, a value of the wrong kind) is passed over and named, and
    // the others stay; any other failure fails the step, which the next start runs again
    QStringList skipped;
    for (const QVariantList& row : table->rows) {
        QVariantList values;
        for (int i : at)
            values << (i >= 0 ? row.value(i) : QVariant());
        execRaw(c.handle(), QStringLiteral("SAVEPOINT old_event"));
        try {
            c.sql(kAddOldEvent, values);
            execRaw(c.handle(), QStringLiteral("RELEASE old_event"));
        } catch (const DbError& e) {
            execRaw(c.handle(), QStringLiteral("ROLLBACK TO old_event"));
            execRaw(c.handle(), QStringLiteral("RELEASE old_event"));
            if (!isRowError(e))
                throw;
            skipped << QStringLiteral("%1: %2").arg(values.value(0).toString(), e.text());
        }
    }
    if (!skipped.isEmpty()) {
        qCWarning(lcUpgrade).noquote() << "old calendar events not copied:" << skipped.join(QStringLiteral("; "));
        c.warn(QStringLiteral("添加事件出错。\r\n") + oldEventsReport(skipped));
    }
}

// ---- the versioned steps ----

struct Step {
    const char* from;
    const char* to;
    const char* failureText;
    bool withErrorText;
    void (*run)(StepContext&);
    QStringList layoutFiles;   // grid layouts deleted after the step
    bool deleteAlsoOnFailure;
};

void step31(StepContext& c)
{
    c.retype(QStringLiteral("s_CustomInfo"), QStringLiteral("customMemo"), QStringLiteral("longtext"));
    c.retype(QStringLiteral("s_CustomSale"), QStringLiteral("Remark"), QStringLiteral("longtext"));
}

void step32(StepContext& c)
{
    c.create(QStringLiteral("S_GoodsLib"), s(kGoodsLib32));
    c.create(QStringLiteral("S_GoodsType"), s(kGoodsType32));
    c.create(QStringLiteral("S_GoodsProvider"), s(kGoodsProvider32));
    c.create(QStringLiteral("S_BuyMaster"), s(kBuyMaster32));
    c.create(QStringLiteral("S_BuySlave"), s(kBuySlave32));
    c.create(QStringLiteral("S_SaleMaster"), s(kSaleMaster32));
    c.create(QStringLiteral("S_SaleSlave"), s(kSaleSlave32));
    c.create(QStringLiteral("S_NotesType"), s(kNotesType32));
    c.create(QStringLiteral("S_NotesDes"), s(kNotesDes32));
    c.add(QStringLiteral("S_CustomInfo"), QStringLiteral("totalPoint real\nNowPoint real\nrealDef1 real\nrealDef2 real\n"
                                                         "intDef integer\nStrDef{1..3} varchar(255)"));
    c.add(QStringLiteral("S_CompanyName"), QStringLiteral("CompanyAddress varchar(255)\nCompanyTel varchar(255)\n"
                                                          "CompanyFax varchar(255)\nStrDef{1..3} varchar(255)"));
}

void step33(StepContext& c)
{
    c.create(QStringLiteral("S_PayoutType"), s(kPayoutType33));
    c.create(QStringLiteral("S_PayoutList"), s(kPayoutList33));
    c.create(QStringLiteral("S_IncomeList"), s(kIncomeList33));
    c.create(QStringLiteral("S_TempMonth"), s(kTempMonth33));
    c.create(QStringLiteral("Resources"), s(kResources33));
    c.create(QStringLiteral("RecordIDS"), s(kRecordIds33));
    c.create(QStringLiteral("Events"), s(kEvents33));
    c.create(QStringLiteral("S_MyField"), s(kMyField33));
    c.add(QStringLiteral("S_CustomInfo"), QStringLiteral("MyField{1..12} varchar(255)"));

    c.part(QStringLiteral("添加资源出错:v3.3。\r\n"));
    c.sql(kAdminResource);

    c.part(QStringLiteral("Self Errocode:v3.3。\r\n"));
    if (qv::db::scalar(c.db(), kMyFieldCount).toInt() == 0)
        for (int i = 1; i <= 9; ++i)
            c.sql(kAddMyField,
                  {QStringLiteral("MyField%1").arg(i), QStringLiteral("自定义字段%1").arg(i),
                   QStringLiteral("自定义字段%1").arg(i)});
    copyOldEvents(c);
}

void step34(StepContext& c)
{
    c.add(QStringLiteral("S_CustomInfo"), QStringLiteral("RemainCount integer\nSupplyMoney real\nRemainMoney real\n"
                                                         "CnBirthYear SmallInt\nCnBirthMonth SmallInt\n"
                                                         "CnBirthDay SmallInt\nMyInt{1..3} integer"));
}

void step35(StepContext& c)
{
    c.add(QStringLiteral("Temp_Ready_sms"), QStringLiteral("StrDef{1..3} varchar(255)"));
}

void step36(StepContext& c)
{
    c.create(QStringLiteral("S_MoneyLog"), s(kMoneyLog36));
    c.add(QStringLiteral("S_SaleMaster"), QStringLiteral("invoiceDate dateTime\nDecMoney real\nDecCounter integer\n"
                                                         "IsDecOK integer\nIncPoint real\nmrefDef{1..3} real\n"
                                                         "mintDef{1..3} integer"));
    c.add(QStringLiteral("S_SaleSlave"), QStringLiteral("srefDef{1..3} real\nsintDef{1..3} integer"));
    c.add(QStringLiteral("S_CustomInfo"), QStringLiteral("LastEmailDate dateTime\nLastSmsDate dateTime\n"
                                                         "LastTraceDate dateTime\nLastSaleDate dateTime\n"
                                                         "LastDefDate{1..3} dateTime"));
    fillCostAndProfit(c);
}

void step37(StepContext& c)
{
    c.add(QStringLiteral("S_CustomInfo"), QStringLiteral("cardPass varchar(100)\nCounty varchar(50)\n"
                                                         "MyDbField1 varchar(50)\nMyDbField2 varchar(50)\n"
                                                         "MyDbField{3..5} varchar(255)"));
}

void step38(StepContext& c)
{
    c.add(QStringLiteral("S_GoodsLib"), QStringLiteral("LastSaleDate dateTime"));
}

void step39(StepContext& c)
{
    c.add(QStringLiteral("S_Custominfo"), QStringLiteral("CUSTOMNATION varchar(200)\nCUSTOMREGION varchar(200)"));
    c.add(QStringLiteral("S_GoodsLib"), QStringLiteral("GOODSPY varchar(100)"));
    c.add(QStringLiteral("S_SaleMaster"), QStringLiteral("RECIEVEMONEY Float\nNOTRECIEVEMONEY Float\n"
                                                         "RECIEVEFLAG SmallInt\nCONTRACTNO varchar(255)\n"
                                                         "SELFDEF1 varchar(255)"));
    c.create(QStringLiteral("S_RECIEVELIST"), s(kRecieveList39));
    fillGoodsPinyin(c);
    fillReceipts(c);
}

void step40(StepContext& c)
{
    c.add(QStringLiteral("S_GoodsType"), QStringLiteral("PARENTID integer"));
    c.add(QStringLiteral("S_USER"), QStringLiteral("GETMAXREC integer"));
    c.create(QStringLiteral("S_MONEYLOG2"), s(kMoneyLog2_40));
    c.create(QStringLiteral("S_BUYPAYLIST"), s(kBuyPayList40));
    c.add(QStringLiteral("S_BuyMaster"), QStringLiteral("NOTPAY Float\nPAYMONEY Float"));

    c.part(QStringLiteral("1009:\r\n"));
    c.sql(kCardKind);
    fillBuyPayments(c);
}

void step41(StepContext& c)
{
    c.create(QStringLiteral("S_AUTOCLASSSETUP"), s(kAutoClassSetup41));
    c.create(QStringLiteral("S_GOODSSPLITSETUP"), s(kGoodsSplitSetup41));
}

void step42(StepContext& c)
{
    for (const char* sql : {"Create INDEX IF NOT EXISTS INDEX_THEMASTERCUSTOMID ON S_SALEMASTER (CUSTOMID)",
                            "Create INDEX IF NOT EXISTS INDEX_THEMASTERSALEDATE ON S_SALEMASTER (SALEDATE DESC)",
                            "Create INDEX IF NOT EXISTS INDEX_THEMASTERSALENO ON S_SALEMASTER (SALENO)",
                            "Create INDEX IF NOT EXISTS INDEX_THESLAVESALENO ON S_SALESLAVE (SALENO)",
                            "Create INDEX IF NOT EXISTS INDEX_THESLAVESGOODSID ON S_SALESLAVE (GOODSLIBID)"})
        execRaw(c.handle(), QString::fromLatin1(sql));
}

const QString kCustomLayout = QStringLiteral("GLCustomInfo.ini");
const QString kGoodsLayout = QStringLiteral("GLGoodsLib.ini");
const QString kBillLayout = QStringLiteral("BillStyle.ini");

const std::vector<Step>& steps()
{
    static const std::vector<Step> list = {
        {"3.0", "3.1", "客户资料备注字段仍旧为100字节。", false, step31, {}, false},
        {"3.1", "3.2", "升级数据库出错。\r\n", true, step32, {}, false},
        {"3.2", "3.3", "升级数据库出错33。\r\n", true, step33, {kCustomLayout}, false},
        {"3.3", "3.4", "升级数据库出错3.4。\r\n", true, step34, {kCustomLayout}, true},
        {"3.4", "3.5", "升级数据库出错3.5。\r\n", true, step35, {}, false},
        {"3.5", "3.6", "升级数据库出错3.6。\r\n", true, step36, {kCustomLayout, kGoodsLayout, kBillLayout}, true},
        {"3.6", "3.7", "升级数据库出错3.7。\r\n", true, step37, {kCustomLayout}, true},
        {"3.7", "3.8", "升级数据库出错3.8。\r\n", true, step38, {kGoodsLayout}, true},
        {"3.8", "3.9", "升级数据库出错3.9。\r\n", true, step39, {kGoodsLayout, kCustomLayout}, false},
        {"3.9", "4.0", "升级数据库出错4.0。\r\n", true, step40, {}, false},
        {"4.0", "4.1", "升级数据库出错41。\r\n", true, step41, {}, false},
        {"4.1", "4.2", "update 42 Error:", true, step42, {}, false},
    };
    return list;
}

// ---- the one-shot fixes ----

void fixRights(StepContext& c)
{
    c.add(QStringLiteral("S_User"), QStringLiteral("L{1..30} YESNO"));
    c.sql(kRightsDone);
}

void fixAmounts(StepContext& c)
{
    c.sql(kAmountsDone);
    c.retype(QStringLiteral("s_SaleSlave"), QStringLiteral("SaleSlaveAmount"), QStringLiteral("real"));
    c.retype(QStringLiteral("s_BuySlave"), QStringLiteral("BuySlaveAmount"), QStringLiteral("real"));
    c.retype(QStringLiteral("s_goodsLib"), QStringLiteral("SaleAmount"), QStringLiteral("real"));
    c.retype(QStringLiteral("s_goodsLib"), QStringLiteral("GoodsStock"), QStringLiteral("real"));
    c.retype(QStringLiteral("s_goodsLib"), QStringLiteral("riskyStock"), QStringLiteral("real"));
}

// The discount of the old sales table holds amounts as text; once every value reads as
// a number (or is empty) it becomes a number column. Amounts keep their decimals.
bool discountIsConvertibleText(const QSqlDatabase& db)
{
    sqlite3* h = handleOf(db);
    const LiveColumn* col = nullptr;
    const std::vector<LiveColumn> cols = liveColumns(h, QStringLiteral("S_CustomSale"));
    col = findColumn(cols, QStringLiteral("DisCountMoney"));
    if (!col)
        return false;
    const auto type = mapType(col->type);
    const bool text = type ? (type->cls == TypeClass::Text || type->cls == TypeClass::LongText)
                           : col->type.contains(QLatin1String("char"), Qt::CaseInsensitive) ||
                                 col->type.contains(QLatin1String("text"), Qt::CaseInsensitive);
    if (!text)
        return false;
    QSqlQuery q = qv::db::run(db, kDiscounts);
    while (q.next()) {
        const QVariant v = q.value(0);
        if (!v.isNull() && !v.toString().isEmpty() && !qv::jet::isNumeric(v))
            return false;
    }
    return true;
}

void fixDiscount(StepContext& c)
{
    // blanks and empty texts become Null, "1,234.5" the number 1234.5
    c.retype(QStringLiteral("S_CustomSale"), QStringLiteral("DisCountMoney"), QStringLiteral("real"),
             QStringLiteral("CASE WHEN trim(\"DisCountMoney\", ' ' || char(9, 10, 13)) = '' THEN NULL "
                            "ELSE CAST(replace(trim(\"DisCountMoney\", ' ' || char(9, 10, 13)), ',', '') AS REAL) END"));
}

void fixCalls(StepContext& c)
{
    c.add(QStringLiteral("S_TelRecord"), QStringLiteral("userDefField{6..9} varchar(255)\nuserDefField10 dateTime"));
    c.sql(kCallsDone);
}

// ---- running ----

QString databaseFile(const QSqlDatabase& db)
{
    QSqlQuery q = qv::db::run(db, kDatabaseList);
    while (q.next())
        if (q.value(1).toString() == QLatin1String("main"))
            return q.value(2).toString();
    return {};
}

// ---- the safety copy ----
//
// <database>.v<version>-<yyyyMMdd-HHmmss>.bak beside the database, readable by the
// user only. It is written as a hidden part beside it and renamed when complete, so a
// copy of that name is always whole (an older program wrote <copy>.part). One copy per starting version: a start that finds one
// for its version uses it again.

const QString kCopySuffix = QStringLiteral(".bak");
const QString kPartSuffix = QStringLiteral(".part");

// The names of the copies of a database in its folder, complete or not.
QStringList copyNames(const QString& file)
{
    const QFileInfo fi(file);
    const QString prefix = fi.fileName() + QStringLiteral(".v");
    QStringList out;
    for (const QString& name : fi.dir().entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (name.startsWith(prefix))
            out << fi.dir().filePath(name);
    return out;
}

// Removes what an interrupted copy left: unfinished copies, their journals, and a
// copy of an older program that does not open as a database of its version.
void removeUnfinishedCopies(const QString& file)
{
    const QString journal = QStringLiteral("-journal");
    const QStringList names = copyNames(file);
    for (const QString& path : names) {
        bool unfinished = path.endsWith(kPartSuffix) || path.endsWith(kPartSuffix + journal);
        if (path.endsWith(kCopySuffix + journal)) {
            // a copy that still has its journal was never finished
            QFile::remove(path.chopped(journal.size()));
            unfinished = true;
        }
        if (unfinished && QFile::remove(path))
            qCInfo(lcUpgrade) << "removed an unfinished safety copy" << path;
    }
    for (const QString& path : copyNames(file))
        if (path.endsWith(kCopySuffix) && !readFileVersion(path)) {
            QFile::remove(path);
            qCInfo(lcUpgrade) << "removed a safety copy that is no database" << path;
        }
}

// The newest complete copy taken before an upgrade from that version, if any.
QString existingCopy(const QString& file, const QString& version)
{
    const QString prefix = QStringLiteral("%1.v%2-").arg(QFileInfo(file).fileName(), version);
    QString found;
    QDateTime newest;
    for (const QString& path : copyNames(file)) {
        const QFileInfo fi(path);
        if (!fi.fileName().startsWith(prefix) || !path.endsWith(kCopySuffix))
            continue;
        if (readFileVersion(path) != version)
            continue;
        if (found.isEmpty() || fi.lastModified() > newest) {
            found = path;
            newest = fi.lastModified();
        }
    }
    return found;
}

// The bytes a copy of the database takes: its pages in use.
qint64 copySize(const QSqlDatabase& db)
{
    return qv::db::scalar(db, kUsedBytes).toLongLong();
}

QString megabytes(qint64 bytes) { return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1); }

// The safety copy before the first change: the one taken before at this version,
// else a new one. Its path; empty for a database in memory.
QString takeSafetyCopy(const QSqlDatabase& db, const QString& version, const UpgradeOptions& options)
{
    const QString file = databaseFile(db);
    if (file.isEmpty())
        return {}; // a database in memory has no file to keep
    const QString v = version.isEmpty() ? QStringLiteral("0") : version;
    removeUnfinishedCopies(file);
    if (QString kept = existingCopy(file, v); !kept.isEmpty())
        return kept;

    // room for the copy, with a little to spare for the file system
    const QString folder = QFileInfo(file).absolutePath();
    const qint64 need = copySize(db) + qint64(1) * 1024 * 1024;
    const qint64 free = options.freeSpace ? options.freeSpace(folder) : QStorageInfo(folder).bytesAvailable();
    if (free >= 0 && free < need)
        throw DbError(QStringLiteral("磁盘空间不足：数据库的副本需要 %1 MB，%2 只有 %3 MB 可用。请腾出磁盘空间后重新启动程序。")
                          .arg(megabytes(need), QDir::toNativeSeparators(folder), megabytes(free)),
                      DbError::Kind::Statement, SQLITE_FULL);

    const QString stamp = qv::Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy;
    for (int n = 1; copy.isEmpty() || QFile::exists(copy); ++n) {
        if (n > 50)
            throw DbError(QStringLiteral("cannot create %1: %2").arg(copy, QStringLiteral("the name is taken")));
        copy = QStringLiteral("%1.v%2-%3%4%5")
                   .arg(file, v, stamp, n > 1 ? QStringLiteral("-%1").arg(n) : QString(), kCopySuffix);
    }
    // Written as a hidden part beside it (0600, held while written), which SQLite's
    // VACUUM INTO fills by its name: a copy under its name is always whole, and the part
    // (and journal) of a start killed meanwhile go at the next start.
    qv::PartFile out(copy);
    QString why;
    if (!out.open(&why))
        throw DbError(QStringLiteral("cannot create %1").arg(why));
    const QString part = out.partPath();
    try {
        qv::db::run(db, kSafetyCopy, {part});
    } catch (...) {
        QFile::remove(part + QStringLiteral("-journal"));
        throw; // the part goes with out
    }
    if (!out.commit(&why))
        throw DbError(QStringLiteral("cannot rename %1").arg(why));
    return copy;
}

class Runner {
public:
    Runner(const QSqlDatabase& db, const UpgradeOptions& o, UpgradeResult& r) : m_db(db), m_options(o), m_r(r) {}

    // The safety copy, before the first change; false when it cannot be made.
    bool ensureCopy()
    {
        if (m_copied)
            return true;
        tell();
        try {
            m_r.backupFile = takeSafetyCopy(m_db, m_r.startVersion, m_options);
            m_copied = true;
            if (!m_r.backupFile.isEmpty())
                qCInfo(lcUpgrade) << "safety copy" << m_r.backupFile;
            return true;
        } catch (const DbError& e) {
            fail(QStringLiteral("copy"), QStringLiteral("不能建立数据库升级前的副本，数据库没有升级。\r\n") + e.text(), {});
            return false;
        }
    }

    // Runs one step in one transaction, together with what it records (version or
    // marker). False when it failed (and was rolled back).
    bool run(const QString& name, const QString& failureText, bool withErrorText, bool informational,
             const std::function<void(StepContext&)>& work)
    {
        if (!ensureCopy())
            return false;
        StepContext c(m_db, m_options);
        c.part(failureText);
        try {
            qv::db::Transaction tx(m_db);
            work(c);
            if (m_options.beforeCommit)
                m_options.beforeCommit(name);
            tx.commit();
            m_r.warnings << c.warnings();
        } catch (const std::exception& e) {
            const QString error = dynamic_cast<const DbError*>(&e) ? static_cast<const DbError&>(e).text()
                                                                  : QString::fromUtf8(e.what());
            // a part with its own text names it; the step's text goes without the error when the step says so
            const bool ownText = c.failureText() != failureText;
            fail(name, c.failureText() + (withErrorText || ownText ? error : QString()), error);
            m_r.messageIsInformation = informational && !ownText;
            return false;
        }
        m_r.done << name;
        ++m_partsDone;
        tell();
        return true;
    }

    // How many parts the chain has before it (the copy counts as one).
    void setPartsToDo(int n) { m_partsToDo = std::max(n, 1); }

    void fail(const QString& name, const QString& text, const QString& error)
    {
        m_r.status = UpgradeResult::Status::Failed;
        m_r.failedStep = name;
        m_r.message = text;
        if (!m_r.backupFile.isEmpty())
            m_r.message += QStringLiteral("\r\n升级前的数据库已保存为：") + m_r.backupFile;
        qCWarning(lcUpgrade) << "failed" << name << error;
    }

private:
    QSqlDatabase m_db;
    const UpgradeOptions& m_options;
    UpgradeResult& m_r;
    bool m_copied = false;
    int m_partsDone = 0;
    int m_partsToDo = 1;

    void tell()
    {
        if (m_options.progress)
            m_options.progress(std::min(m_partsDone + (m_copied ? 1 : 0), m_partsToDo), m_partsToDo);
    }
};

void deleteLayouts(const UpgradeOptions& o, const QStringList& files)
{
    if (o.programFolder.isEmpty())
        return;
    for (const QString& f : files)
        QFile::remove(QDir(o.programFolder).filePath(f));
}

// True when the database's check mark equals what it would be now; mark is set to
// the latter (empty when it cannot be worked out: the database is then compared).
bool checkMarkHolds(const QSqlDatabase& db, QString* mark)
{
    mark->clear();
    try {
        *mark = conformMark(handleOf(db));
        // a database of an older program has no place for the mark yet
        return qv::db::scalar(db, kSchemaCheck).toString() == *mark;
    } catch (const DbError& e) {
        qCInfo(lcUpgrade).noquote() << "schema check mark not read:" << e.text();
        return false;
    }
}

// Records a comparison that found nothing to change, unless the database changed
// since (another counter's program may have changed it meanwhile). A mark that is
// not kept costs only another comparison at the next start.
void recordCheckMark(const QSqlDatabase& db, const QString& mark)
{
    if (mark.isEmpty())
        return;
    try {
        qv::db::Transaction tx(db);
        if (conformMark(handleOf(db)) != mark)
            return;
        qv::db::run(db, kSetSchemaCheck, {mark});
        tx.commit();
    } catch (const DbError& e) {
        qCWarning(lcUpgrade).noquote() << "schema check mark not kept:" << e.text();
    }
}

} // namespace

static UpgradeResult runChain(const QSqlDatabase& db, const UpgradeOptions& options)
{
    UpgradeResult r;
    const auto row = readVersionRow(db);
    r.startVersion = row ? row->version : QString();
    r.version = r.startVersion;
    switch (row ? classifyVersion(row->version) : VersionKind::Unknown) {
    case VersionKind::Newer:
        r.status = UpgradeResult::Status::NewerVersion;
        r.message = newerVersionRefusal(r.startVersion);
        return r;
    case VersionKind::Unknown:
        r.status = UpgradeResult::Status::UnknownVersion;
        qCWarning(lcUpgrade) << "unknown schema version" << r.startVersion << "- no upgrade";
        return r;
    case VersionKind::Known:
        break;
    }

    const QStringList& versions = chainVersions();
    const int stopAt = options.stopAtVersion.isEmpty() ? int(versions.size()) - 1
                                                       : int(versions.indexOf(options.stopAtVersion));
    Runner runner(db, options, r);
    // the copy, the versioned steps left, the one-shot fixes not yet done and the
    // last part: what the progress box counts
    runner.setPartsToDo(1 + std::max(0, stopAt - int(versions.indexOf(r.version))) + (row->rights.isEmpty() ? 1 : 0) +
                        (row->amounts != QLatin1String("yes") ? 1 : 0) + (row->calls != QLatin1String("yes") ? 1 : 0) +
                        1);
    auto versionIndex = [&] { return int(versions.indexOf(r.version)); };

    // the versioned steps from the current version up to (not past) the given one
    auto runSteps = [&](const QString& upTo) {
        for (const Step& st : steps()) {
            const QString from = QString::fromLatin1(st.from), to = QString::fromLatin1(st.to);
            if (r.version != from || versions.indexOf(to) > versions.indexOf(upTo) || versions.indexOf(to) > stopAt)
                continue;
            const bool ok = runner.run(to, QString::fromUtf8(st.failureText), st.withErrorText, false,
                                       [&](StepContext& c) {
                                           st.run(c);
                                           c.part(QString::fromUtf8(st.failureText));
                                           c.setVersion(to);
                                       });
            if (ok || st.deleteAlsoOnFailure)
                deleteLayouts(options, st.layoutFiles);
            if (!ok)
                return false;
            r.version = to;
            if (options.afterStep)
                options.afterStep(to);
        }
        return true;
    };

    // the first two steps, which the fixes need
    if (!runSteps(QStringLiteral("3.2"))) {
        return r;
    }
    // the one-shot fixes, once the goods tables exist
    if (versionIndex() >= versions.indexOf(QStringLiteral("3.2"))) {
        const QString upgradeFailed = QStringLiteral("升级数据库出错。\r\n");
        if (row->rights.isEmpty() && !runner.run(QStringLiteral("rights"), upgradeFailed, true, false, fixRights))
            return r;
        if (row->amounts != QLatin1String("yes") &&
            !runner.run(QStringLiteral("amounts"), QStringLiteral("进销存的数量字段仍旧为整型。"), false, true, fixAmounts))
            return r;
        bool discount = false;
        try {
            discount = discountIsConvertibleText(db);
        } catch (const DbError& e) {
            r.notes << QStringLiteral("discount column not checked: ") + e.text();
        }
        if (discount) {
            // an old table no window reads: a failure is kept quiet and the chain goes on
            if (!runner.run(QStringLiteral("discount"), QString(), true, false, fixDiscount)) {
                r.notes << QStringLiteral("discount column left as text: ") + r.message;
                r.status = UpgradeResult::Status::UpToDate;
                r.failedStep.clear();
                r.message.clear();
            }
        }
        if (row->calls != QLatin1String("yes") && !runner.run(QStringLiteral("calls"), upgradeFailed, true, false, fixCalls))
            return r;
    }
    // the rest of the chain
    if (!runSteps(programVersion()))
        return r;

    // the program's current schema: lengths, indexes, defaults; not compared again
    // while the database's check mark says nothing can have changed
    QString mark;
    if (r.version == programVersion() && options.stopAtVersion.isEmpty() && !checkMarkHolds(db, &mark)) {
        r.schemaChecked = true;
        ConformReport plan;
        try {
            plan = conform(handleOf(db), programSchema(), false);
        } catch (const DbError& e) {
            runner.fail(QStringLiteral("schema"), QStringLiteral("升级数据库出错。\r\n") + e.text(), e.text());
            return r;
        }
        if (plan.changes.isEmpty())
            recordCheckMark(db, mark);
        if (!plan.changes.isEmpty()) {
            ConformReport applied;
            if (!runner.run(QStringLiteral("schema"), QStringLiteral("升级数据库出错。\r\n"), true, false,
                            [&](StepContext& c) { applied = conform(c.handle(), programSchema(), true); }))
                return r;
            r.changes = applied.changes;
            r.notes << applied.notes;
            qCInfo(lcUpgrade).noquote() << "brought to the current schema:" << applied.changes.join(QStringLiteral("; "));
        }
    }
    if (!r.notes.isEmpty())
        qCInfo(lcUpgrade).noquote() << r.notes.join(QStringLiteral("; "));
    r.status = r.done.isEmpty() ? UpgradeResult::Status::UpToDate : UpgradeResult::Status::Upgraded;
    if (!r.done.isEmpty())
        qCInfo(lcUpgrade).noquote() << "upgraded from" << r.startVersion << "to" << r.version << "by"
                                    << r.done.join(QLatin1Char(' '));
    return r;
}

// True when the chain would do nothing: the database is at the program's version
// with every one-shot fix done and its check mark holds. These checks read no table
// that the connection's own tables could hide, so they run while those are there.
// (They must follow what runChain does for a database at the program's version.)
static bool nothingToDo(const QSqlDatabase& db)
{
    const auto row = readVersionRow(db);
    if (!row || row->version != programVersion() || row->rights.isEmpty() || row->amounts != QLatin1String("yes") ||
        row->calls != QLatin1String("yes"))
        return false;
    try {
        if (discountIsConvertibleText(db))
            return false;
    } catch (const DbError&) {
        return false; // the chain notes it
    }
    QString mark;
    return checkMarkHolds(db, &mark);
}

UpgradeResult upgradeDatabase(const QSqlDatabase& db, const UpgradeOptions& options)
{
    if (options.stopAtVersion.isEmpty() && nothingToDo(db)) {
        UpgradeResult r;
        r.startVersion = r.version = programVersion();
        return r;
    }
    // the connection's own scratch tables would hide the file's tables of the same
    // name from the checks and the ALTER TABLE statements: away while the chain runs
    struct ScratchAway {
        const QSqlDatabase& db;
        explicit ScratchAway(const QSqlDatabase& d) : db(d) { qv::db::takeDownConnectionExtras(db); }
        ~ScratchAway() { qv::db::setUpConnectionExtras(db); }
    } away(db);
    UpgradeResult r = runChain(db, options);
    // what went wrong without stopping the chain comes first in the text
    if (!r.warnings.isEmpty())
        r.message = r.warnings.join(QStringLiteral("\r\n")) +
                    (r.message.isEmpty() ? QString() : QStringLiteral("\r\n") + r.message);
    return r;
}

} // namespace qv::schema
