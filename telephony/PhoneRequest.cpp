/*
 * Asks the phone for its records on the UI thread, then runs a lengthy job on a worker thread
 * behind a progress box. requestFromPhone() polls the device link between short event-loop waits
 * and ends with one outcome, which requestFailureText() turns into a message. runBehindProgress()
 * shares a WorkerState with the job and reads it from a timer, while withOwnConnection() gives
 * such a job its own database connection.
 */
#include "PhoneRequest.h"

#include "DialServices.h"
#include "MsgBox.h"
#include "PhoneTcpExchange.h"
#include "ShowProgress.h"

#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace qv::tel {

namespace {
int g_phoneRoundMs = 100;
} // namespace

void setPhoneWaitRoundMs(int ms) { g_phoneRoundMs = ms; }
int phoneWaitRoundMs() { return g_phoneRoundMs; }

void phoneWaitRound()
{
    // A local event loop keeps the window alive during the wait, so other handlers, even ones that
    // destroy the progress box, can run before this returns.
    QEventLoop wait;
    QTimer::singleShot(g_phoneRoundMs, &wait, &QEventLoop::quit);
    wait.exec();
}

RequestOutcome requestFromPhone(TfrmShowProgress* box, const RequestPlan& plan)
{
    qv::devicelink::DialServices& dev = qv::devicelink::current();
    const QPointer<TfrmShowProgress> guard(box);
    // A box destroyed during a wait counts as cancelled; guard is tested first because
    // getIsCancel() needs a living box.
    const auto cancelled = [&] { return !guard || guard->getIsCancel(); };
    dev.HandToMobile();
    // With the default plan and 100 ms rounds this waits 1 s, then up to 3 s more for a phone; the
    // readiness loop below allows 200 rounds, 20 s.
    for (int i = 0; i < plan.firstRounds; ++i) {
        phoneWaitRound();
        if (cancelled())
            return RequestOutcome::Cancelled;
    }
    for (int i = 0; i < plan.handRounds && !dev.GetMobileHandOk(); ++i) {
        phoneWaitRound();
        if (cancelled())
            return RequestOutcome::Cancelled;
    }
    if (!dev.GetMobileHandOk())
        return RequestOutcome::NoPhone;
    box->setTitle(plan.readyTitle);
    const bool pb = plan.what == PhoneRequest::PhoneBook;
    // The reset comes before the broadcast; after it, it could wipe out an answer to this very
    // request.
    if (pb)
        dev.setReadPbFalse();
    else
        dev.setReadSmsFalse();
    dev.BroadToMobile(pb ? qv::phonelink::TSCMD_GETPB : qv::phonelink::TSCMD_GETSMS, QString());
    for (int i = 0; i < 200; ++i) {
        phoneWaitRound();
        if (cancelled())
            return RequestOutcome::Cancelled;
        // Refusal is tested first, so it wins if both flags are set in the same round.
        if (pb ? dev.getDisreadPb() : dev.getDisreadSms())
            return RequestOutcome::Refused;
        if (pb ? dev.getEnreadPb() : dev.getEnreadSms())
            return RequestOutcome::Ready;
    }
    return RequestOutcome::Timeout;
}

QString requestFailureText(PhoneRequest what, RequestOutcome outcome)
{
    switch (outcome) {
    case RequestOutcome::NoPhone: return u"没有查找到手机。"_s;
    case RequestOutcome::Refused:
        return what == PhoneRequest::PhoneBook ? u"手机端拒绝了下载联系人。"_s : u"手机端拒绝了下载短信息。"_s;
    case RequestOutcome::Timeout: return u"手机端应答超时。"_s;
    case RequestOutcome::Ready:
    case RequestOutcome::Cancelled: break;
    }
    return {};
}

void runBehindProgress(QWidget* owner, const QString& title, WorkerState& state,
                       const std::function<void(WorkerState&)>& job)
{
    // The job is copied into the thread but state is only referenced, which holds because this
    // function waits for the thread before it returns.
    std::unique_ptr<QThread> worker(QThread::create([&state, job] { job(state); }));
    auto* box = new TfrmShowProgress(owner);
    box->setWindowTitle(u"0/0"_s);
    box->setTitle(title);
    box->setCancelEnabled(true);
    // Cancel only raises the flag; the box stays until the job notices it and ends.
    QObject::connect(box, &TfrmShowProgress::cancelPressed, box, [&state] { state.cancel = true; });
    box->show();
    QPointer<TfrmShowProgress> guard(box);

    QEventLoop loop;
    QTimer tick;
    bool showing = false; // a message box is open: the tick does not stack another
    const auto showState = [&] {
        if (!guard || showing)
            return;
        const int count = state.count;
        const int done = state.done;
        if (count > 0) {
            box->setProgressRange(0, count);
            box->setProgressValue(done);
            box->setWindowTitle(u"%1/%2"_s.arg(done).arg(count));
        }
        QStringList messages;
        {
            // The list is taken out under the lock and shown after its release, so an open message
            // box never blocks the worker in message().
            QMutexLocker g(&state.lock);
            messages.swap(state.messages);
        }
        showing = true;
        for (const QString& m : messages)
            qv::showMessage(m, box);
        showing = false;
    };
    QObject::connect(&tick, &QTimer::timeout, &loop, showState);
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    tick.start(100);
    worker->start();
    loop.exec();
    worker->wait();
    tick.stop();
    // Shows what the worker reported between the last tick and its end.
    showState();
    delete guard.data();
}

} // namespace qv::tel

#include "Db.h"

#include <QSqlDatabase>

namespace qv::tel {

bool withOwnConnection(const QString& dbFile, const std::function<void(const QSqlDatabase&)>& work, QString* error)
{
    // Connection names are global in Qt, so a counter keeps jobs running at the same time apart:
    // phone-job-1, phone-job-2.
    static std::atomic_int serial{0};
    const QString name = u"phone-job-%1"_s.arg(++serial);
    QString openError;
    if (!qv::db::openExisting(name, dbFile, &openError)) {
        if (error)
            *error = openError.isEmpty() ? u"数据库没有打开。"_s : openError;
        QSqlDatabase::removeDatabase(name);
        return false;
    }
    {
        // This handle must go out of scope before removeDatabase(), or Qt reports the connection
        // as still in use; work must not keep a copy either.
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        work(db);
    }
    QSqlDatabase::removeDatabase(name);
    return true;
}

} // namespace qv::tel
