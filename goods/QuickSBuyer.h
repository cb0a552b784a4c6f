#pragma once
// The quick provider picker "快速选择供应商": finds a provider by the pinyin initials
// of its name or by part of its number, as the user types.
#include "ProviderRules.h"

#include <QDialog>
#include <memory>

class TFQuickSBuyer : public QDialog {
    Q_OBJECT
public:
    explicit TFQuickSBuyer(QWidget* parent = nullptr);
    ~TFQuickSBuyer() override;

    // The GProviderID of the current shown row; -1 when nothing is shown or current.
    int GetSelectID() const;
    int shownCount() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void filterChanged(const QString& text);
    struct Controls;
    std::unique_ptr<Controls> d;
    std::vector<qv::goods::QuickProvider> m_all;
};
