/*
 * Picks phone numbers out of free text, thins the list and looks up who already has a number.
 * findNumbers makes one pass over the digit runs and remembers the last known area code as it
 * goes. The kind it gives a row decides later whether customersWithGrabbedNumber searches the
 * mobileNo column as well.
 */
#include "NumberGrabRules.h"

#include "Db.h"
#include "NumberIndex.h"
#include "Statement.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qv::tel {

namespace {

const qv::db::Statement kByMobileNo{"grab.byMobileNo",
    u"select CustomId from S_CustomInfo where mobileNo = ? order by CustomId"};

bool known(const qv::CityTable& cities, const QString& code) { return cities.byAreaCode(code).has_value(); }

} // namespace

QList<GrabbedNumber> findNumbers(const QString& text, const qv::CityTable& cities)
{
    static const QRegularExpression qq(u"QQ[^0-9]{0,3}[0-9]+"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression run(u"[0-9]+"_s);
    static const QRegularExpression landline(u"^[2-8][0-9]{6,7}$"_s);
    static const QRegularExpression mobile(u"^1[3-9][0-9]{9}$"_s);
    QString t = text;
    // The account digits must go before the scan, or an account of eleven digits could pass for a
    // mobile number.
    t.remove(qq);

    QList<GrabbedNumber> rows;
    QString code;
    for (auto it = run.globalMatch(t); it.hasNext();) {
        const QString n = it.next().captured();
        const auto len = n.size();
        const bool zero = n.startsWith(u'0');
        if ((len == 3 || len == 4) && zero) {
            // An unknown code leaves the earlier one in force. With 010 known, "010-23456789" is
            // two runs and gives the landline 23456789 with code 010.
            if (known(cities, n))
                code = n;
        } else if ((len == 7 || len == 8) && landline.match(n).hasMatch()) {
            rows.append({landlineKind(), code, n});
        } else if (len == 11 && mobile.match(n).hasMatch()) {
            rows.append({mobileKind(), QString(), n});
        } else if (len == 11 && zero) {
            // The shorter code is tried first: "01023456789" splits into 010 and 23456789.
            // "05712345678" gives 0571 and 2345678 if 057 is unknown and 0571 known.
            if (known(cities, n.left(3))) {
                code = n.left(3);
                rows.append({landlineKind(), code, n.mid(3)});
            } else if (known(cities, n.left(4))) {
                code = n.left(4);
                rows.append({landlineKind(), code, n.mid(4)});
            }
        } else if (len == 12 && zero && known(cities, n.left(4))) {
            code = n.left(4);
            rows.append({landlineKind(), code, n.mid(4)});
        }
    }
    return rows;
}

QList<GrabbedNumber> distinctNumbers(const QList<GrabbedNumber>& rows)
{
    QList<GrabbedNumber> out;
    QSet<QString> seen;
    // Only the number is compared, so the same digits under two area codes leave one row.
    for (const GrabbedNumber& r : rows)
        if (!seen.contains(r.number)) {
            seen.insert(r.number);
            out.append(r);
        }
    return out;
}

QList<int> customersWithGrabbedNumber(const QSqlDatabase& db, const GrabbedNumber& n)
{
    QList<int> ids = qv::numbers::customersWithNumberContaining(db, qv::numbers::NumberColumn::Desk, n.number);
    if (n.kind == mobileKind()) {
        QSqlQuery q = qv::db::run(db, kByMobileNo, {n.number});
        while (q.next())
            ids.append(q.value(0).toInt());
        // Both searches can return the same customer. unique drops only neighbouring duplicates,
        // so the sort must come first.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    }
    return ids;
}

} // namespace qv::tel
