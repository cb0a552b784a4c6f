#pragma once
// "收款设置": whether new bills start paid. Serves the sale entry (DefaultPay.ini) and,
// after setBuyOrPay(1), the stock-in entry ("入库登记默认是否已经付款", DefaultBuy.ini).
// A marker file in the program folder means "unpaid"; the dialog creates or deletes it.
#include <QDialog>
#include <memory>

class TFSaveConfirm : public QDialog {
    Q_OBJECT
public:
    explicit TFSaveConfirm(QWidget* parent = nullptr);
    ~TFSaveConfirm() override;

    // Not 0: the stock-in bills' default; 0: the sales' default (as built).
    void setBuyOrPay(int flag);

public slots:
    void BB_OKClick();

private:
    void showState();
    struct Controls;
    std::unique_ptr<Controls> d;
    int m_flag = 0;
};
