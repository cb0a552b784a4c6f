#include "Application.h"

#include "PasteGuard.h"
#include "Report.h"
#include "ScrollBarCache.h"

namespace qv {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    ui::installScrollBarCache();
    ui::installPasteGuard();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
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
