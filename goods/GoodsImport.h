#pragma once
// "导入商品资料": reads one sheet of a workbook, pairs the goods fields with its
// columns, checks the values and appends every row as a new goods of one type.
#include "GoodsImportRules.h"

#include <QDialog>
#include <memory>
#include <optional>

namespace qv::sheet {
class ReadProgressBox;
}

class TFGoodsImport : public QDialog {
    Q_OBJECT
public:
    explicit TFGoodsImport(QWidget* parent = nullptr);
    ~TFGoodsImport() override;

    // Reads a workbook as the file button does after its dialog (tests, the button).
    void openWorkbook(const QString& path);
    // The titles the pairing boxes show, one per field (empty: "空").
    qv::goods::GoodsPairing pairing() const;
    // Chooses the goods type of the import (tests; the user picks it in the box).
    void chooseType(int typeId);
    const qv::sheet::SheetTable& table() const;

public slots:
    void BB_openClick();
    void BB_importClick();

private:
    // openBox: the progress box the workbook was opened under, which the read goes on in
    void loadSheet(int index, qv::sheet::ReadProgressBox* openBox = nullptr);
    void fillPairing(const QStringList& titles);
    void loadTypes();
    struct Controls;
    std::unique_ptr<Controls> d;
    std::optional<qv::sheet::Workbook> m_book;
    bool m_loaded = false;
    int m_loadedRows = 0;
};
