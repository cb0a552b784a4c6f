#pragma once
// Opening a page in the user's browser (the shell's "open" verb). Tests put a
// recorder in its place.
#include <QUrl>
#include <functional>

namespace qv {

// Opens the page; false when no browser took it.
bool openInBrowser(const QUrl& url);
// Replaces the browser (tests); an empty function restores it.
void setBrowser(std::function<bool(const QUrl&)> browser);

} // namespace qv
