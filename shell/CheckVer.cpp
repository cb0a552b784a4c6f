/*
 * Checks the server for a newer program and passes the installation to a separate updater process.
 * A click on the begin button fetches ver.ini into memory, verIniDone compares its version with
 * the running one, and a newer one leads to history.txt, whose text historyDone passes on for the
 * user's consent. The member handOver then prepares the update folder, starts the updater and ends
 * this program. Each step starts the next, so a return on the way ends the check, while Controls
 * carries the state between the signals.
 */
#include "CheckVer.h"
#include "Openings.h"

#include "AppPaths.h"
#include "ReleaseKey.h"
#include "TextBytes.h"
#include "HttpsFetch.h"
#include "IniFile.h"
#include "MsgBox.h"
#include "PrivateFiles.h"
#include "UnitDM.h"
#include "VersionNumber.h"
#include "WindowKit.h"
#include "WindowOpeners.h"
#include "TextBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkInformation>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::checkver {

namespace {
// Builds the real actions as function objects, so that a caller can replace single ones through
// handOver() and restore them all with resetHandOver().
HandOver programHandOver()
{
    HandOver h;
    h.networkDown = [] {
        // Without a reachability backend the state is unknown and counts as not down, so the check
        // goes on and a real outage shows up as a failed download.
        if (!QNetworkInformation::instance() &&
            !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
            return false;
        return QNetworkInformation::instance()->reachability() == QNetworkInformation::Reachability::Disconnected;
    };
    h.startUpdater = [](const QString& program) {
        return QProcess::startDetached(program, {}, QFileInfo(program).absolutePath());
    };
    // exit(0) only tells the event loops to end; the code that called it still runs on and
    // returns.
    h.endProgram = [] { QCoreApplication::exit(0); };
    h.updaterPath = [] { return QCoreApplication::applicationDirPath() + u"/renovo"_s; };
    return h;
}
} // namespace

namespace {
// The most each answer may hold: a few lines of INI, and the history as the updater
// takes it.
constexpr qint64 kVerIniCap = 4 * 1024;
constexpr qint64 kHistoryCap = 4 * 1024 * 1024;
} // namespace

// One instance, made at the first call and returned by reference, so a replaced function stays in
// force for later callers.
HandOver& handOver()
{
    static HandOver h = programHandOver();
    return h;
}

void resetHandOver() { handOver() = programHandOver(); }

// The mark "0" is tested first, so " 0 " from the server gives ServerUpdating whatever the own
// version is. Equal texts, such as "5.1 " and "5.1", give NoUpdate without a comparison of their
// parts.
Verdict compareServerVersion(const QString& own, const QString& server)
{
    const QString s = server.trimmed();
    if (s == u"0"_s)
        return Verdict::ServerUpdating;
    if (own.trimmed() == s)
        return Verdict::NoUpdate;
    // only a newer version is offered: an older program would refuse the database
    // the newer one has upgraded
    const auto cmp = qv::compareVersions(s, own);
    // A comparison without a result counts as NoUpdate, so a version text that cannot be compared
    // starts no download.
    return cmp && *cmp > 0 ? Verdict::Update : Verdict::NoUpdate;
}

void registerCheckVerOpener()
{
    qv::registerOpener<OpenCheckVersion>([](QWidget* parent, const OpenCheckVersion&) {
        qv::ui::Modal<TFCheckVer> d(parent);
        d.exec();
    });
}

} // namespace qv::checkver

struct TFCheckVer::Controls {
    QPlainTextEdit* UpdtMessage = nullptr;
    QProgressBar* PB_Down = nullptr;
    QPushButton* btnBegin = nullptr;
    QPushButton* btnStop = nullptr;
    qv::net::HttpsFetch* verIni = nullptr;  // ver.ini, with progress
    qv::net::HttpsFetch* history = nullptr; // history.txt, into memory
    QByteArray verIniBytes, historyBytes;   // what arrived of each
    QString refusal;                        // why a download was stopped, to show
    // Set by the stop button and cleared by the next begin; it lets verIniDone tell a wished stop
    // from a failure.
    bool cancel = false;
    QString serverVersion;

    // Fetches name below the update address into `into`, never more than cap bytes
    // and for no longer than a download of cap bytes may take.
    void fetch(qv::net::HttpsFetch* f, const QString& name, qint64 cap, QByteArray* into)
    {
        // What an earlier run left goes first, otherwise failure() could show an old refusal for a
        // new error.
        into->clear();
        refusal.clear();
        f->setTimeLimit(qv::net::downloadTimeLimitMs(cap));
        const QString base = DM_ADOConn ? DM_ADOConn->getHttpPath() : QString();
        // Base and name are joined as they stand, with no slash put between them. The sink keeps
        // pointers to the buffer and to refusal, so both must outlive the transfer.
        f->startStreaming(QUrl(base + name), qv::net::cappedSink(name, cap, into, &refusal));
    }
    // The text of a download's failure: too slow, too large, or the network's own.
    QString failure(const qv::net::HttpsFetch* f, const QString& name, qint64 cap, const QString& error) const
    {
        // The most specific reason wins: the time limit, then the text the sink left in refusal,
        // then the general error.
        if (f->timedOut())
            return qv::net::slowDownloadText(name, qv::net::downloadTimeLimitMs(cap));
        return refusal.isEmpty() ? error : refusal;
    }
};

TFCheckVer::TFCheckVer(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FCheckVer"_s);
    setWindowTitle(u"下载升级包"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* label = qv::ui::make<QLabel>(this, "Label1", u"提示信息："_s);
    d->UpdtMessage = qv::ui::make<qv::ui::TextBox>(this, "UpdtMessage");
    d->UpdtMessage->setReadOnly(true);
    d->UpdtMessage->setPlainText(u"您可以通过以下任意方式升级：\n\n"
                                 u"1、主界面菜单：帮助->检测新版本，进行自动下载升级\n\n"
                                 u"2、到官网下载最新版完全安装，注：默认安装到原目录。\n\n"
                                 u"所有方式的升级安装或者完全安装，原数据库的数据都不变。"_s);
    d->PB_Down = qv::ui::make<QProgressBar>(this, "PB_Down");
    d->PB_Down->setRange(0, 100);
    d->PB_Down->setValue(0);
    d->btnBegin = qv::ui::make<QPushButton>(this, "btnBegin", u"检测新版本"_s);
    d->btnStop = qv::ui::make<QPushButton>(this, "btnStop", u"停止下载"_s);
    // Push buttons in a dialog are auto-default, so without this the Enter key could press one of
    // them.
    for (QPushButton* b : {d->btnBegin, d->btnStop})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(d->btnBegin);
    buttons->addWidget(d->btnStop);
    auto* v = new QVBoxLayout(this);
    v->addWidget(label);
    v->addWidget(d->UpdtMessage, 1);
    v->addWidget(d->PB_Down);
    v->addLayout(buttons);
    resize(480, 360);

    d->verIni = new qv::net::HttpsFetch(this);
    d->history = new qv::net::HttpsFetch(this);
    connect(d->verIni, &qv::net::HttpsFetch::progress, this, [this](qint64 received, qint64 total) {
        // A total of zero or less means the size is not known, and the bar stays as it is. With
        // 512 of 2048 bytes received the maximum becomes 2048 and the value 512, a quarter; both
        // are cut to INT_MAX because the bar counts in int.
        if (total > 0) {
            d->PB_Down->setMaximum(int(std::min<qint64>(total, INT_MAX)));
            d->PB_Down->setValue(int(std::min<qint64>(received, INT_MAX)));
        }
        if (d->cancel)
            d->verIni->abort();
    });
    connect(d->verIni, &qv::net::HttpsFetch::finished, this, [this] { verIniDone(true, {}); });
    connect(d->verIni, &qv::net::HttpsFetch::failed, this, [this](const QString& e) {
        verIniDone(false, d->failure(d->verIni, u"ver.ini"_s, qv::checkver::kVerIniCap, e));
    });
    connect(d->history, &qv::net::HttpsFetch::finished, this, [this] { historyDone(true, {}); });
    connect(d->history, &qv::net::HttpsFetch::failed, this, [this](const QString& e) {
        historyDone(false, d->failure(d->history, u"history.txt"_s, qv::checkver::kHistoryCap, e));
    });
    connect(d->btnBegin, &QPushButton::clicked, this, &TFCheckVer::btnBeginClick);
    connect(d->btnStop, &QPushButton::clicked, this, &TFCheckVer::btnStopClick);
}

// Defined here because the unique_ptr can delete Controls only where that type is complete.
TFCheckVer::~TFCheckVer() = default;

void TFCheckVer::append(const QString& line) { d->UpdtMessage->appendPlainText(line); }

void TFCheckVer::btnBeginClick()
{
    if (qv::checkver::handOver().networkDown()) {
        qv::messageBox(this, u"本机没有连接网络，请排除故障后重新启动！"_s, qv::applicationTitle(), qv::MbIcon::Error);
        return;
    }
    // Must come before the fetch: a flag left from an earlier stop would make the progress handler
    // abort the new download.
    d->cancel = false;
    append(QString());
    append(u"已连接，正在检测程序版本......"_s);
    append(u"目前本机程序版本："_s + TDM_ADOConn::getVer());
    d->fetch(d->verIni, u"ver.ini"_s, qv::checkver::kVerIniCap, &d->verIniBytes);
}

void TFCheckVer::btnStopClick()
{
    append(u"下载中止"_s);
    // Set before the abort, so that a failure signal raised by it finds the flag and shows no
    // error box.
    d->cancel = true;
    d->verIni->abort();
}

void TFCheckVer::verIniDone(bool complete, const QString& error)
{
    // A stopped download passes this test and goes on to the write below; only an unwanted failure
    // is reported.
    if (!complete && !d->cancel) {
        qv::showMessage(u"请求出错："_s + error, this);
        return;
    }
    // what arrived is kept, also after a stop
    const QString local = qv::programFolder() + u"localver.ini"_s;
    QString writeError;
    if (!qv::writePrivateFile(local, d->verIniBytes, &writeError)) {
        qv::showMessage(u"请求出错："_s + writeError, this);
        return;
    }
    if (d->cancel)
        return;
    // The version is read back from the written file, and an answer without VersionNo under
    // VersionInfo ends the check here.
    const QString server = qv::IniFile(local).readString(u"VersionInfo"_s, u"VersionNo"_s);
    if (server.isEmpty()) {
        qv::showMessage(u"升级文件不存在！"_s, this);
        return;
    }
    // The file has served its purpose once the version is in `server`; the returns above leave it
    // on disk.
    QFile::remove(local);
    using qv::checkver::Verdict;
    const Verdict v = qv::checkver::compareServerVersion(TDM_ADOConn::getVer(), server);
    if (v != Verdict::Update) {
        append(u"服务器上的程序没有更新的版本"_s);
        if (v == Verdict::ServerUpdating)
            append(u"服务器正在更新最新的版本，请稍候再升级"_s);
        return;
    }
    // The folder is expected to exist and is not created. Testing it before history.txt is fetched
    // spares the user a question about an update that could not be stored.
    if (!QFileInfo(qv::programFolder() + u"update"_s).isDir()) {
        qv::showMessage(u"不存在目录update"_s, this);
        return;
    }
    // the hand-over empties and writes this folder: a link or another user's folder
    // there stops it
    if (const QString bad = qv::foreignFolderBelow(qv::programFolder(), u"update"_s); !bad.isEmpty()) {
        qv::showMessage(qv::foreignFolderMessage(bad), this);
        return;
    }
    // a program built without the release key could not check the package's
    // signature: it installs no update
    if (qv::update::releasePublicKey().isEmpty()) {
        append(u"本程序构建时没有设置发布密钥"_s);
        qv::showMessage(u"本程序构建时没有设置发布密钥，不能在线升级，请到网站下载完整的新版本！"_s, this);
        return;
    }
    d->serverVersion = server;
    append(u"检测到了服务器上有更新的版本："_s + server);
    d->PB_Down->setValue(0);
    d->fetch(d->history, u"history.txt"_s, qv::checkver::kHistoryCap, &d->historyBytes);
}

void TFCheckVer::historyDone(bool complete, const QString& error)
{
    // A transfer can complete and still bring an error page, so the status counts too: a complete
    // answer with status 404 shows "HTTP 404", a broken transfer its own error text.
    if (!complete || !d->history->ok()) {
        qv::showMessage(u"请求出错："_s +
                            (complete ? u"HTTP "_s + QString::number(d->history->status()) : error),
                        this);
        return;
    }
    handOver(qv::fromTextBytes(d->historyBytes));
}

void TFCheckVer::handOver(const QString& history)
{
    // Nothing in the update folder has been touched yet, so a No leaves it as it was.
    if (qv::messageBox(this, u"服务器有最新版本程序，下载并安装吗？\r\n\r\n"_s + history, u"提示"_s,
                       qv::MbIcon::Question, qv::MbButtons::YesNo) != qv::MbResult::Yes) {
        append(u"您放弃了下载最新版本"_s);
        return;
    }
    const QDir update(qv::programFolder() + u"update"_s);
    // the updater fetches these anew
    for (const QString& name :
         {u"history.txt"_s, u"update.data"_s, u"update.manifest"_s, u"update.manifest.sig"_s})
        QFile::remove(update.filePath(name));
    append(u"开始下载升级包......"_s);
    const QString config = update.filePath(u"updateconfig.ini"_s);
    qv::IniFile ini(config);
    const QString base = DM_ADOConn ? DM_ADOConn->getHttpPath() : QString();
    const std::pair<QString, QString> keys[] = {{u"title"_s, TDM_ADOConn::getSOFTNAME()}, {u"HttpPath"_s, base}};
    // Only a value that differs is written, so a configuration that already holds both is left
    // untouched.
    for (const auto& [key, value] : keys)
        if (ini.readString(u"UPDATE"_s, key) != value)
            ini.writeString(u"UPDATE"_s, key, value);
    if (!QFileInfo::exists(config)) {
        qv::showMessage(u"不存在配置文件！"_s, this);
        return;
    }
    // The qualified name is needed: inside this class plain handOver means the member function.
    auto& h = qv::checkver::handOver();
    const QString updater = h.updaterPath();
    if (!QFileInfo(updater).isFile()) {
        qv::showMessage(u"缺少升级组件，请到网站下载完全版！"_s, this);
        return;
    }
    // If the start fails this program keeps running; it ends below only after the updater has been
    // launched.
    if (!h.startUpdater(updater)) {
        qv::showMessage(u"缺少升级组件，请到网站下载完全版！"_s, this);
        return;
    }
    showMinimized();
    h.endProgram();
}
