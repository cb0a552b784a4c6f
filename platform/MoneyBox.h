#pragma once
// The window kit's box for an amount of money or a price.
class QLineEdit;
class QWidget;

namespace qv::ui {

// A right-aligned line edit named `name` that takes a plain decimal number (a point,
// no grouping, whatever the system's locale) with at most `decimals` places, from
// -1e12 to 1e12: the form the save reads with QString::toDouble.
QLineEdit* makeMoneyBox(QWidget* parent, const char* name, int decimals = 2);

// The same check on a box of its own (its alignment left as it is), or a box's number
// of places changed.
void setMoneyDecimals(QLineEdit* box, int decimals);

} // namespace qv::ui
