#pragma once
// The memo query "备忘记事查询": the memos of every customer, filtered by the top
// panel; a double click opens the memo, "导出(&E)" writes the list to a file. It
// runs its query when created and frees itself when closed.
#include "HistoryListKit.h"

#include <QDialog>
#include <QSqlDatabase>

class QLabel;
namespace qv {
class ChangeWatch;
}
class QLineEdit;
class QPushButton;

class TFSearchRemark : public QDialog {
    Q_OBJECT
public:
    explicit TFSearchRemark(QWidget* parent = nullptr);

    qv::history::RemarkFilter filter() const;

public slots:
    void BB_findClick();
    void BB_clearQueryClick();
    void DBGEh_hisDblClick();
    void BB_reportClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    // the controls, found by their object names from outside
    qv::history::DateRangeBox dates;
    QLineEdit* edtCompany = nullptr;
    QLineEdit* edtCustomName = nullptr;
    QLineEdit* edtCity = nullptr;
    QLineEdit* edtProvince = nullptr;
    QLineEdit* edtAddress = nullptr;
    QLineEdit* edtPhone = nullptr;
    QLineEdit* edtSubject = nullptr;
    QLineEdit* edtContent = nullptr;
    QList<qv::history::ShortcutButton> shortcuts;
    QPushButton* BB_find = nullptr;
    QPushButton* BB_clearQuery = nullptr;
    qv::grid::GridView* DBGEh_his = nullptr;
    QLabel* lblCount = nullptr;
    QPushButton* BB_report = nullptr;
    QPushButton* BitBtn1 = nullptr;

    QSqlDatabase m_db;
    qv::ChangeWatch* m_changes = nullptr;
    bool gGLChanged = false;
    bool m_closing = false;
};
