#pragma once
// The sale entry "商品销售登记": the header of one sale (or goods-return bill) with
// its customer, price level, delivery, payment, salesman and paid state, and its lines
// in the line grid, where goods are found by number, name, pinyin, picker or scanner
// (the line rules in sales/SaleLines). A saved sale is shown with EditState; its
// header can still be changed ("修改", "保存修改"). The window's result is Accepted
// when anything was stored while it was open.
#include "SaleRecord.h"

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>

namespace qv {
struct OpenGoodsLibrary;
}
namespace qv::grid {
class LineGrid;
}
namespace qv::scan {
class ScanFilter;
}
namespace qv::sales {
class SaleLines;
struct SaleGoods;
}
namespace qv::goods {
struct RetailConfig;
}

class TFEditGoodsSale;
// The open sale entry (pickers and dialogs call back through it); cleared by its
// destructor.
extern TFEditGoodsSale* FEditGoodsSale;

class TFEditGoodsSale : public QDialog {
    Q_OBJECT
public:
    explicit TFEditGoodsSale(QWidget* parent = nullptr);
    ~TFEditGoodsSale() override;

    // A new sale, for the customer with that id when not empty.
    Q_INVOKABLE void SaleAppend(const QString& sCustomId);
    // Shows the saved sale of that number.
    // False when the sale could not be read (the reason was shown) or is gone: the
    // opener closes the window rather than leave an empty one open.
    Q_INVOKABLE bool EditState(const QString& userTableId);
    // The sale's customer (the customer picker, the quick chooser, a new customer).
    Q_INVOKABLE void SetCustomId(const QString& sId);
    // Right after SaleAppend: the new sale is a goods-return bill.
    Q_INVOKABLE void SetReturngoods();
    // The batch discount dialog's new total.
    Q_INVOKABLE void setNewMoney(double dMoney);
    // Applies one line's change to the stored sale (inside the caller's transaction,
    // which it joins) and widens the unit-price format; the line editor's rules do the
    // same, so this is for callers by name.
    Q_INVOKABLE void DoMaster(double rPoint, double rMoney, double DProfitMoney, const QString& sDisplayDec);
    // The line the line editor appended; the window moves to it after re-reading.
    Q_INVOKABLE void setSlaveId(int iSlaveId);
    // The save: checks, the sale stored in one transaction, the saved state; silent
    // (F9, "保存并打印F9") without "保存完成！". True when the sale was stored.
    bool saveSale(bool silent);
    // The saved state after the save of this window stored the sale (the user's
    // right L22 is asked only when a saved sale is opened for viewing).
    void showSaved(const QString& saleNo);

    bool isNew() const { return m_new; }
    bool isReturnBill() const { return m_return; }
    bool stored() const { return m_stored; }
    int level() const;
    int customId() const { return m_customId; }
    QString saleNo() const;
    qv::grid::LineGrid* lineGrid() const;
    qv::sales::SaleLines* lines() const { return m_lines.get(); }
    qv::scan::ScanFilter* scanner() const { return m_scan; }

public slots:
    void BB_customClick();
    void BB_modifyClick();
    void BB_saveModifyClick();
    void BB_sendDateClick();
    void BB_setupClick();
    void BB_howSendClick();
    void BB_howPayClick();
    void BB_whoSaleClick();
    void BB_helpClick();
    void N_expressClick();
    void N_trackClick();
    void N_addClick();
    void N_deleteClick();
    // the multi-pick, the sale's small dialogs and the customer's sale lines
    // (EditGoodsSalePicks.cpp)
    void N_multiClick();
    void BB_historyClick();
    void BB_batchClick();
    void BB_quickClick();
    void BB_newCustomClick();
    void BB_saveClick();
    void N_addSaledClick();
    void N_modiSaledClick();
    void N_delSaledClick();
    // printing, the after-sale SMS and the copy of the lines
    void BB_previewClick();
    void BB_printClick();
    void BB_savePrintClick();
    void BB_printSetupClick();
    void lblDefaultRPClick();
    void N_smsClick();
    void copySaleLines();
    // receipts, fees and the deduction of a saved sale
    void BB_recieveListClick();
    void BB_feeClick();
    void BB_decClick();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void done(int r) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void buildControls();
    void buildGrid();
    // retailconfig.ini as it is now, its quantity decimals put on the grid
    qv::goods::RetailConfig readConfig();
    void applyLevelDefaults(int level);
    void applyLabels(int level);
    void loadCustomer(int id);
    void loadLastPrices();
    void setLevel(int level);
    void sendDateChanged();
    void totalsChanged();
    void showPaidState();
    void lockHeader(bool locked);
    void showLines(const QString& saleNo);
    // The goods as a line takes it; nothing, with a message, when it cannot be read.
    std::optional<qv::sales::SaleGoods> readGoods(int goodsLibId);
    // The goods the picker hands back; nothing when it was closed without one.
    std::optional<int> pickGoods(const qv::OpenGoodsLibrary& open);
    void putGoodsOnLine(int row, int goodsLibId, int nextColumn);
    bool typedValue(int row, int column, const QString& text);
    void lookUp(int row, int column, const QString& text);
    void ellipsis(int row, int column);
    void scanned(const QString& code);
    void lineEdited(int row, const QString& field);
    void failLookUp(int row, const QString& text);
    void multiPick();
    // the save's pieces
    void addToPickLists();
    void showStoredChecks(const QString& saleNo);
    void reloadSavedSale(int goToSlaveId);
    void openLineEditor(bool append);
    void showFees(const QString& saleNo);
    // the style box from BillStyle.ini, keeping the position shown
    void loadBillStyles();
    // the template of the style shown
    QString styleTemplate() const;
    bool printBill(int how);
    QWidget* m_change = nullptr;   // the change calculator, shown after a paid save
    int m_slaveId = -1;            // handed back by the line editor

    struct Controls;
    std::unique_ptr<Controls> d;
    std::unique_ptr<qv::sales::SaleLines> m_lines;
    qv::scan::ScanFilter* m_scan = nullptr;
    bool m_new = false;
    bool m_return = false;
    bool m_stored = false;
    // the header's unlocked part as loaded or last saved: "保存修改" writes what differs
    qv::sales::SaleHeaderEdit m_loadedHeader;
    bool m_headerEditing = false;
    bool m_filling = false;       // a goods is being set by code: no typed look-ups
    bool m_lookingUp = false;
    bool m_goodsNoFound = false;  // a goods was just set from column 1: column 2 jumps to 5
    bool m_rcvMoneyChanged = false;
    int m_customId = -1;          // -1: no customer loaded
};
