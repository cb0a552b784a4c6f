#pragma once
// One customer's sale lines "客户销售明细查询" (TFSearchCustomSale): a line chart of
// the customer's sales over time ("销售金额示意图", one point per sale time) above the
// lines; red lines belong to sales not fully received. Always closes with Rejected.
#include <QDate>
#include <QDialog>
#include <memory>

class TFSearchCustomSale : public QDialog {
    Q_OBJECT
public:
    explicit TFSearchCustomSale(QWidget* parent = nullptr);
    ~TFSearchCustomSale() override;
    // The customer's lines and chart in the period (an invalid date: that side open).
    void setCustomId(int customId, const QDate& begin, const QDate& end);

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Reads the lines and the chart again; a reload from a change notice shows no box.
    void showSales(bool fromNotice);
    struct Controls;
    std::unique_ptr<Controls> d;
};
