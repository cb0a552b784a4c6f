#pragma once
// "下载短信息": fetches the SMS of the phone app over the WLAN for a chosen period and
// adds the ones not yet stored to the received SMS (telephony/SmsDownload).
#include "PhoneDownloadDialog.h"

class TFDownFlexSms : public TPhoneDownloadDialog {
    Q_OBJECT
public:
    explicit TFDownFlexSms(QWidget* parent = nullptr);
    ~TFDownFlexSms() override;

private:
    void download() override;
};
