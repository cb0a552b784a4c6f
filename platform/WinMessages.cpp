/*
 * Posts heap-made events, which Qt's queue owns and deletes; a null receiver drops the message.
 */
#include "WinMessages.h"

#include <QCoreApplication>

namespace qv {

void postMessage(QObject* receiver, int msg, qintptr wParam, qintptr lParam, const QVariant& payload)
{
    if (receiver)
        QCoreApplication::postEvent(receiver, new WinMessageEvent(msg, wParam, lParam, payload));
}

} // namespace qv
