#pragma once
// "下载短信息": fetches the SMS of the phone app over the WLAN for a chosen period and
// adds the ones not yet stored to the received SMS (telephony/SmsDownload).
#include <QDialog>
#include <memory>

class TFDownFlexSms : public QDialog {
    Q_OBJECT
public:
    explicit TFDownFlexSms(QWidget* parent = nullptr);
    ~TFDownFlexSms() override;

    // The caller's integer: -1 at once; the chosen phone kind's index (0) once a
    // download was started, the window then closing with OK.
    void setSelectPointer(int* selectIndex);
    // The window's result: the chosen phone kind's index, -1 when no download started.
    int chosenKind() const { return m_chosen; }

private:
    void BB_startClick();
    void download();

    struct Controls;
    std::unique_ptr<Controls> d;
    int* m_select = nullptr;
    int m_chosen = -1;
};
