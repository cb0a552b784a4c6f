#pragma once
// The end of a by-name opener whose caller learns from the result whether its modal
// window changed or saved something:
//     QPointer<TFManPayoutName> w = new TFManPayoutName(parent);
//     ...presets...
//     return qv::acceptedOrNothing(w);
// Runs the dialog modally. When it closed with OK it is returned, to be freed at the
// next turn of the event loop (the caller may still read it in this turn); otherwise it
// is freed and nullptr returned. A dialog that freed itself on closing gives nullptr.
#include <QDialog>
#include <QPointer>

namespace qv {

QWidget* acceptedOrNothing(QPointer<QDialog> w);

template <class Dlg>
QWidget* acceptedOrNothing(const QPointer<Dlg>& w)
{
    return acceptedOrNothing(QPointer<QDialog>(w.data()));
}

} // namespace qv
