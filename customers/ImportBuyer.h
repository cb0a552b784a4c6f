#pragma once
// "导入淘宝买家数据": the web-shop seller's export of sold items (CSV) shown as a list
// that the item-title filters narrow and from which rows can be hidden; "开始导入"
// adds every buyer not yet a customer to the chosen directory (TaobaoBuyers.h holds
// the rules). Modal, opened by the main menu's "导入淘宝买家资料".
#include "TaobaoBuyers.h"

#include <QDialog>

#include <memory>

class TFImportBuyer : public QDialog {
    Q_OBJECT
public:
    explicit TFImportBuyer(QWidget* parent = nullptr);
    ~TFImportBuyer() override;

    // Reads the export as the file button does after its dialog (tests, the button).
    void openFile(const QString& path);
    // The rows of the list as shown, in list order (indexes into the loaded table).
    QList<int> shownRows() const;
    const qv::customers::BuyerTable& table() const;

public slots:
    void SB_CSVClick();
    void btnQueryClick();
    void btnNotQueryClick();
    void btnQueryAllClick();
    void N_HideRowClick();
    void btnBeginImportClick();

private:
    void runFilter(qv::customers::TitleFilter filter);
    void showCount();
    bool fileOpen() const;

    struct Controls;
    std::unique_ptr<Controls> d;
};
