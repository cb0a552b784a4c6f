#pragma once
// The sale list "商品销售管理": sale bills with their customer, money, receipt state
// and profit, filtered by dates, texts, customer and receipt state. From here a sale
// is opened, entered or returned, deleted with everything it moved, set received,
// several unpaid sales of one customer received at once (TFBatchRecieve), the list
// printed and exported, and the detail query and the summary opened on the same
// filter. Its result is Accepted after any change.
#include "SaleListRules.h"

#include <QDialog>
#include <memory>

namespace qv {
class ChangeWatch;
}

class TFManGoodsSale : public QDialog {
    Q_OBJECT
public:
    explicit TFManGoodsSale(QWidget* parent = nullptr);
    ~TFManGoodsSale() override;

    // Restricts the list to one customer, captions it "商品销售记录(客户姓名：" + name +
    // ")" and queries.
    void setCustomId(const QString& sCustomId, const QString& sCustomName);
    // Presets the date boxes (an invalid date leaves a box empty) and queries.
    void queryPeriod(const QDate& first, const QDate& last);
    // The filter of the sales listed now (handed to the detail query and the summary).
    const qv::sales::SaleListFilter& filter() const { return m_filter; }
    bool changed() const { return m_changed; }
    // Makes the sale current.
    void MyLocateRec(const QString& saleNo);

public slots:
    void BB_queryClick();
    void BB_addClick();
    void BB_viewClick();
    void BB_deleteClick();
    void BB_batchClick();
    void BB_exportClick();
    void N_addClick();
    void N_returnClick();
    void N_customClick();
    void N_setPaidClick();
    void N_expressClick();
    void N_sortNoClick();
    void N_greenClick();
    void N_detailClick();
    void N_groupClick();
    void N_printListClick();
    void N_printBillsClick();

protected:
    void done(int r) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void buildControls();
    void applyCaptions();
    void runFilter();
    void runFilterInListOrder();
    void updateRowActions();
    void refreshLabels();
    void refile(int customId);
    void hoverRow(int row, int column, const QRect& cell);
    QString currentSaleNo() const;
    int currentCustomId() const;
    // Opens the sale entry; true when it saved. The list follows the save's notice.
    bool openSale(const qv::OpenSaleEntry& open);
    // A new sale saved through the entry becomes the current row.
    void showNewSale(const QString& saleNo);
    struct Controls;
    std::unique_ptr<Controls> d;
    qv::sales::SaleListFilter m_filter;
    int m_customId = -1;
    bool m_changed = false;
    bool m_layoutChanged = false;
    bool m_closing = false;
    int m_hoverRow = -1;
    qv::ChangeWatch* m_watch = nullptr;
};
