#include "PhoneNumber.h"

namespace qv {

bool isPhoneNumber(QStringView text)
{
    constexpr qsizetype kMaxLength = 40;
    if (text.isEmpty() || text.size() > kMaxLength)
        return false;
    qsizetype i = 0;
    if (text.at(0) == QLatin1Char('+'))
        ++i;
    int digits = 0;
    bool lastWasSeparator = true; // nothing may open with a separator
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= u'0' && c <= u'9') {
            ++digits;
            lastWasSeparator = false;
        } else if (c == u'*' || c == u'#') {
            lastWasSeparator = false;
        } else if (c == u'-' || c == u' ' || c == u',' || c == u';') {
            if (lastWasSeparator)
                return false;
            lastWasSeparator = true;
        } else {
            return false;
        }
    }
    return !lastWasSeparator && digits >= 3;
}

} // namespace qv
