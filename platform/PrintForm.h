#pragma once
// Forms on the report engine: envelopes, courier waybills, bank cheques. A form is
// a template with one page holding fields named as the old Word bookmarks, static
// texts and lines, and one offset of the whole form. The rules of the form editor
// (hit test, move, nudge, resize, snap, add and delete, save) are plain functions
// here, so that tests call them without the window.
#include "PrintRender.h"

#include <QPointF>
#include <QRectF>

class QWidget;

namespace qv::print {

// The editor's grid and the arrow keys' steps, mm.
constexpr double kFormStep = 0.5;
constexpr double kFormBigStep = 5;
// The smallest box a text or field may shrink to, mm.
constexpr double kFormMinBox = 1;

// Reads a form template; throws PrintError naming the file (a Word file left from an
// old install, malformed XML, an object outside the page, a report that is no form).
PrintTemplate loadForm(const QString& path);

// Lays the records out (renderForm) and prints them as one job on the default
// printer, without dialog or preview; firstOnly prints the first record alone (a
// test print). Returns the pages printed. Throws PrintError when nothing was printed.
int printForm(const PrintTemplate& form, const std::vector<FormValues>& records, bool firstOnly, QWidget* parent);

// The preview of a filled form, captioned as the caller says (the template's name,
// "支票模板"), from which the user prints.
void previewForm(QWidget* parent, Rendered doc, const QString& caption);

// What the editor shows in a field's box: the file's sample, else a value typical of
// the field's name (a post code for yzbm, an amount in capitals for rmbdx ...), else
// the name.
QString fieldSample(const PrintObject& field);

// A value rounded to the editor's grid.
double snapToGrid(double mm);
// The box an object covers, mm (a line's from its two ends).
QRectF objectBounds(const PrintObject& o);
// The object under a point (mm), the one drawn last first; a line is hit within
// tolerance. -1 when none.
int hitTest(const PrintTemplate& form, QPointF mm, double tolerance = 1.0);
// Puts an object's top left corner at pos (mm), snapped to the grid and kept within
// the printable area.
void moveObjectTo(PrintTemplate& form, int index, QPointF pos);
// Moves an object by one step of an arrow key (Qt::Key_Left ...), 5 mm when big.
// False for any other key.
bool nudgeObject(PrintTemplate& form, int index, int key, bool big);
// Gives an object's box a new size (mm), snapped to the grid, at least kFormMinBox
// and kept within the printable area; a line's other end moves.
void resizeObject(PrintTemplate& form, int index, double width, double height);
// Sets an object's place and size as typed (mm, to a tenth), kept within the
// printable area.
void setObjectRect(PrintTemplate& form, int index, const QRectF& mm);
// Adds a static text at pos (mm); returns its index.
int addStaticText(PrintTemplate& form, const QString& text, QPointF pos);
// Gives a static text new words; its box widens, within the printable area, to take
// them on one line.
void setStaticText(PrintTemplate& form, int index, const QString& text);
// Deletes a static text or line; a field stays (the windows fill it by name): false.
bool deleteObject(PrintTemplate& form, int index);

// The form as a template file.
QByteArray formXml(const PrintTemplate& form);
// Writes the form into its file through a save file: checked first (every object
// on the page), so nothing unreadable is written; a failed write leaves the old
// file. Throws PrintError saying why.
void saveForm(const QString& path, const PrintTemplate& form);

} // namespace qv::print
