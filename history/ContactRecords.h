#pragma once
// A customer's contact records (rows of S_CustomHistory other than the special
// reminders "notice" and the memos "remark") and the rules of their editor, list
// and reminder pop-up: the 7-digit serial numbers, the save with the customer's
// last contact date and the reminder event of kind "1", the next-contact date and
// its warnings, and the look-ups of the pop-up's actions.
//
// Plain functions on a QSqlDatabase; nothing here shows a box. Database failures
// throw qv::db::DbError.
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace qv::history {

// One contact record. CustomId -1 stands for no customer (calls of unknown
// callers); CHistoryID 0 for a record not stored yet. An invalid date is empty.
struct ContactRecord {
    qint64 CHistoryID = 0;
    int CustomId = -1;
    QString recNo;
    QString whoDo;
    QDate recTime;
    QString recSubject;
    QString howDo;
    QString recContent;
    bool isDone = true;
    QDateTime nextTime;
    QString NextContent;
    // The written columns as loaded or last saved (contactRowValues); empty for a
    // record never loaded, whose update writes every column.
    QVariantList loadedValues;
};

std::optional<ContactRecord> loadContactRecord(const QSqlDatabase& db, qint64 historyId);

// The values the saves write, in the order CustomId, whoDo, recTime, recSubject,
// howDo, recContent, isDone, nextTime, NextContent.
QVariantList contactRowValues(const ContactRecord& r);
// Updates the stored row of r (contact record, special reminder or memo; recNo, when
// given, must match too): of a loaded record only the columns changed since, each
// while it still holds its loaded value. Another save's change of one of them
// refuses the save with kStaleContactText; a row that is gone with goneText. Sets
// r.loadedValues to what was written. Throws db::DbError.
void updateContactRow(const QSqlDatabase& db, ContactRecord& r, const QString& recNo, const QString& goneText);
extern const QString kStaleContactText;

// The customer line of the editor: name, company and directory name. Empty texts
// when there is no such customer.
struct CustomerLine {
    bool found = false;
    QString customName;
    QString customCompany;
    QString nodeName;
};
CustomerLine loadCustomerLine(const QSqlDatabase& db, int customId);

// The serial the next new record gets: the largest serial + 1, zero-padded to 7
// digits. Serials of 12 characters (an older numbering) are first set to "0"; a
// largest serial that is not a number counts as 0. Writes, so it runs inside the
// caller's transaction when there is one.
QString nextSerial(const QSqlDatabase& db);
// The serial a new record is shown with before its save (which takes it again):
// nextSerial in a transaction of its own.
QString proposeSerial(const QSqlDatabase& db);
// The serial that follows a largest serial text as the rule above reads it.
QString serialAfter(const QString& maxRecNo);

// What the save does besides writing the row.
struct SaveRequest {
    bool isNew = false;           // insert (a new serial is taken) rather than update
    bool reminderChanged = false; // the next-contact date changed: the reminder event is replaced
    QString shownName;            // the name the editor shows, for the reminder's description
    QDate today;                  // the record date of a record without one
};
struct SaveResult {
    qint64 historyId = 0;
    QString recNo;
    QString company;       // the customer's company as read at the save
    qint64 eventId = 0;    // the reminder event added, 0 when none
};

// Saves the record in one transaction: the row (a new one with the next serial,
// taken inside the transaction), for a new record the customer's LastTraceDate and
// alarmDate (the record date, or today), and when the next-contact date changed
// the reminder event of kind "1" keyed by the record's id: replaced by one at the
// next-contact date (alarm 15 minutes ahead, half an hour long), or only removed
// when the date is empty. The record passed in is left as it was when anything fails.
SaveResult saveContactRecord(const QSqlDatabase& db, ContactRecord& rec, const SaveRequest& req);

// The description of the reminder event of a contact record.
QString reminderDescription(const QString& company, const QString& shownName);

// ------------------------------------------------------- next-contact date

// A next-contact moment as the editor stores it: a day without a time (00:00)
// becomes that day at 09:00:00.
QDateTime normaliseNextTime(const QDateTime& dt);
// The moment of a quick button: base (the record date, today when empty) plus
// the days, at 09:00:00.
QDateTime quickNextTime(const QDate& recDate, int days, const QDate& today);
// The day counts of the quick buttons rb1..rb8 ("3天" ... "1年").
inline constexpr int kQuickDays[8] = {3, 7, 15, 30, 60, 90, 180, 365};

// The interval bar: whole days from the record date to the next-contact moment,
// none when either is empty or the record date is later.
std::optional<int> intervalDays(const QDate& recDate, const QDateTime& next);

// The warning rules of hissetup.ini.
struct WarningRules {
    int nextNum = 0; // warn when this many rows (> 0) are due on the day
    bool sat = false;
    bool sun = false;
};
WarningRules loadWarningRules(const QString& iniPath);
bool saveWarningRules(const QString& iniPath, const WarningRules& r);
// How many rows of S_CustomHistory (all kinds) have their nextTime on that day.
int rowsDueOn(const QSqlDatabase& db, const QDate& day);
// The warnings for a chosen next-contact moment; boxText is the date box's text.
QStringList nextDateWarnings(const QSqlDatabase& db, const QDateTime& next, const QString& boxText,
                             const WarningRules& rules);

// ------------------------------------------------------ the pop-up's look-ups

// The customer of a contact record (also of a special reminder or memo row).
struct RecordCustomer {
    int customId = -1;
    QString customName;
};
std::optional<RecordCustomer> customerOfRecord(const QSqlDatabase& db, qint64 historyId);

// Fills the scratch recipient list Temp_Ready_sms with the customers of the keys
// (customer ids), emptied first, in one transaction; customers that are gone are
// passed over. Returns how many rows were written.
int fillBirthdayRecipients(const QSqlDatabase& db, const QList<int>& customIds);

// The statement of a customer's contact list (one parameter: the customer id),
// without its order; the list sorts it by recNo descending.
QString contactListSql();

} // namespace qv::history
