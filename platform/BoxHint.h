#pragma once
// A short reason under a box of a form, for what the box did not take as offered (a
// refused character, a pasted text cut at the box's limit): a label "<box name>_hint"
// of the box's window, so no frame clips it, gone when the text is next changed by the
// user, the box loses the focus, or after a few seconds. Never a modal box: it may be
// shown from inside the box's own key, mouse or drop handling.
#include <QString>

class QWidget;

namespace qv::ui {

void showBoxHint(QWidget* box, const QString& reason);

// What a box says of a pasted or dropped text it cut at its limit of most characters.
QString pasteCutText(int most);

} // namespace qv::ui
