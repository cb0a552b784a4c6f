#pragma once
// Web-shop buyers: the look-up of a buyer among the customers (shared by the buyer
// import and the order-page capture), the rules of the buyer import from the sold
// items' CSV export, and the address composition of both.
//
// Nothing here shows a box: failures throw qv::db::DbError or qv::sheet::SheetError.
#include "Spreadsheet.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qv {
class CityTable;
}

namespace qv::customers {

// The customer a buyer already is: the first row found.
struct KnownBuyer {
    int customId = -1;
    QString customName;
    QString companyAddress;
    QString contactTel;
};

// Looks a buyer up: by the mobile number when there is one (equal), else by the
// name (equal) together with the telephone's part after its first "-" (the whole
// telephone without one) contained in ContactTel; neither: no look-up. Every value
// bound, the contained part as an escaped LIKE pattern.
std::optional<KnownBuyer> checkRepeatTaobao(const QSqlDatabase& db, const QString& name, const QString& mobile,
                                            const QString& tel);

// The same look-up with its statements prepared once, for the import's many rows.
class BuyerLookup {
public:
    explicit BuyerLookup(const QSqlDatabase& db);
    std::optional<KnownBuyer> find(const QString& name, const QString& mobile, const QString& tel);

private:
    QSqlQuery m_byMobile;
    QSqlQuery m_byNameTel;
};

// The address of split parts: the street alone when it already holds the province,
// the city without "市" and the county (an empty one never counts as held),
// otherwise the four joined; empty when the street is empty.
QString composeAddress(const QString& province, const QString& city, const QString& county, const QString& street);

// ---- the buyer import ----

// The export's column titles, as the export writes them (some end with a blank).
const QStringList& buyerListTitles();
// The titles an import needs.
const QStringList& requiredBuyerTitles();

struct BuyerTable {
    QStringList titles;             // as in the file, blanks kept
    std::vector<QStringList> rows;  // the cells of each row
    int columnOf(const QString& title) const { return titles.indexOf(title); } // exact
    QString cell(int row, const QString& title) const;
};

// Reads the export (CSV by RFC 4180; UTF-8 or GB18030): the first line the titles,
// blank lines passed over. Throws qv::sheet::SheetError with a text for the user.
BuyerTable loadBuyerCsv(const QString& path);
// The same, telling the progress of the file's read (its first word before the file's
// first byte is read) and of the table's rows; nullopt when either cancelled.
std::optional<BuyerTable> loadBuyerCsv(const QString& path, const sheet::Progress& read, const sheet::Progress& build);

// The first required title that is no column of the table; empty when all are.
QString missingBuyerTitle(const QStringList& titles);

// The title filters of the list: the rows (indexes into the table) whose item title
// contains (or does not contain) the word, without regard to case as the text driver
// compared; an empty word keeps every row for "contains" and none for "does not".
enum class TitleFilter { Contains, NotContains, All };
QList<int> filterBuyerRows(const BuyerTable& table, TitleFilter filter, const QString& word);

// One row as the import reads it.
struct BuyerRow {
    QString orderNo;
    QString wangwang;
    QString alipay;
    QString receiver;
    QString email;   // the 支付宝 account when it holds "@"
    QString mobile;  // without "'"
    QString tel;     // without "'"
    QString province, city, county, street, postCode, address;
};
// The receiving address "省 市 区 街道(邮编)" split: without the post code in
// parentheses every part stays empty.
void splitBuyerAddress(const QString& text, BuyerRow& row);
BuyerRow readBuyerRow(const BuyerTable& table, int row);

struct BuyerImportResult {
    int rows = 0;
    int imported = 0;
    int repeated = 0;
    int emailsFilled = 0;
    int wangwangsFilled = 0;
    int failed = 0;
    QStringList failures;   // "订单编号：...，会员名：...，姓名：...，手机：..."
    QStringList saveErrors; // the error text of each failed new row
    QStringList fillErrors; // the error text of each failed fill of a known buyer
};

// Imports the rows into the directory: each known buyer (checkRepeatTaobao) counted
// as repeated and, with fillRepeated, given the e-mail and Wangwang account where its
// own are blank; each new one inserted with the area code of its city. All rows in
// one transaction, each under a savepoint: a row that cannot be written is rolled
// back alone and listed, the others are kept; one change notice after the commit.
BuyerImportResult importBuyers(const QSqlDatabase& db, const std::vector<BuyerRow>& rows, int nodeId,
                               bool fillRepeated, const qv::CityTable& cities);

// The closing box's text and the heading of "ErrorInfo.txt".
QString buyerImportSummary(const BuyerImportResult& r);
QString buyerFailureHeading(); // "以下记录导出失败："

} // namespace qv::customers
