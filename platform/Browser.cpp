#include "Browser.h"

#include <QDesktopServices>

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

} // namespace qv
