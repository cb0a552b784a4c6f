#pragma once
// "自定义字段查询": criteria on the nine user fields, the age by birthday, the
// service end date and the home address, added to the criteria of the customer
// list's query panel. The list hands the dialog its panel as a filter; "查询"
// hands the finished filter back (TFSearchPerson::setFieldFilter) and accepts.
#include "CustomerQuery.h"

#include <QDialog>

#include <memory>

class TFSearchField : public QDialog {
    Q_OBJECT
public:
    explicit TFSearchField(QWidget* owner = nullptr);
    ~TFSearchField() override;

    // The list's panel criteria the dialog's own are added to.
    void setBaseFilter(const qv::customers::CustomerFilter& f);
    // The finished filter, after "查询" succeeded.
    const qv::customers::CustomerFilter& filter() const { return m_filter; }

public slots:
    void BQueryClick();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool readAge(int which, std::optional<int>& out);

    qv::customers::CustomerFilter m_base;
    qv::customers::CustomerFilter m_filter;
    struct Controls;
    std::unique_ptr<Controls> d;
};
