#include "Application.h"

#include "ModalGuard.h"
#include "PasteGuard.h"
#include "Report.h"
#include "ScrollBarCache.h"

#include <QPointer>

namespace qv {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    ui::installScrollBarCache();
    ui::installPasteGuard();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        // no window is deleted under a modal window of its own
        if (ui::modalGuardTakes(receiver, event))
            return true;
        if (event->type() != QEvent::Close)
            return QApplication::notify(receiver, event);
        const QPointer<QObject> closed(receiver);
        const bool done = QApplication::notify(receiver, event);
        if (closed)
            ui::modalGuardAfter(receiver, event);
        return done;
    } catch (const std::exception& e) {
        qCCritical(lcApp).noquote() << "uncaught exception in" << receiver->metaObject()->className()
                                    << receiver->objectName() << "event" << event->type();
        reportError(lcApp, nullptr, QStringLiteral("程序运行出错，操作没有完成。"), e);
    } catch (...) {
        qCCritical(lcApp).noquote() << "uncaught exception in" << receiver->metaObject()->className();
        reportError(lcApp, nullptr, QStringLiteral("程序运行出错，操作没有完成。"), QString());
    }
    return false;
}

} // namespace qv
