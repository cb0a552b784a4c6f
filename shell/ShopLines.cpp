/*
 * Reads the shop's name and contact lines from the database, puts their labels in front and hands
 * them to a report as variables. Empty columns get no label, so a bill shows no bare heading.
 */
#include "ShopLines.h"

#include "Db.h"
#include "Money.h"
#include "PrintRender.h"
#include "Statement.h"

namespace qv {

namespace {
const db::Statement kShopRow{"shop.linesRow",
                             u"select CompanyName, CompanyTel, CompanyFax, CompanyAddress from S_CompanyName limit 1"};
}

ShopLines readShopLines(const QSqlDatabase& db)
{
    ShopLines s;
    QSqlQuery q = db::run(db, kShopRow);
    if (!q.next())
        return s;
    s.companyName = q.value(0).toString();
    const QString tel = q.value(1).toString();
    const QString fax = q.value(2).toString();
    const QString address = q.value(3).toString();
    // With telephone 123 and fax 456 the line becomes "电话：123   传真：456"; the three blanks separate
    // the parts. With a fax alone it starts at "传真：".
    if (!tel.isEmpty())
        s.companyTel = QStringLiteral("电话：") + tel + QStringLiteral("   ");
    if (!fax.isEmpty())
        s.companyTel += QStringLiteral("传真：") + fax;
    if (!address.isEmpty())
        s.companyAddress = QStringLiteral("地址：") + address;
    return s;
}

QString hzMoney(double amount)
{
    return QStringLiteral("（人民币大写）：") + money::GetCmoney(money::SSWR(amount));
}

void putShopLines(print::ReportData& data, const ShopLines& shop)
{
    data.setVariable(QStringLiteral("CompanyName"), shop.companyName);
    data.setVariable(QStringLiteral("CompanyTel"), shop.companyTel);
    data.setVariable(QStringLiteral("CompanyAddress"), shop.companyAddress);
}

} // namespace qv
