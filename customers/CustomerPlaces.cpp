/*
 * Supplies the rules that complete a customer's place and number data: keys for looking up cities
 * and area codes, decisions between system values and those on screen, defaults read from files,
 * and the handing over of earlier calls and messages to a customer. The two decisionsFor functions
 * share decide, which compares one field and tells whether it needs a decision at all. Only
 * giveEarlierRecordsToCustomer writes to the database, in one transaction; the others work on
 * their arguments or read a file.
 */
#include "CustomerPlaces.h"

#include "Db.h"
#include "Statement.h"
#include "TextOps.h"

#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace qv::customers {

namespace {

// A customId of -1 marks a call that belongs to no customer; calls already filed under one are
// left alone.
const qv::db::Statement kRefileMobileCalls{"places.refileMobileCalls",
    u"update s_telRecord set customId = ? where customId = -1 and userDefField5 = ?"};
// The stored number has to occur inside the given one, not the reverse: a call stored as 87654321
// matches 057187654321. The length test is needed because instr finds an empty text in every
// number.
const qv::db::Statement kRefileDeskCalls{"places.refileDeskCalls",
    u"update s_telRecord set customId = ? where customId = -1 and length(userDefField4) > 0"
    u" and instr(?, userDefField4) > 0"};
// Unlike the call statements this has no test for an owner, so every received message of the
// number gets the new names.
const qv::db::Statement kRefileReceivedSms{"places.refileReceivedSms",
    u"update receive_Sms set nodeName = ?, CustomName = ?, CustomCompany = ?, MobileType = ? where MobileNo = ?"};

// Compares one field. An empty shown value is taken over without a question, a different one
// yields a question, and an equal one sets skip, which tells the caller to drop the returned
// decision. Only the shown value is trimmed: " 0571 " equals a file value of "0571".
PlaceDecision decide(const QString& field, const QString& fileValue, const QString& shownRaw, const QString& lead,
                     const QString& middle, bool* skip)
{
    const QString shown = shownRaw.trimmed();
    PlaceDecision d;
    d.field = field;
    d.value = fileValue;
    *skip = false;
    if (shown.isEmpty()) {
        d.action = PlaceDecision::Take;
    } else if (shown != fileValue) {
        d.action = PlaceDecision::Ask;
        d.question = lead + middle + fileValue + u"\n\r"_s + u"您填写的是："_s + shown + u"\n\r"_s + u"使用系统读取的吗？"_s;
    } else {
        *skip = true;
    }
    return d;
}

} // namespace

QString carrierOfMobile(const QString& mobile)
{
    return GetMobileCarrier(mobile);
}

bool needsElevenDigitQuestion(const QString& mobile)
{
    // An empty number raises no question, since the field may be left blank.
    if (mobile.isEmpty())
        return false;
    if (mobile.size() != 11)
        return true;
    // Only the ASCII digits pass; full-width digits raise the question too.
    for (QChar c : mobile)
        if (c < u'0' || c > u'9')
            return true;
    return false;
}

QString cityKey(const QString& typed)
{
    QString s = typed.trimmed();
    // Every 市 goes, not just a final one. The second trim removes a blank that stood before it:
    // "杭州 市" becomes "杭州".
    s.remove(u'市');
    return s.trimmed();
}

QString areaCodeKey(const QString& typed)
{
    QString s = typed.trimmed();
    // Blanks and hyphens inside go as well, so "05-71" and "05 71" both give "0571".
    s.remove(u' ');
    s.remove(u'-');
    return s;
}

QList<PlaceDecision> decisionsForCity(const QString& cityName, const CityRow& row, const ShownPlace& shown)
{
    QList<PlaceDecision> out;
    bool skip = false;
    // The argument is evaluated before the body runs, so decide has already set skip for this very
    // field when it is tested here.
    auto add = [&](PlaceDecision d) {
        if (!skip)
            out.append(d);
    };
    add(decide(u"userDefField3"_s, row.areaCode, shown.areaCode, cityName, u"的区号从系统中读取的是："_s, &skip));
    add(decide(u"CustomProvince"_s, row.province, shown.province, cityName, u"所属的省份从系统中读取的是："_s, &skip));
    add(decide(u"postCode"_s, row.postCode, shown.postCode, cityName, u"的邮政编码从系统中读取的是："_s, &skip));
    return out;
}

QList<PlaceDecision> decisionsForAreaCode(const QString& areaCode, const CityRow& row, const ShownPlace& shown)
{
    QList<PlaceDecision> out;
    bool skip = false;
    const QString lead = u"区号"_s + areaCode;
    auto add = [&](PlaceDecision d) {
        if (!skip)
            out.append(d);
    };
    add(decide(u"CustomCity"_s, row.city, shown.city, lead, u"所属的城市从系统中读取的是："_s, &skip));
    add(decide(u"CustomProvince"_s, row.province, shown.province, lead, u"所属的省份从系统中读取的是："_s, &skip));
    add(decide(u"postCode"_s, row.postCode, shown.postCode, lead, u"所属的城市邮政编码从系统中读取的是："_s, &skip));
    return out;
}

std::optional<CityRow> placeFromMobile(const QString& mobile, const QString& shownAreaCode)
{
    if (mobile.size() != 11 || shownAreaCode.size() >= 3)
        return std::nullopt;
    // the number-origin table is not shipped: every number is "not found"
    return std::nullopt;
}

std::optional<DefaultPlace> readDefaultArea(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto recs = qv::readXmlRecords(f.readAll(), u"默认地区设置"_s, u"MyNode"_s, true);
    if (recs.isEmpty())
        return std::nullopt;
    // Only the first record counts. The values are listed in the member order of DefaultPlace, so
    // the two must change together.
    const auto& r = recs.first();
    return DefaultPlace{r.value(u"城市"_s), r.value(u"省份"_s), r.value(u"区号"_s),
                        r.value(u"邮编"_s), r.value(u"地址"_s), r.value(u"县区"_s)};
}

QString belongNames(const QString& myDbField3, const QHash<int, QString>& names)
{
    // An id counts only in quotes with a comma after them: "3","5", gives 3 and 5.
    static const QRegularExpression re(u"\"(\\d+)\","_s);
    QStringList parts;
    auto it = re.globalMatch(myDbField3);
    while (it.hasNext()) {
        const auto m = it.next();
        // An id without a name adds an empty part, so the separators still show its place: "A/"
        // when only the first of two is known.
        parts.append(names.value(m.captured(1).toInt()));
    }
    return parts.join(u'/');
}

int readDefaultNode(const QString& path, bool* unreadable)
{
    if (unreadable)
        *unreadable = false;
    // A file that does not exist is an ordinary "no default" and leaves unreadable false; only a
    // file that exists but cannot be opened sets it.
    if (!QFile::exists(path))
        return -1;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (unreadable)
            *unreadable = true;
        return -1;
    }
    const QString line = QString::fromLatin1(f.readLine()).trimmed();
    bool ok = false;
    const int n = line.toInt(&ok);
    // A failed conversion also yields 0, so ok must be tested to tell it from a real directory 0.
    // Negative numbers count as no default.
    return ok && n >= 0 ? n : -1;
}

int giveEarlierRecordsToCustomer(const QSqlDatabase& db, const EarlierRecords& r)
{
    int changed = 0;
    int messages = 0;
    int calls = 0;
    qv::db::Transaction t(db);
    const QString mobile = r.mobile.trimmed();
    if (!mobile.isEmpty()) {
        messages = qv::db::run(db, kRefileReceivedSms, {r.directoryName, r.customName, r.company, r.mobileType, mobile})
                       .numRowsAffected();
        // Runs before the desk statement. Calls given a real customer id here no longer carry -1,
        // so the next statement neither touches nor counts them again.
        calls += qv::db::run(db, kRefileMobileCalls, {r.customId, mobile}).numRowsAffected();
    }
    if (!r.deskNumber.isEmpty())
        calls += qv::db::run(db, kRefileDeskCalls, {r.customId, r.deskNumber}).numRowsAffected();
    t.commit();
    // The result adds up both kinds of record: 2 messages and 3 calls give 5.
    changed = messages + calls;
    return changed;
}

} // namespace qv::customers
