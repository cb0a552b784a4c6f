#pragma once
// Reading a workbook's sheet in the import dialogs: the read's progress box that can
// cancel (SheetProgress.h), the busy cursor, and the reader's refusals as warnings.
#include "SheetTable.h"
#include "Spreadsheet.h"

#include <optional>

class QWidget;

namespace qv::goods {

// Opens a workbook; a refusal is shown as a warning and gives nothing.
std::optional<sheet::Workbook> openImportWorkbook(QWidget* parent, const QString& path);

// Reads the sheet and loads it as the imports do; nothing when the read failed (the
// warning shown) or was cancelled. A load that found no data comes back unloaded,
// its warning not yet shown.
std::optional<sheet::SheetLoad> readImportSheet(QWidget* parent, const sheet::Workbook& book, int index);

} // namespace qv::goods
