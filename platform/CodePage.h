#pragma once
// Text exchanged with files of Windows programs is in the system code page,
// GB18030 here (it reads GB2312 and GBK files unchanged).
#include <QByteArray>
#include <QString>

namespace qv {
QString fromCodePage(const QByteArray& bytes);
QByteArray toCodePage(const QString& text);
} // namespace qv
