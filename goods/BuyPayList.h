#pragma once
// The payments of a saved stock-in bill "付款明细" (TFBuyPayList) and the editor of one
// payment "付款" (TFEditBuyPayList). Every payment written puts the bill's paid amount,
// open amount and paid date right in the same transaction (goods/BuyBillRules). No
// input is checked: a payment may be empty, 0 or negative.
#include "BillMoneyList.h"

#include <QDialog>
#include <memory>

class TFEditBuyPayList : public qv::ui::BillMoneyEditor {
    Q_OBJECT
public:
    explicit TFEditBuyPayList(QWidget* parent = nullptr);
    ~TFEditBuyPayList() override;

    // A new payment of the bill, dated now, by the logged-in user.
    void AppendRecieve(const QString& ABuyNo);
    // The payment with that BUYPAYLISTID; false when it cannot be shown (the reason was).
    bool EditState(int ABUYPAYLISTID) { return editRow(ABUYPAYLISTID); }
    int paymentId() const { return rowId(); }
};

class TFBuyPayList : public qv::ui::BillMoneyList {
    Q_OBJECT
public:
    explicit TFBuyPayList(QWidget* parent = nullptr);
    ~TFBuyPayList() override;

    // Lists the payments of the bill, latest first, with the amounts against ABuyMoney.
    // Payments written anywhere while the list is open show at once.
    void EditState(const QString& ABuyNo, double ABuyMoney);

protected:
    QString listSql() const override;
    std::optional<int> addRow() override;
    bool editRow(int id) override;
    void deleteRow(int id) override;

private:
    double m_buyMoney = 0;
};
