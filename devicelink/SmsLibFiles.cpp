/*
 * Asks for a file to open or save, through the function set with setFileChooser or else Qt's own
 * dialogs, and returns the path with the index of the chosen filter.
 */
#include "SmsLibFiles.h"

#include <QFileDialog>

namespace qv::smslib {

namespace {
FileChooser& chooser()
{
    static FileChooser c;
    return c;
}
} // namespace

void setFileChooser(FileChooser c) { chooser() = std::move(c); }

FileChoice chooseFile(QWidget* parent, const FileAsk& ask)
{
    if (chooser())
        return chooser()(parent, ask);
    const QString filter = ask.filters.join(QStringLiteral(";;"));
    QString selected = ask.filters.value(0);
    FileChoice out;
    out.path = ask.save ? QFileDialog::getSaveFileName(parent, ask.caption, QString(), filter, &selected)
                        : QFileDialog::getOpenFileName(parent, ask.caption, QString(), filter, &selected);
    // A filter that is not in the list gives -1, which is raised to 0, the first filter.
    out.filterIndex = qMax(0, int(ask.filters.indexOf(selected)));
    return out;
}

} // namespace qv::smslib
