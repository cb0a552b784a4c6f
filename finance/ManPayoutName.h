#pragma once
// The payout items: the list "支出项目维护" (TFManPayoutName) and its editor
// "支出项目名称编辑" (TFEditPayoutName). The items feed the payout editor's drop-down;
// payouts keep their item as text, so deleting an item leaves them as they are. The
// rules are in finance/PayoutListRules. Both close with Accepted after any change.
#include "PayoutListRules.h"
#include <QDialog>
#include <optional>
#include <memory>

namespace qv {
class ChangeWatch;
}

class TFEditPayoutName : public QDialog {
    Q_OBJECT
public:
    explicit TFEditPayoutName(QWidget* parent = nullptr);
    ~TFEditPayoutName() override;
    // Opens the item with that PayoutTypeId; "新增(&A)" is hidden.
    // False when the row could not be read (the reason was shown) or is gone: the
    // opener closes the window rather than leave an empty one open.
    bool EditState(const QString& userTableId);
    int payoutTypeId() const { return m_id; }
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
    std::optional<qv::finance::PayoutType> m_loaded; // the record as loaded or last saved
    bool m_changed = false;
};

class TFManPayoutName : public QDialog {
    Q_OBJECT
public:
    explicit TFManPayoutName(QWidget* parent = nullptr);
    ~TFManPayoutName() override;
    bool changed() const { return m_changed; }

public slots:
    void BB_addClick();
    void BB_editClick();
    void BB_deleteClick();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void reload(qint64 currentId);
    // the list follows the saves of its records, whoever made them
    void followChanges();
    int currentId() const;
    qv::ChangeWatch* m_changes = nullptr;
    struct Controls;
    std::unique_ptr<Controls> d;
    bool m_changed = false;
};
