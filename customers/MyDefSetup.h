#pragma once
// "自定义字段设置": the nine user fields in an editable table: the default name
// (read-only), the label shown and whether the field shows. Changes stay pending
// until "保存(&S)", which checks that the shown fields run unbroken from the first
// and writes every row in one transaction; the window then closes, Accepted.
#include "CustomerSettings.h"

#include <QDialog>

#include <memory>

class TFMyDefSetup : public QDialog {
    Q_OBJECT
public:
    explicit TFMyDefSetup(QWidget* owner = nullptr);
    ~TFMyDefSetup() override;

public slots:
    void BB_saveClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QList<qv::customers::UserFieldRow> m_rows;
    struct Controls;
    std::unique_ptr<Controls> d;
};
