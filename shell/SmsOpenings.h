#pragma once
// The typed openings of the SMS windows of the device link (see Openings.h and
// WindowOpeners.h); the devicelink folder registers them (registerDeviceLinkOpeners).
#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace qv {

// The single SMS "发送短信", modal: numbers, a text, or a message only shown
// ("查看短信" of the received and sent lists: nothing to send).
struct OpenSendOneSms {
    static constexpr const char* window = "TFSendOneSms";
    QString caption{};  // else its own
    std::optional<QString> mobileNo{}; // numbers separated by ';'
    std::optional<QString> message{};  // the text preset
    bool viewOnly = false;
    // opened from a customer's window or from rows that name their customers: the
    // customer of each number of mobileNo, in their order (0 or missing: the number is
    // looked up by itself); such a number names and is logged under its customer, also
    // when others share it
    QList<int> customIds{};
    using Result = void;
};

// The SMS of a text file "导入号码群发短信", modal.
struct OpenTxtSms {
    static constexpr const char* window = "TFTxtSms";
    using Result = void;
};

// A waiting SMS edited, modal.
struct OpenEditSms {
    static constexpr const char* window = "TFEditSms";
    QString readySmsId{}, customName{}, smsInfo{}, mobileNo{};
    using Result = void;
};

// The group send "按组群发短信", modal.
struct OpenGroupSend {
    static constexpr const char* window = "TFGroupSend";
    // opened by the customer list with its chosen customers staged: after a send
    // that goes on adding, the candidate list is read again
    bool fromCustomerList = false;
    using Result = void;
};

// The template library of the main window "短信库", modal (made without an owner, it
// maintains the templates).
struct OpenSmsLibrary {
    static constexpr const char* window = "TFManSmsLib";
    using Result = void;
};

// The received SMS, modal; a number given is in the query it runs first.
struct OpenReceivedSms {
    static constexpr const char* window = "TFRecieveSms";
    QString mobileNo{};
    QString caption{}; // else its own
    using Result = void;
};

// The sent SMS, modal; a period (the main window's counters: the pickers ticked) and
// a number given are in the query it runs first.
struct OpenSentSms {
    static constexpr const char* window = "TFLogQry";
    QDate first{}, last{};
    QString mobileNo{};
    QString caption{}; // else its own
    using Result = void;
};

// The chat phrases: one window at a time, modeless; a second opening raises it.
struct OpenQuickChat {
    static constexpr const char* window = "TFQuickChat";
    using Result = QPointer<QWidget>;
};

} // namespace qv
