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
    qCCritical(lcShell).noquote() << "no opener for window" << className;
}

} // namespace openers_detail

bool hasOpener(const QString& className) { return openers().contains(className); }

void clearOpeners() { openers().clear(); }

} // namespace qv
