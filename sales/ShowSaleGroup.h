#pragma once
// The per-goods summary "商品销售汇总" (TFShowSaleGroup): quantity and amount per
// goods over the sale lines a SaleFilter selects (sales/SaleQueryRules), modal.
#include "SaleQueryRules.h"

#include <QDialog>
#include <memory>

class TFShowSaleGroup : public QDialog {
    Q_OBJECT
public:
    explicit TFShowSaleGroup(QWidget* parent = nullptr);
    ~TFShowSaleGroup() override;
    void DoGroupSql(const qv::sales::SaleFilter& filter);

public slots:
    void BB_exportClick();

private:
    void runGroup();
    struct Controls;
    std::unique_ptr<Controls> d;
};
