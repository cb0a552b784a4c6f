#include "CompanyRecord.h"

#include "Db.h"
#include "Statement.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace qv::company {

namespace {
const qv::db::Statement kRead{"company.read",
                              u"select CompanyName, CompanyTel, CompanyFax, StrDef1, CompanyAddress, CompanyRemark "
                              u"from S_CompanyName limit 1"};
const qv::db::Statement kCount{"company.count", u"select count(*) from S_CompanyName"};
const qv::db::Statement kUpdate{"company.update",
                                u"update S_CompanyName set CompanyName = ?, CompanyTel = ?, CompanyFax = ?, StrDef1 = ?, "
                                u"CompanyAddress = ?, CompanyRemark = ?"};
const qv::db::Statement kInsert{"company.insert",
                                u"insert into S_CompanyName (CompanyName, CompanyTel, CompanyFax, StrDef1, "
                                u"CompanyAddress, CompanyRemark) values (?, ?, ?, ?, ?, ?)"};
} // namespace

CompanyRecord read(const QSqlDatabase& db)
{
    CompanyRecord r;
    QSqlQuery q = qv::db::run(db, kRead);
    if (!q.next())
        return r;
    r.name = q.value(0).toString();
    r.tel = q.value(1).toString();
    r.fax = q.value(2).toString();
    r.email = q.value(3).toString();
    r.address = q.value(4).toString();
    r.remark = q.value(5).toString();
    return r;
}

void save(const QSqlDatabase& db, const CompanyRecord& r)
{
    const QVariantList values{r.name, r.tel, r.fax, r.email, r.address, r.remark};
    qv::db::Transaction t(db);
    if (qv::db::scalar(db, kCount).toInt() > 0)
        qv::db::run(db, kUpdate, values);
    else
        qv::db::run(db, kInsert, values);
    t.commit();
}

} // namespace qv::company
