#pragma once
// "按企业管理客户": the companies of each directory with their number of customers,
// and the customers of the chosen company, which can be added, edited and deleted
// here. Opened modally by the navigation hub; it frees itself when it closes.
#include "CompanyRules.h"

#include <QDialog>
#include <QList>

#include <memory>

namespace qv::grid {
class GridView;
}

class TFCompanyUser : public QDialog {
    Q_OBJECT
public:
    explicit TFCompanyUser(QWidget* owner = nullptr);
    ~TFCompanyUser() override;

    // The company rows shown, in their order.
    const QList<qv::customers::CompanyRow>& companies() const { return m_companies; }
    qv::grid::GridView* customerGrid() const;
    // The directory name of the company row chosen last.
    QString currentDirectoryName() const { return m_nodeName; }

public slots:
    void BB_searchClick();
    void BB_clearClick();
    void BB_addClick();
    void BB_editClick();
    void BB_deleteClick();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void openCompanies(const QString& filter);
    void showCompanies(QList<qv::customers::CompanyRow> rows);
    void companyChosen(int row);
    // After a customer or directory notice: the companies, their directories and
    // counts read again, the company chosen kept (else the row at its place), and its
    // customers read again keeping the current one.
    void companiesChanged();
    void reloadCustomers();
    void applyRights();

    QList<qv::customers::CompanyRow> m_companies;
    QString m_filter; // the company text of the last search
    int m_companyRow = -1;
    bool m_relisting = false; // the company rows are replaced: choosing none lists nothing
    QString m_nodeName;
    bool m_layoutChanged = false;
    bool m_closing = false;
    struct Controls;
    std::unique_ptr<Controls> d;
};
