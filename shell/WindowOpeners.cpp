#include "WindowOpeners.h"

#include "Report.h"

#include <QHash>

namespace qv {

namespace {
QHash<QString, WindowOpener>& openers()
{
    static QHash<QString, WindowOpener> o;
    return o;
}
} // namespace

void registerOpener(const QString& className, WindowOpener opener) { openers().insert(className, std::move(opener)); }

bool hasOpener(const QString& className) { return openers().contains(className); }

QWidget* openWindow(const QString& className, QWidget* parent, const QVariantMap& args)
{
    const auto it = openers().constFind(className);
    if (it == openers().constEnd()) {
        qCWarning(lcShell).noquote() << "no opener for window" << className;
        return nullptr;
    }
    return (*it)(parent, args);
}

void clearOpeners() { openers().clear(); }

} // namespace qv
