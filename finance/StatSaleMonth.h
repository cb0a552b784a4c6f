#pragma once
// The month statistic of sales "月份销售统计" (TFStatSaleMonth): the sales of each
// month of a period, for all goods or one goods item, as a grid and as a bar or pie
// chart; the drill-down into the sales detail query, the chart printed, the list
// printed, and the chart (or every goods item's chart) exported as an OpenDocument
// text. Its statements are built below it (finance/SaleMonthRules).
#include "SaleMonthRules.h"
#include "SaleStatRules.h"

#include <QDate>
#include <QDialog>
#include <memory>

namespace qv {
class ChangeWatch;
}

class TFStatSaleMonth : public QDialog {
    Q_OBJECT
public:
    explicit TFStatSaleMonth(QWidget* parent = nullptr);
    ~TFStatSaleMonth() override;

    // Puts the goods into the three boxes (name, number, size).
    void setGoods(const qv::finance::SaleMonthGoods& g);
    // Presses "今年".
    void thisYear();
    // Writes the chart as shown, or the chart of every goods item then of all goods,
    // into an OpenDocument text; false (and the box) when it cannot be written.
    bool exportChart(const QString& path);
    bool exportAllCharts(const QString& path);

public slots:
    void BB_statClick();
    void BB_viewClick();
    void BB_printChartClick();
    void BB_printClick();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The statistic of m_period and m_goods; the missing goods told when asked.
    void runStat(bool tellMissingGoods);
    void pickGoods();
    void exportAndOpen(bool all);
    struct Controls;
    std::unique_ptr<Controls> d;
    qv::finance::SaleMonthGoods m_goods{};
    struct Period {
        QDate first, last;
        QString firstText, lastText; // as the boxes showed them
    } m_period{};
    qv::finance::KeptStatRows m_rows; // the months of the last run, summed once
    qv::ChangeWatch* m_watch = nullptr;
};
