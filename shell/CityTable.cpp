/*
 * Turns the records of city.xml into rows and finds a city by walking them in file order. load
 * passes the file's bytes to fromXml, and programCities keeps one table in static storage, calling
 * load again when the path, modification time or size differs from what it remembered. That cache
 * has no lock, and the reference handed out is to the cached table itself, so a later reload
 * changes the rows seen through it.
 */
#include "CityTable.h"

#include "AppPaths.h"
#include "Report.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace qv {

CityTable CityTable::load(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return fromXml(f.readAll());
}

CityTable CityTable::fromXml(const QByteArray& bytes)
{
    CityTable t;
    for (const auto& rec : readXmlRecords(bytes, u"全国地级市"_s, u"Area"_s, false))
        t.m_rows.append({rec.value(u"城市"_s), rec.value(u"区号"_s), rec.value(u"省份"_s), rec.value(u"邮编"_s)});
    return t;
}

std::optional<CityRow> CityTable::byCity(const QString& city) const
{
    for (const auto& r : m_rows)
        if (r.city == city)
            return r;
    return std::nullopt;
}

std::optional<CityRow> CityTable::byAreaCode(const QString& areaCode) const
{
    for (const auto& r : m_rows)
        if (r.areaCode == areaCode)
            return r;
    return std::nullopt;
}

const CityTable& programCities()
{
    struct Cached {
        QString path;
        QDateTime modified;
        qint64 size = -1;
        CityTable table;
    };
    static Cached cached;
    static bool loaded = false;
    const QString path = programFolder() + u"city.xml"_s;
    const QFileInfo file(path);
    const QDateTime modified = file.lastModified();
    // -1 marks a missing file, which keeps it apart from an empty one of size 0.
    const qint64 size = file.exists() ? file.size() : -1;
    if (loaded && cached.path == path && cached.modified == modified && cached.size == size)
        return cached.table;
    // The key is stored before the load, so a file that throws is remembered as an empty table: it
    // is logged once and not parsed again until it changes.
    cached = {path, modified, size, {}};
    loaded = true;
    try {
        cached.table = CityTable::load(path);
    } catch (const XmlFileError& e) {
        qCWarning(lcShell).noquote() << "city.xml not read:" << e.what();
    }
    return cached.table;
}

} // namespace qv
