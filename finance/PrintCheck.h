#pragma once
// The cheque window "打印支票": the amount with its capitals, the issue date with
// its capitals, payee and purpose with their pick lists (Checkskr.ini, Checkuse.ini),
// then the filled cheque form (支票模板.dot, made from primarycheck.dot when
// missing) in the preview captioned "支票模板". Shown modally by its opener.
#include "FormPrintRules.h"

#include <QDialog>
#include <memory>

class TFPrintCheck : public QDialog {
    Q_OBJECT
public:
    explicit TFPrintCheck(QWidget* parent = nullptr);
    ~TFPrintCheck() override;

    // What the window holds.
    qv::finance::ChequeInput input() const;

public slots:
    // "准备打印": the form made when missing, filled and previewed. False when
    // nothing was shown.
    bool BB_printClick();
    void BB_editClick();
    void lblGivewhoClick();
    void lblUseClick();

private:
    void amountChanged();
    void dateChanged();

    struct Controls;
    std::unique_ptr<Controls> d;
};
