#pragma once
// "客户类型统计": the customers counted per type, trade, city or province,
// optionally only those registered within a date range, as a numbered table with
// a total. Opened modally by the navigation hub, which runs the statistic before
// showing it; it frees itself when it closes.
#include "CustomerStatistics.h"

#include <QDialog>

#include <memory>

class TFStateCustomType : public QDialog {
    Q_OBJECT
public:
    explicit TFStateCustomType(QWidget* owner = nullptr);
    ~TFStateCustomType() override;

    // The kind chosen by the radio buttons.
    qv::customers::StatKind kind() const;
    // The result shown.
    const qv::customers::StatResult& result() const { return m_result; }

public slots:
    // "统计(&S)": runs the statistic with the wait cursor.
    void btnStatClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void showResult();
    void syncFooter();
    qv::customers::StatResult m_result;
    struct Controls;
    std::unique_ptr<Controls> d;
};
