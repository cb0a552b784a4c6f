#pragma once
// A number box over a column of a loaded row. The box shows the stored number rounded
// to its decimals (12.345 as "12.35"); a save must neither write that rounding back
// nor check it against what another counter stored meanwhile while the user has not
// changed what the box shows. The window marks the box once it has put the loaded
// value's text in it; the save then takes the loaded value itself as long as the
// box's text is still the one it was given, and the typed number once it differs.
//
//     d->DBE_Money->setText(QString::number(p.money.toDouble(), 'f', 2));
//     qv::ui::markLoadedNumber(d->DBE_Money, p.money);
//     ...
//     e.money = qv::ui::numberToSave(d->DBE_Money, typed);   // p.money while untouched
//
// Works on a QLineEdit and on any QAbstractSpinBox (its text, prefix included).
#include <QVariant>

#include <optional>

class QWidget;

namespace qv::ui {

// Remembers loaded (the value as stored, NULL as an invalid or null QVariant) and
// the text the box shows now for it.
void markLoadedNumber(QWidget* box, const QVariant& loaded);
// Forgets the mark: the box's number is the typed one from now on (a new record).
void clearLoadedNumber(QWidget* box);
// True while the box is marked and shows the text it was marked with.
bool showsLoadedNumber(const QWidget* box);
// The loaded value of a marked box (invalid when not marked).
QVariant loadedNumberOf(const QWidget* box);
// What a save writes for the box: its loaded value while it shows it untouched,
// else typed.
QVariant numberToSave(const QWidget* box, const QVariant& typed);
std::optional<double> numberToSave(const QWidget* box, const std::optional<double>& typed);
double numberToSave(const QWidget* box, double typed);

} // namespace qv::ui
