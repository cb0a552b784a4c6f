#include "DuplicateCheck.h"

#include "Db.h"
#include "Statement.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace qv::customers {

namespace {

const qv::db::Statement kByName{"duplicates.byName",
    u"select CustomId from S_CustomInfo where CustomName = ? order by CustomId"};
const qv::db::Statement kByEmail{"duplicates.byEmail",
    u"select CustomId from S_CustomInfo where ContactEmail = ? order by CustomId"};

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

} // namespace qv::customers
