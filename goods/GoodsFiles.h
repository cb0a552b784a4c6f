#pragma once
// The file dialogs of the goods windows, replaceable by tests.
#include <QString>
#include <functional>

class QWidget;

namespace qv::goods {
struct FileAsk {
    bool save = false;
    QString caption;
    QString filter;
};
using FileChooser = std::function<QString(QWidget* parent, const FileAsk& ask)>;
// The chosen file, empty when cancelled.
QString chooseFile(QWidget* parent, const FileAsk& ask);
// Tests answer the dialogs; an empty chooser restores the real ones.
void setFileChooser(FileChooser chooser);
} // namespace qv::goods
