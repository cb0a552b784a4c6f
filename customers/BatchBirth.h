#pragma once
// "批量修改生日": the maintenance window's customers without a birthday reminder in
// one grid, their birthdays filled from ID-card numbers when it opens (written back
// at once, in one transaction), the lunar and solar birthdays kept in step while
// the user edits, a reminder kind and days ahead for every row, and the save of the
// rows with one birthday event each (BatchBirthRules.h). Opened modally by the
// maintenance window; Accepted after a save. A user denied L2 changes nothing here.
#include "CustomerQuery.h"

#include <QDialog>
#include <memory>

namespace qv::grid {
class EditModel;
class GridView;
} // namespace qv::grid

class TFBatchBirth : public QDialog {
    Q_OBJECT
public:
    explicit TFBatchBirth(QWidget* owner = nullptr);
    ~TFBatchBirth() override;
    // Lists the filter's customers without a birthday reminder, writes the ID-card
    // and lunar fills back, and goes to the first row. Called once before showing.
    void setBirthSql(const qv::customers::CustomerFilter& filter, const qv::customers::DirectoryTree& tree);
    qv::grid::EditModel* editModel() const;
    qv::grid::GridView* grid() const;

public slots:
    void allSolarClick();
    void allLunarClick();
    void aheadDaysClick();
    void BB_saveClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void cellEdited(int row, const QString& field);
    void idCardTyped(int row);
    void solarTyped(int row);
    void lunarTyped(int row);
    void setBirth(int row, const QDate& birthday);
    void setLunar(int row, const QDate& birthday);
    void setForEveryBirthday(const QString& field, const QVariant& value);
    void showCount();

    struct Controls;
    std::unique_ptr<Controls> d;
    qv::customers::SqlText m_statement;
    bool m_saved = false;
    bool m_lookOnly = false;
};
