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

    // The callback to hand to the reader (valid while the box lives).
    Progress progress();
    // Whether "取消" was pressed.
    bool cancelled() const { return m_cancelled; }
    // Closes the box (the read ended); the destructor does it too.
    void close();

private:
    bool step(qint64 done, qint64 total);

    QWidget* m_parent;
    QPointer<QProgressDialog> m_box;
    bool m_cancelled = false;
};

// The object name of the box, for the tests that press its "取消".
inline constexpr const char* kReadProgressBoxName = "ProgressLoad";

} // namespace qv::sheet
