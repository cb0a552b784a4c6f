#pragma once
// The phone book between the program and the phone app: the upload list read from
// the customer list's packet (upnookpbxml.xml), the phone's contacts read from the
// download (zdownpb.xml), the removal of the list rows the phone already has, the
// upload lines and their exchange (job 7), the contacts packet (pbclientxml.xml) and
// the day of the last upload (lastup.ini).
//
// Every file is read with an XML reader, so entities are decoded exactly once and the
// lists hold plain text; the writers escape exactly once.
#include "PhoneContacts.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

namespace qv::phonelink {
class PhoneTcpExchange;
}

namespace qv::tel {

// ---- the packets of the client dataset (upnookpbxml.xml, pbclientxml.xml) ----

inline constexpr char16_t kUploadPacketFile[] = u"upnookpbxml.xml";
inline constexpr char16_t kContactsPacketFile[] = u"pbclientxml.xml";

// The text of a file in the encoding its declaration names, else in the system code
// page (as the program writes its packets).
QString declaredText(const QByteArray& bytes);

// The rows of a packet, each field from the ROW attribute of its name (missing: empty).
// Nothing and the reader's message when it is not well-formed or holds no DATAPACKET.
std::optional<PhoneContacts> readContactPacket(const QByteArray& bytes, QString* error = nullptr);
// A packet of the contacts: declaration with standalone "yes", DATAPACKET "2.0", the 16
// string fields of width 255, one ROW with RowState "4" each; system code page.
QByteArray contactPacketBytes(const PhoneContacts& contacts);

// ---- the phone's contacts (zdownpb.xml) ----

struct PhoneBookFile {
    enum Status { Ok, NotWellFormed, OtherRoot, NoRecords };
    Status status = Ok;
    PhoneContacts contacts; // one per pbrec, in file order
};
// The records of a phone-book download; mobileno as received.
PhoneBookFile readPhoneBookFile(const QByteArray& bytes);

// The mobile number of a contact as the customers keep it: only 0-9, "#", "*" and
// ","; a number given as "+86" or "0086" followed by 11 digits becomes the 11 digits.
// A number with a letter in it is kept as written (trimmed).
QString contactMobile(const QString& number);
// The contacts table of the import: the file's contacts with their mobile numbers
// filtered.
PhoneContacts importableContacts(const PhoneContacts& fromPhone);

// ---- removing what the phone has ----

// Removes every list row the phone already has: a phone contact with a mobile number
// removes the rows of that mobile number; one without removes the rows whose name and
// company phone (both non-empty) equal its own. Returns the number removed. Hashed
// keys: linear in the list and the contacts.
// progress, when given, is told after each of the phone's contacts how many are done.
int removeContactsOnPhone(PhoneContacts& list, const PhoneContacts& onPhone,
                          const std::function<void(int done)>& progress = {});

// ---- the upload ----

// One upload line: the pairs of non-empty values in the phone app's order, escaped
// once; the name split into lastname (its first character) and firstname (the rest);
// no birthday.
QString uploadLine(const PhoneContact& c);

struct UploadHooks {
    std::function<void(int done, int total)> progress{};
    const std::atomic_bool* cancel = nullptr;
};
struct UploadResult {
    bool ok = false;
    bool cancelled = false;
    int sent = 0;
    QString errorCode;
    QString errorText;
    // "上传失败：" + code + "\r\n" + text
    QString failureText() const;
};
// Job 7: connects, sends the job line, one line per contact (each answer read and not
// examined), the encoded end line.
UploadResult uploadContacts(qv::phonelink::PhoneTcpExchange& x, const QString& host, quint16 port,
                            const PhoneContacts& contacts, const UploadHooks& hooks = {});

// ---- lastup.ini ----

// LASTDAY of section UPSETUP, nothing when the file does not exist.
std::optional<QString> lastUploadDay(const QString& folder);
bool setLastUploadDay(const QString& folder, const QDate& day);

} // namespace qv::tel
