// Fuzz target of the files the phone app's downloads leave in the program folder:
// the bytes read as an SMS download (testdownsms.xml), a phone-book download
// (zdownpb.xml) and a contacts packet (pbclientxml.xml), each record then taken
// apart as the imports take it. A file that does not read says so by its status.
#include "FuzzCheck.h"
#include "PhoneBookRules.h"
#include "SmsDownload.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const qv::sms_download::SmsFile sms = qv::sms_download::readSmsFile(bytes);
    fuzzCheck(sms.status == qv::sms_download::SmsFile::Ok || sms.records.isEmpty(),
              "a refused SMS download holds no records");
    for (const qv::sms_download::SmsRecord& r : sms.records) {
        QString error;
        qv::sms_download::smsText(r.smsinfo, &error);
        qv::sms_download::smsNumber(r.mobileno);
    }

    const qv::tel::PhoneBookFile book = qv::tel::readPhoneBookFile(bytes);
    fuzzCheck(book.status == qv::tel::PhoneBookFile::Ok || book.contacts.isEmpty(),
              "a refused phone book holds no contacts");
    const qv::PhoneContacts importable = qv::tel::importableContacts(book.contacts);
    fuzzCheck(importable.size() == book.contacts.size(), "every contact of the file is offered");

    QString error;
    const std::optional<qv::PhoneContacts> packet = qv::tel::readContactPacket(bytes, &error);
    fuzzCheck(packet.has_value() || !error.isEmpty(), "a packet that does not read says why");
    return 0;
}
