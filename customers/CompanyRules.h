#pragma once
// Customers as members of a company (the text column CustomCompany): the company
// list of each directory with its number of customers, the customers of one company
// row, and the distinct company names the company picker offers.
//
// A company row belongs to one directory by its ClassId, so two directories of the
// same name keep their companies apart. Customers without a company (Null or an
// empty text) form one row per directory, shown as "未知" and told apart from a
// company that is really named "未知" by its flag.
//
// Plain functions on a QSqlDatabase; every outside value is bound. Failures throw
// qv::db::DbError.
#include "CustomerSideLists.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace qv::customers {

struct CompanyRow {
    int classId = 0;
    QString nodeName;   // the directory's name
    QString company;    // the company as stored; empty for the row of no company
    bool noCompany = false;
    int contactNum = 0; // customers of the directory with that company
    // What the list shows: the company, or "未知" for the row of no company.
    QString shownName() const;
};

// The text shown for customers without a company.
QString noCompanyText();

// One row per directory and company, by directory name, directory and shown name.
// A non-empty filter (trimmed) keeps the rows whose shown name contains it.
QList<CompanyRow> companyRows(const QSqlDatabase& db, const QString& filter = {});

// The customers of a company row (every column of S_CustomInfo), for the grid.
SideQuery companyCustomersQuery(const CompanyRow& row);

// The distinct non-empty company names in order; a non-empty search text (trimmed)
// keeps those that contain it as written (a plain substring, no pattern).
QStringList companyNames(const QSqlDatabase& db, const QString& search = {});

} // namespace qv::customers
