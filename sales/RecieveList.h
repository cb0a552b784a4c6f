#pragma once
// The receipts of a saved sale "收款明细" (TFRecieveList) and the editor of one
// receipt "收款" (TFEditRecieveList). Every receipt written puts the sale's received
// amount, open amount and completion date right in the same transaction
// (sales/SaleMoney). No input is checked: a receipt may be empty, 0 or negative.
#include "BillMoneyList.h"

#include <QDialog>
#include <memory>

class TFEditRecieveList : public qv::ui::BillMoneyEditor {
    Q_OBJECT
public:
    explicit TFEditRecieveList(QWidget* parent = nullptr);
    ~TFEditRecieveList() override;

    // A new receipt of the sale, dated now.
    void AppendRecieve(const QString& saleNo) { appendRow(saleNo); }
    // The receipt with that RECIEVELISTID; false when it cannot be shown (the reason was).
    bool EditState(int RECIEVELISTID) { return editRow(RECIEVELISTID); }
    int receiptId() const { return rowId(); }

protected:
    void showEvent(QShowEvent* e) override;
};

class TFRecieveList : public qv::ui::BillMoneyList {
    Q_OBJECT
public:
    explicit TFRecieveList(QWidget* parent = nullptr);
    ~TFRecieveList() override;

    // Lists the receipts of the sale, newest first, with the amounts against SaleMoney.
    // Receipts written anywhere while the list is open show at once.
    void EditState(const QString& saleNo, double SaleMoney);

protected:
    void showEvent(QShowEvent* e) override;
    QString listSql() const override;
    std::optional<int> addRow() override;
    bool editRow(int id) override;
    void deleteRow(int id) override;

private:
    double m_saleMoney = 0;
};
