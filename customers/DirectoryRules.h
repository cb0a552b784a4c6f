#pragma once
// The rules of the customer directory tree, below its windows (TFManContact,
// TFSaveAsNode, TFSelectBelongTree) and usable by the customer lists and the
// imports without a window: editing S_ClassType, the delete checks, re-parenting
// without cycles, moving customers, the other-directory text of MyDbField3, the
// default directory file nodeid.ini, the tree sort setting DIRSETUP.ini and the
// re-filing rules of S_AUTOCLASSSETUP. Every outside value is a bound parameter;
// failures of the database throw db::DbError.
//
// The tree itself (rows, children, a directory with everything below it) is
// DirectoryTree of CustomerQuery.h.
#include "CustomerQuery.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace qv::customers {

// ---- the tree rows ----

// Adds a directory below parent (nullopt: at the top level); returns its ClassId.
int addDirectory(const QSqlDatabase& db, std::optional<int> parent, const QString& name);
void renameDirectory(const QSqlDatabase& db, int id, const QString& name);
// The parent of a directory; nullopt for a top directory or an unknown id.
std::optional<int> parentOf(const QSqlDatabase& db, int id);
// nodeName of a directory; nullopt when there is no such row.
std::optional<QString> directoryName(const QSqlDatabase& db, int id);

enum class DeleteResult {
    Deleted,
    HasChildren,  // "该目录下有子目录，请先删除该目录下的所有子目录。"
    HasCustomers, // "该目录下有人员数据，请先删除该目录下的人员数据。"
};
// Deletes a directory unless another directory lies below it or a customer has it
// as main directory (customers naming it only in their other-directory list do
// not count). Checks and delete run in one transaction.
DeleteResult deleteDirectory(const QSqlDatabase& db, int id);

enum class MoveResult {
    Moved,
    Unchanged,  // already there
    Refused,    // onto itself or a directory below it: the branch would hang in a loop
    NoSuchNode, // the directory or the new parent does not exist
};
// Re-files a directory below newParent (nullopt: to the top level).
MoveResult moveDirectory(const QSqlDatabase& db, int id, std::optional<int> newParent);
// True when target is id itself or lies below it in the tree.
bool isSelfOrBelow(const DirectoryTree& tree, int id, int target);

// Moves customers to a directory, all in one transaction; returns the rows changed.
int moveCustomers(const QSqlDatabase& db, const QList<int>& customIds, int nodeId);

// ---- the other-directory list (MyDbField3) ----

// "\"3\",\"12\"," for {3, 12}; empty for none.
QString otherDirectoryText(const QList<int>& ids);
// The ids of such a text, in order; text between items is passed over.
QList<int> otherDirectoryIds(const QString& myDbField3);

// ---- nodeid.ini and DIRSETUP.ini (in the program folder, given with trailing '/') ----

// Writes the default directory for new customers (the id, CR LF); false when the
// file cannot be written.
bool writeDefaultDirectory(const QString& folder, int id);
// Deletes nodeid.ini; true when it is gone (also when there was none).
bool clearDefaultDirectory(const QString& folder);
// Whether every directory tree sorts siblings by name (DIRSEC/DIRNAME, default false).
bool treeSortedByName(const QString& folder);
bool setTreeSortedByName(const QString& folder, bool byName);

// ---- re-filing rules (S_AUTOCLASSSETUP) ----

struct RefilingRule {
    int autoClassId = 0;
    int classId = 0;
    double lowest = 0; // SALEMONEY_LOW
    QString nodeName;
};
// The rules whose directory exists, highest amount first.
QList<RefilingRule> loadRefilingRules(const QSqlDatabase& db);
// Index of the rule of that directory in the list; -1 when none.
int ruleOfDirectory(const QList<RefilingRule>& rules, int classId);
// Adds a rule with the amount rounded to cents; returns its AUTOCLASSID.
int addRefilingRule(const QSqlDatabase& db, int classId, double lowest);
void setRuleAmount(const QSqlDatabase& db, int autoClassId, double lowest);
void deleteRefilingRule(const QSqlDatabase& db, int autoClassId);
// A typed amount: a decimal number, blanks around it allowed; nullopt otherwise.
std::optional<double> parseAmount(const QString& text);
// True when rules exist but none has the amount 0: the closing warning.
bool lacksZeroRule(const QList<RefilingRule>& rules);

} // namespace qv::customers
