#pragma once
// The customer settings of the editor: the customer types (s_CustomType), the nine
// user fields (S_MyField) and the default area (DefaultArea.xml). Every value is
// bound; saves of several rows run in one transaction.
#include "CustomerPlaces.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace qv::customers {

// ---- customer types
struct CustomerType {
    int id = -1; // TypeId; -1: not stored yet
    QString name; // CustomType
    double fee = 0;
    QString remark;
};
QList<CustomerType> loadCustomerTypeRows(const QSqlDatabase& db);
// The type with that id; nullopt when there is none.
std::optional<CustomerType> loadCustomerType(const QSqlDatabase& db, int id);
// Inserts (id -1; the id is set) or updates the type. The fee is rounded as money.
// A name longer than the column's 16 characters is refused (DbError).
// An update of a type the window loaded (loaded) writes only the columns changed
// since, each while it still holds its loaded value; another save's change of one
// of them refuses it (DbError of kind Stale, kStaleCustomerTypeText).
void saveCustomerType(const QSqlDatabase& db, CustomerType& t,
                      const std::optional<CustomerType>& loaded = std::nullopt);
extern const QString kStaleCustomerTypeText;
// Deletes the types in one transaction; customers keep the type text they carry.
void deleteCustomerTypes(const QSqlDatabase& db, const QList<int>& ids);

// ---- user fields
struct UserFieldRow {
    int id = 0;           // MyFieldID
    QString field;        // MyFieldName, "MyField1".."MyField9"
    QString defaultLabel; // MyFieldDefault, not changed here
    QString label;        // MyFieldShow
    bool shown = true;    // IsShow
};
QList<UserFieldRow> loadUserFieldRows(const QSqlDatabase& db);
// The shown rows form one unbroken run from the first row.
bool shownRunIsUnbroken(const QList<UserFieldRow>& rows);
// Writes the labels and the shown flags of every row in one transaction. A label
// longer than 100 characters is refused (DbError) and nothing is written.
// With loaded (the rows as the window loaded them, by id) a row writes only what
// was changed since, while it still holds its loaded values; another save's change
// refuses the whole save (DbError of kind Stale, kStaleUserFieldsText).
void saveUserFieldRows(const QSqlDatabase& db, const QList<UserFieldRow>& rows,
                       const QList<UserFieldRow>& loaded = {});
extern const QString kStaleUserFieldsText;

// ---- default area
// DefaultArea.xml of the program folder.
QString defaultAreaFile();
// The file's bytes for a place: each value trimmed, six elements in their order.
QByteArray defaultAreaDocument(const DefaultPlace& p);
// Replaces the file whole; on failure the old file stays as it was and error says why.
bool writeDefaultArea(const QString& path, const DefaultPlace& p, QString* error = nullptr);

} // namespace qv::customers
