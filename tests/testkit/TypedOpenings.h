#pragma once
// Fakes of the customer windows' typed openings for tests of their callers: each
// opening is recorded with its window's class and its arguments by name (the
// editor: customId, nodeId, CustomNo, caption, page, otherPage, lookOnly and, for a
// call, incallNum, incallKind, incallSearch, incallNew, the new caller's columns,
// stayOnTop, popOffset and the record* values of the pane; the list: bookFlag,
// printCover, E_num, E_CustomNo, locate, rec*, stayOnTop, period, first, last).
#include "Openings.h"
#include "WindowOpeners.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace qvtest {

inline QVariantMap asMap(const qv::OpenCustomerEditor& o)
{
    QVariantMap m;
    const auto text = [&m](const char* k, const QString& v) {
        if (!v.isEmpty())
            m.insert(QLatin1StringView(k), v);
    };
    if (o.customId >= 0)
        m.insert(QStringLiteral("customId"), o.customId);
    if (o.nodeId >= 0)
        m.insert(QStringLiteral("nodeId"), o.nodeId);
    text("CustomNo", o.customNo);
    text("caption", o.caption);
    if (o.page >= 0)
        m.insert(QStringLiteral("page"), o.page);
    if (o.otherPage >= 0)
        m.insert(QStringLiteral("otherPage"), o.otherPage);
    if (o.lookOnly)
        m.insert(QStringLiteral("lookOnly"), true);
    if (const auto& c = o.incall) {
        m.insert(QStringLiteral("stayOnTop"), true);
        text("incallNum", c->number);
        if (!c->number.isEmpty())
            m.insert(QStringLiteral("incallKind"), c->mobile ? QStringLiteral("mobile") : QStringLiteral("desk"));
        text("incallSearch", c->search);
        if (c->newCaller)
            m.insert(QStringLiteral("incallNew"), true);
        text("MobileNo", c->mobileNo);
        text("MobileType", c->mobileType);
        text("ContactTel", c->contactTel);
        text("userDefField3", c->areaCode);
        if (c->telChanged)
            m.insert(QStringLiteral("telChanged"), true);
        if (c->mobileChanged)
            m.insert(QStringLiteral("mobileChanged"), true);
        text("mobile2City", c->mobile2City);
        m.insert(QStringLiteral("popOffset"), c->popOffset);
        if (const auto& r = c->recording) {
            m.insert(QStringLiteral("recordIncall"), r->incall);
            m.insert(QStringLiteral("recordFromto"), r->fromTo);
            text("recordPostCode", r->postCode);
            text("recordTelNo", r->telNo);
            text("recordMobileNo", r->mobileNo);
        }
    }
    if (const auto& n = o.newFields) {
        m.insert(QStringLiteral("newCustomName"), n->customName);
        m.insert(QStringLiteral("newMobileNo"), n->mobileNo);
        m.insert(QStringLiteral("newMobileType"), n->mobileType);
    }
    return m;
}

inline QVariantMap asMap(const qv::OpenCustomerList& o)
{
    QVariantMap m;
    const auto text = [&m](const char* k, const QString& v) {
        if (!v.isEmpty())
            m.insert(QLatin1StringView(k), v);
    };
    if (o.bookFlag)
        m.insert(QStringLiteral("bookFlag"), *o.bookFlag);
    if (o.printCover)
        m.insert(QStringLiteral("printCover"), *o.printCover);
    text("E_num", o.phone);
    text("E_CustomNo", o.customNo);
    if (o.locate >= 0)
        m.insert(QStringLiteral("locate"), o.locate);
    text("recIncall", o.recIncall);
    text("recFromto", o.recFromto);
    text("recAutoLoad", o.recAutoLoad);
    if (o.stayOnTop)
        m.insert(QStringLiteral("stayOnTop"), true);
    text("period", o.period);
    if (o.first.isValid())
        m.insert(QStringLiteral("first"), o.first);
    if (o.last.isValid())
        m.insert(QStringLiteral("last"), o.last);
    text("mobileExact", o.mobileExact);
    return m;
}

// Registers a fake of an opening that appends the class opened and its arguments;
// onOpen (optional) runs inside, as the window would.
template <class Open>
void recordOpening(QStringList& opened, QList<QVariantMap>& args, std::function<void(QWidget* parent)> onOpen = {})
{
    qv::registerOpener<Open>([&opened, &args, onOpen](QWidget* p, const Open& o) {
        opened << QLatin1StringView(Open::window);
        args << asMap(o);
        if (onOpen)
            onOpen(p);
        return typename Open::Result{};
    });
}

// Fakes of the customer editor's and the customer list's openings.
inline void recordCustomerOpenings(QStringList& opened, QList<QVariantMap>& args,
                                   std::function<void(QWidget* parent)> onOpen = {})
{
    recordOpening<qv::OpenCustomerEditor>(opened, args, onOpen);
    recordOpening<qv::OpenCustomerList>(opened, args, onOpen);
}

} // namespace qvtest
