#pragma once
// The file dialogs of the history windows (a memo's attachment, the notebook's
// export), replaceable by tests.
#include <QString>
#include <functional>

class QWidget;

namespace qv::history {

struct FileQuestion {
    bool save = false;       // a save dialog that asks before overwriting
    QString caption;
    QString filters;         // Qt's form: "A (*.a);;B (*.b)"
};
struct FileChoice {
    QString path;            // empty when cancelled
    QString filter;          // the filter chosen
};
using FileChooser = std::function<FileChoice(QWidget* parent, const FileQuestion& q)>;

FileChoice chooseFile(QWidget* parent, const FileQuestion& q);
// Tests answer the dialogs; an empty chooser restores the real ones.
void setFileChooser(FileChooser chooser);

} // namespace qv::history
