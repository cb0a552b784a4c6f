/*
 * Downloads the phone's SMS, optionally limited to a period, and stores them in the database. The
 * window's thread asks for the period and sends the request; a single worker then transfers the
 * records into a file, parses it and imports the result over its own database connection. The
 * worker shows no message box for a failure: it leaves its results in local variables, and the
 * window's thread evaluates them in the order of the stages once the worker has ended.
 */
#include "DownFlexSms.h"

#include "DownMobileRecords.h"
#include "PhoneRequest.h"
#include "SearchTel.h"
#include "SmsDownload.h"

#include "AppPaths.h"
#include "DateBox.h"
#include "DialServices.h"
#include "MsgBox.h"
#include "PhoneTcpExchange.h"
#include "Report.h"
#include "ShowProgress.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace Qt::StringLiterals;

TFDownFlexSms::TFDownFlexSms(QWidget* parent)
    : TPhoneDownloadDialog(parent, u"FDownFlexSms"_s, u"下载短信息"_s, u"安卓(Wifi连接)"_s,
                           true)
{
}

TFDownFlexSms::~TFDownFlexSms() = default;

void TFDownFlexSms::download()
{
    namespace sd = qv::sms_download;
    // the period (cancel: every SMS of the phone)
    QString filter;
    {
        // Leaving the date window without accepting does not end the download; the filter stays
        // empty and goes into the job text like that.
        qv::ui::Modal<TFSelectDownDate> dates(this);
        if (dates.exec())
            filter = sd::smsFilterText(dates->begin(), dates->end());
    }
    // 2/3. the hello and the request
    {
        std::unique_ptr<TfrmShowProgress> box(new TfrmShowProgress(this));
        box->setWindowTitle(windowTitle());
        box->setTitle(u"正在与手机握手，请稍候......"_s);
        box->setProgressRange(0, 0);
        box->setCancelEnabled(true);
        box->show();
        const qv::tel::RequestOutcome o = qv::tel::requestFromPhone(
            box.get(), {qv::tel::PhoneRequest::Sms, 10, 30, u"查找到手机，正在请求下载短信息，请稍候......"_s});
        box.reset();
        if (o == qv::tel::RequestOutcome::Cancelled)
            return;
        if (o != qv::tel::RequestOutcome::Ready) {
            qv::hintWarning(qv::tel::requestFailureText(qv::tel::PhoneRequest::Sms, o), this);
            return;
        }
    }
    // 4/5. the download and the import, on a worker with its own connection
    qv::devicelink::DialServices& dev = qv::devicelink::current();
    // Everything the worker needs from shared objects, the address as well as the database path,
    // is read here before it starts.
    const QString host = dev.GetLastIp();
    const quint16 port = dev.phoneTcpPort();
    const QString file = qv::programFolder() + QString::fromUtf16(qv::tel::kSmsFile);
    const QString dbFile = DM_ADOConn ? DM_ADOConn->databaseFile() : QString();
    qv::tel::RecordResult got;
    // This starts as Ok and keeps that value when the worker stops early, so it means something
    // only after got.ok has been checked.
    sd::SmsFile::Status fileStatus = sd::SmsFile::Ok;
    sd::ImportResult imported;
    QString dbError;
    qv::tel::WorkerState state;
    qv::tel::runBehindProgress(this, qv::tel::smsTitle(), state, [&](qv::tel::WorkerState& s) {
        qv::phonelink::PhoneTcpExchange x(qv::phonelink::kJobReadTimeout);
        x.setCancelFlag(&s.cancel);
        qv::tel::RecordHooks hooks;
        hooks.progress = [&s](int done, int count) { s.progress(done, count); };
        hooks.notARecord = [&s](const QString& line) { s.message(line); };
        hooks.cancel = &s.cancel;
        got = qv::tel::DownMobileRecords(x, {qv::tel::RecordKind::Sms, file, sd::smsJobText(filter), host, port}, hooks);
        // Only a failed transfer stops here. After a cancel got.ok is true, so the messages
        // received up to then are still parsed and imported.
        if (!got.ok)
            return;
        QFile f(file);
        // A file that cannot be opened is parsed as empty input, so this case too is decided by
        // the parser's status.
        const sd::SmsFile sms = sd::readSmsFile(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
        fileStatus = sms.status;
        if (sms.status != sd::SmsFile::Ok)
            return;
        // The bar starts again from zero for the import, now counting the records found in the
        // file and no longer the phone's count.
        s.progress(0, static_cast<int>(sms.records.size()));
        // A Qt database connection may be used only in the thread that created it, so the worker
        // gets the path and opens a connection of its own.
        qv::tel::withOwnConnection(
            dbFile,
            [&](const QSqlDatabase& db) {
                sd::ImportHooks ih;
                ih.message = [&s](const QString& m) { s.message(m); };
                ih.progress = [&s](int done, int count) { s.progress(done, count); };
                imported = sd::importSms(db, sms.records, ih);
            },
            &dbError);
    });
    if (!got.ok) {
        qv::hintWarning(got.failureText(), this);
        return;
    }
    if (fileStatus == sd::SmsFile::BadFormat) {
        qv::showMessage(u"数据格式有误！"_s, this);
        return;
    }
    if (fileStatus == sd::SmsFile::NoRecords) {
        qv::showMessage(u"没有数据！"_s, this);
        return;
    }
    // Checked before the summary, which would otherwise report an import that had no usable
    // database.
    if (!dbError.isEmpty()) {
        qv::reportError(lcTelephony, this, u"无法保存下载的短信息。"_s, dbError);
        return;
    }
    qv::hintInfo(sd::importSummary(imported), this);
}
