#pragma once
// The goods statistic "商品销售统计" (TFStatGoodsSale): quantity, amount and gross
// profit per goods item of a period, the three champions, the drill-down into the
// sales detail query, list print and export and the grouped summary report
// "GoodsSaleSum.rmf". Its statements are built below it (finance/SaleStatRules).
#include "SaleStatRules.h"
#include "StatRun.h"

#include <QDialog>
#include <memory>

class TFStatGoodsSale : public QDialog {
    Q_OBJECT
public:
    explicit TFStatGoodsSale(QWidget* parent = nullptr);
    ~TFStatGoodsSale() override;

    // The period of the last run (what the drill-down and the summary use).
    qv::finance::StatPeriod lastPeriod() const { return m_period; }
    // True while the statistic is summed on its worker (the progress box is up).
    bool isRunning() const;

signals:
    // A run ended: its rows are shown, or it was cancelled or failed.
    void statDone();

public slots:
    void BB_statClick();
    void BB_sumClick();
    void BB_printClick();
    void BB_exportClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    // The statistic of m_period, summed on a worker connection while the window
    // paints. When it comes, the record of keepKey is made current again (else the
    // row keepRow); without a key, the row keepRow (-1: none).
    void runStat(const QVariant& keepKey = {}, int keepRow = -1);
    // The run on the worker; lookForCost: goods without a cost price get it first.
    void sumStat(const QVariant& keepKey, int keepRow, bool lookForCost);
    void takeRun(qv::finance::StatRun::Outcome outcome, qv::db::ReadRows&& rows,
                 const std::optional<qv::db::DbError>& error, const std::optional<qv::finance::Champions>& champions,
                 const QVariant& keepKey, int keepRow);
    QString prompt() const; // the period, as the progress box tells it
    void takeStat(const QVariant& keepKey, int keepRow);
    void openDetail();
    struct Controls;
    std::unique_ptr<Controls> d;
    qv::finance::StatPeriod m_period{};
    QString m_beginText, m_endText;
    qv::finance::KeptImage m_rows;       // the goods rows of the last run
    qv::finance::StatRun* m_run = nullptr;  // the run on its worker, with its box
    struct {
        QVariant key;
        int row = -1;
    } m_keep; // what the run under way makes current when its rows come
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
