#pragma once
// The progress box of a sheet's read in the import windows. The readers tell their
// progress every few thousand cells from the first ones on; at the first word the box
// "正在读取Excel文件，请稍候..." opens over the window (window-modal, so the window
// takes no input meanwhile) and at every word the bar moves and pending events run, so
// the windows paint throughout. "取消" ends the read at the reader's next word: the
// read gives nothing and the window loads nothing.
//
//     qv::sheet::ReadProgressBox box(this);
//     std::optional<qv::sheet::Sheet> s = qv::sheet::readSheet(book, index, box.progress());
//     // nullopt and box.cancelled(): the user cancelled
//
// A read whose table is built after it tells both: readProgress() to the reader,
// buildProgress() to loadSheetTable. The opening of the workbook before its first
// sheet's read tells openProgress(): its first word comes before the file's first byte
// is read, so the box is up from the click on "打开" and "取消" ends the open too.
#include "Spreadsheet.h"

#include <QPointer>

class QProgressDialog;
class QWidget;

namespace qv::sheet {

class ReadProgressBox {
public:
    explicit ReadProgressBox(QWidget* parent);
    ~ReadProgressBox();
    ReadProgressBox(const ReadProgressBox&) = delete;
    ReadProgressBox& operator=(const ReadProgressBox&) = delete;

    // The callback to hand to the reader (valid while the box lives), over the whole bar
    // (past the open's part when the box opened the workbook).
    Progress progress();
    // For a read followed by the building of its table: the reader's callback moves the
    // bar over its first part, the build's over the rest, so the box paints and "取消"
    // is heard until the table is whole.
    Progress readProgress();
    Progress buildProgress();
    // For the opening of a workbook whose sheet is read in the same box afterwards: the
    // bar's first part, the read's part then following it.
    Progress openProgress();
    // The bar's steps, where the open's part ends (when the box opens the workbook) and
    // where the read's part of it ends.
    static constexpr int kBarSteps = 1000;
    static constexpr int kOpenPart = 100;
    static constexpr int kReadPart = 800;
    // Whether "取消" was pressed.
    bool cancelled() const { return m_cancelled; }
    // Closes the box (the read ended); the destructor does it too.
    void close();

private:
    // done of total moves the bar over the part from `from` to `to` of its steps
    bool step(qint64 done, qint64 total, int from = 0, int to = kBarSteps);

    QWidget* m_parent;
    QPointer<QProgressDialog> m_box;
    bool m_cancelled = false;
    bool m_opens = false; // the box opened the workbook: the read starts past the open's part
};

// The object name of the box, for the tests that press its "取消".
inline constexpr const char* kReadProgressBoxName = "ProgressLoad";

} // namespace qv::sheet
