#include "CityTable.h"

#include <QFile>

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

} // namespace qv
