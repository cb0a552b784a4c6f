#pragma once
// What the sale entry hands on from a sale: the copy of its lines as a small JSON
// text for other tools (Ctrl+1), and the after-sale SMS filled from smstemplate.txt.
#include <QString>
#include <vector>

namespace qv::sales {

// One line of the copy, in grid order.
struct SaleCopyLine {
    QString bar; // the goods' bar code as stored
    double price = 0, amount = 0, money = 0, point = 0;
};

// {"bvsaledata":[ … ]} with one object per line,
// {"bar":"…" ,"price":0.00, "amount":0.00,"salemoney":0.00,"point":0.00}, joined by
// ",\r\n"; numbers fixed with two decimals. The bar code is written as a JSON string
// (quotes, backslashes and control characters escaped), so that any stored code
// gives a text the reading tools can parse and get the code back from.
QString saleCopyText(const std::vector<SaleCopyLine>& lines);

// The salutation of the after-sale SMS by NameType (0 to 7, retailconfig.ini [SMS]):
// the name or its first character, with the position ("经理" when empty) or a title by
// sex; any other type gives nothing.
QString smsSalutation(int nameType, const QString& name, const QString& sex, const QString& position);

// One sale line as the SMS lists it: goods name, the quantity as the grid shows it,
// unit and remark.
struct SmsSaleLine {
    QString goodsName, quantity, unit, remark;
};

// What the sale window knows when "发短信" is chosen.
struct AfterSaleSms {
    QString name, sex, position;
    double nowPoint = 0; // the customer's current points
    QString points;      // the footer sum of the points column
    QString money;       // the footer sum of the amount column
    std::vector<SmsSaleLine> lines;
};

// The template with every placeholder replaced, in this order: "[称呼]",
// "[目前积分]" (two decimals), "[积分]", "[金额]", "[产品明细]" (name + quantity +
// unit + "(" remark ")" per line, joined by "，").
QString fillAfterSaleSms(const QString& templ, int nameType, const AfterSaleSms& sale);
// The SMS text: empty unless [SMS] IsUseSms is on; then smstemplate.txt of the program
// folder (its lines joined; empty when missing) filled by NameType.
QString afterSaleSmsText(const QString& folder, const AfterSaleSms& sale);

} // namespace qv::sales
