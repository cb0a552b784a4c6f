/*
 * Turns a record's next contact into one line of text and sends it to a phone's calendar over TCP.
 * A CalendarEntry is built first, calendarRecord encodes it, and exchangeCalendar sends the text
 * piece by piece, waiting for an answer before going on. UpWifiCalendar runs that exchange on a
 * worker thread while a local event loop serves the window. The two threads share a cancel flag
 * and a result, and the result is read once the worker has been waited for.
 */
#include "UpWifiCalendar.h"

#include "Db.h"
#include "DialServices.h"
#include "PhoneTcpExchange.h"
#include "Openings.h"
#include "ShowProgress.h"
#include "Statement.h"
#include "UserSettings.h"
#include "WindowOpeners.h"

#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QThread>
#include <QTimeZone>
#include <QTimer>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

namespace qv::history {

namespace {

// uploadDescription reads these columns by position, so a change to the list must be matched
// there. The join drops a customer whose nodeId has no S_ClassType row, and such a customer counts
// as not found.
const db::Statement kUploadCustomer{
    "upload.customer",
    u"select S_CustomInfo.customId, S_CustomInfo.customName, S_CustomInfo.CustomPosition, S_CustomInfo.CustomCompany, "
    u"S_CustomInfo.CompanyAddress, S_CustomInfo.ContactTel, S_CustomInfo.mobileNo, S_CustomInfo.CustomCity, "
    u"S_CustomInfo.MyField11, S_CustomInfo.StrDef1, S_CustomInfo.nodeId, S_ClassType.nodeName "
    u"from S_CustomInfo, S_ClassType where S_CustomInfo.nodeId = S_ClassType.ClassId and S_CustomInfo.customId = ?"};

std::atomic_int g_readTimeout{phonelink::kJobReadTimeout};
int g_roundMs = 100;

// Relabels the wall clock as UTC without converting it: 08:00 on 1970-01-01 gives 28800 in
// whatever zone the machine runs.
qint64 asUtcSeconds(const QDateTime& local)
{
    return QDateTime(local.date(), local.time(), QTimeZone::utc()).toSecsSinceEpoch();
}

QString base64(const QString& text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

QString dateTimeText(const QDateTime& dt)
{
    if (!dt.isValid())
        return {};
    return dt.time() == QTime(0, 0) ? formatShortDate(dt.date()) : formatDateTime(dt);
}

} // namespace

CalendarEntry calendarEntry(const QString& nextContent, const QDateTime& nextTime, const QString& description)
{
    CalendarEntry e;
    e.title = nextContent;
    e.description = description;
    e.start = nextTime;
    e.end = nextTime.addSecs(1800);
    e.allDay = nextTime.time() == QTime(0, 0, 0);
    return e;
}

qint64 calendarStartMillis(const CalendarEntry& e)
{
    if (e.allDay)
        return asUtcSeconds(QDateTime(e.start.date(), QTime(0, 0))) * 1000;
    // 08:00 on 1970-01-02 is 115200 s as UTC; less 28800 that is 86400 s, so 86400000 ms, the
    // moment a UTC+8 clock shows 08:00.
    return (asUtcSeconds(e.start) - kFixedShiftSeconds) * 1000;
}

qint64 calendarEndMillis(const CalendarEntry& e)
{
    // Counts from the start day and ignores e.end, which for a midnight entry is 00:30 of the same
    // day.
    if (e.allDay)
        return asUtcSeconds(QDateTime(e.start.date().addDays(1), QTime(0, 0))) * 1000;
    return (asUtcSeconds(e.end) - kFixedShiftSeconds) * 1000;
}

QString calendarRecord(const CalendarEntry& e)
{
    // Base64 keeps angle brackets and line breaks in the user's text from breaking the tags. The
    // multi-argument arg() fills the places in one pass, so inserted text is not searched for
    // place markers.
    return u"<title=%1/><des=%2/><start=%3/><end=%4/><allday=%5/><alarm=1/><min=10/><method=1/>"_s.arg(
        base64(e.title), base64(e.description), QString::number(calendarStartMillis(e)),
        QString::number(calendarEndMillis(e)), QString::number(e.allDay ? 1 : 0));
}

QStringList calendarPieces(const QString& record)
{
    QStringList pieces;
    // 2500 characters give pieces of 1024, 1024 and 452; an empty record gives none.
    for (qsizetype i = 0; i < record.size(); i += kPieceLength)
        pieces << record.mid(i, kPieceLength);
    return pieces;
}

QString uploadDescription(const QSqlDatabase& db, const RecordForUpload& r, bool* customerFound)
{
    QStringList lines;
    lines << u"上次交流日期："_s + dateTimeText(r.recTime);
    QString content = u"上次交流内容："_s + r.recSubject;
    if (!r.recContent.isEmpty())
        content += u'\n' + r.recContent;
    lines << content;
    QSqlQuery q = db::run(db, kUploadCustomer, {r.customId});
    const bool found = q.next();
    if (customerFound)
        *customerFound = found;
    if (found) {
        lines << u"所属目录："_s + q.value(11).toString();
        lines << u"客户姓名："_s + q.value(1).toString();
        const std::pair<const char16_t*, int> optional[] = {
            {u"职务：", 2}, {u"城市：", 7}, {u"单位名称：", 3}, {u"单位地址：", 4},
            {u"家庭地址：", 9}, {u"特别关注：", 8}, {u"手机：", 6}, {u"电话：", 5},
        };
        for (const auto& [label, column] : optional) {
            const QString v = q.value(column).toString();
            if (!v.isEmpty())
                lines << QString::fromUtf16(label) + v;
        }
    }
    return lines.join(u'\n');
}

UploadResult exchangeCalendar(phonelink::PhoneTcpExchange& x, const QString& phone, const QString& ip, quint16 port,
                              const QString& record)
{
    UploadResult r;
    // Closes the socket on each return below, a failed connection included. The reasons are copied
    // from x.error() before that.
    struct Closer {
        phonelink::PhoneTcpExchange& x;
        ~Closer() { x.close(); }
    } closer{x};
    if (!x.connectTo(ip, port)) {
        r.reason = x.error();
        return r;
    }
    const std::optional<QString> hello = x.startJob(phonelink::jobLine(phonelink::TSCMD_CALENDAR));
    if (!hello) {
        r.reason = phone + u"握手失败："_s + x.error();
        return r;
    }
    if (*hello != u"3"_s) {
        r.reason = phone + u"握手失败：返回码不正确。"_s;
        return r;
    }
    auto transferFailed = [&] {
        r.reason = u"传输失败："_s + x.error();
        return r;
    };
    for (const QString& piece : calendarPieces(record)) {
        if (!x.writeText(piece))
            return transferFailed();
        const std::optional<QString> answer = x.readDecoded();
        if (!answer)
            return transferFailed();
        // An early bye counts as success, and the quit line is then not sent.
        if (*answer == QStringView(phonelink::kBye)) {
            r.ok = true;
            return r;
        }
        if (*answer != QStringView(phonelink::kOk)) {
            r.reason = *answer;
            return r;
        }
    }
    if (!x.writeText(QStringView(phonelink::kQuitLine).toString()))
        return transferFailed();
    const std::optional<QString> last = x.readDecoded();
    if (!last)
        return transferFailed();
    // An OK to the quit line leaves ok false with an empty reason, so callers must test ok, not
    // reason.
    if (*last == QStringView(phonelink::kBye))
        r.ok = true;
    else if (*last != QStringView(phonelink::kOk))
        r.reason = *last;
    return r;
}

bool waitForPhoneHandshake()
{
    devicelink::DialServices& dev = devicelink::current();
    if (dev.GetMobileHandOk())
        return true;
    dev.HandToMobile();
    // Waits at most 8 rounds, 800 ms at the default length, and stops after the round in which the
    // handshake arrived. Other events run meanwhile, so the caller's state can change.
    for (int i = 0; i < 8 && !dev.GetMobileHandOk(); ++i) {
        QEventLoop wait;
        QTimer::singleShot(g_roundMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
    return dev.GetMobileHandOk();
}

void setHandshakeRoundMs(int ms) { g_roundMs = ms; }

QString choosePhone(QWidget* owner)
{
    const QStringList phones = devicelink::current().onlineMobileNames();
    if (phones.isEmpty())
        return {};
    if (phones.size() == 1)
        return phones.first();
    return openWindow(OpenSelectOneMobile{.addresses = phones}, owner);
}

int calendarReadTimeout() { return g_readTimeout; }
void setCalendarReadTimeout(int ms) { g_readTimeout = ms; }

UploadResult UpWifiCalendar(QWidget* owner, const QString& phone, const CalendarEntry& e)
{
    const std::optional<QString> ip = devicelink::current().onlineMobileAddress(phone);
    if (!ip || ip->isEmpty())
        return {false, u"没有找到该手机："_s};
    const QString record = calendarRecord(e);
    const quint16 port = devicelink::current().phoneTcpPort();
    const int timeout = calendarReadTimeout();

    auto cancel = std::make_shared<std::atomic_bool>(false);
    auto result = std::make_shared<UploadResult>();
    std::unique_ptr<QThread> worker(QThread::create([=] {
        phonelink::PhoneTcpExchange x(timeout);
        x.setCancelFlag(cancel.get());
        *result = exchangeCalendar(x, phone, *ip, port, record);
    }));

    // The box can be destroyed with its owner while the loop runs; the pointer then turns null and
    // the delete below does nothing.
    QPointer<TfrmShowProgress> box;
    if (owner) {
        box = new TfrmShowProgress(owner);
        box->setWindowTitle(u"上传到手机"_s);
        box->setTitle(u"正在上传到手机，请稍候..."_s);
        box->setPrompt(phone);
        box->setProgressRange(0, 0);
        box->setCancelEnabled(true);
        QObject::connect(box, &TfrmShowProgress::cancelPressed, box, [cancel] { *cancel = true; });
        box->show();
    }
    QEventLoop loop;
    // Connected before the start so that the end cannot be missed: the signal comes from the
    // worker thread and is queued until loop runs.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // finished is emitted shortly before the thread has really ended, and a QThread must not be
    // destroyed while it still runs.
    worker->wait();
    delete box.data();
    // A cancel pressed after the phone had accepted the record does not turn success into failure.
    if (*cancel && !result->ok)
        result->reason = u"传输失败：已取消。"_s;
    return *result;
}

} // namespace qv::history
