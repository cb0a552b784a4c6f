/*
 * Finds stored customers that match a typed name, number or e-mail, and supplies the rows and
 * captions to show them. Input too short to tell people apart gets an empty list without a query.
 * Names and e-mails are compared for equality here, while numbers go to the number index. The ids
 * found can be handed to repeatListQuery, and database errors are left to the caller.
 */
#include "DuplicateCheck.h"

#include "Db.h"
#include "Statement.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace qv::customers {

namespace {

// The ids arrive as one JSON array ("[3,7]"): one statement for any number of them.
const db::Statement kRepeatList{
    "duplicates.repeatList",
    u"select CustomId, CustomProvince, CustomCity, CustomName, CustomSex, CustomCompany, mobileNo, ContactTel, "
    u"CustomAge, CustomNo, CustomPart, CustomPosition, customType, curDate, ContactEmail, CompanyAddress, "
    u"CustomMemo, AlarmDate, beginDate, endDate, fee, CustomBirth, PersonId, userDefField1, userDefField2, "
    u"userDefField3, customweb, contactFax, CustomWork, postCode, MobileType from S_CustomInfo "
    u"where CustomId in (select value from json_each(?)) order by CustomId"};

const qv::db::Statement kByName{"duplicates.byName",
    u"select CustomId from S_CustomInfo where CustomName = ? order by CustomId"};
const qv::db::Statement kByEmail{"duplicates.byEmail",
    u"select CustomId from S_CustomInfo where ContactEmail = ? order by CustomId"};

// Expects a query that has been run already and reads its first column.
QList<int> ids(QSqlQuery q)
{
    QList<int> out;
    while (q.next())
        out.append(q.value(0).toInt());
    return out;
}

} // namespace

bool nameIsLookedUp(const QString& name)
{
    static const QString kTitles = u"先生小姐女士总经理大爷叔叔哥姐阿姨主任局长处长科长部长"_s;
    if (name.size() <= 1)
        return false;
    // The typed rest is searched for in the titles, not the titles in the name: 王先生 leaves 先生,
    // which is found, so there is no look-up; 王小明 leaves 小明, which is not, so the name is looked
    // up.
    return !kTitles.contains(name.mid(1));
}

QList<int> duplicatesByName(const QSqlDatabase& db, const QString& name)
{
    if (!nameIsLookedUp(name))
        return {};
    return ids(qv::db::run(db, kByName, {name}));
}

QList<int> duplicatesByMobile(const QSqlDatabase& db, const QString& mobile)
{
    if (mobile.size() <= 5)
        return {};
    return customersWithNumberContaining(db, NumberColumn::Mobile, mobile);
}

QList<int> duplicatesByDesk(const QSqlDatabase& db, const QString& number)
{
    if (number.size() <= 5)
        return {};
    return customersWithNumberContaining(db, NumberColumn::Desk, number);
}

QList<int> duplicatesByEmail(const QSqlDatabase& db, const QString& email)
{
    if (email.size() <= 2)
        return {};
    return ids(qv::db::run(db, kByEmail, {email}));
}

QSqlQuery repeatListQuery(const QSqlDatabase& db, const QList<int>& customIds)
{
    QStringList ids;
    for (int id : customIds)
        ids.append(QString::number(id));
    QSqlQuery q(db);
    if (!q.prepare(kRepeatList))
        throw db::DbError::fromQuery(q, kRepeatList.sql());
    // An empty list binds "[]", which selects no rows, so it needs no case of its own.
    q.addBindValue(u'[' + ids.join(u',') + u']');
    if (!q.exec())
        throw db::DbError::fromQuery(q, kRepeatList.sql());
    return q;
}

QStringList repeatListCaptions()
{
    // The order must follow the select list of kRepeatList. CustomId stands first there and has no
    // caption, so caption i belongs to column i + 1: 省份, caption 0, to CustomProvince, column 1.
    return {u"省份"_s,     u"城市"_s,       u"姓名"_s,       u"性别"_s,       u"公司名称"_s,   u"手机号码"_s,
            u"联系电话"_s, u"年龄"_s,       u"客户编号"_s,   u"所在部门"_s,   u"职务"_s,       u"客户类型"_s,
            u"登记日期"_s, u"E-mail"_s,     u"公司地址"_s,   u"备注"_s,       u"最后交流日期"_s, u"入会开始日期"_s,
            u"入会结束日期"_s, u"费用"_s,   u"客户生日"_s,   u"身份证号码"_s, u"OICQ"_s,       u"MSN"_s,
            u"电话区号"_s, u"网址"_s,       u"公司传真"_s,   u"职业"_s,       u"邮政编码"_s,   u"号码类型"_s};
}

} // namespace qv::customers
