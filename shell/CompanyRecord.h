#pragma once
// The shop's own record (S_CompanyName, one row): its name is the title of the
// main window and stands on printed bills. The rules below read and save the row.
#include <QSqlDatabase>
#include <QString>

namespace qv::company {

struct CompanyRecord {
    QString name, tel, fax, email, address, remark;
    bool operator==(const CompanyRecord&) const = default;
};

// The row; all empty when the table has none. Throws qv::db::DbError.
CompanyRecord read(const QSqlDatabase& db);
// Writes the row in one transaction, inserting it when the table has none.
// Throws qv::db::DbError.
void save(const QSqlDatabase& db, const CompanyRecord& r);

} // namespace qv::company
