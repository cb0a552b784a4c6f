#pragma once
// The number-list window "导入号码群发短信": one text for a pasted or imported list
// of numbers, one a line.
#include <QDialog>
#include <QString>

#include <memory>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TFTxtSms : public QDialog {
    Q_OBJECT
public:
    explicit TFTxtSms(QWidget* owner = nullptr);
    ~TFTxtSms() override;

    void BB_importClick();
    void BB_okClick();
    // Loads a text file of the system code page into the list.
    bool loadList(const QString& fileName);

protected:
    void showEvent(QShowEvent* e) override;

private:
    struct Controls; // ST_showNum, BB_smsLib, M_sms, M_mobileNoList, BB_import, L_count, BB_ok
    std::unique_ptr<Controls> d;
    void selectLine(int line);
};
