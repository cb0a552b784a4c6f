#pragma once
// The payout list "支出管理" (TFManPayoutList): the payouts of a period, an item name
// part, a memo part and only the unpaid ones, with their sale's customer; new and
// changed payouts through the payout editor, deletes with the sale's fee sum put
// right in the same transaction, list print and export. Its statement is built
// below it from a PayoutFilter (finance/PayoutListRules). Closes with Accepted after
// any change.
#include "PayoutListRules.h"

#include <QDialog>
#include <memory>

namespace qv {
class ChangeWatch;
}

class TFManPayoutList : public QDialog {
    Q_OBJECT
public:
    explicit TFManPayoutList(QWidget* parent = nullptr);
    ~TFManPayoutList() override;

    // Puts the filter into the boxes and runs the query.
    void setFilter(const qv::finance::PayoutFilter& f);
    qv::finance::PayoutFilter filter() const;
    bool changed() const { return m_changed; }

public slots:
    void BB_queryClick();
    void BB_addClick();
    void BB_editClick();
    void BB_deleteClick();
    void BB_printClick();
    void BB_exportClick();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    // Lists the payouts of the boxes (and a handed-over exact item).
    void query();
    void reload(int currentId);
    // the list follows the saves of its records, whoever made them
    void followChanges();
    int currentId() const;
    qv::ChangeWatch* m_changes = nullptr;
    void updateMenu();
    struct Controls;
    std::unique_ptr<Controls> d;
    bool m_changed = false;
    // the exact item a statistic row handed over, while the item box still shows it
    std::optional<QString> m_exactName;
};
