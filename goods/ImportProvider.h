#pragma once
// "导入供应商资料": reads one sheet of a workbook, matches its titles against the 18
// provider titles, checks the values and appends every row as a new provider.
#include "ProviderRules.h"

#include <QDialog>
#include <memory>

namespace qv::sheet {
class ReadProgressBox;
}

class TFImportProvider : public QDialog {
    Q_OBJECT
public:
    explicit TFImportProvider(QWidget* parent = nullptr);
    ~TFImportProvider() override;

    // Reads a workbook as the file button does after its dialog (tests, the button).
    void openWorkbook(const QString& path);
    const QList<qv::goods::MappingRow>& mapping() const { return m_mapping; }
    const qv::sheet::SheetTable& table() const;

public slots:
    void BB_openClick();
    void BB_importClick();

private:
    // openBox: the progress box the workbook was opened under, which the read goes on in
    void loadSheet(int index, qv::sheet::ReadProgressBox* openBox = nullptr);
    void showMapping();
    struct Controls;
    std::unique_ptr<Controls> d;
    QList<qv::goods::MappingRow> m_mapping;
    std::optional<qv::sheet::Workbook> m_book;
    bool m_loaded = false;
    int m_loadedRows = 0;
};
