/*
 * Groups customers by directory and company name, and supplies the query that lists the customers
 * behind one such group. companyRows produces the rows; a row handed back to companyCustomersQuery
 * selects its customers by ClassId and stored name, or by the noCompany flag. companyNames is
 * independent of both and searches the distinct names.
 */
#include "CompanyRules.h"

#include "Db.h"
#include "Statement.h"

using namespace Qt::StringLiterals;

namespace qv::customers {

namespace {

// Null and the empty text are one group; names group as the column compares them.
const db::Statement kCompanyRows{
    "companies.rows",
    u"select S_ClassType.ClassId, S_ClassType.nodeName, "
    u"case when coalesce(S_CustomInfo.CustomCompany, '') = '' then 1 else 0 end as noCompany, "
    u"min(coalesce(S_CustomInfo.CustomCompany, '')) as company, count(*) as contactNum "
    u"from S_CustomInfo join S_ClassType on S_CustomInfo.nodeId = S_ClassType.ClassId "
    u"group by S_ClassType.ClassId, coalesce(S_CustomInfo.CustomCompany, '') collate nocase "
    u"having ? = '' or (case when min(coalesce(S_CustomInfo.CustomCompany, '')) = '' then ? "
    u"else min(coalesce(S_CustomInfo.CustomCompany, '')) end) like ? escape '\\' "
    u"order by S_ClassType.nodeName, S_ClassType.ClassId, noCompany desc, company collate nocase"};
const db::Statement kCompanyCustomers{"companies.customers",
                                      u"select * from S_CustomInfo where nodeId = ? and CustomCompany = ?"};
// An SQL comparison with = does not match Null, so customers without a company need this statement
// of their own.
const db::Statement kNoCompanyCustomers{
    "companies.noCompanyCustomers",
    u"select * from S_CustomInfo where nodeId = ? and coalesce(CustomCompany, '') = ''"};
const db::Statement kCompanyNames{
    "companies.names",
    u"select distinct CustomCompany from S_CustomInfo where length(CustomCompany) > 0 "
    u"and (? = '' or instr(CustomCompany, ?) > 0) order by CustomCompany"};

} // namespace

// The list and the filter both use this text, so searching for "未知" also finds the rows without a
// company.
QString noCompanyText() { return u"未知"_s; }

QString CompanyRow::shownName() const { return noCompany ? noCompanyText() : company; }

QList<CompanyRow> companyRows(const QSqlDatabase& db, const QString& filter)
{
    const QString f = filter.trimmed();
    QList<CompanyRow> rows;
    // The values follow the placeholders in order: the filter for the empty test, which keeps all
    // groups, the text standing for no company, then the pattern. Filter " 北 " is bound as "北" and
    // "%北%".
    db::readRows(db, kCompanyRows, {f, noCompanyText(), u"%"_s + db::likeEscape(f) + u"%"_s},
                 [&rows](const db::RowView& r) {
                     // The struct takes the company before the flag while the statement selects
                     // them the other way round, hence column 3 before column 2.
                     rows.append({r.toInt(0), r.toString(1), r.toString(3), r.toInt(2) != 0, r.toInt(4)});
                 });
    return rows;
}

SideQuery companyCustomersQuery(const CompanyRow& row)
{
    if (row.noCompany)
        return {kNoCompanyCustomers, {row.classId}, {}, u"CustomId"_s};
    return {kCompanyCustomers, {row.classId, row.company}, {}, u"CustomId"_s};
}

QStringList companyNames(const QSqlDatabase& db, const QString& search)
{
    const QString s = search.trimmed();
    QStringList names;
    // The search text is bound twice: once for the empty test that admits all names, once for
    // instr, which takes % and _ literally.
    db::readRows(db, kCompanyNames, {s, s}, [&names](const db::RowView& r) { names.append(r.toString(0)); });
    return names;
}

} // namespace qv::customers
