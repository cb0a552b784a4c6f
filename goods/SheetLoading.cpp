/*
 * Opens a workbook and loads one of its sheets for the import dialogs, with a wait cursor and a
 * progress box. After a successful open the box stays up, so readImportSheet can go on under it
 * and close it.
 */
#include "SheetLoading.h"

#include "MsgBox.h"

#include <QApplication>

using namespace Qt::StringLiterals;

namespace qv::goods {

std::optional<sheet::Workbook> openImportWorkbook(QWidget* parent, const QString& path, sheet::ReadProgressBox& box)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        std::optional<sheet::Workbook> book = sheet::openWorkbook(path, box.openProgress());
        // Restored on each path before a warning appears, as override cursors stack and one left
        // over would stay busy.
        QApplication::restoreOverrideCursor();
        if (!book)
            box.close();
        return book;
    } catch (const sheet::SheetError& e) {
        QApplication::restoreOverrideCursor();
        box.close();
        hintWarning(e.text(), parent);
        return std::nullopt;
    }
}

std::optional<sheet::SheetLoad> readImportSheet(QWidget* parent, const sheet::Workbook& book, int index,
                                                sheet::ReadProgressBox* openBox)
{
    std::optional<sheet::Sheet> read;
    std::optional<sheet::ReadProgressBox> ownBox;
    // A box of its own is created only when none is given, and lives until the return.
    sheet::ReadProgressBox& box = openBox ? *openBox : ownBox.emplace(parent);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        read = sheet::readSheet(book, index, box.readProgress());
    } catch (const sheet::SheetError& e) {
        QApplication::restoreOverrideCursor();
        box.close();
        hintWarning(e.text(), parent);
        return std::nullopt;
    }
    // the table is built under the same box: it paints and "取消" is heard until the end
    std::optional<sheet::SheetLoad> load;
    // An empty read means cancelled, so there is no table to build.
    if (read)
        load = sheet::loadSheetTable(std::move(*read), box.buildProgress());
    QApplication::restoreOverrideCursor();
    box.close();
    return load;
}

} // namespace qv::goods
