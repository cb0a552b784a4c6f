#pragma once
// The call subjects of the recording pane and the dialing windows: the pick list
// TelSubject.ini in the program folder, shown in a combo box that also takes a
// subject typed anew.
class QComboBox;
class QWidget;

namespace qv::tel {

// Fills the box from TelSubject.ini (when there is one), nothing chosen.
void loadCallSubjects(QComboBox* box);
// "通话摘要：": the pick-list editor "编辑通话摘要" on the file, the box reloaded after OK.
void editCallSubjects(QWidget* parent, QComboBox* box);
// A typed subject that is not in the list yet joins it and the file.
void keepTypedCallSubject(QComboBox* box);

} // namespace qv::tel
