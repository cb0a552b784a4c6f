#pragma once
// The customer import below its window (TFNewImport): the table of the 45 fields a
// sheet column can fill, the matching of titles, the merge of columns, the one
// cleaning of a cell into the text that is stored, the checks of the values, the
// removal of rows whose mobile number repeats in the sheet, the duplicate tests
// against stored customers and the writing of the new customers in one transaction.
// Nothing here shows a box; the window does.
#include "SheetTable.h"

#include <QLocale>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace qv::customers {

enum class ImportType { Text, Date, Number };

struct ImportField {
    int index = 0;          // 序号, from 1
    QString caption;        // 系统中的字段
    QString sysName;        // column of S_CustomInfo
    ImportType type = ImportType::Text;
    int length = 0;         // longest text; 0: no test
    QString excelName;      // the sheet title mapped to the field; "空" or empty: none
    bool mapped() const;
    QString typeWord() const; // "字符", "日期", "数字"
};

// "空": the drop-down's choice of no sheet column.
QString unmappedWord();

// The 45 fields with their lengths and captions as this database declares them:
// the lengths of mobileNo, CompanyAddress, CustomCompany, CustomPosition,
// CustomName, CustomNo and ContactTel from qv_ColumnSize, the captions of
// MyField1..9 from S_MyField. Throws DbError.
QList<ImportField> importFields(const QSqlDatabase& db);
// The row of a column in the field table, -1 when absent.
int fieldOf(const QList<ImportField>& fields, const QString& sysName);
// Every field gets "空", then the first title (in column order) equal to its caption
// or its column name.
void matchImportFields(QList<ImportField>& fields, const QStringList& titles);
// The drop-down's choices: "空", then the titles.
QStringList mappingChoices(const QStringList& titles);

// The merge of columns: in every row the target cell becomes, for each title in
// order, title + ":" + that cell's text, joined by CR LF. Titles the table does not
// hold are passed over. False when the target is no column of the table.
bool mergeColumns(sheet::SheetTable& table, const QStringList& titles, const QString& target);
// After a merge the field "备注" takes the target column.
void mapMemoTo(QList<ImportField>& fields, const QString& target);

// The one cleaning of a cell into the text stored (and compared by the duplicate
// tests): trimmed; enclosing double quotes removed; a leading "?" and a trailing
// ideographic space removed; except in the memo, line breaks become a blank and runs
// of blanks one blank. Blanks inside stay.
QString storedText(const QString& cell, bool memo = false);
// The carrier of a stored mobile number: 11 characters beginning with "1" give the
// carrier of its first three digits, anything else nothing.
QString carrierOfStoredMobile(const QString& mobile);
// The number format of an import, made once for all its cells: the locale (the
// user's by default) and whether a plain decimal reads in it as in the C format.
struct NumberFormat {
    NumberFormat(const QLocale& l = QLocale());
    QLocale locale;
    bool plainIsC; // the decimal point is "." and the grouping mark is not
};
// A number in the format's locale, else in the C format; nullopt when it is none.
std::optional<double> importNumber(QStringView text, const NumberFormat& format = NumberFormat());
// A date, or a date and time, in the user's short formats, as it is stored ("yyyy-MM-dd HH:mm:ss", the time as typed); nullopt
// when it is none.
std::optional<QString> importDateText(QStringView text);

// Called now and then with the work done and the whole; false cancels.
using ImportProgress = std::function<bool(int done, int total)>;

struct ImportCheck {
    QStringList report;      // per faulty row "第n行：" and its error lines
    int emptyRemoved = 0;    // rows whose mapped cells were all empty, removed
    bool cancelled = false;  // the table is unchanged then
    bool ok() const { return report.isEmpty() && !cancelled; }
};
// Checks every row's mapped cells by their field's type and length; a row is
// named by its own number in the sheet. Dates beginning with "0000" are erased
// (they import empty); rows whose mapped cells are all empty are removed.
ImportCheck checkImport(sheet::SheetTable& table, const QList<ImportField>& fields,
                        const ImportProgress& progress = {});
// The report as "ErrorInfo.txt" holds it: one line per line, a blank line after each row.
QString errorReportText(const QStringList& report);
// Writes "ErrorInfo.txt" into the folder of the workbook the rows came from, or into
// the program folder when it cannot be written there (system code page, readable by
// the user only). Returns its path, empty with the reason when it could not be written.
QString writeImportErrorInfo(const QStringList& report, const QString& workbook, QString* error = nullptr);

// Removes every row whose stored mobile number repeats an earlier one in the sheet
// (the first in sheet order stays); rows without a number stay. One sort, no pairs.
// Returns the number of rows removed, -1 when cancelled (nothing removed).
int removeRepeatedMobiles(sheet::SheetTable& table, int mobileColumn, const ImportProgress& progress = {});

// Which rows the import leaves out because a stored customer holds them.
enum class DuplicateMode { None, Mobile, NameAndTel, Both };
DuplicateMode duplicateMode(bool mobileNo, bool nameAndTel);

struct ImportOutcome {
    int imported = 0;
    int skipped = 0;            // rows a stored customer held
    QStringList repeatedMobiles; // the mobile-only mode: their numbers, as stored
    bool cancelled = false;     // nothing was written
};
// Tests each row against the stored customers by the mode, then inserts the others
// into the directory with one prepared statement in one transaction (all or none),
// announcing the new customers after the commit. A cancel writes nothing. Throws
// DbError.
ImportOutcome importCustomers(const QSqlDatabase& db, const sheet::SheetTable& table,
                              const QList<ImportField>& fields, int nodeId, DuplicateMode mode,
                              const ImportProgress& progress = {});
// Writes "手机号码重复列表.txt" into the program folder, one number a line. Returns its path.
QString writeRepeatedMobiles(const QStringList& numbers, QString* error = nullptr);

// The summary box after an import.
QString importSummaryText(int records, int imported, int skipped, qint64 seconds, int emptyRemoved);

} // namespace qv::customers
