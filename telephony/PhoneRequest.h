#pragma once
// What the phone-book and SMS windows share before and during a record exchange:
// the WLAN hello and the download request on the UI thread (through the device
// link's DialServices, waits in rounds that serve the event queue while the progress
// box's cancel is polled), and the exchange itself on a worker thread behind a
// progress box that shows "done/count" and the worker's messages.
#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

class QWidget;
class TfrmShowProgress;

namespace qv::tel {

// The length of one wait round (100 ms; tests shorten it).
void setPhoneWaitRoundMs(int ms);
int phoneWaitRoundMs();
// One round: the event queue is served meanwhile.
void phoneWaitRound();

enum class PhoneRequest { PhoneBook, Sms };
enum class RequestOutcome { Ready, Cancelled, NoPhone, Refused, Timeout };

struct RequestPlan {
    PhoneRequest what = PhoneRequest::PhoneBook;
    int firstRounds = 10; // rounds always waited after the hello
    int handRounds = 30;  // further rounds until a phone answered the hello
    QString readyTitle;   // the box's title once a phone answered
};

// The hello, then the request (command 6 or 1 to every online phone) and the wait for
// the phone's readiness or refusal, on the box the caller shows. Shows no message.
RequestOutcome requestFromPhone(TfrmShowProgress* box, const RequestPlan& plan);

// The messages of a failed request: "没有查找到手机。", the refusal, "手机端应答超时。";
// empty for Ready and Cancelled.
QString requestFailureText(PhoneRequest what, RequestOutcome outcome);

// What a worker shares with the progress box.
struct WorkerState {
    std::atomic_bool cancel{false};
    std::atomic_int done{0};
    std::atomic_int count{0};
    void progress(int d, int c)
    {
        count = c;
        done = d;
    }
    // A message the box shows in a plain message box while the worker goes on.
    void message(const QString& text)
    {
        QMutexLocker g(&lock);
        messages << text;
    }
    QMutex lock;
    QStringList messages;
};

// Runs the job on a worker thread behind a progress box with the title (cancel
// enabled: it raises state.cancel), showing the progress and the messages; returns
// when the job has ended and the box is gone.
void runBehindProgress(QWidget* owner, const QString& title, WorkerState& state,
                       const std::function<void(WorkerState&)>& job);

} // namespace qv::tel

class QSqlDatabase;

namespace qv::tel {
// Runs the work on a connection of its own to the database file (for a worker thread);
// false and the error when the file does not open.
bool withOwnConnection(const QString& dbFile, const std::function<void(const QSqlDatabase&)>& work,
                       QString* error);
} // namespace qv::tel
