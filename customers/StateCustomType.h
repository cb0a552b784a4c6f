#pragma once
// "客户类型统计": the customers counted per type, trade, city or province,
// optionally only those registered within a date range, as a numbered table with
// a total. Opened modally by the navigation hub, which runs the statistic before
// showing it; it frees itself when it closes.
#include "CustomerStatistics.h"

#include <QDate>
#include <QDialog>

#include <memory>
#include <optional>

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
    void runStat(); // the statistic of m_run, when there was one
    void showResult();
    void syncFooter();
    qv::customers::StatResult m_result;
    struct Run {
        qv::customers::StatKind kind;
        QDate from, to;
    };
    std::optional<Run> m_run; // what the user ran last
    struct Controls;
    std::unique_ptr<Controls> d;
};
