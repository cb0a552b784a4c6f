#pragma once
// Editing the directory tree in place, as the directory window (TFManContact) and
// the customer maintenance window (TFManPerson) do it from their tree menus: the
// rules of DirectoryRules.h with the windows' questions, warnings and reports.
#include <QString>
#include <optional>

class QWidget;

namespace qv::customers {

// "新目录" beside a node (under parent) or name + "的子目录" below it; the new
// ClassId, nothing when the database refused (reported).
std::optional<int> addDirectoryReported(QWidget* owner, std::optional<int> parent, const QString& name);
// Stores a name typed in place; false when the database refused (reported).
bool renameDirectoryReported(QWidget* owner, int id, const QString& name);
// Asks "确定要删除目录:" + name + "？", then deletes unless the directory has
// sub-directories or customers (each with its warning); true when deleted.
bool deleteDirectoryAsked(QWidget* owner, int id, const QString& name);

} // namespace qv::customers
