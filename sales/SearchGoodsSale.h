#pragma once
// The sales detail query "商品销售明细查询" (TFSearchGoodsSale): the sale lines with
// their goods, customer and sale under many filters; lines whose sale is not fully
// received are red, lines without cost price green (green wins). The door to the
// per-goods summary (TFShowSaleGroup), the batch cost correction (TFModiCost), the
// sale entry and the customer editor. Its statements are built below it from a
// SaleFilter (sales/SaleQueryRules). Closes with Accepted when a sale was changed or
// costs were corrected through it.
#include "SaleQueryRules.h"

#include <QDialog>
#include <memory>

namespace qv::dates {
enum class Range;
}

class TFSearchGoodsSale : public QDialog {
    Q_OBJECT
public:
    explicit TFSearchGoodsSale(QWidget* parent = nullptr);
    ~TFSearchGoodsSale() override;

    // The lines of one goods, the dates (each when valid) put into the boxes; "汇总"
    // is disabled afterwards.
    void setGoodsLibId(int goodsLibId, const QDate& begin, const QDate& end);
    // The lines a caller's filter selects; that filter is what "汇总" sums.
    void DoSaleDetail(const qv::sales::SaleFilter& filter);
    // Presets the goods boxes and the dates and presses "查询(&F)".
    void presetBoxes(const QString& goodsName, const QString& goodsNo, const QDate& begin, const QDate& end);
    // Presses a date button ("本月" from the hub).
    void pressPeriod(qv::dates::Range range);
    const qv::sales::SaleFilter& groupFilter() const { return m_groupFilter; }
    bool changed() const { return m_changed; }

public slots:
    void BB_queryClick();
    void BB_clearClick();
    void BB_groupClick();
    void BB_printClick();
    void BB_exportClick();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void runFilter(const qv::sales::SaleFilter& f);
    void updateMenu();
    void openCustomer(bool titled);
    void openSale();
    void modiCost();
    void onlyGreen();
    struct Controls;
    std::unique_ptr<Controls> d;
    qv::sales::SaleFilter m_groupFilter;
    qv::sales::SaleFilter m_shown;
    bool m_changed = false;
    bool m_layoutChanged = false;
    bool m_closing = false;
};
