#pragma once
// The stock-in bill entry "商品入库登记": the header of a bill from one provider and
// its lines in the line grid, with the goods look-ups, the bar-code scanner and the
// user's cost rule; the save (goods/GoodsBuyRules) stores the bill, raises the stock
// and sets the goods' prices in one transaction, then the window shows the saved bill
// and prints it through BuyBill.rmf.
#include "BarcodeScanner.h"
#include "BuyBillRules.h"
#include "GoodsOpenings.h"

#include <QDialog>
#include <memory>

namespace qv::grid {
class LineGrid;
}
namespace qv {
class ChangeWatch;
}

class TFEditGoodsBuy : public QDialog {
    Q_OBJECT
public:
    explicit TFEditGoodsBuy(QWidget* parent = nullptr);
    ~TFEditGoodsBuy() override;

    // Prepares a new bill: date now, paid by DefaultBuy.ini, the user, the number
    // forecast, one empty line, the cost rule of costconfig.ini.
    void BuyAppend();
    // Shows the saved bill buyNo: header locked, lines read-only, print, "修改" and
    // "付款明细" on.
    // False when the bill could not be read (the reason was shown) or is gone: the
    // opener closes the window rather than leave an empty one open.
    bool EditState(const QString& userTableId);
    // A provider handed in (the provider list in pick mode, the quick picker, the opener).
    void SetProviderId(const QString& sId);

    // Whether anything was stored while the window was open (its result).
    bool stored() const { return m_stored; }
    // The bill's number (the forecast while new).
    QString buyNo() const;
    bool isNew() const { return m_new; }
    int costRule() const { return m_costRule; }
    qv::scan::ScanFilter* scanner() const { return m_scan; }
    qv::grid::LineGrid* lineGrid() const;

public slots:
    void BB_saveClick();
    void BB_previewClick();
    void BB_printClick();
    void BB_printSetupClick();
    void BB_providerClick();
    void BB_quickClick();
    void BB_payDateClick();
    void N_addClick();
    void N_deleteClick();
    void BB_modifyClick();
    void BB_saveModifyClick();
    void BB_payListClick();
    void N_appendSavedClick();
    void N_modifySavedClick();
    void N_deleteSavedClick();

protected:
    bool event(QEvent* e) override;
    void done(int r) override;

private:
    void buildControls();
    void loadProviders();
    void selectProvider(int id);
    int chosenProviderId() const;
    void setCostRule(int rule);
    // False when the goods is gone or unreadable (the user was told, the line unchanged).
    bool putGoodsOnLine(int row, int goodsLibId);
    bool typedLookUp(int row, int column, const QString& text);
    // True when a goods went on the line.
    bool lookUpNumber(int row, const QString& text);
    bool lookUpName(int row, const QString& text);
    // The goods picked in the goods library, -1 when none.
    int pickGoods(const qv::OpenGoodsLibrary& open);
    void ellipsis(int row, int column);
    void scanned(const QString& code);
    void lineEdited(int row, const QString& field);
    void recomputeLine(int row);
    void totalsChanged();
    void paidDateChanged();
    void showSaved(const QString& no);
    void loadSavedHeader(const QString& no);
    void loadSavedLines(const QString& no, int currentSlaveId);
    void lockHeader(bool locked);
    void openLineEditor(bool append);
    void setPriceDecimals(int decimals);
    void failLookUp(int row, const QString& text);

    struct Controls;
    std::unique_ptr<Controls> d;
    qv::scan::ScanFilter* m_scan = nullptr;
    qv::ChangeWatch* m_providerWatch = nullptr; // the provider box follows the providers' notices
    bool m_new = false;
    bool m_stored = false;
    // the saved bill's header as loaded or last saved: "保存修改" writes what differs
    qv::goods::BuyBillHeader m_loadedHeader;
    bool m_filling = false;     // a picker is filling a line: no typed look-ups
    bool m_lookingUp = false;   // a typed look-up runs (the cell's editor commits again)
    int m_costRule = 1;
    int m_priceDec = 2;
    bool m_headerEditing = false; // "修改" unlocked the saved header
    QString m_paidText;         // the saved bill's paid date as stored
    int m_providerId = -1;      // last handed in
};
