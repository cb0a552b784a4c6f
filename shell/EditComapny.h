#pragma once
// TFEditComapny edits the six columns of the shop's own record.
#include "CompanyRecord.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

class TFEditComapny : public QDialog {
    Q_OBJECT
public:
    explicit TFEditComapny(QWidget* parent = nullptr);

    QLineEdit* DBE_CompanyName = nullptr;
    QLineEdit* DBE_CompanyTel = nullptr;
    QLineEdit* DBE_CompanyFax = nullptr;
    QLineEdit* DBE_StrDef1 = nullptr;
    QLineEdit* DBE_CompanyAddress = nullptr;
    QLineEdit* DBE_CompanyRemark = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_close = nullptr;

public slots:
    void BB_saveClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    qv::company::CompanyRecord m_loaded; // the record as the window read it
};

namespace qv::company {
// The untyped openers of TFEditComapny and the about box TFabout.
void registerCompanyOpeners();
} // namespace qv::company
