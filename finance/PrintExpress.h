#pragma once
// The waybill window "打印快递单": the sender's eight boxes (remembered in
// Shipper.xml, written only when the user changed one), the receiver's eight
// (setSjr, or "重新选择客户" through the customer list as a picker), the courier's
// form chosen from 快递单/ (remembered in ExpressD.ini), then the filled form in the
// preview, captioned with the form's name. Shown modally by its opener.
#include "FormPrintRules.h"

#include <QDialog>
#include <memory>

class TFPrintExpress : public QDialog {
    Q_OBJECT
public:
    explicit TFPrintExpress(QWidget* parent = nullptr);
    ~TFPrintExpress() override;

    // The receiver: name, destination, province, city, address, company, phone, mobile.
    Q_INVOKABLE void setSjr(const QString& aSjrxm, const QString& aMdd, const QString& aSjsf, const QString& aSjcs,
                            const QString& aSjdz, const QString& aSjdwmc, const QString& aSjrdh, const QString& aSjrsj);
    // Opened from the hub: the button "重新选择客户" shows.
    void showSelectCustomer(bool on);

    // The form's values of the sixteen boxes, by field name.
    qv::print::FormValues values() const;
    bool senderChanged() const;
    // Fills the template list again, keeping the choice when it is still there.
    void refreshTemplates();
    QString chosenTemplate() const;

public slots:
    // "准备打印": the checks, the sender saved when changed, then the preview.
    // False when a check refused or nothing could be shown.
    bool BB_printClick();
    void BB_editClick();
    void BB_selectClick();
    void N_deleteClick();

private:
    struct Controls;
    std::unique_ptr<Controls> d;
};
