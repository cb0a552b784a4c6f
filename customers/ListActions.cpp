/*
 * Carries out the actions that work on a list of chosen customers: staging a group SMS, building a
 * dial list, splitting customers with several numbers, and writing a phone-book file; it also
 * exports a list's mobile numbers and one customer's sales and contact history as text. The list
 * actions pass the ids as one bound parameter, so rows come back in the order chosen, and read the
 * columns by position. Dialing and splitting share one routine that parts a number field into a
 * main number and extras. Staging and splitting change the database, each within one transaction.
 */
#include "ListActions.h"
#include "WriteLengths.h"

#include <algorithm>

#include "CustomerMaintenance.h"
#include "Db.h"
#include "FieldNumbers.h"
#include "GridKit.h"
#include "PrivateFiles.h"
#include "SmsStaging.h"
#include "Statement.h"
#include "TextOps.h"
#include "UserSettings.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringEncoder>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace qv::customers {

namespace {

// The chosen customers in the order they were chosen: their ids are one bound
// JSON list, whose position orders the rows.
#define QV_CHOSEN u" from json_each(?) j join S_CustomInfo c on c.CustomId = j.value order by j.key"

// stageGroupSms reads these columns by position, 0 to 7, so a new one belongs at the end. As with
// the other chosen-customer queries, the join drops an id that has no customer, and an id listed
// twice gives its row twice.
const db::Statement kStagingRows{
    "listActions.stagingRows",
    u"select c.CustomId, c.CustomName, c.mobileNo, c.MobileType, c.CustomPosition, c.CustomSex, c.MyField10, "
    u"c.NowPoint" QV_CHOSEN};
// The staged rows' directory names, by the customer each row was staged from.
const db::Statement kStagingNodeNames{
    "listActions.stagingNodeNames",
    u"update Temp_Ready_sms set NodeName = t.nodeName from S_CustomInfo c join S_ClassType t on t.ClassId = c.nodeId "
    u"where c.CustomId = Temp_Ready_sms.CustomId"};
// Column 7, LastTraceDate, serves only for the today and yesterday counts of batchDialList.
const db::Statement kDialRows{"listActions.dialRows",
                              u"select c.CustomId, c.CustomName, c.mobileNo, c.CustomSex, c.CustomPosition, "
                              u"c.CustomCompany, c.CompanyAddress, c.LastTraceDate" QV_CHOSEN};
// Shared by the count and the split, so both judge the same rows.
const db::Statement kSplitRows{"listActions.splitRows",
                               u"select c.CustomId, c.CustomName, c.CustomMemo, c.mobileNo, c.nodeId" QV_CHOSEN};
const db::Statement kSplitUpdate{
    "listActions.splitUpdate",
    u"update S_CustomInfo set CustomName = ?, mobileNo = ?, CustomMemo = ? where CustomId = ?"};
// A new customer for an extra number: the texts of the stored row trimmed (blank
// ones Null), its dates, money and points as stored.
#define QV_T(c) u"nullif(trim(" c u", char(32, 9, 10, 13)), '')"
// The column list and the select list must stay in step. The first four parameters are the name,
// number, memo and directory, bound as given and not trimmed here; the fifth is the customer
// copied from. If that customer does not exist, nothing is inserted.
const db::Statement kSplitInsert{
    "listActions.splitInsert",
    u"insert into S_CustomInfo (CustomCompany, CustomSex, CustomPart, CustomPosition, MobileType, ContactTel, "
    u"contactFax, CompanyAddress, postCode, CustomProvince, CustomCity, ContactEmail, customweb, customType, CustomNo, "
    u"PersonId, CustomWork, CustomAge, userDefField1, userDefField2, userDefField3, MyField1, MyField2, MyField3, "
    u"MyField4, MyField5, MyField6, MyField7, MyField8, MyField9, StrDef1, StrDef3, CUSTOMREGION, MyField11, MyField10, "
    u"curDate, beginDate, endDate, fee, CustomBirth, NowPoint, totalPoint, CustomName, mobileNo, CustomMemo, nodeId) "
    u"select " QV_T(u"CustomCompany") u", " QV_T(u"CustomSex") u", " QV_T(u"CustomPart") u", " QV_T(u"CustomPosition")
    u", " QV_T(u"MobileType") u", " QV_T(u"ContactTel") u", " QV_T(u"contactFax") u", " QV_T(u"CompanyAddress") u", "
    QV_T(u"postCode") u", " QV_T(u"CustomProvince") u", " QV_T(u"CustomCity") u", " QV_T(u"ContactEmail") u", "
    QV_T(u"customweb") u", " QV_T(u"customType") u", " QV_T(u"CustomNo") u", " QV_T(u"PersonId") u", "
    QV_T(u"CustomWork") u", " QV_T(u"CustomAge") u", " QV_T(u"userDefField1") u", " QV_T(u"userDefField2") u", "
    QV_T(u"userDefField3") u", " QV_T(u"MyField1") u", " QV_T(u"MyField2") u", " QV_T(u"MyField3") u", "
    QV_T(u"MyField4") u", " QV_T(u"MyField5") u", " QV_T(u"MyField6") u", " QV_T(u"MyField7") u", " QV_T(u"MyField8")
    u", " QV_T(u"MyField9") u", " QV_T(u"StrDef1") u", " QV_T(u"StrDef3") u", " QV_T(u"CUSTOMREGION") u", "
    QV_T(u"MyField11") u", " QV_T(u"MyField10") u", "
    u"curDate, beginDate, endDate, fee, CustomBirth, NowPoint, totalPoint, ?, ?, ?, ? "
    u"from S_CustomInfo where CustomId = ?"};
#undef QV_T
// Read by position in writePhoneBookPacket, where MyField10 becomes the nickname, userDefField3
// serves as the area code for the desk numbers, and MyField11 opens the notes.
const db::Statement kPacketRows{
    "listActions.packetRows",
    u"select c.CustomBirth, c.CustomCompany, c.CustomPosition, c.MyField10, c.CustomName, c.ContactTel, "
    u"c.userDefField3, c.mobileNo, c.contactFax, c.CompanyAddress, c.CustomCity, c.CustomProvince, c.ContactEmail, "
    u"c.customweb, c.MyField11, c.curDate" QV_CHOSEN};
#undef QV_CHOSEN
// Newest sale first, the lines of a sale by their id. The joins are inner ones: a sale without
// lines, or a line whose goods entry is gone, does not appear.
const db::Statement kSaleLines{
    "listActions.saleLines",
    u"select m.SaleDate, g.GoodsNo, g.GoodsName, g.StrDef1, s.SaleSlavePrice, s.SaleSlaveAmount, s.SaleSlaveMoney "
    u"from S_SaleMaster m join S_SaleSlave s on s.SaleNo = m.SaleNo join S_GoodsLib g on g.GoodsLibId = s.GoodsLibId "
    u"where m.CustomID = ? order by m.SaleDate desc, s.SaleSlaveID"};
// Newest first, with the higher CHistoryID ahead when two records have the same time.
const db::Statement kContactRecords{
    "listActions.contactRecords",
    u"select recTime, whoDo, recSubject, howDo, recContent, nextTime, NextContent from S_CustomHistory "
    u"where recNo <> 'notice' and recNo <> 'remark' and CustomId = ? order by recTime desc, CHistoryID desc"};

QString idList(const QList<int>& ids) { return idListParam(ids); }

// Date-and-time text as the windows show it: the short date, and the time only
// when it is not midnight; empty for none.
QString dateTimeText(const QVariant& v)
{
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return {};
    const QDateTime dt = db::parseDateTime(v);
    // Text that does not parse as a date is shown as stored rather than lost.
    if (!dt.isValid())
        return v.toString();
    QString s = formatShortDate(dt.date());
    // A value at 00:00:00 gives the date alone, so a time recorded exactly at midnight is not
    // shown.
    if (dt.time() != QTime(0, 0))
        s += u' ' + formatTime(dt.time());
    return s;
}

QByteArray gb18030(const QString& text)
{
    QStringEncoder enc("GB18030");
    QByteArray out = enc.encode(text);
    return out;
}

} // namespace

// ---------------------------------------------------------------- numbers

SplitNumbers splitMobileNumbers(const QString& mobileText)
{
    // A field of up to 13 characters is taken as one number and only its dialable characters are
    // kept: "138-1234-5678" has 13 and gives "13812345678". A field with none of them, such as
    // "--", leaves main empty. Anything longer is searched for separate numbers.
    const QString text = mobileText.trimmed();
    SplitNumbers out;
    if (text.size() <= 13) {
        // a letter makes it no number: kept as typed, the dialer refuses it rather than
        // dialing what is left once the letter is gone
        if (std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.isLetter(); })) {
            out.main = text;
            return out;
        }
        for (QChar ch : text)
            if ((ch >= u'0' && ch <= u'9') || ch == u'#' || ch == u'*' || ch == u',')
                out.main += ch;
        return out;
    }
    // the numbers as their digits (groups joined, a country code off); one with a letter
    // in it is kept as written, so the dialer refuses it rather than dialing what is left
    static const QRegularExpression mobile(u"1[3-9]\\d{9}"_s);
    QStringList runs;
    for (const FieldNumber& n : numbersInField(text)) {
        // A number with a letter is kept whatever its length; others need at least seven digits,
        // so short groups such as an extension standing alone are dropped.
        if (n.letters)
            runs.append(n.written);
        else if (n.digits().size() > 6)
            runs.append(n.digits());
    }
    // Nothing usable was found, so the whole field stays as the main number and there are no
    // extras.
    if (runs.isEmpty()) {
        out.main = text;
        return out;
    }
    // The first run containing a mobile number becomes the main one; without any, the first run
    // does. From "02012345678" and "13912345678" the second is main and the first an extra.
    qsizetype mainAt = 0;
    for (qsizetype i = 0; i < runs.size(); ++i)
        if (mobile.match(runs.at(i)).hasMatch()) {
            mainAt = i;
            break;
        }
    // takeAt also removes the main number, so what remains in runs is exactly the extras, in field
    // order.
    out.main = runs.takeAt(mainAt);
    out.extras = runs;
    return out;
}

// ---------------------------------------------------------------- group SMS

StagingCount stageGroupSms(const QSqlDatabase& db, const QList<int>& customIds)
{
    StagingCount count;
    QList<staging::Recipient> rows;
    rows.reserve(customIds.size());
    // One transaction covers reading, emptying, refilling and naming, and the commit is reached
    // only after all of them have returned.
    db::Transaction t(db);
    db::readRows(db, kStagingRows, {idList(customIds)}, [&](const db::RowView& r) {
        const QString mobile = r.toString(2);
        // Only the test trims: a blank number counts as skipped, while any other is staged with
        // its spaces.
        if (mobile.trimmed().isEmpty()) {
            ++count.skipped;
            return;
        }
        staging::Recipient s;
        s.customId = r.toInt(0);
        s.customName = r.toString(1);
        s.mobileNo = mobile; // as stored, several numbers included
        s.mobileType = r.toString(3);
        s.position = r.toString(4);
        s.sex = r.toString(5);
        s.nickname = r.toString(6);
        s.points = r.value(7);
        rows.append(s);
    });
    // Emptied before the new rows go in, so recipients of an earlier staging do not mix with
    // these.
    staging::clearStaging(db);
    count.staged = staging::addRecipients(db, rows);
    // Has to follow addRecipients, because it updates the staged rows, finding each directory name
    // through the row's CustomId.
    db::run(db, kStagingNodeNames);
    t.commit();
    return count;
}

// ---------------------------------------------------------------- batch dialing

DialList batchDialList(const QSqlDatabase& db, const QList<int>& customIds, const QDate& today)
{
    // Each customer with a number gives one row for the main number, followed directly by one row
    // per extra. The today and yesterday counts are per customer, not per row, and are measured
    // against the date passed in.
    DialList list;
    const QDate yesterday = today.addDays(-1);
    db::readRows(db, kDialRows, {idList(customIds)}, [&](const db::RowView& r) {
        const QString mobile = r.toString(2).trimmed();
        if (mobile.isEmpty()) {
            ++list.skipped;
            return;
        }
        if (!r.isNull(7)) {
            const QDate last = db::parseDateTime(r.value(7)).date();
            // The validity check matters because two invalid QDates compare equal.
            if (last.isValid() && last == today)
                ++list.today;
            else if (last.isValid() && last == yesterday)
                ++list.yesterday;
        }
        const SplitNumbers n = splitMobileNumbers(mobile);
        OpenAutoDial::Row row;
        row.customId = r.toInt(0);
        row.customName = r.toString(1);
        row.mobileNo = n.main;
        row.customSex = r.toString(3);
        row.customPosition = r.toString(4);
        row.customCompany = r.toString(5);
        row.companyAddress = r.toString(6);
        list.rows.append(row);
        // Extras copy the customer's row with a numbered name and no address: a customer "A" with
        // three numbers gives "A", "A(*1)" and "A(*2)", and adds 2 to extraRows.
        for (qsizetype k = 0; k < n.extras.size(); ++k) {
            OpenAutoDial::Row extra = row;
            extra.mobileNo = n.extras.at(k);
            extra.customName = row.customName + u"(*"_s + QString::number(k + 1) + u')';
            extra.companyAddress.clear();
            list.rows.append(extra);
            ++list.extraRows;
        }
    });
    return list;
}

// ---------------------------------------------------------------- split

namespace {
// From 18 trimmed characters on, a field counts as holding several numbers: two mobile numbers
// with a comma make 23. The limit is higher than the 13 of splitMobileNumbers, so fields of 14 to
// 17 characters are left alone by the split.
bool isMultiNumber(const QString& mobile) { return mobile.trimmed().size() > 17; }
} // namespace

// Applies the same query and test as splitMultiNumberCustomers, so for unchanged data it tells
// beforehand how many customers a split would alter.
int multiNumberCount(const QSqlDatabase& db, const QList<int>& customIds)
{
    int n = 0;
    db::readRows(db, kSplitRows, {idList(customIds)}, [&](const db::RowView& r) {
        if (isMultiNumber(r.toString(3)))
            ++n;
    });
    return n;
}

SplitCount splitMultiNumberCustomers(const QSqlDatabase& db, const QList<int>& customIds)
{
    // What the split needs from a row once reading is over. The directory id stays a QVariant and
    // goes back to the insert in the form it was read.
    struct Chosen {
        int id;
        QString name, memo, mobile;
        QVariant nodeId;
    };
    SplitCount count;
    db::Transaction t(db);
    // read first, then write: no statement reads the table while it changes
    QList<Chosen> chosen;
    db::readRows(db, kSplitRows, {idList(customIds)}, [&](const db::RowView& r) {
        if (isMultiNumber(r.toString(3)))
            chosen.append({r.toInt(0), r.toString(1), r.toString(2), r.toString(3).trimmed(), r.value(4)});
    });
    // Both statements are prepared once and run again with new values for every customer.
    QSqlQuery update(db), insert(db);
    if (!update.prepare(kSplitUpdate))
        throw db::DbError::fromQuery(update, kSplitUpdate);
    if (!insert.prepare(kSplitInsert))
        throw db::DbError::fromQuery(insert, kSplitInsert);
    // The stored customer keeps the main number and each extra becomes a new customer in the same
    // directory. All of them get the name with "(*)" and a memo ending in the full original field,
    // so even numbers the splitter dropped can be looked up. A field with three numbers adds 1 to
    // split and 2 to added.
    for (const Chosen& c : chosen) {
        const SplitNumbers n = splitMobileNumbers(c.mobile);
        const QString name = c.name + u"(*)"_s;
        const QString memo = c.memo + u" 多号码："_s + c.mobile;
        for (const QString& extra : n.extras) {
            // The positions follow the parameter order of kSplitInsert; the remaining columns are
            // copied by the statement from customer c.id.
            insert.bindValue(0, name);
            insert.bindValue(1, extra);
            insert.bindValue(2, memo);
            insert.bindValue(3, c.nodeId);
            insert.bindValue(4, c.id);
            qv::db::checkTextLengths(insert); // an INSERT's texts, as run() checks them
            if (!insert.exec())
                throw db::DbError::fromQuery(insert, kSplitInsert);
            ++count.added;
        }
        update.bindValue(0, name);
        update.bindValue(1, n.main);
        update.bindValue(2, memo);
        update.bindValue(3, c.id);
        if (!update.exec())
            throw db::DbError::fromQuery(update, kSplitUpdate);
        ++count.split;
    }
    // Reached only when every insert and update succeeded, since a failure throws out of the loop.
    t.commit();
    return count;
}

// ---------------------------------------------------------------- packet

QString phoneBookPacketName() { return u"upnookpbxml.xml"_s; }

// Picks the first two usable numbers of the field; the caller takes the first as the work number
// and the second as the home number. Either is empty when the field does not hold that many.
std::pair<QString, QString> phoneBookDeskNumbers(const QString& contactTel, const QString& areaCode)
{
    // the numbers as the dialers read the field: groups, brackets and an area code written
    // apart make one number
    QStringList found;
    for (const FieldNumber& n : numbersInField(contactTel)) {
        const QString digits = n.digits();
        // Numbers with letters, or outside 5 to 15 digits, are passed over and do not use up one
        // of the two places.
        if (n.letters || digits.size() < 5 || digits.size() > 15)
            continue;
        bool plain = true;
        for (QChar ch : digits)
            plain = plain && ch >= u'0' && ch <= u'9';
        if (plain)
            found.append(digits);
        if (found.size() == 2)
            break;
    }
    const QString area = areaCode.trimmed();
    // The area code goes only before numbers starting with 2 to 9. With area "020", "84451234"
    // becomes "02084451234", while "02084451234" stays as it is, and so does a mobile number
    // starting with 1. Reading the first character is valid because each number has at least five.
    if (!area.isEmpty())
        for (QString& n : found)
            if (n.at(0) >= u'2' && n.at(0) <= u'9')
                n.prepend(area);
    return {found.value(0), found.value(1)};
}

// Builds the whole XML in memory, one ROW per customer with attributes in the order of kFields,
// and writes it in one go. A customer is skipped without a name, or with neither a desk nor a
// mobile number.
bool writePhoneBookPacket(const QSqlDatabase& db, const QList<int>& customIds, const QString& path,
                          PacketCount* count, QString* error)
{
    static const char* const kFields[] = {"birthday", "companyname", "position", "nickname", "customname", "nomaltel",
                                          "hometel",  "worktel",     "mobileno", "customfax", "street",     "city",
                                          "state",    "email",       "web",      "notes"};
    const QString crlf = u"\r\n"_s;
    QString text;
    text += u"<?xml version=\"1.0\" standalone=\"yes\"?>"_s + crlf;
    text += u"<DATAPACKET Version=\"2.0\">"_s + crlf;
    text += u"<METADATA>"_s + crlf;
    text += u"\t<FIELDS>"_s + crlf;
    for (const char* f : kFields)
        text += u"\t\t<FIELD attrname=\""_s + QLatin1StringView(f) + u"\" fieldtype=\"string\" WIDTH=\"255\"/>"_s + crlf;
    text += u"\t</FIELDS>"_s + crlf;
    text += u"\t<PARAMS/>"_s + crlf;
    text += u"</METADATA>"_s + crlf;
    text += u"<ROWDATA>"_s + crlf;
    PacketCount c;
    db::readRows(db, kPacketRows, {idList(customIds)}, [&](const db::RowView& r) {
        const QString name = XmlEscapeText(r.toString(4));
        // The name is trimmed only for this test; the row gets it with its spaces.
        if (XmlEscapeText(r.toString(4).trimmed()).isEmpty()) {
            ++c.skipped;
            return;
        }
        const QString tel = r.toString(5);
        const QString mobile = XmlEscapeText(r.toString(7));
        if (tel.isEmpty() && mobile.isEmpty()) {
            ++c.skipped;
            return;
        }
        const auto [work, home] = phoneBookDeskNumbers(tel, r.toString(6));
        QString fax = r.toString(8);
        // Brackets and hyphens are taken out of the fax number: "(020)8445-1234" becomes
        // "02084451234".
        for (QChar ch : {u'(', u')', u'-'})
            fax.remove(ch);
        QString notes = XmlEscapeText(r.toString(14));
        // a registration date left blank counts as none
        if (const QString registered = dateTimeText(r.value(15)); !registered.isEmpty())
            notes += u"[登记日期："_s + registered + u']';
        // Each value must stand at the position of its name in kFields. The empty string fills
        // nomaltel, which is written blank for everyone.
        const QString values[] = {XmlEscapeText(dateTimeText(r.value(0))), XmlEscapeText(r.toString(1)),
                                  XmlEscapeText(r.toString(2)), XmlEscapeText(r.toString(3)), name, QString(), home,
                                  work, mobile, XmlEscapeText(fax), XmlEscapeText(r.toString(9)),
                                  XmlEscapeText(r.toString(10)), XmlEscapeText(r.toString(11)),
                                  XmlEscapeText(r.toString(12)), XmlEscapeText(r.toString(13)), notes};
        text += u"\t<ROW RowState=\"4\""_s;
        // 16 is the length of both kFields and values; a new field means changing all three
        // together.
        for (int i = 0; i < 16; ++i)
            text += u' ' + QLatin1StringView(kFields[i]) + u"=\""_s + values[i] + u'"';
        text += u"/>"_s + crlf;
        ++c.written;
    });
    text += u"</ROWDATA>"_s + crlf;
    text += u"</DATAPACKET>"_s + crlf;
    // Filled in before the file is written, so the caller has the counts even when writing fails.
    // A null count is allowed.
    if (count)
        *count = c;
    // GB18030 holds every character, so nothing is replaced on the way
    return writePrivateFile(path, gb18030(text), error);
}

// ---------------------------------------------------------------- exports

bool writeMobileNumbers(const grid::SqlPageModel& model, const QString& path, QString* error)
{
    // One line per row of the model, with the number as stored, so a field holding several numbers
    // stays on one line. Rows without a number add nothing, and the file is written even if no
    // line results.
    QString text;
    model.forEachRow([&text](const grid::Row& row) {
        const QString m = row.value(u"mobileNo"_s).toString();
        if (!m.isEmpty())
            text += m + u"\r\n"_s;
        // True lets the walk go on to the next row.
        return true;
    });
    return writePrivateFile(path, gb18030(text), error);
}

QString salesAndContactText(const QSqlDatabase& db, int customId)
{
    const QString crlf = u"\r\n"_s;
    QString out;
    db::readRows(db, kSaleLines, {customId}, [&](const db::RowView& r) {
        // The heading is added with the first sale line only, so a customer without sales gets
        // none, and one with neither sales nor records gives an empty text.
        if (out.isEmpty())
            out = u"销售日期  货号  产品名称  规格型号  单价  销售数量   金额"_s;
        // The quantity is shown as a whole number with its fraction cut off, not rounded: 2.9
        // appears as 2. Price and money keep two decimals.
        const double amount = r.toDouble(5);
        out += crlf + dateTimeText(r.value(0)) + u"||"_s + r.toString(1).trimmed() + u"||"_s +
               r.toString(2).trimmed() + u"||"_s + r.toString(3).trimmed() + u"||"_s +
               QString::number(r.toDouble(4), 'f', 2) + u"||"_s +
               QString::number(static_cast<qint64>(std::trunc(amount))) + u"||"_s +
               QString::number(r.toDouble(6), 'f', 2);
    });
    bool first = true;
    db::readRows(db, kContactRecords, {customId}, [&](const db::RowView& r) {
        // The first record needs a line break and a separator before it, as the last sale line
        // ends without a break. Each record then closes with its own separator, which also parts
        // it from the next.
        if (first)
            out += crlf + u"=================="_s + crlf;
        first = false;
        out += u"记录时间："_s + dateTimeText(r.value(0)) + crlf;
        out += u"经办人："_s + r.toString(1) + crlf;
        out += u"记录摘要："_s + r.toString(2) + crlf;
        out += u"处理意见："_s + r.toString(3) + crlf;
        out += u"记录内容："_s + r.toString(4) + crlf;
        out += u"下次联系时间："_s + dateTimeText(r.value(5)) + crlf;
        out += u"下次联系内容："_s + r.toString(6) + crlf;
        out += u"=================="_s + crlf;
    });
    return out;
}

} // namespace qv::customers
