#include "SheetLoading.h"

#include "MsgBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>

using namespace Qt::StringLiterals;

namespace qv::goods {

std::optional<sheet::Workbook> openImportWorkbook(QWidget* parent, const QString& path)
{
    try {
        return sheet::openWorkbook(path);
    } catch (const sheet::SheetError& e) {
        hintWarning(e.text(), parent);
        return std::nullopt;
    }
}

std::optional<sheet::SheetLoad> readImportSheet(QWidget* parent, const sheet::Workbook& book, int index)
{
    std::optional<sheet::Sheet> read;
    QPointer<QProgressDialog> progress;
    QElapsedTimer clock;
    clock.start();
    const auto onProgress = [&](qint64 done, qint64 total) {
        if (!progress && clock.elapsed() > 400) {
            progress = new QProgressDialog(u"正在读取Excel文件，请稍候..."_s, u"取消"_s, 0, 1000, parent);
            progress->setObjectName(u"ProgressLoad"_s);
            progress->setWindowModality(Qt::WindowModal);
            progress->show();
        }
        if (progress) {
            progress->setValue(total > 0 ? int(done * 1000 / total) : 0);
            QCoreApplication::processEvents();
            if (progress->wasCanceled())
                return false;
        }
        return true;
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        read = sheet::readSheet(book, index, onProgress);
    } catch (const sheet::SheetError& e) {
        QApplication::restoreOverrideCursor();
        delete progress;
        hintWarning(e.text(), parent);
        return std::nullopt;
    }
    QApplication::restoreOverrideCursor();
    delete progress;
    if (!read)
        return std::nullopt;
    return sheet::loadSheetTable(*read);
}

} // namespace qv::goods
