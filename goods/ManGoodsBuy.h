#pragma once
// The stock-in bill list "商品入库管理(所有供应商)": the bills with their providers,
// filtered by date, provider, remark and payment; from here a new bill is entered,
// a bill opened, deleted with its effects or set paid, the list or every listed
// bill printed, the list exported, and the line search and the per-goods totals
// opened over the same bills. Its result is Accepted after any change.
#include "GoodsOpenings.h"

#include <QDialog>
#include <memory>

namespace qv {
class ChangeWatch;
}

class TFManGoodsBuy : public QDialog {
    Q_OBJECT
public:
    explicit TFManGoodsBuy(QWidget* parent = nullptr);
    ~TFManGoodsBuy() override;

    // Limits the list to one provider for good: the provider box is disabled, and a
    // new bill starts with that provider.
    void setProviderID(int providerId);
    // The filter of the bills listed now (handed to the line search and the totals).
    const qv::BuyFilter& filter() const { return m_filter; }
    // Makes the bill current.
    void MyLocateRec(const QString& buyNo);
    // Whether a bill was added, changed or deleted from here.
    bool changed() const { return m_changed; }

public slots:
    void BB_queryClick();
    void BB_addClick();
    void BB_viewClick();
    void BB_deleteClick();
    void BB_detailClick();
    void N_setPaidClick();
    void N_groupClick();
    void N_printListClick();
    void N_printBillsClick();
    void BB_exportClick();

protected:
    void done(int r) override;

private:
    void loadProviderNames();
    void runFilter();
    // runFilter in the sort the list opens with (newest first), whatever the user sorted by
    void runFilterInListOrder();
    void updateRowActions();
    QString currentBuyNo() const;
    struct Controls;
    std::unique_ptr<Controls> d;
    qv::BuyFilter m_filter;
    int m_providerId = -1;
    bool m_changed = false;
    bool m_viewAllowed = true; // right L8: "查看" enabled
    qv::ChangeWatch* m_watch = nullptr; // the list follows the bills' notices
};
