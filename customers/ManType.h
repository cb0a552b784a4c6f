#pragma once
// "维护客户类型": the customer types in a list, with their record dialog
// TFEditType for adding and changing and a delete of the selected rows. Its
// result is Accepted when a type was added, changed or deleted.
#include <QDialog>

#include <memory>

namespace qv::grid {
class GridView;
}

class TFManType : public QDialog {
    Q_OBJECT
public:
    explicit TFManType(QWidget* owner = nullptr);
    ~TFManType() override;

    qv::grid::GridView* grid() const;

public slots:
    void BB_addClick();
    void BB_editClick();
    void BB_deleteClick();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void reload();
    bool m_changed = false;
    struct Controls;
    std::unique_ptr<Controls> d;
};
