#pragma once
// The batch receipt "批量收款": the unpaid sales of one customer listed by the sale
// list, all ticked when it opens; the ticked ones are received at once in one
// transaction (qv::sales::batchReceive), each for its open amount. Closes with OK
// once the question was answered yes (the list then reads the stored state again).
#include <QDialog>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

namespace qv::sales {

// One row as the sale list hands it over.
struct BatchRow {
    QString saleNo, saleDate, customShow;
    QVariant saleMoney, recieveMoney, notRecieveMoney;
    QString howPay, sendDate;
};

} // namespace qv::sales

class TFBatchRecieve : public QDialog {
    Q_OBJECT
public:
    explicit TFBatchRecieve(QWidget* parent = nullptr);
    ~TFBatchRecieve() override;

    // Fills the rows, all ticked, and shows their open amounts' sum.
    void setRows(const QList<qv::sales::BatchRow>& rows);
    // The sum of the ticked rows' open amounts, as "付款金额：" shows it.
    double tickedSum() const;

public slots:
    void BB_recieveClick();

private:
    void refreshSum();
    struct Controls;
    std::unique_ptr<Controls> d;
};
