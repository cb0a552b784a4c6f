#pragma once
// "将客户资料上传到手机": the customers the customer list wrote into upnookpbxml.xml, in
// an editable list (not saved back), uploaded into the phone app's contacts over the
// WLAN after the contacts the phone already has were taken out of the list
// (telephony/PhoneBookRules). Opened by the customer list through "TFuploadNokiaPB".
#include "PhoneContacts.h"

#include <QDialog>
#include <memory>

class TFuploadNokiaPB : public QDialog {
    Q_OBJECT
public:
    explicit TFuploadNokiaPB(QWidget* parent = nullptr);
    ~TFuploadNokiaPB() override;

    // The kind of phone: 3 (the phone app over WLAN) hides "常用电话" and "生日",
    // captions the fax column "工作传真" and lets the upload run.
    void SetWinPB(int mobileType);
    // Loads the packet the customer list wrote (upnookpbxml.xml of the program folder
    // is loaded on creation).
    void loadPacket(const QString& path);
    // The list as it stands (with the user's edits).
    qv::PhoneContacts rows() const;

private:
    void BB_uploadClick();
    void setRows(const qv::PhoneContacts& rows);
    void showLastUpload();
    // Downloads the phone's contacts and takes them out of the list; the question's
    // text, or nothing when the upload stops here.
    std::optional<QString> checkPhone(QString& host, quint16& port);

    struct Controls;
    std::unique_ptr<Controls> d;
    int m_kind = 0;
};
