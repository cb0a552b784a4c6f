#pragma once
// The lines of one sale as a read-only frame (the sale list's row preview): the
// customer and date labels the list sets, and the lines with the sale entry's
// columns from "序号" to "备注", "总计" and the sums of quantity, amount and points.
#include <QWidget>

class QLabel;

namespace qv::grid {
class GridView;
}

class TfrmSaleDetail : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSaleDetail(QWidget* parent = nullptr);
    // Shows the lines of sale sId; their number in recCount.
    void EditState(const QString& sId, int& recCount);
    // The heading: the customer and the date line the list shows.
    void setHeading(const QString& customer, const QString& dateLine);
    qv::grid::GridView* grid() const { return DBGE_Slave; }

private:
    QLabel* lblCustomShow = nullptr;
    QLabel* lblSaleDate = nullptr;
    qv::grid::GridView* DBGE_Slave = nullptr;
};
