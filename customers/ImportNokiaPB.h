#pragma once
// "将手机通讯录导入到系统中": the contacts the phone-book download received, the
// directory they go to, and their import into the customers (customers/PhoneBookImport).
// Opened by the download through the typed opening OpenImportNokiaPB, modal.
#include "PhoneContacts.h"

#include <QDialog>
#include <memory>

class TFImportNokiaPB : public QDialog {
    Q_OBJECT
public:
    explicit TFImportNokiaPB(QWidget* parent = nullptr);
    ~TFImportNokiaPB() override;

    // The contacts table the grid shows.
    void setContacts(const qv::PhoneContacts& contacts);
    // Hides "常用电话" and "生日" and captions the fax column "工作传真".
    void SetAndroidPB();
    // What the import did (imported false until it wrote its customers).
    const qv::OpenImportNokiaPB::Result& result() const { return m_result; }

private:
    void BB_importClick();
    void currentDirectoryChanged();

    struct Controls;
    std::unique_ptr<Controls> d;
    qv::PhoneContacts m_contacts;
    qv::OpenImportNokiaPB::Result m_result;
};
