#pragma once
// Opening a page or a file in the desktop's program for it (the shell's "open" verb),
// through the desktop's opener (xdg-open), run as a program of its own with the link as
// its one argument, never through a shell. Tests put a recorder in its place.
#include <QUrl>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qv {

// Who tells the user that the open failed: the opener layer itself (Always); the caller,
// which has its own words for an opener that could not be started ("Excel可能没有安装。"),
// the layer the rest (ExitOnly); nobody, for an open the program makes on its own, such
// as the web search of a caller's number as the call comes in, which no box may hold up
// (Logged: the log only).
enum class OpenTold { Always, ExitOnly, Logged };

// Opens the page or file without waiting for the program that shows it. False when no
// opener could be started (told as told says). An opener that starts but ends with a
// failure (it found no program for the file, or that program failed) is told once it
// has ended: the file could not be opened, and where it is (a page: its address); over
// parent while that window lives.
bool openInBrowser(const QUrl& url, QWidget* parent = nullptr, OpenTold told = OpenTold::Always);
// Openers started and not yet ended (tests wait for them).
int openersRunning();
// A local file that stored data names (a photo, a picture, an attachment), as the
// link to open: only an existing regular file given by its absolute path that is
// no program (no execute permission, no program or script suffix such as .sh or
// .desktop), so that opening it never starts one. Empty otherwise.
std::optional<QUrl> localFileLink(const QString& path);
// Replaces the browser (tests); an empty function restores it.
void setBrowser(std::function<bool(const QUrl&)> browser);

} // namespace qv
