/*
 * Asks for a file to open or save, through the installed chooser if there is one, else through
 * Qt's own dialogs, where cancelling gives an empty path.
 */
#include "FileChooser.h"

#include "ModalGuard.h"

#include <QFileDialog>

namespace qv {

namespace {
FileChooser& installedChooser()
{
    static FileChooser c;
    return c;
}
} // namespace

int FileChoice::filterIndex(const FileQuestion& q) const
{
    // With filters "A;;B", a filter of "B" gives 1; one not in the list gives -1 here and so 0.
    const int i = q.filters.split(QStringLiteral(";;")).indexOf(filter);
    return i < 0 ? 0 : i;
}

FileChoice chooseFile(QWidget* parent, const FileQuestion& q)
{
    // a dialog its window's closing ends, or that the code of a closed window opens, chooses nothing
    ui::ModalScope scope(parent);
    if (scope.ended())
        return {};
    FileChoice c;
    if (installedChooser())
        c = installedChooser()(parent, q);
    else if (q.save)
        c.path = QFileDialog::getSaveFileName(parent, q.caption, q.dir, q.filters, &c.filter);
    else
        c.path = QFileDialog::getOpenFileName(parent, q.caption, q.dir, q.filters, &c.filter);
    // The scope can end while the dialog is open; a path picked by then is dropped.
    return scope.ended() ? FileChoice{} : c;
}

void setFileChooser(FileChooser chooser) { installedChooser() = std::move(chooser); }

QString joinFilters(const QStringList& filters) { return filters.join(QStringLiteral(";;")); }

} // namespace qv
