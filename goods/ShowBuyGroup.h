#pragma once
// The per-goods totals "商品入库汇总": quantity and amount per goods number, name and
// size over the stock-in lines of a filter, with footer sums; Ctrl+F finds
// in the grid.
#include "GoodsOpenings.h"

#include <QDialog>
#include <memory>

class TFShowBuyGroup : public QDialog {
    Q_OBJECT
public:
    explicit TFShowBuyGroup(QWidget* parent = nullptr);
    ~TFShowBuyGroup() override;

    void DoGroupSql(const qv::BuyFilter& filter);

public slots:
    void BB_exportClick();

private:
    struct Controls;
    std::unique_ptr<Controls> d;
};
