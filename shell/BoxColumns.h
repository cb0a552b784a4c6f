#pragma once
// The columns a window's text boxes are saved to. A window binds each of its text boxes
// (line boxes, editable combo boxes, the program's multi-line boxes) to its column as it
// builds it: the box then takes no more from the user than the column's declared length
// (the schema's table of text lengths, or a length the save itself holds to), and a
// save's refusal names the box by the caption the window shows beside it.
//
//     qv::ui::bindColumn(d->DBE_address, u"S_CustomInfo"_s, u"CompanyAddress"_s, u"单位地址"_s);
//     saveCustomer(db, r, qv::ui::boundCaptions(this, u"S_CustomInfo"_s));   // TextBox.h
#include <QString>

class QAbstractItemView;
class QWidget;

namespace qv::ui {

// Binds the box to table.column. length: the most characters, when the save holds the
// column to a length of its own; 0 reads the declared length (none declared: no limit).
void bindColumn(QWidget* box, const QString& table, const QString& column, const QString& caption, int length = 0);

// Binds the editors a tree or list opens in place (a directory renamed in its tree) to
// table.column as bindColumn binds a box: each takes no more than the column holds, and
// the view carries the caption, which a refusal of the save names.
void bindItemEditors(QAbstractItemView* view, const QString& table, const QString& column, const QString& caption);

// The declared length of table.column in the program's database; 0 when none, or when
// the database cannot be read just now.
int declaredLength(const QString& table, const QString& column);

} // namespace qv::ui
