#pragma once
// Deletes the top-level windows a test left open.
#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace qvtest {

// Deletes every top-level window of class T, then the deferred deletes. The windows
// are held by guarded pointers first: deleting one may delete others.
template <class T>
void deleteTopLevels()
{
    QList<QPointer<T>> left;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<T*>(w))
            left << e;
    for (const auto& e : left)
        delete e.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace qvtest
