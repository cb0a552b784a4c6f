#pragma once
// The end of an opener whose caller learns whether its modal window changed or saved
// something:
//     QPointer<TFManPayoutName> w = new TFManPayoutName(parent);
//     ...presets...
//     return qv::acceptedModally(w);
// Runs the dialog modally and frees it; true when it closed with OK. A dialog that
// freed itself on closing counts as closed without.
#include "WindowKit.h"

#include <QDialog>
#include <QPointer>

#include <functional>

namespace qv {

bool acceptedModally(QPointer<QDialog> w);

template <class Dlg>
bool acceptedModally(const QPointer<Dlg>& w)
{
    return acceptedModally(QPointer<QDialog>(w.data()));
}

// An opener of a modal window whose caller needs nothing back: the dialog made with
// its parent, preset, shown modally and freed.
template <class Dlg>
void shownModally(QWidget* parent, const std::function<void(Dlg&)>& preset = {})
{
    qv::ui::Modal<Dlg> w(parent);
    if (preset)
        preset(*w.get());
    w.exec();
}

} // namespace qv
