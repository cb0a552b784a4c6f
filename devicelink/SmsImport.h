#pragma once
// "导入短信库": imports SMS templates from a spreadsheet in three steps: the file and
// its sheet, the column that holds the texts, and the class they go into. Every row
// is checked before anything is written, and the rows are written all or none.
#include "SheetTable.h"

#include <QDialog>
#include <memory>
#include <optional>

namespace qv::sheet {
class ReadProgressBox;
}

class TFSmsImport : public QDialog {
    Q_OBJECT
public:
    explicit TFSmsImport(QWidget* parent = nullptr);
    ~TFSmsImport() override;

    // Reads a workbook as the file button does after its dialog.
    void openWorkbook(const QString& path);
    const qv::sheet::SheetTable& table() const;
    // True when the classes to import into could not be read (the reason was shown):
    // the opener shows no window then.
    bool loadFailed() const { return m_loadFailed; }

public slots:
    void BB_openClick();
    void BB_importClick();

private:
    // openBox: the progress box the workbook was opened under, which the read goes on in
    void loadSheet(int index, qv::sheet::ReadProgressBox* openBox = nullptr);
    struct Controls;
    std::unique_ptr<Controls> d;
    std::optional<qv::sheet::Workbook> m_book;
    bool m_loaded = false;
    bool m_loadFailed = false;
};
