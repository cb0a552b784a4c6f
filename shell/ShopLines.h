#pragma once
// The shop's own lines printed on bills: name, telephone and fax, address, and the
// amount in capitals, as the report variables CompanyName, CompanyTel,
// CompanyAddress and HZMoney.
#include <QSqlDatabase>
#include <QString>

namespace qv::print {
struct ReportData;
}

namespace qv {

struct ShopLines {
    QString companyName;
    QString companyTel;     // "电话：" + phone + "   " when there is a phone, then "传真：" + fax when there is a fax
    QString companyAddress; // "地址：" + address, or empty
};

// The lines from the one row of S_CompanyName (empty lines without a row). Throws db::DbError.
ShopLines readShopLines(const QSqlDatabase& db);
// "（人民币大写）：" + the amount, rounded to cents, in capitals.
QString hzMoney(double amount);
// Sets CompanyName, CompanyTel and CompanyAddress on a report.
void putShopLines(print::ReportData& data, const ShopLines& shop);

} // namespace qv
