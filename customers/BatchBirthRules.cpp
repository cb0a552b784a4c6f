/*
 * Holds the database work and the rules behind the bulk birthday window, without any user
 * interface. One statement picks the customers; the opening fill, the bulk buttons and the grid
 * all build on it, so they see the same set. fillBirthdaysAtOpening completes missing values
 * before the user starts, and saveBatchBirthdays stores the edits and renews the reminders
 * afterwards. Each of these two writes inside a single transaction and reports failures by
 * throwing DbError, which leaves before the commit.
 */
#include "BatchBirthRules.h"

#include "BatchEditRules.h"
#include "CustomerRecord.h"
#include "Db.h"
#include "Statement.h"
#include "UserSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace qv::customers {

namespace {
// The placeholders are filled by position, so their order must match the value lists in
// fillBirthdaysAtOpening.
const db::Statement kBirthFillBoth{"customers.batchBirth.fillBoth",
                                   u"update S_CustomInfo set CustomBirth = ?, CnBirthYear = ?, CnBirthMonth = ?, "
                                   u"CnBirthDay = ? where CustomId = ?"};
const db::Statement kBirthFillLunar{"customers.batchBirth.fillLunar",
                                    u"update S_CustomInfo set CnBirthYear = ?, CnBirthMonth = ?, CnBirthDay = ? "
                                    u"where CustomId = ?"};
// The ids arrive as one JSON array in a single parameter, so the statement text stays the same for
// any number of customers.
const db::Statement kBirthEdited{"customers.batchBirth.edited",
                                 u"select CustomId, CustomName, userDefField5, userDefField4, CustomBirth from "
                                 u"S_CustomInfo where CustomId in (select value from json_each(?))"};

QDate storedDate(const db::RowView& r, int column)
{
    if (r.isNull(column))
        return {};
    bool ok = false;
    const QDateTime dt = db::parseDateTime(r.value(column), &ok);
    return ok ? dt.date() : QDate();
}

// A null stays a null int, so a lunar value that is written back unchanged does not turn into 0.
QVariant storedWhole(const db::RowView& r, int column)
{
    return r.isNull(column) ? QVariant(QMetaType::fromType<int>()) : QVariant(r.toInt(column));
}

// Binds from position 0 and runs the query; the same prepared query can be run again with the next
// values. A failure throws, so the caller's commit is not reached.
void execPrepared(QSqlQuery& q, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec())
        throw db::DbError::fromQuery(q, q.lastQuery());
}

QSqlQuery preparedOn(const QSqlDatabase& db, const db::Statement& s)
{
    QSqlQuery q(db);
    if (!q.prepare(s.sql()))
        throw db::DbError::fromQuery(q, s.sql());
    return q;
}
} // namespace

// Narrows the customer list to those without a reminder, which may be stored as null, as an empty
// text or as the "no reminder" choice. The outer brackets keep the three alternatives together
// against the conditions before them. The new placeholder comes last in the text, so its value
// must be appended last.
SqlText batchBirthStatement(const CustomerFilter& f, const DirectoryTree& tree)
{
    SqlText s = listStatement(f, tree);
    // the list's base statement has its where clause already
    s.sql += u" and ((S_CustomInfo.userDefField5 is null) or (length(S_CustomInfo.userDefField5) = 0) "
             u"or (S_CustomInfo.userDefField5 = ?))"_s;
    s.params.append(birthNoAlarm());
    return s;
}

QList<grid::Column> batchBirthColumns()
{
    return {{u"userDefField5"_s, u"生日提醒"_s, 70},   {u"userDefField4"_s, u"提前几天提醒"_s, 80},
            {u"PersonId"_s, u"身份证号码"_s, 140},     {u"CustomBirth"_s, u"公历生日"_s, 90},
            {u"CnBirthYear"_s, u"农历生日年"_s, 70},   {u"CnBirthMonth"_s, u"农历生日月"_s, 70},
            {u"CnBirthDay"_s, u"农历生日日"_s, 70},    {u"CustomName"_s, u"姓名"_s, 80},
            {u"CustomSex"_s, u"性别"_s, 40},           {u"CustomPosition"_s, u"职务"_s, 70},
            {u"CustomAge"_s, u"年龄"_s, 40},           {u"customType"_s, u"客户类型"_s, 70},
            {u"CustomNo"_s, u"客户编号"_s, 80},        {u"CustomCompany"_s, u"单位名称"_s, 140},
            {u"CompanyAddress"_s, u"单位地址"_s, 160}, {u"mobileNo"_s, u"手机号码"_s, 100},
            {u"ContactTel"_s, u"联系电话"_s, 100},     {u"CustomProvince"_s, u"省份"_s, 60},
            {u"CustomCity"_s, u"城市"_s, 60},          {u"curDate"_s, u"登记日期"_s, 90}};
}

// Serves both as the grid's list of editable columns and as the filter for what saveBatchBirthdays
// writes.
QStringList batchBirthEditedFields()
{
    return {u"userDefField5"_s, u"userDefField4"_s, u"PersonId"_s,    u"CustomBirth"_s,
            u"CnBirthYear"_s,   u"CnBirthMonth"_s,  u"CnBirthDay"_s};
}

// Compares a number with the stored birthday and changes nothing itself. The length is tested
// before the date is read from the number. With a number that says 1980-05-02, no stored birthday
// gives Filled, a stored 1980-05-02 gives Same and a stored 1980-05-01 gives Differs.
IdCardCheck checkIdCard(const QString& personId, const QDate& storedBirthday)
{
    if (personId.isEmpty())
        return {};
    if (!idCardLengthOk(personId))
        return {IdCardOutcome::BadLength, {}};
    const QDate birthday = idCardBirthday(personId);
    if (!birthday.isValid())
        return {IdCardOutcome::BadDate, {}};
    if (!storedBirthday.isValid())
        return {IdCardOutcome::Filled, birthday};
    if (storedBirthday == birthday)
        return {IdCardOutcome::Same, birthday};
    return {IdCardOutcome::Differs, birthday};
}

QString idCardDiffersText(const QDate& fromNumber, const QDate& stored)
{
    return u"根据身份证号码自动计算的生日是："_s + qv::formatShortDate(fromNumber) + u"\n\r"_s + u"您已经录入的生日是："_s
           + qv::formatShortDate(stored) + u"\n\r"_s + u"系统将以身份证生日为准。"_s;
}

// An invalid solar date gives a default LunarDay; callers test isValid before using the fields.
calendar::LunarDay lunarFields(const QDate& solar)
{
    return solar.isValid() ? calendar::toLunar(solar) : calendar::LunarDay{};
}

// Completes the listed customers' birthdays and returns how many rows it updated. An ID number
// fills the birthday only where none is stored; a differing one is left for the user to settle.
// The lunar fields are recalculated for rows just filled and for rows that have a birthday but no
// number.
int fillBirthdaysAtOpening(const QSqlDatabase& db, const SqlText& statement)
{
    struct Fill {
        int id = 0;
        QDate birth;      // valid: the number's birthday fills an empty one
        QVariantList lunar; // year, month, day to store
    };
    db::Transaction t(db);
    // Changes are collected first and written after the read has ended, so the updates do not
    // touch rows while they are still being read.
    std::vector<Fill> fills;
    db::readRows(db,
                 u"select CustomId, PersonId, CustomBirth, CnBirthYear, CnBirthMonth, CnBirthDay from ("_s
                     + statement.sql + u")"_s,
                 statement.params, [&](const db::RowView& r) {
                     const QString personId = r.toString(1);
                     const QDate stored = storedDate(r, 2);
                     QDate birth = stored;
                     bool filled = false;
                     if (!personId.isEmpty()) {
                         const IdCardCheck c = checkIdCard(personId, stored);
                         if (c.outcome == IdCardOutcome::Filled) {
                             birth = c.birthday;
                             filled = true;
                         }
                     }
                     const QVariantList storedLunar{storedWhole(r, 3), storedWhole(r, 4), storedWhole(r, 5)};
                     QVariantList lunar = storedLunar;
                     if ((personId.isEmpty() || filled) && birth.isValid()) {
                         const calendar::LunarDay l = lunarFields(birth);
                         if (l.isValid())
                             lunar = {l.year, l.month, l.day};
                     }
                     // Rows that would be stored as they already are get skipped, so opening the
                     // window again does not rewrite them.
                     if (!filled && lunar == storedLunar)
                         return;
                     // An invalid date here marks a row whose solar birthday must stay untouched;
                     // the loop below picks the update statement by it.
                     fills.push_back({r.toInt(0), filled ? birth : QDate(), lunar});
                 });
    if (fills.empty())
        return 0;
    QSqlQuery both = preparedOn(db, kBirthFillBoth);
    QSqlQuery lunarOnly = preparedOn(db, kBirthFillLunar);
    for (const Fill& f : fills) {
        if (f.birth.isValid())
            execPrepared(both, {db::toDbText(f.birth), f.lunar.at(0), f.lunar.at(1), f.lunar.at(2), f.id});
        else
            execPrepared(lunarOnly, {f.lunar.at(0), f.lunar.at(1), f.lunar.at(2), f.id});
    }
    t.commit();
    return int(fills.size());
}

// Accepts a whole number from 0 to 18, with blanks around it allowed: " 7 " gives 7, while "19",
// "-1", "2.5" and an empty text give nullopt.
std::optional<int> parseAheadDays(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < 0 || n > 18)
        return std::nullopt;
    return n;
}

// Returns the ids of listed customers that have a birthday, counting what is typed but unsaved. A
// pending value decides even when it is empty: a customer whose stored birthday was cleared in the
// grid is left out, and one with a newly typed birthday is included. Without a callback only the
// stored value counts.
QList<int> customersWithBirthday(const QSqlDatabase& db, const SqlText& statement,
                                 const std::function<std::optional<QVariant>(int customId)>& pendingBirthday)
{
    QList<int> ids;
    db::readRows(db, u"select CustomId, CustomBirth from ("_s + statement.sql + u")"_s, statement.params,
                 [&](const db::RowView& r) {
                     const int id = r.toInt(0);
                     const std::optional<QVariant> pending = pendingBirthday ? pendingBirthday(id) : std::nullopt;
                     const bool has = pending ? !pending->isNull() && !pending->toString().trimmed().isEmpty()
                                              : !r.isNull(1) && !r.toString(1).trimmed().isEmpty();
                     if (has)
                         ids.append(id);
                 });
    return ids;
}

// Stores the edited cells and then rebuilds the birthday reminders of the customers concerned. The
// result is the number of customers whose reminder was renewed, which can be lower than the number
// of rows stored.
int saveBatchBirthdays(const QSqlDatabase& db, const grid::GridEdits& edits, const QDate& today)
{
    const QStringList writable = batchBirthEditedFields();
    QHash<QString, QString> captions;
    for (const grid::Column& c : batchBirthColumns())
        captions.insert(c.field.toLower(), c.caption);
    // Lengths are checked before the transaction begins, so a text that does not fit stops the
    // whole save with nothing written.
    const QString tooLong = tooLongText(db, editedTexts(edits, writable), captions);
    if (!tooLong.isEmpty())
        throw db::DbError(tooLong, db::DbError::Kind::Statement, 18 /* SQLITE_TOOBIG */);
    struct Cell {
        QString field;
        QVariant value;
        QVariant key;
    };
    std::vector<Cell> cells;
    QJsonArray idList;
    for (const auto& row : edits.changed) {
        bool any = false;
        for (auto it = row.fields.constBegin(); it != row.fields.constEnd(); ++it) {
            if (!writable.contains(it.key(), Qt::CaseInsensitive))
                continue;
            cells.push_back({it.key(),
                             CustomerCellWriter::storedValue(it.key(), it.value(), captions.value(it.key().toLower())),
                             row.key});
            any = true;
        }
        // A row's id is listed once however many of its cells changed, and not at all if none of
        // them is writable.
        if (any)
            idList.append(row.key.toInt());
    }
    if (cells.empty())
        return 0;

    db::Transaction t(db);
    CustomerCellWriter w(db);
    for (const Cell& c : cells)
        w.write(c.field, c.value, c.key);
    struct Posted {
        int id;
        QString name, kind, ahead;
        QDateTime birth;
    };
    std::vector<Posted> rows;
    // Reads the rows back after the cells are written, in the same transaction. An edit may hold
    // only the days ahead, yet the event also needs the name, kind and birthday, old or new.
    db::readRows(db, kBirthEdited, {QString::fromUtf8(QJsonDocument(idList).toJson(QJsonDocument::Compact))},
                 [&](const db::RowView& r) {
                     const QString kind = r.toString(2);
                     if (kind != birthSolarAlarm() && kind != birthLunarAlarm())
                         return; // passed over: the customer's events stay as they are
                     QDateTime birth;
                     // A missing birthday and an unreadable one are both passed on as a null
                     // QDateTime.
                     if (!r.isNull(4)) {
                         bool ok = false;
                         birth = db::parseDateTime(r.value(4), &ok);
                         if (!ok)
                             birth = {};
                     }
                     rows.push_back({r.toInt(0), r.toString(1), kind, r.toString(3), birth});
                 });
    std::vector<calendar::ReminderArgs> events;
    events.reserve(rows.size());
    for (const Posted& p : rows)
        events.push_back(birthdayEvent(p.id, p.name, p.kind, p.birth, p.ahead, today));
    // The reminders are replaced before the commit, so customer data and events are stored
    // together or not at all.
    calendar::replaceReminders(db, events, today);
    t.commit();
    return int(rows.size());
}

} // namespace qv::customers
