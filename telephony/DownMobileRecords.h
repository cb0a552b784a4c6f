#pragma once
// The record download of the phone app, shared by the phone-book upload (its check of
// the phone's contacts), the phone-book download and the SMS download: connect, send
// the job line, read the count, then "goon" / one record until "bye", and write the
// records into a file of the program folder in the system code page:
//
//   <?xml version="1.0" encoding="GB2312"?>
//   <downloadpb>
//   	<pbrec>
//   <the record line as received, URL-decoded>
//   	</pbrec>
//   </downloadpb>
//
// It runs on a worker thread (its reads block); the progress box's cancel raises the
// flag, which ends the loop with the quit line, and the file then holds the records
// received so far. Nothing here shows a box: the SMS lines that are no record go to
// a hook for the window to show.
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

namespace qv::phonelink {
class PhoneTcpExchange;
}

namespace qv::tel {

enum class RecordKind { PhoneBook, Sms };

// The file names in the program folder.
inline constexpr char16_t kPhoneBookFile[] = u"zdownpb.xml";
inline constexpr char16_t kSmsFile[] = u"testdownsms.xml";

// The progress titles of the three users.
QString uploadCheckTitle();   // the upload's check of the phone's contacts
QString phoneBookTitle();     // the phone-book download
QString duplicateCheckTitle(); // the upload's search of the downloaded contacts for the list's rows
QString smsTitle();           // the SMS download

struct RecordDownload {
    RecordKind kind = RecordKind::PhoneBook;
    QString file;    // the whole path of the file to write
    QString jobText; // "<TSCMD=6/>" ... (enciphered by the exchange)
    QString host;
    quint16 port = 0;
};

struct RecordHooks {
    // Records done of the count (count known after the handshake, done 0 then).
    std::function<void(int done, int count)> progress{};
    // An SMS line that holds no "</smsinfo>": shown to the user, its record left empty.
    std::function<void(const QString& line)> notARecord{};
    const std::atomic_bool* cancel = nullptr;
    // The pauses around the quit line after a cancel.
    int quitWaitMs = 200;
};

struct RecordResult {
    bool ok = false;
    bool cancelled = false;
    QString errorCode; // "ErrorCode:202" ...
    QString errorText;
    int count = 0;        // the phone's count
    QStringList records;  // the record lines kept (an SMS line that is no record: empty)
    // "下载失败：" + code + "\r\n" + text
    QString failureText() const;
};

// The element names of a kind: root and record.
QString rootElement(RecordKind kind);
QString recordElement(RecordKind kind);
// The file's bytes (system code page) for the records.
QByteArray recordFileBytes(RecordKind kind, const QStringList& records);
// Writes the file (QSaveFile: a complete file or the old one); false and the error.
bool writeRecordFile(const QString& path, const QByteArray& bytes, QString* error);

// The download. The file is written whenever the count was read (also after a
// cancel, and with no records); a transport failure in the records loop writes the
// records received before it and reports the failure.
RecordResult DownMobileRecords(qv::phonelink::PhoneTcpExchange& x, const RecordDownload& d,
                               const RecordHooks& hooks = {});

} // namespace qv::tel
