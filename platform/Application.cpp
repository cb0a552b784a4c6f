#include "Application.h"

#include "ModalGuard.h"
#include "PasteGuard.h"
#include "Report.h"
#include "ScrollBarCache.h"

#include <QPointer>

#include <malloc.h>

namespace qv {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    // A block of 128 KiB or more (a statistic's sums, the rows' image, a picture) is
    // mapped on its own and goes back to the system when freed. Left to itself, the C
    // library raises that bound to the largest block freed so far, and later blocks of
    // that size stay in the heap after use, or are copied there as they grow.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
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
