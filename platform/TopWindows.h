#pragma once
// The program's top-level windows as a whole: the searches and the shutdown that
// walk every one of them live here, below the windows, so that no window reaches
// another by walking the application's list.
#include <QList>
#include <functional>

class QWidget;

namespace qv::ui {

// The top-level widget whose native (X) window is xWindow and that isOne accepts
// (the last of them in the application's list), or nullptr.
QWidget* topLevelOfXWindow(quint32 xWindow, const std::function<bool(const QWidget*)>& isOne);

// True when a visible window other than the one of `besides` is application-modal.
bool applicationModalShownBesides(const QWidget* besides);

// Deletes the windows opened on demand, the long-lived ones in `kept` excepted: the
// top-level widgets with a parent window or freed on close. A parentless widget
// without that attribute belongs to whoever holds it and is left to it; a window
// freed by another one's destructor is skipped.
void deleteOnDemandWindows(const QList<const QWidget*>& kept);

} // namespace qv::ui
