#pragma once
// The end of a by-name opener whose caller learns from the result whether its modal
// window changed or saved something:
//     QPointer<TFManPayoutName> w = new TFManPayoutName(parent);
//     ...presets...
//     return qv::acceptedOrNothing(w);
// Runs the dialog modally. When it closed with OK it is returned, to be freed at the
// next turn of the event loop (the caller may still read it in this turn); otherwise it
// is freed and nullptr returned. A dialog that freed itself on closing gives nullptr.
#include "WindowKit.h"

#include <QDialog>
#include <QPointer>

#include <functional>

namespace qv {

QWidget* acceptedOrNothing(QPointer<QDialog> w);

template <class Dlg>
QWidget* acceptedOrNothing(const QPointer<Dlg>& w)
{
    return acceptedOrNothing(QPointer<QDialog>(w.data()));
}

// A by-name opener of a modal window whose caller needs nothing back: the dialog made
// with its parent, preset, shown modally and freed; nullptr.
template <class Dlg>
QWidget* shownModally(QWidget* parent, const std::function<void(Dlg&)>& preset = {})
{
    qv::ui::Modal<Dlg> w(parent);
    if (preset)
        preset(*w.get());
    w.exec();
    return nullptr;
}

} // namespace qv
