#pragma once
// Providers (S_GoodsProvider) below their windows: the list's filter, saving one
// provider, deleting providers that have no stock-in bills, the quick picker's table,
// and the import of a sheet table of providers.
#include "SheetTable.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

namespace qv::goods {

// The list's six search boxes (each trimmed; an empty box adds no condition).
struct ProviderFilter {
    QString name{}, link{}, phone{}, whatSale{}, address{}, remark{};
};

struct ProviderQuery {
    QString sql;            // "select * from S_GoodsProvider" and its conditions, no ORDER BY
    QVariantList params;
    int conditions = 0;
};
ProviderQuery providerListQuery(const ProviderFilter& f);
// The list's sort: "GProviderNo ASC,GProviderName ASC".
QString providerSortText();

// The editor's fields, in the order of its first page, then the memo GRemark.
struct ProviderField {
    const char* column;
    const char16_t* caption;
    int maxLength; // declared length (GRemark: the memo's 16000)
};
const std::vector<ProviderField>& providerFields();
constexpr int kProviderMemoMax = 16000;

struct Provider {
    qint64 id = -1;                 // -1: not stored yet
    QHash<QString, QString> values; // column -> text
    QHash<QString, QString> loaded; // the values as loaded or last saved; empty: never loaded
};
Provider loadProvider(const QSqlDatabase& db, qint64 id);
// Inserts a new provider (id -1, which then gets its counter) or updates one. A text
// longer than its field is refused with a DbError naming the field. An update of a
// loaded provider writes only the columns changed since it was loaded, each only
// while it still holds its loaded value; when another save changed one of them,
// nothing is written and the DbError says kStaleProviderText. The Provider notice
// goes out after the commit. Throws DbError.
void saveProvider(const QSqlDatabase& db, Provider& p);
extern const QString kStaleProviderText;

struct DeleteOutcome {
    int deleted = 0;
    QStringList refusedNames; // providers kept because they have stock-in bills
};
// Checks and deletes in one transaction, so a bill saved meanwhile keeps its provider.
DeleteOutcome deleteProviders(const QSqlDatabase& db, const QList<qint64>& ids);
QString refusedDeleteMessage(const QString& name);

// ---- the quick picker ----
struct QuickProvider {
    QString no;   // upper case
    QString name;
    QString py;   // pinyin initials of the name, trimmed, upper case
    qint64 id = 0;
};
std::vector<QuickProvider> loadQuickProviders(const QSqlDatabase& db);
// The rows (indices) whose initials or number contain the text (upper-cased); all for an empty text.
std::vector<int> filterQuickProviders(const std::vector<QuickProvider>& all, const QString& text);

// ---- the import ----
struct MappingRow {
    int sno = 0;
    QString shz;        // system title
    QString fieldName;  // target column, upper case
    QString excelTitle; // matched sheet title in upper case, empty when none
    int len = 0;
    QString type;       // "字符", "数字", "布尔"
};
QList<MappingRow> providerMapping();
// Every title whose upper-case form equals a row's system title or upper-case column
// becomes its EXCELTITLE (the last matching title wins); the others are cleared.
void matchTitles(QList<MappingRow>& mapping, const QStringList& titles);
bool anyMatched(const QList<MappingRow>& mapping);

struct ImportCheck {
    QStringList errors;   // pairs "第n行：", the row's error lines
    int removed = 0;      // rows whose mapped cells were all empty
};
// Checks every row (the last first), removes rows whose mapped values are empty from
// the table, and names each faulty row by its own row number in the sheet.
ImportCheck checkImportRows(sheet::SheetTable& table, const QList<MappingRow>& mapping);
// A value of type "布尔" as stored.
bool importBool(const QString& v);
// Writes every row as a new provider in one transaction with one prepared statement:
// all rows or none. Returns the number written. Throws DbError.
int importProviders(const QSqlDatabase& db, const sheet::SheetTable& table, const QList<MappingRow>& mapping);
QString importResultText(int total, int written, int removed);

} // namespace qv::goods
