#include "SheetLoading.h"

#include "MsgBox.h"

#include "SheetProgress.h"

#include <QApplication>

using namespace Qt::StringLiterals;

namespace qv::goods {

std::optional<sheet::Workbook> openImportWorkbook(QWidget* parent, const QString& path)
{
    try {
        return sheet::openWorkbook(path);
    } catch (const sheet::SheetError& e) {
        hintWarning(e.text(), parent);
        return std::nullopt;
    }
}

std::optional<sheet::SheetLoad> readImportSheet(QWidget* parent, const sheet::Workbook& book, int index)
{
    std::optional<sheet::Sheet> read;
    sheet::ReadProgressBox box(parent);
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
    if (read)
        load = sheet::loadSheetTable(std::move(*read), box.buildProgress());
    QApplication::restoreOverrideCursor();
    box.close();
    return load;
}

} // namespace qv::goods
