#pragma once
// The window kit's box for an amount of money or a price.
#include <QVariant>

#include <optional>

class QLineEdit;
class QWidget;

namespace qv::ui {

// A right-aligned line edit named `name` that takes a plain decimal number (a point,
// no grouping, whatever the system's locale) with at most `decimals` places, from
// -1e12 to 1e12: the form the save reads with QString::toDouble. A typed or pasted
// character the box refuses is not silently lost: a short reason shows under the box
// (a label "<name>_hint" of its window) until the text next changes or it loses the
// focus.
QLineEdit* makeMoneyBox(QWidget* parent, const char* name, int decimals = 2);

// The same check on a box of its own (its alignment left as it is), or a box's number
// of places changed.
void setMoneyDecimals(QLineEdit* box, int decimals);

// The reason the box gives for refusing text: "只能输入数字、小数点和负号。",
// "最多 <n> 位小数。" or "超出范围（绝对值最大 1000000000000）。".
QString moneyBoxRefusal(const QString& text, int decimals);

// What a save reads from the box: an empty (null) QVariant for an empty box, the
// number it holds, or nothing when the text is no number yet ("-", "."), which the
// save refuses with the field named instead of storing 0.
std::optional<QVariant> moneyBoxValue(const QLineEdit* box);

} // namespace qv::ui
