#pragma once
// The batch birthdays below their window (TFBatchBirth): the listed customers
// without a birthday reminder, the birthday of an ID-card number, the lunar fields
// of a solar birthday, the fills written back when the window opens, the days
// ahead typed for every row, and the save of the rows with their birthday events
// (kind "2"). The ID-card, lunar and event rules are the customer editor's
// (BirthdayRules); this file only applies them to many rows.
#include "BirthdayRules.h"
#include "CustomerQuery.h"
#include "GridEdit.h"

#include <QDate>
#include <QSqlDatabase>
#include <functional>
#include <optional>

namespace qv::customers {

// The filter's customers whose reminder kind (userDefField5) is NULL, empty or "不提醒".
SqlText batchBirthStatement(const CustomerFilter& f, const DirectoryTree& tree);
// The columns of the grid in their order.
QList<grid::Column> batchBirthColumns();
// The fields the grid edits; the other columns are read only.
QStringList batchBirthEditedFields();

// What the ID-card rule makes of a number and the stored birthday.
enum class IdCardOutcome {
    Nothing,   // no number
    BadLength, // neither 15 nor 18 characters: "身份证号码必须是15位或者18位数字，请检查！"
    BadDate,   // the date digits are no date: "身份证号码输入有误！"
    Same,      // the birthday already is the number's
    Filled,    // no birthday yet: it becomes the number's
    Differs,   // another birthday is stored
};
struct IdCardCheck {
    IdCardOutcome outcome = IdCardOutcome::Nothing;
    QDate birthday; // the number's birthday (Same, Filled, Differs)
};
IdCardCheck checkIdCard(const QString& personId, const QDate& storedBirthday);
// The box of a differing birthday, before the number's birthday replaces it.
QString idCardDiffersText(const QDate& fromNumber, const QDate& stored);

// The lunar year, month and day of a solar birthday (toLunar; a leap month as its
// number); invalid outside the lunar table.
calendar::LunarDay lunarFields(const QDate& solar);

// The fills of the opening, written back in one transaction: for every listed row
// with an ID-card number the rule without messages (a birthday is only filled,
// never replaced), and for a row without number, or one just filled, the lunar
// fields of its birthday. Only the fields that change are written; a failure
// writes none. Returns the number of rows changed. Throws db::DbError.
int fillBirthdaysAtOpening(const QSqlDatabase& db, const SqlText& statement);

// The days ahead typed for every row: a whole number 0 to 18, else nothing.
std::optional<int> parseAheadDays(const QString& text);

// The listed customers that have a birthday, stored or pending (a pending
// CustomBirth of the edits wins over the stored one). One read of the statement.
QList<int> customersWithBirthday(const QSqlDatabase& db, const SqlText& statement,
                                 const std::function<std::optional<QVariant>(int customId)>& pendingBirthday);

// Writes the edited cells of the batch birthdays (only the grid's edited fields,
// texts checked against their columns first), then for every edited customer whose
// reminder kind is "公历提醒" or "农历提醒" its birthday event (birthdayEvent of
// today: a customer without birthday only loses its event); other customers keep
// theirs. One transaction with the events; a Customer change notice after the
// commit. Returns the number of events written. Throws db::DbError (nothing written).
int saveBatchBirthdays(const QSqlDatabase& db, const grid::GridEdits& edits, const QDate& today);

} // namespace qv::customers
