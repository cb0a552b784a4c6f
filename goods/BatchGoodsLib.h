#pragma once
// "批量修改商品信息": the goods of one type, or all goods, in an editable grid; the
// edits stay pending until "保存(&S)" writes them in one transaction.
#include <QDialog>
#include <memory>

namespace qv::grid {
class EditModel;
}

class TFBatchGoodsLib : public QDialog {
    Q_OBJECT
public:
    explicit TFBatchGoodsLib(QWidget* parent = nullptr);
    ~TFBatchGoodsLib() override;
    // A type's own goods, or all goods for -1.
    void SetADOSql(int iTypeID);
    qv::grid::EditModel* editModel() const;

public slots:
    void BB_saveClick();
    void addRow();
    void deleteCurrentRow();
    void done(int r) override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void showCount();
    struct Controls;
    std::unique_ptr<Controls> d;
    int m_typeId = -1;
    bool m_layoutChanged = false;
    bool m_closing = false;
};
