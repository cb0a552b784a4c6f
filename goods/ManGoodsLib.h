#pragma once
// The goods library "商品库管理": the type tree, the searchable goods list with its
// colours and sums, the upkeep of goods types and goods; also the goods picker of
// the stock-in and sale windows (see OpenGoodsLibrary in shell/GoodsOpenings.h).
#include "BarcodeScanner.h"
#include "GoodsOpenings.h"

#include <QDialog>
#include <memory>

class QModelIndex;

namespace qv {
class ChangeWatch;
}

class TFManGoodsLib : public QDialog {
    Q_OBJECT
public:
    explicit TFManGoodsLib(QWidget* parent = nullptr);
    ~TFManGoodsLib() override;

    // A list of the opener's (the boxes are not looked at), sorted by number and name.
    void DoGoodsQuery(const qv::GoodsFilter& filter);
    // One row selectable.
    void DisMultRows();
    // Makes the first goods with that number current.
    void MyLocateRec(const QString& sKeyID);
    // Shows the sum footer.
    void ShowStockGroup();
    // Presets the name, number and pinyin boxes.
    void presetBoxes(const QString& name, const QString& goodsNo, const QString& py);
    // The chosen type: -1 for all types.
    int chosenTypeId() const { return m_typeId; }
    // As a picker a pick closes it with the goods; otherwise a double click edits.
    void setPicker(bool on) { m_picker = on; }
    bool picked() const { return m_picked; }
    int pickedGoodsLibId() const { return m_pickedId; }
    struct Picked {
        QString name, no, size;
    };
    Picked pickedGoods() const { return m_pickedGoods; }
    qv::scan::ScanFilter* scanner() const { return m_scan; }
    // What follows an import: empty stock 0, the pinyin filled, the list and counts again.
    void afterImport();
    // Selects the tree node of a type (0: the root) and lists its goods as a click does.
    void clickType(int typeId);

public slots:
    void btnSearchClick();
    void btnClearClick();
    void BB_addClick();
    void BB_editClick();
    void BB_deleteClick();
    void BB_exportClick();
    void N_addTypeClick();
    void N_editTypeClick();
    void N_deleteTypeClick();
    void N_moveClick();
    void N_fillPinyinClick();
    void N_resetLayoutClick();
    void N_greenOnlyClick();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    qv::ChangeWatch* m_changes = nullptr;
    void buildTree(int selectId);
    void recount();
    void reloadAndRecount();
    void treeClicked(const QModelIndex& index);
    void runFilter(const qv::GoodsFilter& f, bool focusGrid);
    qv::GoodsFilter boxFilter() const;
    void pickRow(int row);
    void editGoods(int goodsLibId);
    void scanned(const QString& code);
    void applyRights();
    void updateMenus();
    QList<int> markedIds() const;
    void askProfitChk();

    struct Controls;
    std::unique_ptr<Controls> d;
    qv::scan::ScanFilter* m_scan = nullptr;
    int m_typeId = -1;
    bool m_picker = false;
    bool m_picked = false;
    int m_pickedId = -1;
    Picked m_pickedGoods;
    bool m_profitChk = false;
    bool m_profitAsked = false; // the cost question of this opening was asked
    bool m_layoutChanged = false;
    bool m_closing = false;
    bool m_pyLoaded = false;
};
