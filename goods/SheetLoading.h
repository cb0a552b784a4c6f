#pragma once
// Reading a workbook's sheet in the import dialogs: the read's progress box that can
// cancel (SheetProgress.h), the busy cursor, and the reader's refusals as warnings.
//
//     sheet::ReadProgressBox box(this);                       // up before the file is read
//     m_book = openImportWorkbook(this, path, box);
//     if (m_book) load = readImportSheet(this, *m_book, 0, &box);   // the same box on
#include "SheetProgress.h"
#include "SheetTable.h"
#include "Spreadsheet.h"

#include <optional>

class QWidget;

namespace qv::goods {

// Opens a workbook under the box: its bar moves from before the file's first byte is
// read, and "取消" ends the open. A refusal is shown as a warning (the box closed first)
// and gives nothing, as does a cancelled open.
std::optional<sheet::Workbook> openImportWorkbook(QWidget* parent, const QString& path, sheet::ReadProgressBox& box);

// Reads the sheet and loads it as the imports do, under the box of the workbook's open
// when given, else under a box of its own; the box is closed afterwards. Nothing when the
// read failed (the warning shown) or was cancelled. A load that found no data comes back
// unloaded, its warning not yet shown.
std::optional<sheet::SheetLoad> readImportSheet(QWidget* parent, const sheet::Workbook& book, int index,
                                                sheet::ReadProgressBox* openBox = nullptr);

} // namespace qv::goods
