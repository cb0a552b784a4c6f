#pragma once
// The goods statistic "商品销售统计" (TFStatGoodsSale): quantity, amount and gross
// profit per goods item of a period, the three champions, the drill-down into the
// sales detail query, list print and export and the grouped summary report
// "GoodsSaleSum.rmf". Its statements are built below it (finance/SaleStatRules).
#include "SaleStatRules.h"

#include <QDialog>
#include <memory>

class TFStatGoodsSale : public QDialog {
    Q_OBJECT
public:
    explicit TFStatGoodsSale(QWidget* parent = nullptr);
    ~TFStatGoodsSale() override;

    // The period of the last run (what the drill-down and the summary use).
    qv::finance::StatPeriod lastPeriod() const { return m_period; }

public slots:
    void BB_statClick();
    void BB_sumClick();
    void BB_printClick();
    void BB_exportClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void runStat(); // the statistic of m_period
    void openDetail();
    struct Controls;
    std::unique_ptr<Controls> d;
    qv::finance::StatPeriod m_period{};
    QString m_beginText, m_endText;
};

// The statistics menu "销售统计" (TFStatWin): six buttons, each opening its window
// modally through its opener; the menu stays open behind them.
class TFStatWin : public QDialog {
    Q_OBJECT
public:
    explicit TFStatWin(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* e) override;
};
