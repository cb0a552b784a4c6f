#pragma once
// Incoming calls below the device window: what a line of the mobile port or of the
// caller-ID port (or a text of the caller-ID library) means, the wireless desk
// phone's call-state history, the shape of an incoming number, and the customers a
// number belongs to.
//
// TFSmsState appends each port's bytes to its reply buffer and asks readMobileLine /
// readCallerIdLine what the buffer now says; it then clears the buffer, sets the number
// and kind, writes the memo and posts the window messages the answer names.
#include "CallerNumber.h"
#include "CityTable.h"

#include <QByteArrayView>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace qv::device {

inline const QString kMobileCall = QStringLiteral("手机来电");
inline const QString kDeskCall = QStringLiteral("座机来电");

// What a reply buffer says, in the order the rules are tried.
struct LineEvent {
    enum Kind {
        None,        // nothing recognised yet: the text stays in the buffer
        Ring,        // RING without a number: ask the phone with AT+CLCC
        Popup,       // a number to pop up (number holds it)
        StopSendOnly,// +CLCC/+CLIP without a whole number yet: a running send stops, nothing else
        BlockedByDial, // +CALLIN while a dialing window is registered: only the memo
        CallEnd,     // +CEND / ^CEND of the wireless desk phone; a dial's final result code
                     // (BUSY, NO CARRIER, NO ANSWER, NO DIALTONE; ERROR after the dial's OK)
        Connected,   // ^CONN of the wireless desk phone
        LinkOk,      // ATLINKOK of a caller-ID modem
        Ringing,     // RING on the caller-ID port: memo only
        OnHook,      // the desk handset was put down
        OffHook,     // the desk handset was lifted
    };
    Kind kind = None;
    QString number;               // digits, an international one with its leading "+", for Popup
    std::optional<QString> callKind; // set when the line tells the kind; otherwise the last kind stays
    bool clearBuffer = false;
    bool stopSending = false;     // a running send run stops for the call
    bool closeDialWindow = false; // the caller-ID "NUM=" closes the dialing window
    std::optional<int> state;     // call state added to the history: 1 ringing, 2 connected, 0 ended
    bool notReached = false;      // CallEnd by a final result code: the call never got through
    // CallEnd by "NO CARRIER": the line dropped. Before the call was answered it never got
    // through (notReached); after a connected state the other side hung up a talked call.
    bool noCarrier = false;
    // CallEnd read together with the ^CONN before it (the port's thread was quicker than
    // the reader): the call was answered first, and both are told in that order.
    bool connectedFirst = false;
};

// Rules of the mobile port (modem or wireless desk phone). dialWindowRegistered: a
// dialing window follows the current call. errorEndsDial: its dial was answered OK and
// no exchange waits for an answer, so an "ERROR" is the device refusing the call.
// finalCodesEndCall false: a dial command waits for its answer, and a final code
// (BUSY, NO CARRIER ...) is that answer. A "+CLCC:" line is one call read whole: only
// an incoming one (direction 1) pops up, with its own number.
LineEvent readMobileLine(const QString& buffer, bool dialWindowRegistered, bool errorEndsDial = false,
                         bool finalCodesEndCall = true);
// Whether a line of the mobile port (without its line end) is one the device says
// by itself about a call (a ring, the caller's number, the call's states), not
// part of an answer to a command.
bool isMobileCallLine(QByteArrayView line);

// Rules of the caller-ID port, also used for the data texts of the caller-ID library.
// dropFirstDigit: the setting that drops the first digit of desk-line numbers.
LineEvent readCallerIdLine(const QString& buffer, bool dropFirstDigit);

// The number of the first "+CLCC:" line of a reply to AT+CLCC: seven comma-separated
// fields, the sixth with its quotes removed; empty when there is none.
QString clccNumber(const QString& reply);

// The last three call states of the mobile port, oldest first; all start at 0.
class CallStateHistory {
public:
    void add(int state);
    const std::array<int, 3>& states() const { return m_states; }
    // At ^CONN (already added): the state before it was ringing.
    bool connectedAfterRinging() const { return m_states[1] == 1; }
    // At an end (already added): ringing, then connected, then this end.
    bool endedAfterAnsweredRing() const { return m_states[0] == 1 && m_states[1] == 2; }

private:
    std::array<int, 3> m_states{0, 0, 0};
};

// An incoming number as the screen pop looks it up.
struct IncomingNumber {
    enum Kind { Mobile, Desk, Other };
    Kind kind = Other;
    QString search;      // S: the mobile's 11 digits, the local desk number, or the number itself
    QString areaCode;    // desk line: the area code found in city.xml
    QString deskNumber;  // desk line or other: the number without area code
    QString mobileNumber;// mobile: the 11 digits
};
// A mobile number with the country code ("+86", "86" or "0086" before its 11
// digits) is shaped as the 11 digits, as one with a leading 0 is.
IncomingNumber shapeIncomingNumber(const QString& number, const qv::CityTable& cities);
// The 11 digits of a mobile number given with the country code; any other number as it is.
QString withoutCountryCode(const QString& number);

// A number handed over as UCS2 hex (every group of four starting with "00") decoded to
// text; any other text as it is.
QString decodeIncomingNumber(const QString& number);

// The customers a call belongs to: those whose mobile field or desk-phone field holds
// the number as one of its numbers (qv::numbers::customersHoldingNumber). At most `limit`
// ids, in id order.
QList<int> customersOfNumber(const QSqlDatabase& db, const IncomingNumber& number, int limit = 50);

using qv::numbers::fieldHoldsNumber;

// ---- the screen pop ----

struct ScreenPopSettings {
    bool searchWebForUnknown = false; // IsShowTel
    bool newCustomerForUnknown = false; // IsAutoRecieve
    bool secondSearchEngine = false;  // GoogleFlag.txt in the program folder
};

// What is on the screen when a call comes.
struct ScreenPopScene {
    bool batchDialerRunning = false; // the batch dialer "批量连续自动拨号" is open
    bool screenLocked = false;       // the login "系统登录" locks the screen
    QStringList popupNumbers;        // incoming numbers of the screen-pop editors that are open
    // incoming numbers whose list of several holders is open or about to open
    QStringList listNumbers;
};

struct ScreenPopPlan {
    enum Action {
        BatchDialerBusy,  // memo "正在拨号，不能弹屏！"; the batch dialer is told
        ScreenLocked,     // memo "已锁定界面，不能弹屏！"
        NotANumber,       // memo "处理号码错误": nothing pops up, nothing reaches SQL
        ShowExisting,     // the window of this number (its editor, or its list of several holders:
                          // existingList) is shown again, memo "重复的来电号码：" + number
        NoCustomer,       // new customer editor (shown only with newCustomerForUnknown); call record with -1
        OneCustomer,      // the customer's editor, "来电显示客户信息"; call record with the customer
        SeveralCustomers, // the customer list of the holders (customers); the list logs the call for
                          // the customer picked, and the call is logged with -1 when nobody is picked
    };
    Action action = NotANumber;
    QString number;         // the number as received (decoded from UCS2 hex)
    IncomingNumber shape;
    QList<int> customers;
    QString memo;
    QString webSearchUrl;   // NoCustomer with searchWebForUnknown: the page to open
    QString carrier;        // NoCustomer, mobile: the carrier the new customer gets
    bool shiftFromOthers = false; // other screen-pop editors are open: the new one moves 40 right, 20 down
    // kMaxScreenPops windows (editors and lists) are open already: the call is logged
    // (OneCustomer with the customer, else with -1) and nothing opens, neither a window nor
    // a web page.
    bool windowless = false;
    bool existingList = false; // ShowExisting: the number's window is its list of several holders
};

// How many screen-pop windows (editors and lists of several holders, one per number) may be
// open at once; a burst of calls beyond them only logs.
inline constexpr int kMaxScreenPops = 3;

ScreenPopPlan planScreenPop(const QSqlDatabase& db, const QString& receivedNumber, const ScreenPopScene& scene,
                            const ScreenPopSettings& settings, const qv::CityTable& cities);

// The carrier a new customer of an incoming mobile call gets ("联通", "移动", "电信" or empty).
QString incomingCarrier(const QString& mobile);

} // namespace qv::device
