#pragma once
// One contact of the phone book as the phone app and the program exchange it: the
// 16 text fields of the phone-book records, the upload list and the contacts table,
// in their packet order. Values are plain text: XML escaping belongs to the writers.
// Shared by the phone-book download and upload (telephony) and the import into the
// customers (customers), which the download opens with the contacts it received.
#include <QList>
#include <QString>
#include <QStringList>
#include <array>

namespace qv {

struct PhoneContact {
    enum Field {
        birthday,
        companyname,
        position,
        nickname,
        customname,
        nomaltel,
        hometel,
        worktel,
        mobileno,
        customfax,
        street,
        city,
        state,
        email,
        web,
        notes,
        FieldCount
    };
    std::array<QString, FieldCount> values{};

    QString& operator[](Field f) { return values[static_cast<std::size_t>(f)]; }
    const QString& operator[](Field f) const { return values[static_cast<std::size_t>(f)]; }
    bool operator==(const PhoneContact&) const = default;

    // The field names in packet order ("birthday" ... "notes").
    static const QStringList& fieldNames();
    // The field of a name; FieldCount for none.
    static Field fieldOf(QStringView name);
};

using PhoneContacts = QList<PhoneContact>;

// The typed opening of the import window "将手机通讯录导入到系统中" (customers/ImportNokiaPB),
// modal, with the contacts the phone-book download received.
struct OpenImportNokiaPB {
    static constexpr const char* window = "TFImportNokiaPB";
    PhoneContacts contacts{};
    struct Result {
        bool imported = false; // the import wrote its customers
        int added = 0;
        int duplicates = 0;
    };
};

} // namespace qv
