#pragma once
// The phone's contacts added to the customers (the import window TFImportNokiaPB):
// each contact not yet a customer becomes one in the chosen directory, all in one
// transaction. A contact is a duplicate when its mobile number is a stored customer's,
// or, without mobile, when a stored customer has its name and a phone field holding
// its telephone; the tests see the customers stored before the import only.
#include "CustomerRecord.h"
#include "PhoneContacts.h"

#include <QList>
#include <QSqlDatabase>

namespace qv::customers {

// The customer a contact becomes in the directory.
CustomerRecord customerOfContact(const qv::PhoneContact& c, int nodeId);

// True when the contact is a stored customer (the rules above). Throws DbError.
bool isStoredContact(const QSqlDatabase& db, const qv::PhoneContact& c);

struct ContactImportResult {
    int added = 0;
    int duplicates = 0;
    QList<int> customIds; // the customers made, in the contacts' order
};
// Adds the contacts that are not duplicates, in one transaction (all or none).
// Throws DbError.
ContactImportResult importContacts(const QSqlDatabase& db, int nodeId, const qv::PhoneContacts& contacts);

// "导入记录数：" n, then "\r\n\r\n重复记录" m "条没有导入。" when m > 0.
QString contactImportSummary(const ContactImportResult& r);

} // namespace qv::customers
