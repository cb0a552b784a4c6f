#pragma once
// The shop's own record (S_CompanyName, one row): its name is the title of the
// main window and stands on printed bills. TFEditComapny edits the six columns;
// the rules below read and save the row.
#include <QDialog>
#include <QSqlDatabase>
#include <QString>

class QLineEdit;
class QPushButton;

namespace qv::company {

struct CompanyRecord {
    QString name, tel, fax, email, address, remark;
    bool operator==(const CompanyRecord&) const = default;
};

// The row; all empty when the table has none. Throws qv::db::DbError.
CompanyRecord read(const QSqlDatabase& db);
// Writes the row in one transaction, inserting it when the table has none.
// Throws qv::db::DbError.
void save(const QSqlDatabase& db, const CompanyRecord& r);

} // namespace qv::company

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
};

namespace qv::company {
// The untyped openers of TFEditComapny and the about box TFabout.
void registerCompanyOpeners();
} // namespace qv::company
