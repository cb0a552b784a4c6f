/*
 * Turns contacts from a phone into customer records and saves the ones not yet stored.
 * importContacts first puts every contact to isStoredContact, then maps the remaining ones with
 * customerOfContact and saves them, all within one transaction. contactImportSummary puts the two
 * counts of the result into words.
 */
#include "PhoneBookImport.h"

#include "Db.h"
#include "NumberIndex.h"
#include "Statement.h"
#include "TextOps.h"

#include <QSet>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace qv::customers {

namespace {

const db::Statement kContactMobileStored{"phoneBookImport.mobileStored",
                                         u"select 1 from S_CustomInfo where mobileNo = ? limit 1"};
const db::Statement kContactNameStored{"phoneBookImport.nameStored",
                                       u"select CustomId from S_CustomInfo where CustomName = ?"};

using F = qv::PhoneContact;

} // namespace

CustomerRecord customerOfContact(const qv::PhoneContact& c, int nodeId)
{
    CustomerRecord r;
    r.nodeId = nodeId;
    bool ok = false;
    // A birthday that does not parse is skipped without an error, and the contact is still
    // imported.
    const QDateTime birth = db::parseDateTime(c[F::birthday], &ok);
    if (ok && birth.isValid())
        r.customBirth = birth;
    r.customCompany = c[F::companyname];
    r.customPosition = c[F::position];
    r.myField10 = c[F::nickname];
    r.customName = c[F::customname];
    // The blanks are there even when a telephone is empty: a contact with only the work number 123
    // gives " 123 ".
    r.contactTel = c[F::nomaltel] + u' ' + c[F::worktel] + u' ' + c[F::hometel];
    r.mobileNo = c[F::mobileno];
    if (!r.mobileNo.isEmpty())
        r.mobileType = GetMobileCarrier(r.mobileNo);
    r.contactFax = c[F::customfax];
    r.companyAddress = c[F::street];
    r.customCity = c[F::city];
    r.customProvince = c[F::state];
    r.contactEmail = c[F::email];
    r.customWeb = c[F::web];
    r.myField11 = c[F::notes];
    return r;
}

bool isStoredContact(const QSqlDatabase& db, const qv::PhoneContact& c)
{
    // A mobile number decides alone: when no customer has exactly this number, the contact is new,
    // even if name and telephone would match.
    const QString& mobile = c[F::mobileno];
    if (!mobile.isEmpty())
        return db::run(db, kContactMobileStored, {mobile}).next();
    // The home telephone is not considered, so a contact with neither mobile, normal nor work
    // telephone never counts as stored.
    const QString tel = c[F::nomaltel].isEmpty() ? c[F::worktel] : c[F::nomaltel];
    const QString& name = c[F::customname];
    if (tel.isEmpty() || name.isEmpty())
        return false;
    // the customers of that name first (usually few), then whether one holds the telephone
    QSet<int> named;
    QSqlQuery q = db::run(db, kContactNameStored, {name});
    while (q.next())
        named.insert(q.value(0).toInt());
    if (named.isEmpty())
        return false;
    const QList<int> holding = qv::numbers::customersWithNumberContaining(db, qv::numbers::NumberColumn::Desk, tel);
    for (int id : holding)
        if (named.contains(id))
            return true;
    return false;
}

ContactImportResult importContacts(const QSqlDatabase& db, int nodeId, const qv::PhoneContacts& contacts)
{
    ContactImportResult r;
    db::Transaction t(db);
    // every test against the customers stored before the import: two equal contacts of
    // one download are both imported
    std::vector<bool> stored;
    stored.reserve(static_cast<std::size_t>(contacts.size()));
    for (const qv::PhoneContact& c : contacts)
        stored.push_back(isStoredContact(db, c));
    for (qsizetype i = 0; i < contacts.size(); ++i) {
        if (stored[static_cast<std::size_t>(i)]) {
            ++r.duplicates;
            continue;
        }
        CustomerRecord rec = customerOfContact(contacts[i], nodeId);
        // customerOfContact sets no customId, so the id is read from the record only after the
        // save.
        saveCustomer(db, rec);
        r.customIds << rec.customId;
        ++r.added;
    }
    // Reached only when every look-up and save went through; a DbError leaves the function before
    // it and nothing is kept.
    t.commit();
    return r;
}

QString contactImportSummary(const ContactImportResult& r)
{
    QString s = u"导入记录数："_s + QString::number(r.added);
    if (r.duplicates > 0)
        s += u"\r\n\r\n"_s + u"重复记录"_s + QString::number(r.duplicates) + u"条没有导入。"_s;
    return s;
}

} // namespace qv::customers
