#pragma once
// The batch dialer's rules below its window: its settings files (the filing
// directories with the phone rotation in AUTODIALSETUP1.ini, the pause between calls
// in CALLINTERVAL.ini), the turn of the WLAN phones,
// the call record a finished call gets, and the one transaction that stores the
// call and files its customer.
#include "DialUpRules.h"
#include "FilingRules.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv::tel {

// ---- the settings files ----

// AUTODIALSETUP1.ini as the batch dialer reads it: the filing directories (an id that
// came before is dropped, so each directory is listed once), the chooser's seconds
// (DIAL/DELAY) and the phone rotation (MORE/USEMULT = 1 on, MORE/NUMEVERY numbers per
// phone). A missing file: no directories, 6 seconds, no rotation, 2 per phone.
struct AutoDialFiling {
    QList<FilingNode> nodes;
    int delay = 6;
    bool rotate = false;
    int perPhone = 2;
};
AutoDialFiling readAutoDialFiling(const QSqlDatabase& db, const QString& path = filingSetupFile());
// Writes USEMULT and NUMEVERY; false when the file could not be written.
bool writePhoneRotation(bool rotate, int perPhone, const QString& path = filingSetupFile());
// The names as the read-only field shows them: joined by "；".
QString filingNamesText(const QList<FilingNode>& nodes);

// CALLINTERVAL.ini: its whole text is the pause in seconds; "6" when the file is absent.
QString callIntervalFile();
QString readCallInterval(const QString& path = callIntervalFile());
bool writeCallInterval(const QString& text, const QString& path = callIntervalFile());
// The pause as a number of seconds (text that is no number counts as 0).
int pauseSeconds(const QString& text);
// The dial timer: the first tick 3000 ms after the start, later (pause + 1) s.
constexpr int kFirstDialDelayMs = 3000;
inline int nextDialDelayMs(int pause) { return (pause + 1) * 1000; }

// ---- the waiting number ----

// The string a waiting number is dialed with: the mobile dial string of the
// settings (the batch dialer's rules); a number those rules do not dial (not a mobile
// number) goes as it was typed, trimmed, and meets the character check.
QString autoDialString(const DialSetup& setup, const QString& number, const std::optional<MobileOrigin>& origin);

// ---- the customers the lists show ----

// A customer's fields as the batch dialer's rows show them.
struct DialCustomer {
    QString name, sex, position, company, address;
};
// The customers of the ids as they are stored now; an id missing from the answer is
// no longer on file. Throws DbError.
QHash<qint64, DialCustomer> dialCustomers(const QSqlDatabase& db, const QList<qint64>& customIds);

// ---- the WLAN phones' turn ----

// Which phone of the choice list dials next. With the rotation on and more than one
// phone, counter (numbers dialed on the current phone) goes up; past perPhone the next
// phone in the list is taken (after the last the first) and counter restarts at 1.
struct PhoneTurn {
    int index = 0;        // the phone to dial through
    bool switched = false;
    int dialedBefore = 0; // on the phone before, when switched
};
PhoneTurn nextPhoneTurn(int& counter, bool rotate, int perPhone, int phoneCount, int current);

// ---- a finished call ----

// What the window knows of a call when it finishes.
struct FinishedCall {
    MobileDialKind kind = MobileDialKind::None;
    bool iphone = false;       // the phone link is "苹果(Wifi)"
    bool connected = false;    // a connect report came (FIphoneConnected)
    bool gsmConnected = false; // the GSM desk phone's connect report came (FHwGsmConnected)
    QDateTime begin;           // the call's start
    std::optional<qint64> reported; // the seconds the device reported at the end
    bool recorded = false;     // a recording was made
    QString recordingTime;     // its time label
    QString recordingFile;     // its path (the copy's when copied)
};

// The call record's values and the customer's seconds.
struct CallRecordValues {
    QString recordTime;
    qint64 seconds = 0;
    QDateTime at;        // UserDefField10
    QString fileName;
    QStringList memo;    // lines for the status memo ("未接通。", "通话时长：...")
};
CallRecordValues finishedCallRecord(const FinishedCall& call, const QDateTime& now);

// The directory a customer is filed into: the chooser's entry when one was chosen,
// else the first (the default). None when there is no directory.
std::optional<FilingNode> filingTarget(const QList<FilingNode>& nodes, int chosenIndex);

// The call record (CustomId, the dial string, "手机去电", RecordTime, UserDefField10,
// FileName) and the customer's update (NODEID the target, LastTraceDate and AlarmDate
// now, MyInt2 the seconds) in one transaction: both are stored or neither. Returns the
// TelRecordID. Throws DbError.
qint64 storeAutoDialCall(const QSqlDatabase& db, qint64 customId, const QString& dial, const CallRecordValues& call,
                         qint64 nodeId, const QDateTime& now);

} // namespace qv::tel
