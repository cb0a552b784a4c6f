#pragma once
// The rules below the customer maintenance window (TFManPerson) and its duplicate
// finder (TFViewRepeat): the five kinds of duplicates, the red marker's ids, and the
// carrier and area fills over the listed customers. Every outside value is a bound
// parameter; each fill runs in one transaction, so a failure or a killed program
// changes nothing. Failures of the database throw db::DbError.
#include "CustomerQuery.h"

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace qv::customers {

// ---- duplicates ----

// The finder's kinds, in the order of its radio buttons.
enum class RepeatKind {
    Mobile,     // 手机号码重复
    NameAndTel, // 姓名和联系电话同时重复: the pair of columns; two empty texts match, a Null never
    Name,       // 姓名重复
    Tel,        // 联系电话重复
    Email,      // 电子邮件重复
};
constexpr RepeatKind kRepeatKinds[] = {RepeatKind::Mobile, RepeatKind::NameAndTel, RepeatKind::Name, RepeatKind::Tel,
                                       RepeatKind::Email};

// The rows of a kind: every column of S_CustomInfo, no ORDER BY (the grid sorts).
// Values compare as the database compares text (without regard to case); empty texts
// never match in the single-column kinds.
QString repeatStatement(RepeatKind kind);
// The kind's sort, as the grid's sort text ("mobileNo", "CustomName,ContactTel" ...).
QString repeatSortText(RepeatKind kind);
// The ids of a kind in the kind's order (CustomId breaks ties).
QList<int> repeatIds(const QSqlDatabase& db, RepeatKind kind);
// The customers whose mobile number another customer has too: the red rows.
QSet<int> duplicateMobileIds(const QSqlDatabase& db);

// A list of given customers (what stays of the finder's list after a delete): the
// ids are one bound parameter.
QString idListStatement();
QString idListParam(const QList<int>& customIds);

// ---- fills over the listed customers ----

// The carrier fill: every listed customer whose mobileNo has more than 6 characters
// gets the carrier of GetMobileCarrier when its MobileType differs; all in one
// transaction. Returns the customers changed.
int fillCarriers(const QSqlDatabase& db, const CustomerFilter& list, const DirectoryTree& tree);

// What the number-origin look-up gives for the first 7 digits of a mobile number.
struct MobilePlace {
    QString province, city, postCode, areaCode;
};
using MobilePlaceLookup = std::function<bool(const QString& prefix7, MobilePlace& place)>;
// The area fill: every listed customer whose area code (userDefField3) is shorter
// than 3 characters and whose mobileNo has exactly 11 characters gets area code,
// city, province and post code from the look-up, when it knows the number; all in
// one transaction. Returns the customers filled.
int fillAreas(const QSqlDatabase& db, const CustomerFilter& list, const DirectoryTree& tree,
              const MobilePlaceLookup& lookup);

} // namespace qv::customers
