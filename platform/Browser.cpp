#include "Browser.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace qv {

namespace {
std::function<bool(const QUrl&)>& browser()
{
    static std::function<bool(const QUrl&)> b;
    return b;
}
} // namespace

bool openInBrowser(const QUrl& url)
{
    if (browser())
        return browser()(url);
    return QDesktopServices::openUrl(url);
}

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
