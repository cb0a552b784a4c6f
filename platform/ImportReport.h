#pragma once
// What the spreadsheet imports tell the user after a check or a write: the error
// file "ErrorInfo.txt" and the closing report.
#include "Report.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace qv::sheet {

// "ErrorInfo.txt" in folder (the program folder when empty, or when the file cannot
// be written there), written in the system code page (one entry a line), readable by
// the user only. Returns the path, empty when it could not be written (error, when
// given, then holds why).
QString writeErrorInfo(const QStringList& errors, QString* error = nullptr, const QString& folder = {});

// Opens the written "ErrorInfo.txt" at path in the desktop's program for it and
// returns what the box that follows says after its own text: where the file is
// ("错误信息保存在：" + path), that it went into the program folder when it could not be
// written into wantedFolder (the folder of the chosen file), and that it could not
// be opened when no program took it.
QString openErrorInfo(const QString& path, const QString& wantedFolder);

// What an import does when its check found faulty rows: writes them to
// "ErrorInfo.txt" beside the workbook they came from, opens the file in the
// desktop's program for it and says "EXCEL数据有错误！请检查。" (caption "警告") followed
// by openErrorInfo's words; a file that cannot be written is reported instead.
void showImportErrors(QWidget* parent, const QStringList& errors, LogArea area, const QString& workbook);

// "Excel文件共有记录n条。" and "导入的有效记录n条。", followed by "删除的空记录n条。"
// when rows were dropped.
QString importResultText(int total, int written, int removed);

} // namespace qv::sheet
