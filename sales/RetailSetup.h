#pragma once
// The sale defaults window "零售和批发默认设置": retailconfig.ini and the after-sale
// SMS template. Opened modally by the sale entry; Accepted once both files were
// written, after which the sale entry reloads its defaults.
#include "RetailConfig.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TFRetailSetup : public QDialog {
    Q_OBJECT
public:
    explicit TFRetailSetup(QWidget* parent = nullptr);

    // Shows the walk-in customer: the name of the customer with that id, or an
    // empty name for an empty or unknown id.
    Q_INVOKABLE void SetCustomId(const QString& sId);

    // The bill style names: BillStyle.ini's non-empty Style1..Style8 texts when the
    // file exists, else the built-in five.
    static QStringList billStyles(const QString& folder);

public slots:
    void BB_okClick();
    void SB_customClick();

private:
    // the controls, found by their object names from outside
    QComboBox* cbRetailStyle = nullptr;
    QLineEdit* edtRetailSend = nullptr;
    QLineEdit* edtRetailPay = nullptr;
    QComboBox* cbWholeStyle = nullptr;
    QLineEdit* edtWholeSend = nullptr;
    QLineEdit* edtWholePay = nullptr;
    QComboBox* cbAmountDec = nullptr;
    QCheckBox* chkProfit = nullptr;
    QLineEdit* edtCustomName = nullptr;
    QLineEdit* edtCustomId = nullptr;
    QPushButton* SB_custom = nullptr;
    QCheckBox* chkUseSms = nullptr;
    QComboBox* cbNameType = nullptr;
    QPlainTextEdit* memoTemplate = nullptr;
    QPushButton* BB_restore = nullptr;
    QCheckBox* chkUseTitle = nullptr;
    QCheckBox* chkHowSend = nullptr;
    QLineEdit* edtHowSend = nullptr;
    QCheckBox* chkHowPay = nullptr;
    QLineEdit* edtHowPay = nullptr;
    QCheckBox* chkWhoSale = nullptr;
    QLineEdit* edtWhoSale = nullptr;
    QCheckBox* chkContractNo = nullptr;
    QLineEdit* edtContractNo = nullptr;
    QCheckBox* chkVoiceDate = nullptr;
    QLineEdit* edtVoiceDate = nullptr;
    QPushButton* BB_ok = nullptr;
    QPushButton* BB_close = nullptr;

    void build();
    void load();
    qv::goods::RetailConfig collect() const;
    // the files as read and the window as shown when it opened: a save writes only what
    // was changed, while the files still hold it (another counter's save)
    qv::goods::RetailSettings m_stored, m_shown;
};
