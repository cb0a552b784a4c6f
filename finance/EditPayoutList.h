#pragma once
// The payout editor "支出登记" (TFEditPayoutList): one payout with its date, item
// (from the item list, or typed), amount, memo and payment state; a payout of a sale
// carries the sale's number. The save lives below it (finance/PayoutRules), with the
// sale's fee sum put right in the same transaction. A typed item name that is not in
// the list becomes a new item after a successful save.
#include "PayoutRules.h"
#include <QDialog>
#include <optional>
#include <memory>

class TFEditPayoutList : public QDialog {
    Q_OBJECT
public:
    explicit TFEditPayoutList(QWidget* parent = nullptr);
    ~TFEditPayoutList() override;

    // The sale the next new payout of this editor belongs to.
    void setSaleNo(const QString& saleNo) { m_saleNo = saleNo; }
    // Opens the payout with that PayoutListID; "新增(&A)" is disabled.
    // False when the row could not be read (the reason was shown) or is gone: the
    // opener closes the window rather than leave an empty one open.
    bool EditState(const QString& userTableId);
    // The payout last saved or opened, -1 when none.
    int payoutId() const { return m_id; }
    bool changed() const { return m_changed; }

public slots:
    void BB_addClick();
    void BB_saveClick();
    void BB_payoutNameClick();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void loadNames();

    struct Controls;
    std::unique_ptr<Controls> d;
    QString m_saleNo;  // remembered for a new payout
    QString m_rowSale; // the sale of the payout being edited
    int m_id = -1;
    std::optional<qv::finance::Payout> m_loaded; // the record as loaded or last saved
    bool m_open = false; // a payout is being entered or edited
    bool m_changed = false;
};
