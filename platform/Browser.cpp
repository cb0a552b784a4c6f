#include "Browser.h"

#include "MsgBox.h"
#include "Report.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace qv {

namespace {
std::function<bool(const QUrl&)>& browser()
{
    static std::function<bool(const QUrl&)> b;
    return b;
}

int& openersStartedCount()
{
    static int n = 0;
    return n;
}

// Told from the event loop, never inside the handler that opened it or that saw the
// opener end; parentless when the window has gone meanwhile.
void tellNotOpened(const QUrl& url, const QPointer<QWidget>& parent)
{
    QString text;
    if (url.isLocalFile()) {
        const QFileInfo fi(url.toLocalFile());
        text = u"无法打开文件："_s + QDir::toNativeSeparators(fi.absoluteFilePath()) + u"\r\n\r\n"_s
               + u"没有程序可以打开它，或打开它的程序出错。文件保存在："_s
               + QDir::toNativeSeparators(fi.absolutePath()) + u"，请自行打开查看。"_s;
    } else {
        text = u"无法打开网页："_s + url.toDisplayString() + u"\r\n\r\n"_s + u"没有可以打开网页的浏览器。"_s;
    }
    QMetaObject::invokeMethod(
        qApp, [text, parent] { messageBox(parent.data(), text, u"提示"_s, MbIcon::Warning); }, Qt::QueuedConnection);
}
} // namespace

bool openInBrowser(const QUrl& url, QWidget* parent, OpenTold told)
{
    const QPointer<QWidget> owner(parent);
    if (browser()) {
        const bool ok = browser()(url);
        if (!ok && told == OpenTold::Always)
            tellNotOpened(url, owner);
        return ok;
    }
    const QString opener = QStandardPaths::findExecutable(u"xdg-open"_s);
    // no parent: an opener that still runs when the program ends (it waits for the
    // program it started) is left running, never killed with it
    auto* p = opener.isEmpty() ? nullptr : new QProcess;
    if (p) {
        p->setProgram(opener);
        p->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
        // nobody reads what it writes: a pipe would fill and stop it
        p->setStandardInputFile(QProcess::nullDevice());
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(QProcess::nullDevice());
        QObject::connect(p, &QProcess::finished, p, [p, url, owner, told](int code, QProcess::ExitStatus status) {
            --openersStartedCount();
            p->deleteLater();
            if (status == QProcess::NormalExit && code == 0)
                return;
            qCWarning(lcApp) << "the opener of" << url.toDisplayString() << "ended with"
                             << (status == QProcess::NormalExit ? code : -1);
            if (told != OpenTold::Logged)
                tellNotOpened(url, owner);
        });
        p->start();
        // fork and exec only: the opener's own work goes on after this
        if (p->waitForStarted()) {
            ++openersStartedCount();
            return true;
        }
        qCWarning(lcApp) << "the opener" << opener << "did not start:" << p->errorString();
        delete p;
    } else {
        qCWarning(lcApp) << "no opener (xdg-open) for" << url.toDisplayString();
    }
    if (told == OpenTold::Always)
        tellNotOpened(url, owner);
    return false;
}

int openersRunning() { return openersStartedCount(); }

void setBrowser(std::function<bool(const QUrl&)> b) { browser() = std::move(b); }

std::optional<QUrl> localFileLink(const QString& path)
{
    const QString p = path.trimmed();
    if (p.isEmpty())
        return std::nullopt;
    // a URL of any scheme is no local path
    if (p.contains(u"://"_s))
        return std::nullopt;
    const QFileInfo fi(p);
    if (!fi.isAbsolute() || !fi.exists() || !fi.isFile() || fi.isExecutable())
        return std::nullopt;
    static const QStringList programs = {
        u"exe"_s, u"com"_s, u"bat"_s, u"cmd"_s, u"msi"_s, u"scr"_s, u"pif"_s, u"vbs"_s, u"vbe"_s, u"js"_s,
        u"jse"_s, u"wsf"_s, u"wsh"_s, u"ps1"_s, u"jar"_s, u"sh"_s, u"bash"_s, u"desktop"_s, u"appimage"_s,
        u"run"_s, u"bin"_s, u"lnk"_s, u"py"_s, u"pl"_s, u"rb"_s, u"hta"_s, u"cpl"_s, u"reg"_s};
    if (programs.contains(fi.suffix().toLower()))
        return std::nullopt;
    return QUrl::fromLocalFile(fi.absoluteFilePath());
}

} // namespace qv
