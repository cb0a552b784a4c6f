#pragma once
// "批量修改客户资料": the customers of the maintenance window's filter in one
// editable grid (the grid kit's editing); the edited cells stay pending until
// "保存(&S)" writes them in one transaction (BatchEditRules.h). Opened modally by
// the maintenance window with its current filter; Accepted after a save, and the
// window then reloads its list. A user denied L2 sees the grid read-only.
#include "CustomerQuery.h"

#include <QDialog>
#include <memory>

namespace qv::grid {
class EditModel;
class GridView;
} // namespace qv::grid

class TFBatchEdit : public QDialog {
    Q_OBJECT
public:
    explicit TFBatchEdit(QWidget* owner = nullptr);
    ~TFBatchEdit() override;
    // Lists the filter's customers (a directory, or all; the directories as the opener read them);
    // called once before showing.
    void SetAdoSql(const qv::customers::CustomerFilter& filter, const qv::customers::DirectoryTree& tree);
    qv::grid::EditModel* editModel() const;
    qv::grid::GridView* grid() const;

public slots:
    void BB_saveClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void showCount();
    struct Controls;
    std::unique_ptr<Controls> d;
};
