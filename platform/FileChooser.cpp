#include "FileChooser.h"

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
    const int i = q.filters.split(QStringLiteral(";;")).indexOf(filter);
    return i < 0 ? 0 : i;
}

FileChoice chooseFile(QWidget* parent, const FileQuestion& q)
{
    if (installedChooser())
        return installedChooser()(parent, q);
    FileChoice c;
    if (q.save)
        c.path = QFileDialog::getSaveFileName(parent, q.caption, q.dir, q.filters, &c.filter);
    else
        c.path = QFileDialog::getOpenFileName(parent, q.caption, q.dir, q.filters, &c.filter);
    return c;
}

void setFileChooser(FileChooser chooser) { installedChooser() = std::move(chooser); }

QString joinFilters(const QStringList& filters) { return filters.join(QStringLiteral(";;")); }

} // namespace qv
