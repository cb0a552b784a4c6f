#pragma once
// "导出Excel": asks how a list is exported. It only returns the choice ("快速导出"
// or "慢速导出", and whether sales and contact records go into the memo column);
// the exporting list does the work.
#include <QDialog>

#include <memory>

class TFExpExcelType : public QDialog {
    Q_OBJECT
public:
    explicit TFExpExcelType(QWidget* owner = nullptr);
    ~TFExpExcelType() override;

    // The memo choice can be ticked only when the opener offers it.
    void setMemoEnabled(bool on);
    bool quick() const;  // rbQuick
    bool memo() const;   // chkMemo, ticked and enabled

private:
    struct Controls;
    std::unique_ptr<Controls> d;
    bool m_memoOffered = false; // the memo column may be exported (setMemoEnabled)
};
