#pragma once
// The stock-in line search "商品入库明细查询": the stock-in lines with their bill,
// provider and goods, filtered by date and goods; opened over the bills of the bill
// list (setSql) or for one goods (setGoodsLibId). Its result is Accepted when a bill
// was changed from it.
#include "GoodsOpenings.h"

#include <QDialog>
#include <memory>

class TFSearchGoodsBuy : public QDialog {
    Q_OBJECT
public:
    explicit TFSearchGoodsBuy(QWidget* parent = nullptr);
    ~TFSearchGoodsBuy() override;

    // The lines of the bills a filter selects; "汇总" then sums them.
    void setSql(const qv::BuyFilter& filter);
    // The lines of one goods ("汇总" stays disabled).
    void setGoodsLibId(int goodsLibId);
    // The filter of the lines shown (what "汇总" hands on).
    const qv::BuyFilter& groupFilter() const { return m_groupFilter; }
    bool changed() const { return m_changed; }

public slots:
    void BB_queryClick();
    void BB_clearClick();
    void BB_groupClick();
    void BB_exportClick();

protected:
    void done(int r) override;

private:
    void runFilter(const qv::BuyFilter& f);
    void rowDoubleClicked(int row);
    struct Controls;
    std::unique_ptr<Controls> d;
    qv::BuyFilter m_groupFilter;
    bool m_changed = false;
};
