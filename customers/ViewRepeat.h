#pragma once
// The duplicate finder "重复记录列表": every customer sharing a mobile number, a
// name with a telephone number, a name, a telephone number or an e-mail address
// with another one (CustomerMaintenance.h RepeatKind), to delete the surplus,
// open them in the editor or move the whole list to another directory. The
// maintenance window runs it modally; the result is Accepted after any delete run,
// move or saved edit, whose change notices every open list follows.
#include "CustomerMaintenance.h"
#include "GridKit.h"

#include <QDialog>

#include <memory>

namespace qv {
class ChangeWatch;
}

class TFViewRepeat : public QDialog {
    Q_OBJECT
public:
    explicit TFViewRepeat(QWidget* owner = nullptr);
    ~TFViewRepeat() override;

    // A kind's radio button: its statement, sort and record count.
    void showKind(qv::customers::RepeatKind kind);
    qv::customers::RepeatKind kind() const { return m_kind; }
    void deleteClick();
    void viewClick();
    void moveAllClick();

    qv::grid::GridView* grid() const;
    qv::grid::SqlPageModel* model() const;
    int result() const { return m_result; }

protected:
    void done(int r) override;

private:
    void countRows();
    void updateMenu();
    QList<int> listedIds() const;

    qv::customers::RepeatKind m_kind = qv::customers::RepeatKind::Mobile;
    int m_result = QDialog::Rejected;
    qv::ChangeWatch* m_changes = nullptr;
    struct Controls;
    std::unique_ptr<Controls> d;
};
