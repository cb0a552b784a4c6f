#pragma once
// The line editor of a saved stock-in bill: "追加入库商品" adds a line, "修改已入库商品"
// changes one. Its save (goods/BuyBillRules) stores the line, moves the goods' stock,
// sets its purchase and cost prices and puts the bill's totals right in one
// transaction. It hands a new line's id to the entry window it was opened from (its
// parent).
#include <QDialog>
#include <memory>

namespace qv {
namespace goods {
class GoodsNumberBox;
}
}

class TFModiBuyDetail : public QDialog {
    Q_OBJECT
public:
    explicit TFModiBuyDetail(QWidget* parent = nullptr);
    ~TFModiBuyDetail() override;

    // A new line for the saved bill buyNo.
    void AppendSalve(const QString& sBuyNo);
    // The saved line with that BuySlaveID; its goods cannot change.
    // False when the row could not be read (the reason was shown) or is gone: the
    // opener closes the window rather than leave an empty one open.
    bool EditState(const QString& sId);

    bool saved() const { return m_saved; }
    // The line's BuySlaveID: the edited one, or the appended one once saved (-1 before).
    int slaveId() const { return m_slaveId; }
    int priceDecimals() const { return m_priceDec; }

public slots:
    void BB_saveClick();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void buildControls();
    bool putGoods(int goodsLibId);
    void setPriceDecimals(int decimals);
    void recomputeMoney();
    void lockInputs();

    struct Controls;
    std::unique_ptr<Controls> d;
    QString m_buyNo;
    int m_slaveId = -1;
    int m_goodsId = -1;       // the goods on the line
    bool m_saved = false;
    int m_priceDec = 2;
    std::unique_ptr<qv::goods::GoodsNumberBox> m_number; // the goods-number box's look-up
};
