#pragma once
// The number-list window "导入号码群发短信": one text for a pasted or imported list
// of numbers, one a line.
#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TFTxtSms : public QDialog {
    Q_OBJECT
public:
    explicit TFTxtSms(QWidget* owner = nullptr);
    ~TFTxtSms() override;

    QLabel* ST_showNum = nullptr;
    QPushButton* BB_smsLib = nullptr;
    QPlainTextEdit* M_sms = nullptr;
    QPlainTextEdit* M_mobileNoList = nullptr;
    QPushButton* BB_import = nullptr;
    QLabel* L_count = nullptr;
    QPushButton* BB_ok = nullptr;

    void BB_importClick();
    void BB_okClick();
    // Loads a text file of the system code page into the list.
    bool loadList(const QString& fileName);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void selectLine(int line);
};
