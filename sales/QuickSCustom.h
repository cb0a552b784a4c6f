#pragma once
// The quick customer chooser "快速选择客户" of the sale entry: the customers held in
// memory (customers/QuickTable, one table kept between openings), filtered as the
// user types pinyin initials or a customer number; Enter or a double click chooses.
//
//     qv::ui::Modal<TFQuickSCustom> quick;
//     if (quick.exec() && quick && quick->GetSelectID() > 0) SetCustomId(...);
#include "QuickTable.h"

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QTableView;

class TFQuickSCustom : public QDialog {
    Q_OBJECT
public:
    explicit TFQuickSCustom(QWidget* parent = nullptr);
    ~TFQuickSCustom() override;

    // The CUSTOMID of the current row of the match list; -1 when none.
    int GetSelectID() const;
    // The search text changed.
    void edtPYChange();
    qv::quick::ListModel* kmt_List() const { return m_list; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::shared_ptr<const qv::quick::Table> m_all;
    qv::quick::ListModel* m_list = nullptr;
    QLineEdit* edtPY = nullptr;
    QTableView* DBGridEh1 = nullptr;
    QLabel* lblCount = nullptr;
};
