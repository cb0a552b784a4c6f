#pragma once
// TFEditComapny edits the six columns of the shop's own record.
#include "CompanyRecord.h"

#include <QDialog>

#include <memory>

class TFEditComapny : public QDialog {
    Q_OBJECT
public:
    explicit TFEditComapny(QWidget* parent = nullptr);
    ~TFEditComapny() override;

public slots:
    void BB_saveClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    // the controls, found by their object names from outside
    struct Controls;
    std::unique_ptr<Controls> d;

    qv::company::CompanyRecord m_loaded; // the record as the window read it
};

namespace qv::company {
// The untyped openers of TFEditComapny and the about box TFabout.
void registerCompanyOpeners();
} // namespace qv::company
