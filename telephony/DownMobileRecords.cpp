/*
 * Runs the line-based record transfer with the phone and writes what arrived into an XML file.
 * DownMobileRecords() connects, sends the job, reads the count, then requests one record at a
 * time; recordFileBytes() wraps the collected lines and writeRecordFile() stores them. Once the
 * count is valid, the loop's exits all lead to the file being written, and only afterwards is a
 * transport failure reported.
 */
#include "DownMobileRecords.h"

#include "CodePage.h"
#include "PhoneTcpExchange.h"
#include "PrivateFiles.h"

#include <QThread>

using namespace Qt::StringLiterals;

namespace qv::tel {

QString uploadCheckTitle()
{
    return u"正在检查手机通讯薄，请稍候(如果确定没有重复记录，可以点\"取消\")..."_s;
}

QString phoneBookTitle() { return u"正在检查手机通讯薄，请稍候......"_s; }

QString duplicateCheckTitle() { return u"正在检查手机通讯薄中已存在的记录，请稍候......"_s; }

QString smsTitle() { return u"正在检查手机短信息，请稍候......"_s; }

QString RecordResult::failureText() const { return u"下载失败："_s + errorCode + u"\r\n"_s + errorText; }

QString rootElement(RecordKind kind) { return kind == RecordKind::Sms ? u"downloadsms"_s : u"downloadpb"_s; }

QString recordElement(RecordKind kind) { return kind == RecordKind::Sms ? u"smsrec"_s : u"pbrec"_s; }

// Lines go in unescaped, as the SMS records bring their own markup. An empty line gives an empty
// element: one empty SMS record becomes an opening and a closing smsrec tag with nothing between
// them.
QByteArray recordFileBytes(RecordKind kind, const QStringList& records)
{
    const QString root = rootElement(kind);
    const QString rec = recordElement(kind);
    QString text = u"<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<"_s + root + u">\r\n"_s;
    for (const QString& line : records) {
        text += u"\t<"_s + rec + u">\r\n"_s;
        if (!line.isEmpty())
            text += line + u"\r\n"_s;
        text += u"\t</"_s + rec + u">\r\n"_s;
    }
    text += u"</"_s + root + u">\r\n"_s;
    return qv::toCodePage(text);
}

bool writeRecordFile(const QString& path, const QByteArray& bytes, QString* error)
{
    // replaced whole or not at all (a cancelled download still leaves a well-formed file)
    return qv::writePrivateFile(path, bytes, error);
}

RecordResult DownMobileRecords(phonelink::PhoneTcpExchange& x, const RecordDownload& d, const RecordHooks& hooks)
{
    RecordResult r;
    // Returns a copy of r, so the count and records gathered before the failure stay available to
    // the caller. Texts built from x.error() are evaluated as arguments, before the close in here.
    const auto fail = [&](const char* code, const QString& text) {
        r.ok = false;
        r.errorCode = QLatin1StringView(code);
        r.errorText = text;
        x.close();
        return r;
    };
    const auto cancelled = [&] { return hooks.cancel && hooks.cancel->load(); };

    // the connection (an earlier one is closed by connectTo)
    if (!x.connectTo(d.host, d.port)) {
        if (x.connectTimedOut())
            return fail("ErrorCode:203", u"连接失败！"_s);
        return fail("ErrorCode:202", u"连接出错：\r\n"_s + x.error());
    }
    // the job line and the count
    const std::optional<QString> reply = x.startJob(d.jobText);
    if (!reply)
        return fail("ErrorCode:203", u"传输失败：\r\n"_s + x.error());
    bool isNumber = false;
    // " 12 " gives 12, while a text that is no number, or a negative one, ends the job before any
    // file is written. A count of 0 is valid: the loop is skipped and a file without records is
    // written.
    r.count = reply->trimmed().toInt(&isNumber);
    if (!isNumber || r.count < 0)
        return fail("ErrorCode:203(0)", u"握手失败。请重新启动一下手机再试。"_s);
    if (hooks.progress)
        hooks.progress(0, r.count);

    // 3/4. the records
    bool transportFailed = false;
    int done = 0;
    const bool sms = d.kind == RecordKind::Sms;
    // The count only decides whether the loop is entered. It ends on the phone's bye line, a
    // cancel or a transport failure, so a phone that announces 10 and sends 12 has all 12 kept.
    while (r.count > 0) {
        if (cancelled()) {
            // The phone gets a pause before and after the quit line; with the default of 200 that
            // is 400 ms on top of the final read.
            QThread::msleep(static_cast<unsigned long>(hooks.quitWaitMs));
            // the phone book's end line goes URL-encoded, the SMS download's plain
            if (sms)
                x.writeLine(QStringView(phonelink::kQuitLine).toLatin1());
            else
                x.writeText(QStringView(phonelink::kQuitLine).toString());
            QThread::msleep(static_cast<unsigned long>(hooks.quitWaitMs));
            x.readLine(); // the phone's answer, ignored
            r.cancelled = true;
            break;
        }
        if (!x.writeText(QStringView(phonelink::kGoOn).toString())) {
            transportFailed = true;
            break;
        }
        const std::optional<QString> line = x.readDecoded();
        if (!line) {
            if (cancelled())
                continue; // the read was cut short by the cancel: end with the quit line
            transportFailed = true;
            break;
        }
        if (*line == QStringView(phonelink::kBye))
            break;
        if (sms && !line->contains(u"</smsinfo>"_s)) {
            if (hooks.notARecord)
                hooks.notARecord(*line);
            // The empty entry keeps the record's place, so the list still has one entry for each
            // line received.
            r.records << QString();
        } else {
            r.records << *line;
        }
        if (hooks.progress)
            hooks.progress(++done, r.count);
    }
    // Saved before the close, so the message describes the failure in the loop and not the state
    // after closing.
    const QString transportError = x.error();
    x.close();

    // the file, also after a cancel or a failure in the loop: the records so far
    QString writeError;
    if (!writeRecordFile(d.file, recordFileBytes(d.kind, r.records), &writeError))
        return fail("ErrorCode:204", u"传输失败：\r\n"_s + writeError);
    if (transportFailed)
        return fail("ErrorCode:204", u"传输失败：\r\n"_s + transportError);
    // Also reached after a cancel: callers see ok together with cancelled and may use the partial
    // list.
    r.ok = true;
    return r;
}

} // namespace qv::tel
