#pragma once
// Combo boxes of the window kit.
class QComboBox;

namespace qv::ui {

// Makes a combo box editable as QComboBox::setEditable(true) does, except that its
// drop-down list is built when it first drops down rather than now: a window with
// several editable lists opens without building drop-downs nobody opens.
void makeEditable(QComboBox* combo);

} // namespace qv::ui
