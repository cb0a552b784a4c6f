#pragma once
// The goods multi-pick "多选商品": the whole goods library in memory (sales/MTBatchRules),
// the type tree, the search box and two lists: every goods shown (DBGE_list) and
// the goods ticked with their quantities (DBGE_result), which the sale entry turns
// into lines. Opened modally by the sale entry:
//
//     qv::ui::Modal<TFNewMTBatch> pick(this);
//     if (!pick->isLoaded()) return;
//     if (!lastPrices.isEmpty()) pick->setTheHis(lastPrices, false);
//     if (pick.exec()) for (auto [goodsLibId, amount] : pick->picked()) ...
#include "MTBatchRules.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QHash>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace qv::sales::pick {

// One of the two lists over the in-memory goods.
class PickListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int HighlightRole = Qt::UserRole + 1;
    PickListModel(const PickTable* table, bool upper, QObject* parent);

    void setRows(std::vector<int> rows);
    const std::vector<int>& rows() const { return m_rows; }
    int tableRow(int row) const { return m_rows[size_t(row)]; }
    // The list row showing the table row, -1 when not shown.
    int rowOf(int tableRow) const;
    void rowChanged(int row);
    // The last price cells are coloured while the history box is shown.
    void setHistoryShown(bool on) { m_hisShown = on; }
    void setWholesale(bool on) { m_wholesale = on; }
    static QString caption(PickField f);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

private:
    const PickTable* m_table;
    bool m_upper;
    bool m_hisShown = false;
    bool m_wholesale = false;
    std::vector<int> m_rows;
    mutable QHash<int, int> m_rowOf; // table row -> list row, made on demand
};

} // namespace qv::sales::pick

class TFNewMTBatch : public QDialog {
    Q_OBJECT
public:
    explicit TFNewMTBatch(QWidget* parent = nullptr);
    ~TFNewMTBatch() override;

    // False when the goods could not be read (reported already).
    bool isLoaded() const { return m_loaded; }
    // The customer's earlier purchases: goods id -> last price; wholesale prices
    // compared when AIsWholePrice.
    void setTheHis(const QHash<int, double>& AHisList, bool AIsWholePrice);
    // The ticked goods with their quantities in the order they were ticked.
    std::vector<std::pair<int, double>> picked() const;

    const qv::sales::pick::PickTable& table() const { return m_table; }
    qv::sales::pick::PickListModel* listModel() const { return m_list; }
    qv::sales::pick::PickListModel* resultModel() const { return m_result; }

    // The user's actions, as the controls run them.
    void edtAllChange();
    void tickListRow(int row);
    void untickResultRow(int row);
    void typeClicked(QTreeWidgetItem* item);
    void headerClicked(int section, bool add);
    void BB_okClick();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void buildControls();
    void buildTree();
    void showList(std::vector<int> rows, bool byName, const QString& countLabel);
    void runResult();
    void showSortMarks();

    qv::sales::pick::PickTable m_table;
    qv::sales::pick::PickListModel* m_list = nullptr;
    qv::sales::pick::PickListModel* m_result = nullptr;
    QList<qv::sales::pick::PickSortKey> m_sort;
    bool m_loaded = false;
    bool m_isWholePrice = false;
    bool m_historyOffered = false; // the customer's history was given: "只显示历销商品" offered
    bool m_resultRun = false;
    bool m_selectOnClick = true;

    QTreeWidget* TV_ClassLevel = nullptr;
    QLineEdit* edtAll = nullptr;
    QCheckBox* chkAbove = nullptr;
    QCheckBox* chkHis = nullptr;
    QCheckBox* chkInput = nullptr;
    QTableView* DBGE_list = nullptr;
    QTableView* DBGE_result = nullptr;
    QLabel* lblCount = nullptr;
    QLabel* lblResult = nullptr;
    QPushButton* BB_ok = nullptr;
    QPushButton* BB_close = nullptr;
};
