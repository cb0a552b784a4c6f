/*
 * Builds the maker's page addresses on a site address that the user settings can override.
 */
#include "MakerSite.h"

#include "UserSettings.h"

using namespace Qt::StringLiterals;

namespace qv {

QString makerSite()
{
    return userSettings()->value(u"Links/MakerSite"_s, u"https://www.brelvo.com.cn/"_s).toString();
}

QUrl makerPage(const QString& page)
{
    QString site = makerSite();
    // The setting may lack the final slash.
    if (!site.endsWith(u'/'))
        site += u'/';
    return QUrl(site + page);
}

} // namespace qv
