#include "GoodsFiles.h"

#include <QFileDialog>

namespace qv::goods {

namespace {
FileChooser& installedChooser()
{
    static FileChooser c;
    return c;
}
} // namespace

QString chooseFile(QWidget* parent, const FileAsk& ask)
{
    if (installedChooser())
        return installedChooser()(parent, ask);
    return ask.save ? QFileDialog::getSaveFileName(parent, ask.caption, QString(), ask.filter)
                    : QFileDialog::getOpenFileName(parent, ask.caption, QString(), ask.filter);
}

void setFileChooser(FileChooser chooser) { installedChooser() = std::move(chooser); }

} // namespace qv::goods
