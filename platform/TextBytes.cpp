#include "TextBytes.h"

#include "CodePage.h"

#include <QStringDecoder>

namespace qv {

QString fromTextBytes(const QByteArray& bytes)
{
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder dec(*bom); // the mark itself is dropped
        return dec.decode(bytes);
    }
    return fromCodePage(bytes);
}

} // namespace qv
