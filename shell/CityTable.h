#pragma once
// city.xml, shipped beside the program and never written: root "全国地级市", one "Area" per
// prefecture-level city with "区号", "城市", "省份" and "邮编". Children of the root with
// another name are passed over; the first row that matches answers.
#include "XmlRecords.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

struct CityRow {
    QString city; // without "市"
    QString areaCode;
    QString province;
    QString postCode;
};

class CityTable {
public:
    // A missing file or another root gives an empty table; a file that is not well-formed
    // throws XmlFileError.
    static CityTable load(const QString& path);
    static CityTable fromXml(const QByteArray& bytes);
    std::optional<CityRow> byCity(const QString& city) const;         // first row with that city
    std::optional<CityRow> byAreaCode(const QString& areaCode) const; // first row with exactly that area code
    const QList<CityRow>& rows() const { return m_rows; }
    bool isEmpty() const { return m_rows.isEmpty(); }

private:
    QList<CityRow> m_rows;
};

// city.xml of the program folder, read at the first call and kept (read again only when
// the program folder or the file changes, as between tests). A file that cannot be read
// is logged and recognises nothing. For the UI thread.
const CityTable& programCities();

} // namespace qv
