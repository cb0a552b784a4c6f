#pragma once
// The line editor of a saved sale ("修改销售明细"): "追加销售商品" adds a line,
// "修改已销售商品" changes one. The line's arithmetic is the sale entry's own
// (sales/SaleLines on a one-line model); its save (sales/SaleSave) stores the line,
// moves the stock and applies the differences of amount, profit and points to the
// sale and its customer in one transaction, then puts the sale's totals right. One
// editor stores at most one change. It hands a new line's id to the live sale entry
// (setSlaveId).
#include <QDialog>
#include <memory>

namespace qv {
namespace goods {
class GoodsNumberBox;
}
}

class TFModiSaleDetail : public QDialog {
    Q_OBJECT
public:
    explicit TFModiSaleDetail(QWidget* parent = nullptr);
    ~TFModiSaleDetail() override;

    // The sale's price level: 1 prices new goods at the wholesale price and shows
    // "【批发】"; any other level the retail price, "【零售】".
    Q_INVOKABLE void SetWholeRetailFlag(int iFlag);
    // A new line for the saved sale sSaleNo.
    Q_INVOKABLE void AppendSalve(const QString& sSaleNo);
    // The saved line with that SaleSlaveID; its goods cannot change.
    // False when the row could not be read (the reason was shown) or is gone: the
    // opener closes the window rather than leave an empty one open.
    Q_INVOKABLE bool EditState(const QString& sId);

    bool saved() const { return m_saved; }
    // The line's SaleSlaveID: the edited one, or the appended one once saved.
    int slaveId() const { return m_slaveId; }
    int priceDecimals() const;

public slots:
    void BB_saveClick();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void buildControls();
    bool putGoods(int goodsLibId);
    void showLine();
    void quantityEdited();
    void priceEdited();
    void discountEdited();
    void moneyEdited();
    void pointEdited();
    void lockInputs();

    struct Controls;
    std::unique_ptr<Controls> d;
    QString m_saleNo;
    int m_slaveId = -1;
    int m_wholeRetail = 0;
    bool m_saved = false;
    int m_quantityDec = 2;
    std::unique_ptr<qv::goods::GoodsNumberBox> m_number; // the goods-number box's look-up
};
