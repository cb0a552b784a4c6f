#pragma once
// "利润分析" (TFGainStat): the shop's figures of one period side by side (received,
// sales, cost of the goods sold, other incomes, payouts, stock value, and from them
// gross profit, profit, profit rate and balance), computed by finance/GainStatRules.
// Only reads.
#include <QDate>
#include <QDialog>
#include <memory>

class TFGainStat : public QDialog {
    Q_OBJECT
public:
    explicit TFGainStat(QWidget* parent = nullptr);
    ~TFGainStat() override;

public slots:
    void BB_statClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void runStat(); // the figures of m_run
    struct Controls;
    std::unique_ptr<Controls> d;
    struct Run {
        QDate first, last;
        bool finishedOnly = false;
    } m_run{}; // the period and choice of the last run
};
