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
// The bytes of the cells' texts (two a character), titles included.
qint64 sheetTextBytes(int rows, int columns);

} // namespace qvtest

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace qvtest {

// Watches a window while it reads a sheet: when the read's progress box opens it asks
// the window to repaint; when the window paints while the box is up it presses the
// box's "取消" as the user does (a click on the button, delivered at the reader's next
// word). Installed on the application while it lives.
class ReadCanceller : public QObject {
public:
    explicit ReadCanceller(QWidget* window);
    ~ReadCanceller() override;
    bool boxOpened() const { return m_boxOpened; }
    bool paintedDuringRead() const { return m_painted; }
    bool cancelPressed() const { return m_pressed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_box;
    bool m_boxOpened = false, m_painted = false, m_pressed = false;
};

// Opens a big file in the window through `open` under a ReadCanceller and expects the
// read's box to open, the window to paint during the read and the box's "取消" pressed.
void openAndCancelTheRead(QWidget* window, const std::function<void()>& open);

} // namespace qvtest
