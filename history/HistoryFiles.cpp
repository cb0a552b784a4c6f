/*
 * Asks for a file path with Qt's open or save dialog, unless a chooser set beforehand answers
 * instead.
 */
#include "HistoryFiles.h"

#include <QFileDialog>

namespace qv::history {

namespace {
FileChooser& historyFileChooser()
{
    // Created on first use, so setFileChooser works however early it is called.
    static FileChooser c;
    return c;
}
} // namespace

FileChoice chooseFile(QWidget* parent, const FileQuestion& q)
{
    if (historyFileChooser())
        return historyFileChooser()(parent, q);
    FileChoice c;
    if (q.save)
        c.path = QFileDialog::getSaveFileName(parent, q.caption, QString(), q.filters, &c.filter);
    else
        c.path = QFileDialog::getOpenFileName(parent, q.caption, QString(), q.filters, &c.filter);
    return c;
}

void setFileChooser(FileChooser chooser) { historyFileChooser() = std::move(chooser); }

} // namespace qv::history
