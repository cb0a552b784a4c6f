#pragma once
// The fees of a saved sale "费用" (TFSalePay): the payouts booked against it, added
// and changed through the payout editor of finance/ (the typed opening
// qv::OpenPayoutEditor) and deleted here. Every write of a payout puts the sale's
// fee sum (mrefDef2) right in its own transaction (sales/SaleMoney putSaleFees).
// Unpaid payouts are drawn red.
#include <QDialog>
#include <memory>

namespace qv::grid {
class GridView;
}

class TFSalePay : public QDialog {
    Q_OBJECT
public:
    explicit TFSalePay(QWidget* parent = nullptr);
    ~TFSalePay() override;

    // Lists the payouts of the sale, newest first. False when the sale could not be
    // read (the reason was shown) or is gone: the opener shows no window then.
    bool EditState(const QString& userTableId);
    qv::grid::GridView* grid() const;
    bool changed() const { return m_changed; }

public slots:
    void BB_addClick();
    void BB_editClick();
    void BB_deleteClick();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    bool reload(int currentId);

    struct Controls;
    std::unique_ptr<Controls> d;
    QString m_saleNo;
    bool m_changed = false;
};
