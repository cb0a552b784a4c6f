#pragma once
// Laying a template out over pages with its data, and painting the pages on any
// paint device (printer, PDF writer, preview image).
#include "PrintTemplate.h"

#include <QLineF>
#include <QMap>
#include <QRectF>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QIODevice;

namespace qv::db {
class Statement;
}

namespace qv::print {

// A named dataset: rows handed in by a window, or a statement with bound
// parameters. A detail dataset linked to a master appends the master's current
// values of masterFields to its parameters and runs again for every master row.
class DataSet {
public:
    DataSet() = default;
    static DataSet fromRows(const QStringList& columns, std::vector<QVariantList> rows);
    static DataSet fromQuery(const QSqlDatabase& db, const db::Statement& statement, const QVariantList& params = {});
    DataSet& linkedTo(const QString& master, const QStringList& masterFields);

    bool isQuery() const { return m_statement != nullptr; }
    const QString& master() const { return m_master; }
    const QStringList& masterFields() const { return m_masterFields; }
    // Runs the statement (parameters, then the master values); rows stay as given.
    void open(const QVariantList& masterValues = {});
    bool isOpen() const { return m_open; }
    const QStringList& columns() const { return m_columns; }
    const std::vector<QVariantList>& rows() const { return m_rows; }
    // Column of a field, case-insensitive as the old database compared names; -1 when absent.
    int column(const QString& field) const;

private:
    QStringList m_columns;
    std::vector<QVariantList> m_rows;
    QSqlDatabase m_db;
    const db::Statement* m_statement = nullptr;
    QVariantList m_params;
    QString m_master;
    QStringList m_masterFields;
    bool m_open = false;
};

// What a report is given: datasets and variables by name, and display formats
// set by the caller on named objects.
struct ReportData {
    QMap<QString, DataSet> datasets;  // by lower-case name
    QMap<QString, QVariant> variables; // by lower-case name
    QMap<QString, QString> formats;    // object name (lower-case) -> display format

    void setDataset(const QString& name, DataSet set) { datasets.insert(name.toLower(), std::move(set)); }
    void setVariable(const QString& name, const QVariant& value) { variables.insert(name.toLower(), value); }
    void setFormat(const QString& objectName, const QString& format) { formats.insert(objectName.toLower(), format); }
};

// One thing to paint, placed in mm from the sheet's top left corner.
struct DrawItem {
    ObjectKind kind = ObjectKind::Text;
    QRectF rect;  // text and frame
    QLineF line;  // line
    QString text;
    const PrintObject* object = nullptr;
};

struct RenderedPage {
    std::vector<DrawItem> items;
};

// A report laid out: the sheet size in mm and its pages. Holds the template, whose
// objects the items point to.
struct Rendered {
    PrintTemplate tmpl;
    double width = 0, height = 0; // the sheet, mm (a roll page is as long as its content)
    std::vector<RenderedPage> pages;
};

// Lays the template out with the data. Every dataset, field and variable the template
// names is checked first: a missing one throws PrintError (file, line, object, name)
// and nothing is laid out. Statements may throw db::DbError.
Rendered render(const PrintTemplate& tmpl, ReportData& data);
// The values a form is filled with: field name (a bookmark; any case) -> text.
using FormValues = QMap<QString, QString>;
// Lays a form out, one page per record: each field shows its record's value, a
// field without one prints nothing and a value without a field is skipped; the
// static texts and lines repeat on every page; everything moves by the form's
// offset. Throws PrintError when the template is no form.
Rendered renderForm(const PrintTemplate& form, const std::vector<FormValues>& records);
// A value as a display format shows it: "0.00", "#,##0.00", "N0.000", date masks.
QString formatValue(const QVariant& value, const QString& format);

// Paints one page onto a painter whose device has the sheet's size.
void paintPage(QPainter& painter, const Rendered& doc, int page);
// Paints every page onto a started painter of a paged device (printer, PDF writer).
void paintPages(QPainter& painter, QPagedPaintDevice& device, const Rendered& doc);
// Writes the report as a PDF onto an open device (one page per sheet, the sheet's
// size); false when the writer failed.
bool writePdfTo(const Rendered& doc, QIODevice& out);
// Writes the report as a PDF file. The file appears whole or not at all. Throws PrintError.
void writePdf(const Rendered& doc, const QString& path);

} // namespace qv::print
