#include "WinMessages.h"

#include <QApplication>
#include <QWidget>

namespace qv {

void postMessage(QObject* receiver, int msg, qintptr wParam, qintptr lParam, const QVariant& payload)
{
    if (receiver)
        QCoreApplication::postEvent(receiver, new WinMessageEvent(msg, wParam, lParam, payload));
}

QWidget* findWindow(const QString& className, const QString& caption)
{
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops) {
        if (QString::fromLatin1(w->metaObject()->className()).compare(className, Qt::CaseInsensitive) != 0)
            continue;
        if (!caption.isEmpty() && w->windowTitle() != caption)
            continue;
        return w;
    }
    return nullptr;
}

} // namespace qv
