#pragma once
// Other incomes: the list "其它收入管理" (TFManIncomeList) and the editor "其它收入登记"
// (TFEditIncomeList), the twins of the payout list and editor without items, sale
// or payment state. Their rules are in finance/IncomeRules. Each closes with
// Accepted after any change.
#include "IncomeRules.h"

#include <QDialog>
#include <optional>
#include <memory>

namespace qv {
class ChangeWatch;
}

class TFEditIncomeList : public QDialog {
    Q_OBJECT
public:
    explicit TFEditIncomeList(QWidget* parent = nullptr);
    ~TFEditIncomeList() override;
    // Opens the income with that IncomeListId; "新增(&A)" is hidden.
    // False when the row could not be read (the reason was shown) or is gone: the
    // opener closes the window rather than leave an empty one open.
    bool EditState(const QString& userTableId);
    int incomeId() const { return m_id; }
    bool changed() const { return m_changed; }

public slots:
    void BB_addClick();
    void BB_saveClick();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    struct Controls;
    std::unique_ptr<Controls> d;
    int m_id = -1;
    std::optional<qv::finance::Income> m_loaded; // the record as loaded or last saved
    bool m_changed = false;
};

class TFManIncomeList : public QDialog {
    Q_OBJECT
public:
    explicit TFManIncomeList(QWidget* parent = nullptr);
    ~TFManIncomeList() override;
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
    void reload(int currentId);
    // the list follows the saves of its records, whoever made them
    void followChanges();
    int currentId() const;
    qv::ChangeWatch* m_changes = nullptr;
    struct Controls;
    std::unique_ptr<Controls> d;
    bool m_changed = false;
};
