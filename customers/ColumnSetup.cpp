/*
 * Finds the two settings files, maps the default sort to the ini sections SORT1 and SORT2 and
 * back, and answers two small questions about column titles. Reading and writing share the same
 * three keys, so a key changed in one section helper must change in the other.
 */
#include "ColumnSetup.h"

#include "UnitDM.h"
#include "IniFile.h"

using namespace Qt::Literals::StringLiterals;

namespace qv::customers {

namespace {
QString programFolderFile(const QString& name)
{
    // No separator is added, so the application path has to end with one; without the data module
    // the bare file name is relative to the current directory.
    return (DM_ADOConn ? DM_ADOConn->getApplicationPath() : QString()) + name;
}

SortColumn readSortSection(const IniFile& ini, const QString& section)
{
    // A nonzero SORTTYPE reads as descending, while writing stores 1 or 0.
    return {ini.readString(section, u"FIELDHZ"_s), ini.readString(section, u"FIELDNAME"_s),
            ini.readInteger(section, u"SORTTYPE"_s, 0) != 0};
}

bool writeSortSection(IniFile& ini, const QString& section, const SortColumn& c)
{
    // The first failed write ends the chain; the keys after it are not attempted, nor is SORT2
    // after a failed SORT1.
    return ini.writeString(section, u"FIELDHZ"_s, c.title) && ini.writeString(section, u"FIELDNAME"_s, c.field) &&
           ini.writeInteger(section, u"SORTTYPE"_s, c.descending ? 1 : 0);
}
} // namespace

QString hiddenColumnsFile() { return programFolderFile(u"temp.ini"_s); }
QString defaultSortFile() { return programFolderFile(u"defaultsort.ini"_s); }

DefaultSort readDefaultSort(const QString& path)
{
    const IniFile ini(path);
    return {readSortSection(ini, u"SORT1"_s), readSortSection(ini, u"SORT2"_s)};
}

bool writeDefaultSort(const QString& path, const DefaultSort& s)
{
    IniFile ini(path);
    return writeSortSection(ini, u"SORT1"_s, s.first) && writeSortSection(ini, u"SORT2"_s, s.second);
}

QString noSortTitle() { return u"无"_s; }

bool sameSortColumns(const QString& first, const QString& second)
{
    // "无" or an empty title may be chosen twice, since neither sorts by a column.
    return first == second && first != noSortTitle() && !first.isEmpty();
}

bool hiddenByTitles(const QString& title, const QStringList& titles)
{
    return title != u"序号"_s && titles.contains(title);
}

} // namespace qv::customers
