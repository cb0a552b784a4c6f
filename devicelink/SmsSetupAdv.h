#pragma once
// The advanced settings of group sending "短信群发高级设置": carrier query messages
// that the runs over the phone app insert after every NUM messages, kept in
// smsadvsetup.ini (section SMSADVSETUP).
#include <QDialog>
#include <QString>
#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;

class TFSmsSetupAdv : public QDialog {
    Q_OBJECT
public:
    explicit TFSmsSetupAdv(QWidget* parent = nullptr);

    void BB_saveClick();
    void BB_clearClick();

    static QString settingsFile();

private:
    // the controls, found by their object names from outside (edtNo1..9, edtSms1..9)
    QCheckBox* chkUsed = nullptr;
    QLineEdit* edtInteval = nullptr;
    std::array<QLineEdit*, 9> edtNo{};
    std::array<QLineEdit*, 9> edtSms{};
    QPushButton* BB_save = nullptr;
    QPushButton* BB_close = nullptr;
    QPushButton* BB_clear = nullptr;
};
