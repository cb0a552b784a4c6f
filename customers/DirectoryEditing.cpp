/*
 * Runs the directory rules on the program database for a window. A DbError is caught here and
 * shown to the user through reportError, so the caller gets just a value or true for success, and
 * nullopt or false for failure. Deleting asks the user first and turns each refusal of the rule
 * into its own warning.
 */
#include "DirectoryEditing.h"

#include "Db.h"
#include "DirectoryRules.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"

using namespace Qt::Literals::StringLiterals;

namespace qv::customers {

std::optional<int> addDirectoryReported(QWidget* owner, std::optional<int> parent, const QString& name)
{
    try {
        return addDirectory(qv::programDb(), parent, name);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, owner, u"无法增加目录。"_s, e);
    }
    return std::nullopt;
}

bool renameDirectoryReported(QWidget* owner, int id, const QString& name)
{
    try {
        renameDirectory(qv::programDb(), id, name);
        return true;
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, owner, u"无法修改目录。"_s, e);
    }
    return false;
}

bool deleteDirectoryAsked(QWidget* owner, int id, const QString& name)
{
    // Answering no ends here, before the database is touched; the caller sees the same false as
    // for a refusal or an error.
    if (!qv::askYesNo(u"确定要删除目录:"_s + name + u"？"_s, owner))
        return false;
    try {
        switch (deleteDirectory(qv::programDb(), id)) {
        case DeleteResult::HasChildren:
            qv::hintWarning(u"该目录下有子目录，请先删除该目录下的所有子目录。"_s, owner);
            return false;
        case DeleteResult::HasCustomers:
            qv::hintWarning(u"该目录下有人员数据，请先删除该目录下的人员数据。"_s, owner);
            return false;
        case DeleteResult::Deleted:
            return true;
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, owner, u"无法删除目录。"_s, e);
    }
    return false;
}

} // namespace qv::customers
