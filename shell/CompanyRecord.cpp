/*
 * Reads and saves the shop's record. Both save forms end in write, which looks for an existing row
 * and then either updates it through the loaded-row helper or inserts a new one. The two differ
 * only in whether the values loaded earlier are at hand for comparison.
 */
#include "CompanyRecord.h"

#include "Db.h"
#include "LoadedRow.h"
#include "Statement.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace qv::company {

namespace {
// read takes the columns by position, so this order must match its indexes.
const qv::db::Statement kRead{"company.read",
                              u"select CompanyName, CompanyTel, CompanyFax, StrDef1, CompanyAddress, CompanyRemark "
                              u"from S_CompanyName limit 1"};
const qv::db::Statement kFirstRow{"company.firstRow", u"select rowid from S_CompanyName limit 1"};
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

const QString kStaleCompanyText = u"公司资料已被其他用户修改，请重新打开后再修改。"_s;

namespace {

// The same order as valuesOf: names and values are paired by position, and a swap would write one
// field into another's column.
const QStringList kColumns{u"CompanyName"_s, u"CompanyTel"_s, u"CompanyFax"_s,
                           u"StrDef1"_s,     u"CompanyAddress"_s, u"CompanyRemark"_s};

QVariantList valuesOf(const CompanyRecord& r) { return {r.name, r.tel, r.fax, r.email, r.address, r.remark}; }

void write(const QSqlDatabase& db, const CompanyRecord* loaded, const CompanyRecord& r)
{
    const QVariantList values = valuesOf(r);
    qv::db::Transaction t(db);
    // The rowid serves as the key for the update. The result is invalid when the table is empty,
    // and then the record is inserted whatever was loaded before.
    const QVariant row = qv::db::scalar(db, kFirstRow);
    if (row.isValid()) {
        QList<qv::db::LoadedColumn> columns =
            qv::db::loadedColumns(kColumns, loaded ? valuesOf(*loaded) : QVariantList(), values);
        // With no loaded values there is nothing to compare the row with, so the check is switched
        // off for each column.
        if (!loaded)
            for (qv::db::LoadedColumn& c : columns)
                c.checked = false;
        qv::db::writeLoadedRow(db, u"S_CompanyName"_s, u"rowid"_s, row, columns, kStaleCompanyText,
                               kStaleCompanyText);
    } else {
        qv::db::run(db, kInsert, values);
    }
    // A stale row makes the helper throw, so this line is not reached and the transaction ends
    // without a commit.
    t.commit();
}

} // namespace

void save(const QSqlDatabase& db, const CompanyRecord& loaded, const CompanyRecord& r) { write(db, &loaded, r); }

void save(const QSqlDatabase& db, const CompanyRecord& r) { write(db, nullptr, r); }

} // namespace qv::company
