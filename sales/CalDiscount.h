#pragma once
// The batch discount calculator "折扣换算" of the sale entry: the old total, a new
// total and the discount between them; either one typed works out the other. On
// "确定(&O)" a new total other than 0 goes to the open sale entry (setNewMoney),
// which scales its lines to it.
#include <QDialog>

class QLineEdit;

namespace qv::sales {
// The discount of a new total: new ÷ old at currency precision, 1 when old is 0.
double discountOf(double oldMoney, double newMoney);
// The new total of a discount: old × d at currency precision.
double newMoneyOf(double oldMoney, double discount);
} // namespace qv::sales

class TFCalDiscount : public QDialog {
    Q_OBJECT
public:
    explicit TFCalDiscount(QWidget* parent = nullptr);
    // Sets "原金额" and "现金额" to the old total.
    void setOldMoney(double dMoney);
    double newMoney() const;
    void BB_okClick();

private:
    void newMoneyTyped();
    void discountTyped();

    QLineEdit* CE_OldMoney = nullptr;
    QLineEdit* CE_NewMoney = nullptr;
    QLineEdit* CE_DisCount = nullptr;
    double m_old = 0;
    bool m_settingDiscount = false;
    bool m_settingNew = false;
};
