#pragma once
// Large spreadsheets made at test time (never committed): a title row "标题<column>"
// and rows of distinct texts "客户<row>-<column>", as .xls and .xlsx by the program's
// own export (the grid kit's writers: texts as LABEL records in the .xls, shared
// strings in the .xlsx), as .xls by xlwt (texts in the shared string table, as Excel
// writes them; tests/fixtures/sheets/make_big_xls.py), and as a UTF-8 CSV file.
#include <QString>

namespace qvtest {

// .xls or .xlsx by the file's extension. False when it could not be written.
bool writeExportedSheet(const QString& path, int rows, int columns);
bool writeXlwtSheet(const QString& path, int rows, int columns);
bool writeCsvSheet(const QString& path, int rows, int columns);
// Rows of wide MULRK records by xlwt: under the titles, the whole numbers
// <row> * 1000 + <column> (at most 256 columns).
bool writeXlwtNumberSheet(const QString& path, int rows, int columns);
// The bytes of the cells' texts (two a character), titles included.
qint64 sheetTextBytes(int rows, int columns);
qint64 numberSheetTextBytes(int rows, int columns);
// The text of a cell of the number sheet (row from 1).
QString numberSheetText(int row, int column);

} // namespace qvtest

#include <QObject>
#include <QPointer>

#include <functional>

class QProgressDialog;
class QWidget;

namespace qvtest {

// Watches a window while it reads a sheet: when the read's progress box opens (or its
// bar passes pressPast) it asks the window to repaint; when the window paints while the
// box is up with its bar past pressPast it presses the box's "取消" as the user does (a
// click on the button, delivered at the reader's next word). Installed on the
// application while it lives.
class ReadCanceller : public QObject {
public:
    explicit ReadCanceller(QWidget* window, int pressPast = -1);
    ~ReadCanceller() override;
    bool boxOpened() const { return m_boxOpened; }
    bool paintedDuringRead() const { return m_painted; }
    bool cancelPressed() const { return m_pressed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    // the box as a widget: while it is destroyed it is no longer a progress dialog, and
    // the filter still sees its children's events
    QPointer<QWidget> m_box;
    int m_pressPast;
    bool m_boxOpened = false, m_askedPaint = false, m_painted = false, m_pressed = false;
};

// Opens a big file in the window through `open` under a ReadCanceller and expects the
// read's box to open, the window to paint during the read and the box's "取消" pressed
// (once the bar is past pressPast: past ReadProgressBox::kReadPart, while the table is
// built after the read).
void openAndCancelTheRead(QWidget* window, const std::function<void()>& open, int pressPast = -1);

} // namespace qvtest
