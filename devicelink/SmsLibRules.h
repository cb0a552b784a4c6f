#pragma once
// The rules of the SMS template library: classes of templates (S_SmsClass, names kept
// unique by UQ_SmsClass_ClassName) and the templates themselves (S_Sms), and the
// import of templates from a spreadsheet. Plain functions on a connection; they show
// nothing and throw qv::db::DbError. Every name, id and text is a bound value. Each
// write that touches more than one row runs in one transaction.
#include "SheetTable.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

namespace qv::smslib {

// ---- classes ----

struct SmsClass {
    int id = -1;
    QString name;
};
// Every class, by name.
QList<SmsClass> loadClasses(const QSqlDatabase& db);
// The class of that name (names compare without regard to case), or nullopt.
std::optional<int> classIdByName(const QSqlDatabase& db, const QString& name);
// The name of the class with that id; nullopt when there is none.
std::optional<QString> className(const QSqlDatabase& db, int id);
// Saves a class name: a new class when id < 0. Returns the class's id. A name that
// another class holds is refused by the unique index (DbError).
// Of a class the window loaded (loadedName), the name is written only when it was
// changed and only while it still holds the loaded name: another save's change
// refuses it (DbError of kind Stale, kStaleSmsClassText).
int saveClass(const QSqlDatabase& db, int id, const QString& name,
              const std::optional<QString>& loadedName = std::nullopt);
extern const QString kStaleSmsClassText;
bool classHasTemplates(const QSqlDatabase& db, int id);
enum class ClassDelete { Deleted, HoldsTemplates };
// Deletes a class that holds no template; the check and the delete run in one
// transaction, so no template can slip in between.
ClassDelete deleteClass(const QSqlDatabase& db, int id);

// ---- templates ----

struct SmsTemplate {
    int id = -1;      // -1: not saved yet
    int classId = 0;  // 0: no class chosen
    QString content;
};
std::optional<SmsTemplate> loadTemplate(const QSqlDatabase& db, int id);
// Saves a template (a new one when id < 0) and returns its id.
// An update of a template the window loaded (loaded) writes only the columns
// changed since, each while it still holds its loaded value; another save's change
// of one of them refuses it (DbError of kind Stale, kStaleSmsTemplateText).
int saveTemplate(const QSqlDatabase& db, const SmsTemplate& t, const std::optional<SmsTemplate>& loaded = std::nullopt);
extern const QString kStaleSmsTemplateText;
// Deletes the templates, all or none.
void deleteTemplates(const QSqlDatabase& db, const QList<int>& ids);

struct ListQuery {
    QString sql;
    QVariantList params;
};
// The library's list: every template (classId < 0) or those of one class.
ListQuery templateList(int classId);
// The class list's statement.
QString classListSql();

// ---- export ----

// The export's file: a name without "." gets the extension of the chosen filter
// (0: ".xls", else ".txt").
QString exportPath(const QString& chosen, int filterIndex);

// ---- import ----

// The longest template the import takes.
constexpr int kImportMaxLength = 200;

// A sheet as the import reads it: row 1 gives the column names (an empty one is
// named "F" + its column number from 1; a column without any cell is left out), every
// later row up to the last used one is a row, blank rows included; each keeps its row
// number in the sheet.
sheet::SheetTable importTable(const sheet::Sheet& sheet);
// The same, telling the progress of the cells taken every few thousand; nullopt when
// the progress answered false.
std::optional<sheet::SheetTable> importTable(const sheet::Sheet& sheet, const sheet::Progress& progress);
// The column preset for the one system field: the one named "短信内容", else -1.
int presetColumn(const QStringList& titles);

struct ImportCheck {
    QStringList errors; // "第n行：" followed by that row's error text
    int removed = 0;    // rows whose value was empty, taken out of the table
};
// The check pass, from the last row to the first: a trimmed value longer than
// kImportMaxLength is an error of its row, named by the row's own number in the
// sheet; rows with an empty value are removed from the table and counted.
ImportCheck checkImport(sheet::SheetTable& table, int column);
// Writes every row of the table as a template of the class, all or none (one
// transaction). Returns the rows written.
int importTemplates(const QSqlDatabase& db, const sheet::SheetTable& table, int column, int classId);

// The questions before an import.
QString columnsQuestion(int columns);
QString importQuestion(const QString& className);

} // namespace qv::smslib
