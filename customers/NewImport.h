#pragma once
// "导入客户资料": the user picks a spreadsheet or CSV file and a sheet, matches the
// sheet's titles to customer fields, picks the directory and starts the import. The
// rules (checks, duplicates, writing) are in CustomerImport.h; the window reads its
// controls, calls them and shows their boxes. Accepted only after an import.
#include "CustomerImport.h"

#include <QDialog>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace qv::sheet {
class ReadProgressBox;
}

class TFNewImport : public QDialog {
    Q_OBJECT
public:
    explicit TFNewImport(QWidget* parent = nullptr);
    ~TFNewImport() override;

    // Reads a file as the file button does after its dialog (tests, the button).
    void openFile(const QString& path);
    // The merge target chosen in TFComCell.
    void setNewCell(const QString& sNewCell);

    const qv::sheet::SheetTable& sheetTable() const;
    const QList<qv::customers::ImportField>& fields() const;

    // The address of the import help page on the maker's site.
    static QUrl helpPage();

public slots:
    void SB_ExcelClick();
    void SB_ComCellClick();
    void btnBeginImportClick();
    void btnHelpClick();

private:
    // openBox: the progress box the workbook was opened under, which the read goes on in
    void loadSheet(int index, qv::sheet::ReadProgressBox* openBox = nullptr);
    void clearSheet();
    // A sheet with records is loaded; else its box is shown.
    bool sheetReady();
    void showCount(const QString& suffix = {});
    int columnCount() const;
    bool hasRecords() const;
    struct Controls;
    std::unique_ptr<Controls> d;
    std::optional<qv::sheet::Workbook> m_book;
    QString m_newCell;
};
