#pragma once
// "单位名称查询": the company names already on file, so that a further contact of
// a known company gets exactly the same name. Opened modally by the customer
// editor (its company button, or after the company box was left when similar
// names exist); "选中" closes with Accepted and the chosen name, which the
// opening hands back. It frees itself when it closes.
#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class TFSearchCompany : public QDialog {
    Q_OBJECT
public:
    explicit TFSearchCompany(QWidget* owner = nullptr);
    ~TFSearchCompany() override;

    // The text of the name box (the editor's company before "查询").
    void setSearchText(const QString& text);
    // Lists the names on file that are like the typed one (instead of a search).
    void ListSameCompany(const QString& company);
    // The names listed, in order.
    QStringList names() const;
    // The name chosen by "选中", empty before.
    QString chosen() const { return m_chosen; }

public slots:
    void BB_searchClick();
    void BB_selectClick();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void showNames(const QStringList& names);
    std::function<QStringList()> m_lister; // what the list shows: the last search
    QString m_chosen;
    struct Controls;
    std::unique_ptr<Controls> d;
};
