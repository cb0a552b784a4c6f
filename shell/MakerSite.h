#pragma once
// The maker's web site: its address (the user setting Links/MakerSite, with the
// program's default) and the address of one of its pages, for every window that
// opens the maker's help (the navigation hub, the communication settings).
#include <QString>
#include <QUrl>

namespace qv {

QString makerSite();
// The page's address below the site ("dialscreen.htm" ...).
QUrl makerPage(const QString& page);

} // namespace qv
