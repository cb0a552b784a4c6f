/*
 * Reads and edits the customer directory tree and the re-filing rules through bound SQL
 * statements, and keeps two small settings files for the tree. Deleting and moving a directory
 * read the state they depend on in the same transaction as the write, and the paths that return
 * before the commit have written nothing. Database errors are not caught here but travel on to the
 * caller. The helpers for the other-directory text and for typed amounts work without the
 * database.
 */
#include "DirectoryRules.h"

#include "Db.h"
#include "IniFile.h"
#include "Money.h"
#include "PrivateFiles.h"
#include "Statement.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace qv::customers {

namespace {

const db::Statement kAddDirectory{"directory.add", u"insert into S_ClassType (prentId, nodeName) values (?, ?)"};
const db::Statement kRenameDirectory{"directory.rename", u"update S_ClassType set nodeName = ? where ClassId = ?"};
const db::Statement kParentOf{"directory.parentOf", u"select prentId from S_ClassType where ClassId = ?"};
const db::Statement kNameOf{"directory.nameOf", u"select nodeName from S_ClassType where ClassId = ?"};
const db::Statement kReparent{"directory.reparent", u"update S_ClassType set prentId = ? where ClassId = ?"};
// a row whose parent is itself never counts as a sub-directory
const db::Statement kChildCount{"directory.childCount",
                                u"select count(*) from S_ClassType where prentId <> ClassId and prentId = ?"};
const db::Statement kCustomerCount{"directory.customerCount", u"select count(*) from S_CustomInfo where nodeId = ?"};
const db::Statement kDeleteDirectory{"directory.delete", u"delete from S_ClassType where ClassId = ?"};
const db::Statement kMoveCustomer{"directory.moveCustomer", u"update S_CustomInfo set nodeId = ? where CustomId = ?"};

// The comma join leaves out a rule whose directory row is gone.
const db::Statement kRules{"directory.rules",
                           u"select S_AUTOCLASSSETUP.AUTOCLASSID, S_AUTOCLASSSETUP.CLASSID, "
                           u"S_AUTOCLASSSETUP.SALEMONEY_LOW, S_ClassType.NodeName "
                           u"from S_AUTOCLASSSETUP, S_ClassType where S_AUTOCLASSSETUP.CLASSID = S_ClassType.ClassId "
                           u"order by S_AUTOCLASSSETUP.SALEMONEY_LOW desc"};
const db::Statement kAddRule{"directory.addRule",
                             u"insert into S_AUTOCLASSSETUP (CLASSID, SALEMONEY_LOW) values (?, ?)"};
const db::Statement kSetRuleAmount{"directory.setRuleAmount",
                                   u"update S_AUTOCLASSSETUP set SALEMONEY_LOW = ? where AUTOCLASSID = ?"};
const db::Statement kDeleteRule{"directory.deleteRule", u"delete from S_AUTOCLASSSETUP where AUTOCLASSID = ?"};

// No parent is written as a null of type Int, not as 0.
QVariant parentValue(std::optional<int> parent)
{
    return parent ? QVariant(*parent) : QVariant(QMetaType(QMetaType::Int));
}

int count(const QSqlDatabase& db, const QString& sql, int id) { return db::scalar(db, sql, {id}).toInt(); }

QString defaultFile(const QString& folder) { return folder + u"nodeid.ini"_s; }
QString sortFile(const QString& folder) { return folder + u"DIRSETUP.ini"_s; }

} // namespace

// ---------------------------------------------------------------- tree rows

int addDirectory(const QSqlDatabase& db, std::optional<int> parent, const QString& name)
{
    QSqlQuery q = db::run(db, kAddDirectory, {parentValue(parent), name});
    // The insert names no ClassId, so the new one is taken from the query that ran it.
    const int id = q.lastInsertId().toInt();
    return id;
}

void renameDirectory(const QSqlDatabase& db, int id, const QString& name)
{
    db::run(db, kRenameDirectory, {name, id});
}

std::optional<int> parentOf(const QSqlDatabase& db, int id)
{
    const QVariant v = db::scalar(db, kParentOf, {id});
    // A missing or null value gives nullopt, but a stored 0 comes back as 0; moveDirectory sees a
    // difference between the two.
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toInt();
}

std::optional<QString> directoryName(const QSqlDatabase& db, int id)
{
    QSqlQuery q = db::run(db, kNameOf, {id});
    // No row gives nullopt, while a row without a name gives an empty string, so the caller can
    // tell them apart.
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

DeleteResult deleteDirectory(const QSqlDatabase& db, int id)
{
    db::Transaction t(db);
    // Sub-directories are checked first: a directory that has both sub-directories and customers
    // is reported as HasChildren.
    if (count(db, kChildCount, id) > 0)
        return DeleteResult::HasChildren;
    if (count(db, kCustomerCount, id) > 0)
        return DeleteResult::HasCustomers;
    db::run(db, kDeleteDirectory, {id});
    t.commit();
    return DeleteResult::Deleted;
}

bool isSelfOrBelow(const DirectoryTree& tree, int id, int target)
{
    return tree.withDescendants(id).contains(target);
}

MoveResult moveDirectory(const QSqlDatabase& db, int id, std::optional<int> newParent)
{
    db::Transaction t(db);
    // The tree is read afresh inside the transaction, so the checks below work on the stored rows
    // and not on what a window still shows.
    const DirectoryTree tree = loadDirectories(db);
    if (!tree.contains(id) || (newParent && !tree.contains(*newParent)))
        return MoveResult::NoSuchNode;
    // With 5 below 3 and 7 below 5, moving 3 below 7 is refused because 7 is part of the branch
    // being moved; moving 7 below 3 passes.
    if (newParent && isSelfOrBelow(tree, id, *newParent))
        return MoveResult::Refused;
    // Two optionals are compared, so nullopt equals just nullopt: a directory stored with parent 0
    // and moved to the top level counts as a move, and its parent becomes null.
    if (parentOf(db, id) == newParent)
        return MoveResult::Unchanged;
    db::run(db, kReparent, {parentValue(newParent), id});
    t.commit();
    return MoveResult::Moved;
}

int moveCustomers(const QSqlDatabase& db, const QList<int>& customIds, int nodeId)
{
    db::Transaction t(db);
    int changed = 0;
    // An id without a row adds 0, so the result can be smaller than the list. An exception from
    // one update leaves before the commit for the whole list.
    for (int id : customIds)
        changed += db::run(db, kMoveCustomer, {nodeId, id}).numRowsAffected();
    t.commit();
    return changed;
}

// ---------------------------------------------------------------- other directories

QString otherDirectoryText(const QList<int>& ids)
{
    QString out;
    for (int id : ids)
        out += otherDirectoryItem(id);
    return out;
}

QList<int> otherDirectoryIds(const QString& myDbField3)
{
    // An item needs both quotes and the closing comma: "3","12", gives 3 and 12, while a last "12"
    // without its comma is passed over. Digits too large for an int match too, and are dropped by
    // the ok check below.
    static const QRegularExpression item(u"\"(\\d+)\","_s);
    QList<int> out;
    auto it = item.globalMatch(myDbField3);
    while (it.hasNext()) {
        bool ok = false;
        const int id = it.next().captured(1).toInt(&ok);
        if (ok)
            out.append(id);
    }
    return out;
}

// ---------------------------------------------------------------- files

bool writeDefaultDirectory(const QString& folder, int id)
{
    return writePrivateFile(defaultFile(folder), QByteArray::number(id) + "\r\n");
}

bool clearDefaultDirectory(const QString& folder)
{
    QFile f(defaultFile(folder));
    return !f.exists() || f.remove();
}

bool treeSortedByName(const QString& folder)
{
    return IniFile(sortFile(folder)).readBool(u"DIRSEC"_s, u"DIRNAME"_s, false);
}

bool setTreeSortedByName(const QString& folder, bool byName)
{
    return IniFile(sortFile(folder)).writeBool(u"DIRSEC"_s, u"DIRNAME"_s, byName);
}

// ---------------------------------------------------------------- re-filing rules

QList<RefilingRule> loadRefilingRules(const QSqlDatabase& db)
{
    QList<RefilingRule> out;
    // read whenever the directory window opens: stepped on the handle
    db::readRows(db, kRules, {}, [&out](const db::RowView& r) {
        // The positions follow the select list of kRules and the member order of RefilingRule, so
        // a change to one of the three needs the other two.
        out.append({r.toInt(0), r.toInt(1), r.toDouble(2), r.toString(3)});
    });
    return out;
}

int ruleOfDirectory(const QList<RefilingRule>& rules, int classId)
{
    // The first match wins. In a list from loadRefilingRules that is the rule with the highest
    // amount, should a directory have several.
    for (int i = 0; i < rules.size(); ++i)
        if (rules[i].classId == classId)
            return i;
    return -1;
}

int addRefilingRule(const QSqlDatabase& db, int classId, double lowest)
{
    QSqlQuery q = db::run(db, kAddRule, {classId, money::SSWR(lowest)});
    return q.lastInsertId().toInt();
}

void setRuleAmount(const QSqlDatabase& db, int autoClassId, double lowest)
{
    db::run(db, kSetRuleAmount, {lowest, autoClassId});
}

void deleteRefilingRule(const QSqlDatabase& db, int autoClassId) { db::run(db, kDeleteRule, {autoClassId}); }

std::optional<double> parseAmount(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

bool lacksZeroRule(const QList<RefilingRule>& rules)
{
    // No rules means no warning. Rules of 1000 and 500 give true; one more with 0 makes it false.
    if (rules.isEmpty())
        return false;
    for (const RefilingRule& r : rules)
        if (r.lowest == 0)
            return false;
    return true;
}

} // namespace qv::customers
