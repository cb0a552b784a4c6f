#pragma once
// "利润分析" (TFGainStat): the shop's figures of one period side by side (received,
// sales, cost of the goods sold, other incomes, payouts, stock value, and from them
// gross profit, profit, profit rate and balance), computed by finance/GainStatRules
// on a worker connection while the window paints (finance/StatRun: the hourglass and a
// progress box whose Cancel stops it; the note under the figures when every run saw
// another counter change the data). Only reads.
#include <QDate>
#include <QDialog>
#include <memory>

namespace qv::finance {
class StatRun;
struct GainFigures;
} // namespace qv::finance

class TFGainStat : public QDialog {
    Q_OBJECT
public:
    explicit TFGainStat(QWidget* parent = nullptr);
    ~TFGainStat() override;
    // True while the figures are summed on the worker (the progress box is up).
    bool isRunning() const;

signals:
    // A run ended: its figures are shown, or it was cancelled or failed (every figure 0).
    void statDone();

public slots:
    void BB_statClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void runStat(); // the figures of m_run, summed on the worker
    void showFigures(const qv::finance::GainFigures& g);
    struct Controls;
    std::unique_ptr<Controls> d;
    struct Run {
        QDate first, last;
        bool finishedOnly = false;
        QString beginText, endText;
    } m_run{}; // the period and choice of the last run
    qv::finance::StatRun* m_worker = nullptr; // the run on its worker, with its box
};
