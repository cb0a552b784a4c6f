#include "CodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace qv {

QString fromCodePage(const QByteArray& bytes)
{
    QStringDecoder dec("GB18030");
    if (!dec.isValid())
        return QString::fromLocal8Bit(bytes);
    return dec.decode(bytes);
}

QByteArray toCodePage(const QString& text)
{
    QStringEncoder enc("GB18030");
    if (!enc.isValid())
        return text.toLocal8Bit();
    return enc.encode(text);
}

} // namespace qv
