#pragma once
// Column widths of the grid kit's lists that depend on the font in use.
class QTableView;

namespace qv::grid {

// A date-and-time column ("yyyy-MM-dd hh:mm:ss") whose rows may be drawn bold (unread
// messages, missed calls): the whole text in the view's bold font with the cell's
// margins, and never narrower than `atLeast`.
int boldDateTimeWidth(const QTableView* view, int atLeast);

} // namespace qv::grid
