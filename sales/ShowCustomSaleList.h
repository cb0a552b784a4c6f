#pragma once
// One customer's sale lines "显示销售明细" (a double click on the sale entry's
// background): every line the customer bought, newest sale first, with the sums
// of quantity and amount, filtered by goods name or number. Modeless, stays on top,
// frees itself when closed.
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::grid {
class GridView;
}

class TFShowCustomSaleList : public QWidget {
    Q_OBJECT
public:
    explicit TFShowCustomSaleList(QWidget* parent = nullptr);
    // Loads the customer's lines; the caption names the customer.
    void setCustomSaleList(int ACustomId, const QString& ACustomName);
    // "快速查找(&F)": the name and number boxes' texts.
    void BB_findClick();
    qv::grid::GridView* grid() const { return DBGE_list; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void runQuery(const QString& name, const QString& number);

    int FCustomId = -1;
    QString m_name, m_number; // the search the list shows
    qv::grid::GridView* DBGE_list = nullptr;
    QComboBox* cbbE_name = nullptr;
    QLineEdit* E_No = nullptr;
    QPushButton* BB_find = nullptr;
    QLabel* lblCount = nullptr;
};
