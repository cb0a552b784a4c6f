#pragma once
// Opening a page in the user's browser (the shell's "open" verb). Tests put a
// recorder in its place.
#include <QUrl>
#include <QString>
#include <functional>
#include <optional>

namespace qv {

// Opens the page; false when no browser took it.
bool openInBrowser(const QUrl& url);
// A local file that stored data names (a photo, a picture, an attachment), as the
// link to open: only an existing regular file given by its absolute path that is
// no program (no execute permission, no program or script suffix such as .sh or
// .desktop), so that opening it never starts one. Empty otherwise.
std::optional<QUrl> localFileLink(const QString& path);
// Replaces the browser (tests); an empty function restores it.
void setBrowser(std::function<bool(const QUrl&)> browser);

} // namespace qv
