#pragma once
// The month statistic of sales "月份销售统计" (TFStatSaleMonth): the sales of each
// month of a period, for all goods or one goods item, as a grid and as a bar or pie
// chart; the drill-down into the sales detail query, the chart printed, the list
// printed, and the chart (or every goods item's chart) exported as an OpenDocument
// text. Its statements are built below it (finance/SaleMonthRules).
#include "SaleMonthRules.h"
#include "SaleStatRules.h"
#include "StatRun.h"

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
    // True while the statistic is summed on its worker (the progress box is up).
    bool isRunning() const;

signals:
    // A run ended: its rows and chart are shown, or it was cancelled or failed.
    void statDone();

public slots:
    void BB_statClick();
    void BB_viewClick();
    void BB_printChartClick();
    void BB_printClick();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Takes the boxes' period and goods; false (and the box) without both dates.
    bool prepareRun();
    // The statistic of m_period and m_goods on a worker connection, the missing goods
    // told first when asked. When it comes, the month keepKey is made current again
    // (else the row keepRow, -1: none).
    void runStat(bool tellMissingGoods, const QVariant& keepKey, int keepRow);
    // The same summed here, at once (the export of every goods item's chart).
    void runStatHere();
    void showMonths(qv::finance::StatRun::Outcome outcome, const qv::db::ReadRows& rows,
                    const std::optional<qv::db::DbError>& error, const QVariant& keepKey, int keepRow);
    void pickGoods();
    void exportAndOpen(bool all);
    struct Controls;
    std::unique_ptr<Controls> d;
    qv::finance::SaleMonthGoods m_goods{};
    struct Period {
        QDate first, last;
        QString firstText, lastText; // as the boxes showed them
    } m_period{};
    qv::finance::KeptImage m_rows; // the months of the last run, summed once
    qv::ChangeWatch* m_watch = nullptr;
    qv::finance::StatRun* m_run = nullptr; // the run on its worker, with its box
};
