#pragma once
// The customer editor's save: what the window collected (a draft) checked and
// stored in one transaction together with everything that goes with the row (the
// received SMS and earlier calls re-filed to the customer, the birthday and
// service-end reminders), and announced as change notices after the commit.
//
// Nothing here shows a box: the window asks about the problems checkDraft names
// and reports the DbError or PasswordHashError saveFromEditor throws.
#include "CustomerRecord.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace qv::customers {

struct EditorDraft {
    CustomerRecord record;
    QString nodeName;            // the directory's name as shown (the received SMS take it)
    bool noDirectory = false;    // the directory box shows "none"
    bool mobileChanged = false;  // the mobile number was typed since the last save
    bool telChanged = false;     // the desk number likewise
    bool birthChanged = false;   // the birthday or its reminder setting
    bool endDateChanged = false; // the service-end date
    bool clearCardPass = false;  // "清除密码" ticked
    std::optional<QString> newCardPass; // a payment password typed since opening
    QDate today;
    QHash<QString, QString> captions; // column in lower case → the caption a refusal names
};

// What the window must settle before the save: a missing directory refuses it
// ("请选择目录！"); an e-mail address that does not look like one (or a list of them
// separated by ";") is asked about.
enum class DraftProblem { None, NoDirectory, SuspectEmail };
DraftProblem checkDraft(const EditorDraft& d);
bool looksLikeEmail(const QString& text);

// The record as it is stored: empty name and company as empty text, an empty area
// code and post code as one blank, no last contact as the registration day (else
// today).
CustomerRecord normalisedForSave(const EditorDraft& d);

struct EditorSaveResult {
    CustomerRecord record; // as stored, with its CustomId
    bool added = false;
    int callsRefiled = 0;  // earlier calls given to the customer
};
// Stores the draft in one transaction (the customer row, the received SMS of its
// mobile number, the earlier calls of its mobile and desk numbers, its reminder
// events): all or nothing. A draft without a directory changes nothing and throws
// DbError. Announces Customer (and, where they moved, Call, ReceivedSms and
// Reminder) after the commit.
EditorSaveResult saveFromEditor(const QSqlDatabase& db, const EditorDraft& d);

} // namespace qv::customers
