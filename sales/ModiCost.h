#pragma once
// The batch cost correction "修改成本单价" (TFModiCost): a new cost unit price for
// every line of one goods in the sales of a period (both dates empty: every sale),
// with each touched sale's profit and cost-complete flag recomputed. The whole run is
// one transaction below the window (sales/SaleQueryRules correctSaleCost); the
// window shows its messages after it ends. Accepted after a correction.
#include <QDialog>
#include <memory>

class TFModiCost : public QDialog {
    Q_OBJECT
public:
    explicit TFModiCost(QWidget* parent = nullptr);
    ~TFModiCost() override;
    void setGoodsLibId(const QString& sGoodsLibId);

public slots:
    void BB_okClick();

private:
    struct Controls;
    std::unique_ptr<Controls> d;
    int m_goodsLibId = -1;
};
