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
// Writes the row in one transaction, inserting it when the table has none. Of a
// row that is there, only the columns that differ from loaded (the record as the
// window read it) are written, each only while it still holds its loaded value:
// when another save changed one of them, nothing is written and the DbError says
// kStaleCompanyText. Throws qv::db::DbError.
void save(const QSqlDatabase& db, const CompanyRecord& loaded, const CompanyRecord& r);
// A record read nowhere: every column is written.
void save(const QSqlDatabase& db, const CompanyRecord& r);
extern const QString kStaleCompanyText;

} // namespace qv::company
