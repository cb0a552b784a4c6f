#pragma once
// The deduction of a saved sale from the customer's stored balance "销售扣款"
// (TFSaleDec): the log row, the balance and the sale's deducted amount in one
// transaction (sales/SaleMoney deductFromBalance), the balance tested inside it.
#include <QDialog>
#include <memory>
#include <optional>

class TFSaleDec : public QDialog {
    Q_OBJECT
public:
    explicit TFSaleDec(QWidget* parent = nullptr);
    ~TFSaleDec() override;

    // The amount still to be deducted (preset in the money box), the balance as the
    // sale entry shows it, the customer and the sale.
    void setDecValue(double dNeedMoney, double ARemainMoney, int customId, const QString& ASaleNo);
    // After a deduction: the stored balance and the sale's stored DECMONEY.
    double remainMoney() const { return FRemainMoney; }
    std::optional<double> decMoney() const { return m_decMoney; }

public slots:
    void BB_decClick();

private:
    struct Controls;
    std::unique_ptr<Controls> d;
    double FNeedMoney = 0;
    double FRemainMoney = 0;
    int FCustomId = -1;
    QString FSaleNo;
    std::optional<double> m_decMoney;
};
