#pragma once
// "商品拆分与设置": the split rules (a big goods, a small goods and how many small units
// one big unit holds) with the split itself; "大件商品拆分小件商品设置": a new rule.
#include "GoodsSplitRules.h"

#include <QDialog>
#include <memory>

class TFGoodsSplitSetup : public QDialog {
    Q_OBJECT
public:
    explicit TFGoodsSplitSetup(QWidget* parent = nullptr);
    ~TFGoodsSplitSetup() override;
    // Whether a split was done (the dialog then closes with OK).
    bool splitDone() const { return m_splitDone; }
    // Makes a rule's row current (tests; the user clicks it).
    void selectRule(int ruleId);

public slots:
    void N_splitClick();
    void N_addClick();
    void N_deleteClick();
    void reject() override;

private:
    int currentRuleId() const;
    void reloadRules();
    struct Controls;
    std::unique_ptr<Controls> d;
    bool m_splitDone = false;
};

class TFModiSplitSetup : public QDialog {
    Q_OBJECT
public:
    explicit TFModiSplitSetup(QWidget* parent = nullptr);
    ~TFModiSplitSetup() override;

    // The goods picker hands the chosen goods to the group whose "..." opened it.
    void SetGoodsLibId(const QString& AId);
    // Which group the next pick fills (the "..." buttons set it).
    enum class Side { Big, Small };
    void pickFor(Side side) { m_side = side; }
    int savedRuleId() const { return m_savedId; }

public slots:
    void BB_saveClick();

private:
    void pick(Side side);
    void showGoods(Side side, const std::optional<qv::goods::SplitGoods>& g);
    struct Controls;
    std::unique_ptr<Controls> d;
    Side m_side = Side::Big;
    int m_bigId = -1, m_smallId = -1;
    int m_savedId = -1;
};
