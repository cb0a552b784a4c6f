#pragma once
// The customer record (one row of S_CustomInfo) as the editor, the imports, the
// picker and the phone book read and write it, and the statements around its save:
// the re-filing of received SMS and of earlier call records, the counters shown
// beside the editor, the directory and type lists.
//
// Nothing here shows a box: failures throw qv::db::DbError.
#include "Directory.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <utility>
#include <variant>

namespace qv::customers {

struct CustomerRecord {
    int customId = -1; // -1 while the record is not saved
    int nodeId = 0;    // S_ClassType.ClassId, 0 for none
    QString customName;
    QString customSex;
    QString customType;
    QString myField10; // nickname
    QString customAge;
    QString customPart;
    QString customPosition;
    QString postCode;
    QString customCity;
    QString userDefField3; // area code of ContactTel
    QString customRegion;
    QString mobileNo;
    QString mobileType;
    QString customProvince;
    QString contactTel;
    QString customCompany;
    QString companyAddress;
    QString customWeb;
    QString userDefField1; // QQ
    QString myField11;     // what the customer cares about
    QString myDbField3;    // further directories
    QString strDef3;       // web-shop chat id
    QString customNation;  // trade
    QString contactEmail;
    QString contactFax;
    QString personId;
    QDateTime customBirth;
    QString userDefField5; // 不提醒 / 公历提醒 / 农历提醒
    QString userDefField4; // days the birthday reminder comes early
    QString strDef1;       // home address
    QDateTime alarmDate;   // last contact
    QString customWork;    // salesman
    QDateTime curDate;     // registration day
    QString customMemo;
    QString strDef2; // photo file
    QString myField[9];  // MyField1..MyField9
    QDateTime beginDate;
    QDateTime endDate;
    double fee = 0;
    QString customNo; // member card number
    int myInt1 = 0;   // price level: 0 retail, 1 wholesale, 2 big customer
    QString alarmContent; // member card kind
    QString cardPass;     // stored value: a salted hash, or empty for none
    // written only when a new row is inserted (callers preset them); the editor
    // shows them read-only and never writes them back over newer values
    QDateTime lastTraceDate;
    QDateTime lastSmsDate;
    QDateTime lastSaleDate;
    double nowPoint = 0;
    double totalPoint = 0;
    double remainMoney = 0;
    bool birthAlarm = false;
    QString myField12;
    // The stored value of every column of customerFields() as the row was loaded or
    // last saved; empty for a record not read from the database. An update writes
    // only the columns that differ from it, and only while the row still holds them.
    QVariantList loadedValues;

    bool isNew() const { return customId < 0; }
    // Sets or clears the member payment password: stores its salted hash, or
    // empty for "no password". Throws qv::PasswordHashError.
    void setCardPassword(const QString& plain);
};

// One column of the record: its name in S_CustomInfo, the member holding it, and
// whether an update of an existing row writes it.
struct CustomerField {
    using Member = std::variant<int CustomerRecord::*, QString CustomerRecord::*, QDateTime CustomerRecord::*,
                                double CustomerRecord::*, bool CustomerRecord::*>;
    QString column;
    Member member;
    int myFieldIndex = -1; // 0..8 for MyField1..9 (member is then unused)
    bool updated = true;
};
// Every column of the record in the order of the insert statement.
const QList<CustomerField>& customerFields();

// The row with that id; found is false when there is none.
CustomerRecord loadCustomer(const QSqlDatabase& db, int customId, bool* found = nullptr);

// Columns whose text is longer than the schema allows: "姓名" and the like are the
// editor's labels; the message names the column, its limit and the length given.
// Empty when every text fits. The memo, a long-text column, holds at most
// kMemoMaxLength characters.
inline constexpr int kMemoMaxLength = 4000;
QString tooLongText(const QSqlDatabase& db, const CustomerRecord& r, const QHash<QString, QString>& captions = {});
// The same for some columns' values (column name, value to write): a save of single
// cells checks only what it writes.
QString tooLongText(const QSqlDatabase& db, const QList<std::pair<QString, QVariant>>& values,
                    const QHash<QString, QString>& captions = {});

// Stores the record in one transaction: a new one (customId -1) is inserted and
// gets its CustomId, an existing one is updated. A text longer than its column is
// refused with a DbError whose text says which (tooLongText).
// An update of a loaded record writes only the columns changed since it was loaded,
// and only while each still holds its loaded value (qv::db::updateLoadedRow): when
// another save changed one of them meanwhile, nothing is written and the DbError
// says so (kStaleCustomerText). A record built without loading writes every column.
// On success loadedValues holds what the row now stores.
void saveCustomer(const QSqlDatabase& db, CustomerRecord& r, const QHash<QString, QString>& captions = {});
// The text of the refused save of a record that another save changed meanwhile.
extern const QString kStaleCustomerText;

// Received SMS of the mobile number take the customer's directory, name, company
// and carrier.
void refileReceivedSms(const QSqlDatabase& db, const QString& mobileNo, const QString& nodeName,
                       const QString& customName, const QString& customCompany, const QString& mobileType);
// Call records logged before the customer existed (customId -1) go to the
// customer: by mobile number, or by a desk number contained in the phone text.
int refileMobileCalls(const QSqlDatabase& db, int customId, const QString& mobileNo);
int refileTelCalls(const QSqlDatabase& db, int customId, const QString& contactTel);

// The counters on the editor's side buttons.
struct CustomerCounts {
    int sentSms = 0;
    int receivedSms = 0;
    int calls = 0;
    int sales = 0;
    double saleSum = 0;
    int contacts = 0; // contact records of S_CustomHistory
    int notices = 0;  // special reminders
    int remarks = 0;  // memos
};
CustomerCounts loadCounts(const QSqlDatabase& db, int customId, const QString& mobileNo);

// The directory tree (S_ClassType) in table order.
QList<Directory> loadDirectoryList(const QSqlDatabase& db);
// The customer types in table order.
QStringList loadCustomerTypes(const QSqlDatabase& db);
// Remembers the lower tab last shown in the editor (S_ComSetup.faceNum).
void saveFaceNum(const QSqlDatabase& db, int index);

} // namespace qv::customers
