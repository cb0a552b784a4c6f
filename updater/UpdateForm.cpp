/*
 * Runs the update as a chain over one HttpsFetch: start() asks for the first name in kDownloads,
 * the finished signal passes d->current to downloaded(), and that handles the body and calls
 * download() for the next name. The order of kDownloads matters, because the signature is checked
 * against manifest bytes kept from the step before, and the package's size limit comes from the
 * manifest parsed after that check. A package that matches gets its final name, and the install
 * starts through a click on btnBegin made from code. What the callbacks share lives in Controls,
 * which has room for one download at a time.
 */
#include "UpdateForm.h"

#include "AppPaths.h"
#include "TextBytes.h"
#include "HttpsFetch.h"
#include "IniFile.h"
#include "MsgBox.h"
#include "PrivateFiles.h"
#include "SingleInstance.h"
#include "UpdatePackage.h"
#include "VersionNumber.h"
#include "WindowKit.h"
#include "TextBox.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;

namespace {
// The downloads in their order: the history, the manifest and its signature, then
// the package the signed manifest describes.
const QStringList kDownloads{u"history.txt"_s, u"update.manifest"_s, u"update.manifest.sig"_s, u"update.data"_s};
const QString kPackage = u"update.data"_s;

// The most a file before the package may hold.
qint64 smallFileCap(const QString& name)
{
    // A signature is 64 bytes; a longer body under this cap still arrives, then fails the exact
    // size test in signatureMatches().
    if (name == u"update.manifest.sig"_s)
        return 1024;
    if (name == u"update.manifest"_s)
        return 64 * 1024;
    return 4 * 1024 * 1024; // the history
}
} // namespace

qint64 renovoTimeLimitMs(qint64 bytes) { return qv::net::downloadTimeLimitMs(bytes); }

RenovoSetup RenovoSetup::program()
{
    // The empty last member is the step hook; installPackage() skips a hook that is not set.
    return {qv::programFolder() + u"update/"_s, qv::update::installRoot(), qv::programVersion(), {}};
}

struct TFUpdateForm::Controls {
    RenovoSetup setup;
    QString title;
    QString httpPath;
    // Set by the stop button and not cleared again, so a stop holds for the life of the window.
    bool stop = false;
    // The finished signal carries no file name, so its handler reads it here.
    QString current; // the file being downloaded
    qv::net::HttpsFetch* fetch = nullptr;
    QByteArray small; // the file before the package being downloaded
    // The bytes exactly as received, since the signature covers them and not the parsed fields.
    QByteArray manifestBytes;
    // Filled only once the signature has matched; the package steps dereference it without a test.
    std::optional<qv::update::Manifest> manifest;
    // the package, written as it arrives and hashed on the way
    std::unique_ptr<qv::PartFile> package;
    QCryptographicHash packageHash{QCryptographicHash::Sha256};
    // Counts only bytes already written, for the limit on each piece and the final size check.
    qint64 packageBytes = 0;
    QString refusal; // why the download was stopped, to show
    qint64 timeLimit = 0; // the bound of the running download, ms
    QPlainTextEdit* Memo1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* btnBegin = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnClose = nullptr;
};

TFUpdateForm::TFUpdateForm(RenovoSetup setup, QWidget* parent) : QWidget(parent), d(std::make_unique<Controls>())
{
    d->setup = std::move(setup);
    setObjectName(u"FUpdateForm"_s);
    setWindowTitle(u"客户管理软件升级程序"_s);
    d->Memo1 = qv::ui::make<qv::ui::TextBox>(this, "Memo1");
    d->Memo1->setReadOnly(true);
    d->Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    d->Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    d->Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    d->ProgressBar1 = qv::ui::make<QProgressBar>(this, "ProgressBar1");
    d->ProgressBar1->setRange(0, 100);
    d->ProgressBar1->setValue(0);
    d->btnBegin = qv::ui::make<QPushButton>(this, "btnBegin", u"开始升级"_s);
    d->btnBegin->setEnabled(false);
    d->btnStop = qv::ui::make<QPushButton>(this, "btnStop", u"停止下载"_s);
    d->btnClose = qv::ui::make<QPushButton>(this, "btnClose", u"关闭(&X)"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(d->btnBegin);
    buttons->addWidget(d->btnStop);
    buttons->addWidget(d->btnClose);
    auto* v = new QVBoxLayout(this);
    v->addWidget(d->Memo1, 1);
    v->addLayout(buttons);
    v->addWidget(d->ProgressBar1);
    resize(520, 380);

    d->fetch = new qv::net::HttpsFetch(this);
    connect(d->fetch, &qv::net::HttpsFetch::progress, this, [this](qint64 received, qint64 total) {
        if (total > 0) {
            // QProgressBar counts in int, so larger sizes are clamped: of 3 GiB the bar is full at
            // 2147483647 bytes. A total of 0 or less leaves the bar as it was.
            d->ProgressBar1->setMaximum(int(std::min<qint64>(total, INT_MAX)));
            d->ProgressBar1->setValue(int(std::min<qint64>(received, INT_MAX)));
        }
        // Asked again at each progress signal, so a transfer begun after the click on stop is
        // ended too.
        if (d->stop)
            d->fetch->abort();
    });
    // The most exact reason wins: the time limit, then the text a sink left in d->refusal, then
    // the general network message, which is left out when the user stopped the download.
    connect(d->fetch, &qv::net::HttpsFetch::failed, this, [this](const QString&) {
        d->package.reset(); // what arrived of the package goes
        if (d->fetch->timedOut())
            refuse(qv::net::slowDownloadText(d->current, d->timeLimit));
        else if (!d->refusal.isEmpty())
            refuse(d->refusal);
        else if (!d->stop)
            qv::showMessage(u"文件不存在或者没有正常连接到网络！"_s, this);
    });
    connect(d->fetch, &qv::net::HttpsFetch::finished, this, [this] {
        if (!d->fetch->ok()) {
            d->package.reset();
            if (!d->stop)
                qv::showMessage(u"文件不存在或者没有正常连接到网络！"_s, this);
            return;
        }
        downloaded(d->current);
    });
    connect(d->btnBegin, &QPushButton::clicked, this, &TFUpdateForm::btnBeginClick);
    connect(d->btnStop, &QPushButton::clicked, this, &TFUpdateForm::btnStopClick);
    connect(d->btnClose, &QPushButton::clicked, this, &QWidget::close);
}

// Defined here because unique_ptr needs the complete Controls to delete it; the header only
// declares that type.
TFUpdateForm::~TFUpdateForm() = default;

QString TFUpdateForm::title() const { return d->title; }

void TFUpdateForm::start()
{
    const qv::IniFile ini(d->setup.updateFolder + u"updateconfig.ini"_s);
    d->title = ini.readString(u"UPDATE"_s, u"title"_s);
    d->httpPath = ini.readString(u"UPDATE"_s, u"HttpPath"_s);
    setWindowTitle(d->title + u"升级程序"_s);
    if (d->httpPath.isEmpty()) {
        qv::showMessage(u"不存在配置文件！"_s, this);
        return;
    }
    // the downloads are written into this folder: a link or another user's folder
    // there stops them
    const QFileInfo folder(QDir::cleanPath(d->setup.updateFolder));
    // cleanPath() drops the closing slash, without which fileName() would be empty:
    // "/opt/q/update/" is split into "/opt/q" and "update".
    if (const QString bad = qv::foreignFolderBelow(folder.absolutePath(), folder.fileName()); !bad.isEmpty()) {
        refuse(qv::foreignFolderMessage(bad));
        return;
    }
    download(kDownloads.first());
}

void TFUpdateForm::download(const QString& name)
{
    d->current = name;
    d->refusal.clear();
    // The name is appended as it stands, so a folder address in HttpPath has to bring its own
    // closing slash.
    const QUrl url(d->httpPath + name);
    if (name != kPackage) {
        d->small.clear();
        const qint64 cap = smallFileCap(name);
        // The limit follows from the cap, as the real size is not known yet. At the rate given in
        // the header, the manifest's 64 KiB make 8 s plus the minute, 68 s.
        d->timeLimit = renovoTimeLimitMs(cap);
        d->fetch->setTimeLimit(d->timeLimit);
        d->fetch->startStreaming(url, qv::net::cappedSink(name, cap, &d->small, &d->refusal));
        return;
    }
    // the package goes straight into a file beside its place, never past the size
    // its signed manifest gives, and is hashed on the way
    d->package = std::make_unique<qv::PartFile>(d->setup.updateFolder + kPackage);
    QString error;
    if (!d->package->open(&error)) {
        d->package.reset();
        refuse(error);
        return;
    }
    // The hash object outlives a download, so bytes of an earlier try must not count.
    d->packageHash.reset();
    d->packageBytes = 0;
    const qint64 cap = d->manifest->size;
    d->timeLimit = renovoTimeLimitMs(cap);
    d->fetch->setTimeLimit(d->timeLimit);
    d->fetch->startStreaming(url, [this, cap](const QByteArray& piece, QString* why) {
        // Tested before the write, so the file cannot outgrow the manifest's size: with a cap of
        // 1000 and 900 bytes written, a piece of 100 is taken and one of 101 ends the download.
        if (d->packageBytes + piece.size() > cap) {
            d->refusal = u"升级包超过清单所写的大小（"_s + QString::number(cap) + u" 字节），下载已停止"_s;
            *why = d->refusal;
            return false;
        }
        // A short write counts as a failure, as on a full disk. The pointer is tested because
        // refuse() and the failure handlers drop the package.
        if (!d->package || d->package->device().write(piece) != piece.size()) {
            d->refusal = kPackage + u"："_s + (d->package ? d->package->device().errorString() : QString());
            *why = d->refusal;
            return false;
        }
        // Hash and count move only after a full write, so both describe what was written to the
        // file.
        d->packageHash.addData(piece);
        d->packageBytes += piece.size();
        return true;
    });
}

// Also serves the files before the package: reset() on an empty pointer does nothing. btnBegin is
// not enabled on this path.
void TFUpdateForm::refuse(const QString& reason)
{
    d->package.reset();
    appendLine(reason);
    qv::messageBox(this, u"升级失败！"_s, u"警告"_s, qv::MbIcon::Warning);
}

void TFUpdateForm::downloaded(const QString& name)
{
    QString error;
    if (name == kPackage) {
        // the package has arrived: whole, and the one the manifest describes
        if (d->packageBytes != d->manifest->size) {
            refuse(u"升级包的大小与清单不符"_s);
            return;
        }
        // toHex() gives lower case and parseManifest() lowers its value, so a manifest written in
        // capitals matches too.
        if (d->packageHash.result().toHex() != d->manifest->sha256) {
            refuse(u"升级包的校验值与清单不符"_s);
            return;
        }
        // The package takes its final name only here, after size and hash have matched.
        const bool committed = d->package->commit(&error);
        d->package.reset();
        if (!committed) {
            refuse(kPackage + u"："_s + error);
            return;
        }
        // click() does nothing on a disabled button, so enabling comes first. btnBeginClick() runs
        // inside this call.
        d->btnBegin->setEnabled(true);
        d->btnBegin->click();
        return;
    }
    const QByteArray body = std::exchange(d->small, {});
    // Nothing in the manifest is used yet; it waits for its signature, the next download.
    if (name == u"update.manifest"_s) {
        d->manifestBytes = body;
    } else if (name == u"update.manifest.sig"_s) {
        // the package is fetched only as the signed manifest describes it
        const QByteArray key = qv::update::releasePublicKey();
        if (key.isEmpty()) {
            refuse(u"本程序构建时没有设置发布密钥，不能安装升级包"_s);
            return;
        }
        // Checked before parsing, so no field of an unsigned manifest is acted on.
        if (!qv::update::signatureMatches(d->manifestBytes, body, key)) {
            refuse(u"升级包清单的签名不正确"_s);
            return;
        }
        d->manifest = qv::update::parseManifest(d->manifestBytes);
        if (!d->manifest) {
            refuse(u"升级包的清单不完整"_s);
            return;
        }
    }
    // These files go to disk because installPackage() reads the manifest and signature from the
    // folder again. A failed write ends the chain.
    if (!qv::writePrivateFile(d->setup.updateFolder + name, body, &error)) {
        appendLine(error);
        if (!d->stop)
            qv::showMessage(u"文件不存在或者没有正常连接到网络！"_s, this);
        return;
    }
    // Replaces the whole memo, which works because the history comes first; later lines are
    // appended below it.
    if (name == kDownloads.first())
        d->Memo1->setPlainText(qv::fromTextBytes(body));
    // Worked out before download() runs: name refers to d->current, which download() overwrites,
    // so it must not be read after that call.
    const qsizetype next = kDownloads.indexOf(name) + 1;
    if (next < kDownloads.size())
        download(kDownloads[next]);
}

void TFUpdateForm::btnStopClick()
{
    appendLine(u"下载中止"_s);
    // Set before abort(), so that a failure signal caused by the abort finds it and shows no
    // network message.
    d->stop = true;
    d->fetch->abort();
}

void TFUpdateForm::appendLine(const QString& line) { d->Memo1->appendPlainText(line); }

void TFUpdateForm::btnBeginClick()
{
    // the main program's lock is held from here to the end of the swap, so that it
    // cannot start on a half-installed tree
    qv::NamedMutex lock(u"m_APP_NAME"_s);
    // An empty problem() is taken to mean that the main program is running. The button is still
    // enabled at this point, so the user can close that program and press again.
    if (!lock.acquire()) {
        qv::messageBox(this, lock.problem().isEmpty() ? u"请先关闭"_s + d->title + u"再进行升级。"_s
                                                      : u"无法进行升级："_s + lock.problem(),
                       u"警告"_s, qv::MbIcon::Warning);
        return;
    }
    // Each way out below has to restore the cursor once, before its message box.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    d->btnBegin->setEnabled(false);
    const QString archive = d->setup.updateFolder + u"update.data"_s;
    if (!QFileInfo::exists(archive)) {
        QApplication::restoreOverrideCursor();
        qv::messageBox(this, u"不存在升级源文件！"_s, u"警告"_s, qv::MbIcon::Warning);
        return;
    }
    appendLine(u"更新的文件如下："_s);
    appendLine(QString());
    for (const QString& name : qv::update::packageFileNames(archive))
        appendLine(name);
    // The key is left empty, which makes installPackage() use releasePublicKey(). It repeats the
    // checks on the files on disk and does not rely on those made during the download.
    const auto r = qv::update::installPackage(
        {d->setup.root, d->setup.updateFolder, d->setup.ownVersion, {}, d->setup.hook});
    // Released before the boxes, so the main program can start while one is still open.
    lock.release();
    QApplication::restoreOverrideCursor();
    if (r.ok) {
        qv::messageBox(this, u"升级完成。"_s, u"提示"_s, qv::MbIcon::Information);
        close();
        return;
    }
    appendLine(r.reason);
    qv::messageBox(this, u"升级失败！"_s, u"警告"_s, qv::MbIcon::Warning);
}
