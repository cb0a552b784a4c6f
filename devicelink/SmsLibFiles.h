#pragma once
// The file dialogs of the template library's export and import, replaceable by tests.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace qv::smslib {

struct FileAsk {
    bool save = false;
    QString caption;
    QStringList filters; // "Excel文件(*.xls)" ...
};
struct FileChoice {
    QString path;        // empty when cancelled
    int filterIndex = 0; // the filter chosen
};
using FileChooser = std::function<FileChoice(QWidget* parent, const FileAsk& ask)>;
FileChoice chooseFile(QWidget* parent, const FileAsk& ask);
// Tests answer the dialogs; an empty chooser restores the real ones.
void setFileChooser(FileChooser chooser);

} // namespace qv::smslib
