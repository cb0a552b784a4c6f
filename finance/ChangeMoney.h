#pragma once
// The member-card top-up "充值" (TFChangeMoney) and the money log "会员日志查询"
// (TFCardLogQuery); their rules are in finance/CardMoneyRules.
#include <QDialog>
#include <memory>
#include <optional>

class TFChangeMoney : public QDialog {
    Q_OBJECT
public:
    explicit TFChangeMoney(QWidget* parent = nullptr);
    ~TFChangeMoney() override;
    // The member and the balance the caller knows (shown in "目前金额").
    void SetValue(int customId, double oldMoney);

public slots:
    void BB_saveClick();

private:
    struct Controls;
    std::unique_ptr<Controls> d;
    int m_customId = -1;
};

class TFCardLogQuery : public QDialog {
    Q_OBJECT
public:
    explicit TFCardLogQuery(QWidget* parent = nullptr);
    ~TFCardLogQuery() override;
    void setCustomId(int customId);
    // Ticks "所有会员" and hides it (the statistics menu's log of every member).
    void showAllMembers();

public slots:
    void BB_queryClick();
    void BB_exportClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    struct Controls;
    std::unique_ptr<Controls> d;
    std::optional<int> m_customId;
};
