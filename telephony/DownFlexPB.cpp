/*
 * Downloads the phone's contacts and hands them to the import window. The work has three stages: a
 * request to the phone behind a cancellable progress box, the transfer of the records into a file
 * on a worker, and the reading of that file for the import. A stage starts only when the one
 * before it succeeded; otherwise the method returns, in most cases after a message. A cancel
 * during the transfer still counts as success, so the contacts received by then go on to the
 * import.
 */
#include "DownFlexPB.h"

#include "DownMobileRecords.h"
#include "PhoneBookRules.h"
#include "PhoneRequest.h"

#include "AppPaths.h"
#include "DialServices.h"
#include "MsgBox.h"
#include "PhoneTcpExchange.h"
#include "PrivateFiles.h"
#include "Report.h"
#include "ShowProgress.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace Qt::StringLiterals;

// the phone kind is ticked when it is the phone app over WLAN and a phone answered
TFDownFlexPB::TFDownFlexPB(QWidget* parent)
    : TPhoneDownloadDialog(parent, u"FDownFlexPB"_s, u"下载手机通讯录"_s, u"安卓(WIFI连接)"_s,
                           DM_ADOConn && DM_ADOConn->getMobileType() == u"安卓(Wifi)"_s &&
                               qv::devicelink::current().GetMobileHandOk())
{
}

TFDownFlexPB::~TFDownFlexPB() = default;

void TFDownFlexPB::download()
{
    // 1/2. the hello and the request
    {
        std::unique_ptr<TfrmShowProgress> box(new TfrmShowProgress(this));
        box->setWindowTitle(windowTitle());
        box->setTitle(u"正在与手机握手，请稍候......"_s);
        box->setProgressRange(0, 0);
        box->setCancelEnabled(true);
        box->show();
        const qv::tel::RequestOutcome o = qv::tel::requestFromPhone(
            box.get(), {qv::tel::PhoneRequest::PhoneBook, 10, 30, u"查找到手机，正在请求下载联系人，请稍候......"_s});
        // The progress box is destroyed before the outcome is looked at, so no warning has to
        // share the screen with it.
        box.reset();
        if (o == qv::tel::RequestOutcome::Cancelled)
            return;
        if (o != qv::tel::RequestOutcome::Ready) {
            qv::hintWarning(qv::tel::requestFailureText(qv::tel::PhoneRequest::PhoneBook, o), this);
            return;
        }
    }
    // the record download on a worker
    qv::devicelink::DialServices& dev = qv::devicelink::current();
    // Host and port are taken on the window's thread, after the request succeeded; the worker then
    // uses these values and does not call the device object itself.
    const QString host = dev.GetLastIp();
    const quint16 port = dev.phoneTcpPort();
    const QString file = qv::programFolder() + QString::fromUtf16(qv::tel::kPhoneBookFile);
    // The worker fills this by reference and the code after runBehindProgress() reads it, which
    // relies on that call returning only when the worker is done.
    qv::tel::RecordResult got;
    qv::tel::WorkerState state;
    qv::tel::runBehindProgress(this, qv::tel::phoneBookTitle(), state, [&](qv::tel::WorkerState& s) {
        qv::phonelink::PhoneTcpExchange x(qv::phonelink::kJobReadTimeout);
        // One flag serves two places: the exchange, whose blocking read it can cut short, and the
        // hooks, through which the record loop tests it between records.
        x.setCancelFlag(&s.cancel);
        qv::tel::RecordHooks hooks;
        hooks.progress = [&s](int done, int count) { s.progress(done, count); };
        hooks.cancel = &s.cancel;
        got = qv::tel::DownMobileRecords(
            x, {qv::tel::RecordKind::PhoneBook, file, qv::phonelink::jobLine(qv::phonelink::TSCMD_GETPB), host, port},
            hooks);
    });
    if (!got.ok) {
        qv::hintWarning(got.failureText(), this);
        return;
    }
    // the contacts table, its packet, the import window
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const qv::tel::PhoneBookFile book = qv::tel::readPhoneBookFile(f.readAll());
    switch (book.status) {
    case qv::tel::PhoneBookFile::NotWellFormed: qv::showMessage(u"数据格式有误！"_s, this); return;
    case qv::tel::PhoneBookFile::OtherRoot: qv::showMessage(u"没有找到数据。"_s, this); return;
    case qv::tel::PhoneBookFile::NoRecords: qv::showMessage(u"没有数据。"_s, this); return;
    case qv::tel::PhoneBookFile::Ok: break;
    }
    const qv::PhoneContacts contacts = qv::tel::importableContacts(book.contacts);
    QString error;
    // A packet that cannot be saved is reported but does not stop the import, because the window
    // receives the contacts from memory.
    if (!qv::writePrivateFile(qv::programFolder() + QString::fromUtf16(qv::tel::kContactsPacketFile),
                              qv::tel::contactPacketBytes(contacts), &error))
        qv::reportError(lcTelephony, this, u"无法保存手机通讯录。"_s, error);
    qv::openWindow(qv::OpenImportNokiaPB{.contacts = contacts}, this);
}
