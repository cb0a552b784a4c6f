#include "TopWindows.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace qv::ui {

QWidget* topLevelOfXWindow(quint32 xWindow, const std::function<bool(const QWidget*)>& isOne)
{
    QWidget* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (isOne(w) && w->internalWinId() == WId(xWindow))
            found = w;
    return found;
}

bool applicationModalShownBesides(const QWidget* besides)
{
    const QWindow* own = besides ? besides->windowHandle() : nullptr;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && w->modality() == Qt::ApplicationModal && w != own)
            return true;
    return false;
}

void deleteOnDemandWindows(const QList<const QWidget*>& kept)
{
    QList<QPointer<QWidget>> onDemand;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!kept.contains(w) && (w->parentWidget() || w->testAttribute(Qt::WA_DeleteOnClose)))
            onDemand << w;
    for (const QPointer<QWidget>& w : onDemand)
        delete w.data();
}

} // namespace qv::ui
