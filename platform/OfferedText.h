#pragma once
// The text an offer brings into a box, read no further than the box takes. Another
// program's text on the X clipboard or selection is fetched from that program each time
// it is read, all of it (10 MB: the other program converts it, the server copies it in
// and out, and Qt converts it again, while the window stands still); here it is read
// from the server through a connection of its own, in pieces from its start, until the
// box's room is full, and the rest is left unread. Any other offer (a drop, the
// program's own clipboard, a platform without X, an owner that offers no UTF-8 text)
// is read through Qt, once.
#include <QString>

class QMimeData;

namespace qv::ui {

// What a box stores of the text the offer brings (boxText, TextBox.h): cleaned, and with
// most >= 0 no more than most characters, *cut telling whether more would have followed.
QString offeredText(const QMimeData* offer, bool multiLine, qsizetype most, bool* cut);

// How many bytes of other programs' offers were read from the X server by offeredText
// since the program started (the rest left unread): for tests.
qint64 offerBytesReadFromServer();

} // namespace qv::ui
