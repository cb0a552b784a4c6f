#pragma once
// The device and outbox window: alive for the whole run, hidden; holds the device
// links and the SMS outbox.
#include <QString>
#include <QStringList>
#include <QWidget>

class QListWidget;
class QPushButton;
class TOnlineMobileTable;
class TPhoneUdpLink;

class TFSmsState : public QWidget {
    Q_OBJECT
public:
    explicit TFSmsState(QWidget* parent = nullptr);
    ~TFSmsState() override;

    QPushButton* BB_DealSms = nullptr; // "开始发送", disabled while a send loop runs
    QPushButton* BB_stop = nullptr;    // "停止发送"
    QListWidget* LB_result = nullptr;  // result lines of the device work

    // The datagram link to the phone app over the WLAN, and its list of online phones.
    TPhoneUdpLink* PhoneLink = nullptr;
    TOnlineMobileTable& kMT_OnlineMobile();

    void refreshGrid();
    bool GetMobileHandOk() const;
    void HandToMobile();
    bool DirectDialWifi(const QString& AMobileName, const QString& ANum);
    void SetDialupHandle(QObject* ADialFrmHandle);

protected:
    void closeEvent(QCloseEvent* e) override;
};

extern TFSmsState* FSmsState;
