#pragma once
// Opening a window of another subsystem. A subsystem's window never links the
// library of another subsystem: it asks here, and the subsystem that owns the
// window registers at start how it is opened (customers/CustomerOpeners ...;
// app/ only calls the registration functions, at start, before the first window).
// Every window is registered there: a window asks no one whether another can be
// opened, and an opening without its opener (a test program that left a folder's
// registration out) opens nothing, gives the empty result and is logged as an error.
//
// A window is opened by a typed opening: one small struct (shell/Openings.h)
// names the window's class (`window`), its arguments as members and its `Result`.
// The opener shows the window as the program always shows it (modal or not) and
// returns the result: for a modal editor or picker what was saved or chosen, for a
// modeless window the window itself (or a typed callback in the struct).
//
//     const auto r = qv::openWindow(qv::OpenCustomerEditor{.customId = 7}, this);
//     if (r.saved) reload();
//
#include <QString>

#include <any>
#include <functional>
#include <type_traits>

class QWidget;

namespace qv {

template <class Open>
using OpenerFor = std::function<typename Open::Result(QWidget* parent, const Open& open)>;

namespace openers_detail {
void put(const QString& className, std::any opener);
const std::any* find(const QString& className);
void missing(const QString& className);
} // namespace openers_detail

// Registers the typed opener of Open's window (replacing an earlier one).
template <class Open>
void registerOpener(OpenerFor<Open> opener)
{
    openers_detail::put(QLatin1StringView(Open::window), std::move(opener));
}

// Whether a window's opener is registered: for the tests of the registrations, never
// for a window (it opens what it needs).
bool hasOpener(const QString& className);
template <class Open>
bool hasOpener()
{
    return hasOpener(QLatin1StringView(Open::window));
}

// Opens the window; a window without opener opens nothing and gives the empty result.
template <class Open>
typename Open::Result openWindow(const Open& open, QWidget* parent = nullptr)
{
    using R = typename Open::Result;
    const QString name = QLatin1StringView(Open::window);
    if (const std::any* a = openers_detail::find(name))
        if (const auto* f = std::any_cast<OpenerFor<Open>>(a))
            return (*f)(parent, open);
    openers_detail::missing(name);
    if constexpr (std::is_void_v<R>)
        return;
    else
        return R{};
}

// Forgets every opener (tests).
void clearOpeners();

} // namespace qv
