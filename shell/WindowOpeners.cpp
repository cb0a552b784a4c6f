#include "WindowOpeners.h"

#include "Report.h"

#include <QHash>

namespace qv {

namespace {
QHash<QString, std::any>& openers()
{
    static QHash<QString, std::any> o;
    return o;
}
} // namespace

namespace openers_detail {

void put(const QString& className, std::any opener) { openers().insert(className, std::move(opener)); }

const std::any* find(const QString& className)
{
    const auto it = openers().constFind(className);
    return it == openers().constEnd() ? nullptr : &*it;
}

void missing(const QString& className)
{
    qCWarning(lcShell).noquote() << "no opener for window" << className;
}

} // namespace openers_detail

void registerOpener(const QString& className, WindowOpener opener)
{
    openers_detail::put(className, std::move(opener));
}

bool hasOpener(const QString& className) { return openers().contains(className); }

QWidget* openWindow(const QString& className, QWidget* parent, const QVariantMap& args)
{
    if (const std::any* a = openers_detail::find(className)) {
        if (const auto* f = std::any_cast<WindowOpener>(a))
            return (*f)(parent, args);
        // a built window opens through its typed opening only
        qCWarning(lcShell).noquote() << "window" << className << "is opened by its typed opening";
        return nullptr;
    }
    openers_detail::missing(className);
    return nullptr;
}

void clearOpeners() { openers().clear(); }

} // namespace qv
