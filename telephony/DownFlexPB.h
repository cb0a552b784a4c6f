#pragma once
// "下载手机通讯录": fetches the contacts of the phone app over the WLAN, keeps them in
// zdownpb.xml and pbclientxml.xml, and opens the import into the customers
// ("TFImportNokiaPB") with them.
#include "PhoneContacts.h"

#include "PhoneDownloadDialog.h"

class TFDownFlexPB : public TPhoneDownloadDialog {
    Q_OBJECT
public:
    explicit TFDownFlexPB(QWidget* parent = nullptr);
    ~TFDownFlexPB() override;

private:
    void download() override;
};
