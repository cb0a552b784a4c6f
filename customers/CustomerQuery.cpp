/*
 * Turns a CustomerFilter into select text with "?" marks and a matching list of values, and
 * supplies the counts, row markers and captions shown around the customer list. filterConditions()
 * is the centre: listStatement() and fullCount() both append its conditions to the same join, so a
 * directory's full count agrees with the rows its click lists. Values are bound by position, so
 * each helper must add its marks and its parameters in the same order. Directory filters and
 * branch totals need a DirectoryTree built beforehand. Date limits are compared as text, which is
 * why they are written in the stored layout.
 */
#include "CustomerQuery.h"

#include "CallLog.h"

#include "Clock.h"
#include "Db.h"
#include "EnvelopeQueue.h"
#include "Statement.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <QSqlQuery>

using namespace Qt::Literals::StringLiterals;

namespace qv::customers {

namespace {

// The base already ends in a where clause, so any number of conditions beginning with " and " can
// follow it. The join leaves out a customer whose NodeId has no row in S_ClassType.
const db::Statement kListBase{
    "customerList.base",
    u"SELECT S_ClassType.NodeName, S_CustomInfo.* from S_CustomInfo,S_ClassType  where S_CustomInfo.NodeId = "
    u"S_ClassType.ClassId"};
const db::Statement kDirectories{"customerList.directories", u"SELECT ClassId, prentId, nodeName FROM S_ClassType"};
// A directory without customers of its own gives no row here; quickCounts() supplies the zero.
const db::Statement kOwnCounts{"customerList.ownCounts",
                               u"SELECT NodeId, count(NodeId) as recNum from S_CustomInfo group by NodeId"};
const db::Statement kThreshold{"customerList.threshold", u"select userDefField1 from S_ComSetup"};
// There is no where clause, so the value is set in whatever rows S_ComSetup holds.
const db::Statement kSetThreshold{"customerList.setThreshold", u"update S_ComSetup set userDefField1 = ?"};
// "more than n days since the last contact" is a last contact before the day n days
// before today; with the day computed here the statement compares stored text.
const db::Statement kNotContacted{"customerList.notContacted",
                                  u"SELECT count(*) as alarmNum from S_CustomInfo where alarmDate < ?"};
// A null Enddate is not counted, because a comparison with null is never true in SQL.
const db::Statement kExpired{"customerList.expired", u"SELECT count(*) as ExpiredNum from S_CustomInfo where Enddate < ?"};
const db::Statement kUserFields{"customerList.userFields", u"SELECT MyFieldName, MyFieldShow, IsShow from S_MyField"};

// The outer percent signs are added after escaping, so they stay wildcards while those in the
// typed text do not. The result belongs beside an escape '\' clause, as addLike() writes it.
QString contains(const QString& x) { return u'%' + db::likeEscape(x) + u'%'; }

// Stored text of the day `days` days before today (midnight).
QString daysAgo(int days) { return db::toDbText(Clock::today().addDays(-days)); }

// Adds " and <column> like '%x%'" for a box.
void addLike(SqlText& s, const QString& column, const QString& x)
{
    // A column name cannot be a bound value, so it goes into the text itself; callers must pass
    // fixed names and never typed text.
    s.sql += u" and "_s + column + u" like ? escape '\\'"_s;
    s.params << contains(x);
}

// Adds a case-sensitive "contains" (Jet's binary instr).
void addInstr(SqlText& s, const QString& column, const QString& x)
{
    // The arguments are start position, searched text, sought text and compare mode. No escaping
    // is needed, since instr knows no wildcards.
    s.sql += u" and instr(1,"_s + column + u",?,0) > 0"_s;
    s.params << x;
}

// Takes customers filed in the directory or below it, and those that list it in MyDbField3. Only
// the directory itself is sought in MyDbField3, not its descendants. For 7 with children 8 and 9
// the text gets "?,?,?" plus one mark, and the values are 7, 8, 9 and then the quoted item for 7.
void addDirectoryClause(SqlText& s, int id, const DirectoryTree& tree)
{
    QList<int> ids = tree.withDescendants(id);
    // The tree returns nothing for an id it does not know. The id is then used alone, so the list
    // in the "in" clause is never empty.
    if (ids.isEmpty())
        ids.append(id);
    QStringList marks;
    for (int i = 0; i < ids.size(); ++i)
        marks.append(u"?"_s);
    s.sql += u" and ( (NodeId in ("_s + marks.join(u',') + u")) or ( instr(1,MyDbField3,?,0) > 0 )  )"_s;
    for (int i : ids)
        s.params << i;
    s.params << otherDirectoryItem(id);
}

void addCriteria(SqlText& s, const CustomerCriteria& c, const DirectoryTree& tree, bool byFields)
{
    // the query by user fields matches company, position and name anywhere
    const auto addText = byFields ? addLike : addInstr;
    // The trimmed text serves both the test and the bound value, so blanks around an entry neither
    // count as a criterion nor spoil the match.
    auto t = [](const QString& v) { return v.trimmed(); };
    if (const QString x = t(c.phone); !x.isEmpty()) {
        // One box searches two columns, so its value is bound twice.
        s.sql += u" and ( (mobileNo like ? escape '\\') or (contactTel like ? escape '\\') )"_s;
        s.params << contains(x) << contains(x);
    }
    if (const QString x = t(c.company); !x.isEmpty())
        addText(s, u"customcompany"_s, x);
    if (const QString x = t(c.address); !x.isEmpty())
        addLike(s, u"CompanyAddress"_s, x);
    if (const QString x = t(c.city); !x.isEmpty())
        addLike(s, u"CustomCity"_s, x);
    if (const QString x = t(c.customType); !x.isEmpty())
        addLike(s, u"CustomType"_s, x);
    if (const QString x = t(c.email); !x.isEmpty())
        addLike(s, u"ContactEmail"_s, x);
    if (const QString x = t(c.position); !x.isEmpty())
        addText(s, u"CustomPosition"_s, x);
    if (const QString x = t(c.salesman); !x.isEmpty())
        addLike(s, u"CustomWork"_s, x);
    if (const QString x = t(c.province); !x.isEmpty())
        addLike(s, u"CustomProvince"_s, x);
    if (const QString x = t(c.nodeName); !x.isEmpty()) {
        // The bracket opened here is closed after the loop, which keeps the "or" parts from
        // loosening the other conditions. MyDbField3 holds ids only, so matching names are first
        // looked up in the tree. If the text fits directories 3 and 8, the clause has three marks:
        // the name pattern, the item for 3 and the item for 8.
        s.sql += u" and ( NodeName like ? escape '\\'"_s;
        s.params << contains(x);
        for (const Directory& d : tree.rows()) {
            if (d.name.contains(x, Qt::CaseSensitive)) {
                s.sql += u" or instr(1,MyDbField3,?,0) > 0"_s;
                s.params << otherDirectoryItem(d.id);
            }
        }
        s.sql += u") "_s;
    }
    if (const QString x = t(c.name); !x.isEmpty())
        addText(s, u"CustomName"_s, x);
    if (const QString x = t(c.customNo); !x.isEmpty())
        addLike(s, u"CustomNo"_s, x);
    if (const QString x = t(c.memo); !x.isEmpty())
        addLike(s, u"CustomMemo"_s, x);
    if (c.regFrom && c.regFrom->isValid()) {
        s.sql += u" and curDate >= ?"_s;
        s.params << db::toDbText(*c.regFrom);
    }
    if (c.regTo && c.regTo->isValid()) {
        // The limit is the last second of the chosen day, so registrations during that day are
        // included: 2024-05-03 becomes "2024-05-03 23:59:59".
        s.sql += u" and curDate <= ?"_s;
        s.params << c.regTo->toString(u"yyyy-MM-dd"_s) + u" 23:59:59"_s;
    }
    if (const QString x = t(c.qq); !x.isEmpty())
        addLike(s, u"userDefField1"_s, x);
    if (const QString x = t(c.msn); !x.isEmpty())
        addLike(s, u"userDefField2"_s, x);
    if (const QString x = t(c.sex); !x.isEmpty()) {
        s.sql += u" and customSex = ?"_s;
        s.params << x;
    }
    if (const QString x = t(c.notice); !x.isEmpty() && !byFields)
        addLike(s, u"MyField11"_s, x);
    if (const QString x = t(c.wangwang); !x.isEmpty() && !byFields)
        addLike(s, u"StrDef3"_s, x);
    if (const QString x = t(c.mobileExact); !x.isEmpty()) {
        s.sql += u" and mobileNo = ?"_s;
        s.params << x;
    }
    // The test for an empty list matters: without it the clause would have no marks and would
    // match nobody instead of not being asked.
    if (!c.customIds.isEmpty()) {
        QStringList marks;
        for (int id : c.customIds) {
            marks << u"?"_s;
            s.params << id;
        }
        s.sql += u" and S_CustomInfo.CustomId in ("_s + marks.join(u", "_s) + u")"_s;
    }
}

// The lowest date Jet knows: a birthday bound never takes a customer without one.
constexpr char16_t kNoBirthday[] = u"0100-01-01 00:00:00";

void addUserFields(SqlText& s, const UserFieldCriteria& u)
{
    // Entry 0 belongs to MyField1, entry 8 to MyField9. A shorter list is allowed and entries
    // after the ninth are ignored.
    for (int i = 0; i < qMin(int(u.myFields.size()), 9); ++i) {
        if (const QString x = u.myFields.at(i).trimmed(); !x.isEmpty())
            addLike(s, u"MyField"_s + QString::number(i + 1), x);
    }
    const QDate today = Clock::today();
    if (u.olderThan) {
        // An empty birthday sorts before "0100" as text, so the lower limit shuts it out where a
        // plain "<=" would let it in. The ">=" of the other age box needs no such help.
        s.sql += u" and CustomBirth between ? and ?"_s;
        s.params << QString::fromUtf16(kNoBirthday) << bornUntil(*u.olderThan, today);
    }
    if (u.youngerThan) {
        s.sql += u" and CustomBirth >= ?"_s;
        s.params << bornFrom(*u.youngerThan, today);
    }
    if (u.endFrom.isValid()) {
        s.sql += u" and endDate >= ?"_s;
        s.params << db::toDbText(u.endFrom);
    }
    if (const QString x = u.homeAddress.trimmed(); !x.isEmpty())
        addLike(s, u"StrDef1"_s, x);
}

} // namespace

QString bornUntil(int olderThan, const QDate& today)
{
    // Only the year counts. With 30 on 2024-06-15 the year is 1994 and the result "1994-12-31
    // 23:59:59", so a person born in December 1994 is included although still 29.
    return QDate(today.addYears(-olderThan).year(), 12, 31).toString(u"yyyy-MM-dd"_s) + u" 23:59:59"_s;
}

QString bornFrom(int youngerThan, const QDate& today)
{
    // With 40 on 2024-06-15 this is the start of 1984-01-01. Together with 30 in the other box,
    // the birth years 1984 to 1994 are taken, both ends included.
    return db::toDbText(QDate(today.addYears(-youngerThan).year(), 1, 1));
}

bool CustomerCriteria::isEmpty() const
{
    // A new text criterion must be added to this list as well as to fromMap() and addCriteria();
    // left out here, a filter asking only for it would pass as empty.
    for (const QString* s : {&phone, &company, &address, &city, &customType, &email, &position, &salesman, &province,
                             &nodeName, &name, &customNo, &memo, &qq, &msn, &sex, &notice, &wangwang, &mobileExact})
        if (!s->trimmed().isEmpty())
            return false;
    return !regFrom && !regTo && customIds.isEmpty();
}

CustomerCriteria CustomerCriteria::fromMap(const QVariantMap& m)
{
    CustomerCriteria c;
    // A missing key gives an empty string, which means the criterion is not asked.
    auto s = [&](const char* key) { return m.value(QLatin1StringView(key)).toString(); };
    c.phone = s("phone");
    c.company = s("company");
    c.address = s("address");
    c.city = s("city");
    c.customType = s("customType");
    c.email = s("email");
    c.position = s("position");
    c.salesman = s("salesman");
    c.province = s("province");
    c.nodeName = s("nodeName");
    c.name = s("name");
    c.customNo = s("customNo");
    c.memo = s("memo");
    c.qq = s("qq");
    c.msn = s("msn");
    c.sex = s("sex");
    c.notice = s("notice");
    c.wangwang = s("wangwang");
    c.mobileExact = s("mobileExact");
    // The optional is set only for a valid date, so an unreadable one does not make the criteria
    // count as filled.
    if (m.value(u"regFrom"_s).toDate().isValid())
        c.regFrom = m.value(u"regFrom"_s).toDate();
    if (m.value(u"regTo"_s).toDate().isValid())
        c.regTo = m.value(u"regTo"_s).toDate();
    return c;
}

// ---------------------------------------------------------------- directories

DirectoryTree::DirectoryTree(QList<Directory> rows) : m_rows(std::move(rows))
{
    // The names must be complete before the second loop looks up parents, because a child's row
    // may come before its parent's.
    m_names.reserve(m_rows.size());
    for (const Directory& d : std::as_const(m_rows))
        m_names.insert(d.id, d.name);
    for (const Directory& d : std::as_const(m_rows)) {
        // A row whose parent is missing, or which names itself as parent, is put at the top level.
        // Row 5 with parent 99 and no row 99 becomes a child of 0 and so stays reachable.
        const int parent = m_names.contains(d.parentId) && d.parentId != d.id ? d.parentId : 0;
        m_children[parent].append(d.id);
    }
}

QList<int> DirectoryTree::children(int id) const { return m_children.value(id); }

QList<int> DirectoryTree::withDescendants(int id) const
{
    QList<int> out;
    if (!m_names.contains(id))
        return out;
    // A stack replaces recursion. Children are pushed in reverse so that the first comes off
    // first: if 1 has children 2 and 3, and 2 has child 4, the result is 1, 2, 4, 3.
    QList<int> stack{id};
    QSet<int> seen;
    while (!stack.isEmpty()) {
        const int d = stack.takeLast();
        if (seen.contains(d))
            continue; // a damaged table with a loop
        seen.insert(d);
        out.append(d);
        const QList<int> kids = m_children.value(d);
        for (auto it = kids.crbegin(); it != kids.crend(); ++it)
            stack.append(*it);
    }
    return out;
}

DirectoryTree loadDirectories(const QSqlDatabase& db, bool byName)
{
    QList<Directory> rows;
    // the tree is read whenever a list or the directory window opens
    db::readRows(db, kDirectories, {}, [&rows](const db::RowView& r) {
        rows.append({r.toInt(0), r.toInt(1), r.toString(2)});
    });
    // Sorting has to come before the tree is built, since the child lists take over the row order.
    // Equal names keep their table order.
    if (byName)
        std::stable_sort(rows.begin(), rows.end(), [](const Directory& a, const Directory& b) {
            return QString::localeAwareCompare(a.name, b.name) < 0;
        });
    return DirectoryTree(rows);
}

// ---------------------------------------------------------------- statements

QString listBase() { return kListBase.sql(); }

SqlText filterConditions(const CustomerFilter& f, const DirectoryTree& tree)
{
    SqlText s;
    // These kinds look at all customers, so a directory or criteria still present in the filter
    // are ignored here even if it was not made by withQuickFilter().
    const bool dropCurrent = f.quick && (*f.quick == QuickFilter::MultiNumberAll ||
                                         *f.quick == QuickFilter::NotContactedAll || *f.quick == QuickFilter::Expired);
    if (!dropCurrent) {
        if (f.directory)
            addDirectoryClause(s, *f.directory, tree);
        // The mere presence of the user fields, even empty ones, changes how some criteria
        // compare.
        addCriteria(s, f.criteria, tree, f.fields.has_value());
        if (f.fields)
            addUserFields(s, *f.fields);
    }
    if (f.quick) {
        switch (*f.quick) {
        case QuickFilter::MultiNumberAll:
        case QuickFilter::MultiNumberShown:
            // Several numbers are recognised by length alone: one eleven-digit number is too
            // short, two take at least 22 characters and pass.
            s.sql += u" and  (length(mobileNo) > 17) "_s;
            break;
        case QuickFilter::HasMobile:
            // This leaves out null as well as empty text, since the length of null is null.
            s.sql += u" and  (length(mobileNo) > 0) "_s;
            break;
        case QuickFilter::HasEmail:
            s.sql += u" and  (length(ContactEmail) > 0) "_s;
            break;
        case QuickFilter::NotContactedShown:
        case QuickFilter::NotContactedAll:
            // With a threshold of 30 on 2024-05-31 the limit is the start of 2024-05-01; a contact
            // on that day is not listed, one on 2024-04-30 is.
            s.sql += u" and alarmDate < ?"_s;
            s.params << daysAgo(f.threshold);
            break;
        case QuickFilter::Expired:
            // The limit is the start of today, so a service that ends today is not listed yet.
            s.sql += u" and Enddate < ?"_s;
            s.params << daysAgo(0);
            break;
        }
    }
    return s;
}

SqlText listStatement(const CustomerFilter& f, const DirectoryTree& tree)
{
    SqlText s = filterConditions(f, tree);
    // The base has no marks of its own, so putting it in front leaves the order of the parameters
    // right.
    s.sql.prepend(listBase());
    return s;
}

CustomerFilter withQuickFilter(const CustomerFilter& current, QuickFilter q, int threshold)
{
    // For the kinds not named below, the new filter starts out blank. For the others the directory
    // and criteria survive, but an earlier quick filter is replaced, not combined.
    CustomerFilter f;
    if (q == QuickFilter::MultiNumberShown || q == QuickFilter::HasMobile || q == QuickFilter::HasEmail ||
        q == QuickFilter::NotContactedShown)
        f = current;
    f.quick = q;
    f.threshold = threshold;
    return f;
}

// ---------------------------------------------------------------- counts

QHash<int, DirectoryCount> quickCounts(const QSqlDatabase& db, const DirectoryTree& tree)
{
    // Entering zeros first gives each directory a result, and lets the loop below skip a NodeId
    // that has no directory.
    QHash<int, DirectoryCount> out;
    for (const Directory& d : tree.rows())
        out.insert(d.id, {});
    QSqlQuery q = db::run(db, kOwnCounts);
    while (q.next()) {
        const int id = q.value(0).toInt();
        if (out.contains(id))
            out[id].own = q.value(1).toInt();
    }
    q.finish();
    // Totals need all own counts in place first. The branch includes the directory itself: 2 of
    // its own and children with 3 and 1 give 6.
    for (auto it = out.begin(); it != out.end(); ++it) {
        int total = 0;
        for (int d : tree.withDescendants(it.key()))
            total += out.value(d).own;
        it->total = total;
    }
    return out;
}

int fullCount(const QSqlDatabase& db, const DirectoryTree& tree, int id)
{
    CustomerFilter f;
    f.directory = id;
    const SqlText s = filterConditions(f, tree);
    // The from and where text must stay the same as in kListBase, or the number will no longer
    // match the list.
    return db::scalar(db,
                      u"SELECT count(*) as RECNUM from S_CustomInfo,S_ClassType  where S_CustomInfo.NodeId = "
                      u"S_ClassType.ClassId "_s +
                          s.sql,
                      s.params)
        .toInt();
}

int readThreshold(const QSqlDatabase& db)
{
    const QString v = db::scalar(db, kThreshold).toString().trimmed();
    // At most nine digits always fit an int. Text such as "30 days", "1.5" or nothing at all gives
    // 0.
    static const QRegularExpression whole(u"^[+-]?\\d{1,9}$"_s);
    return whole.match(v).hasMatch() ? v.toInt() : 0;
}

void writeThreshold(const QSqlDatabase& db, int days) { db::run(db, kSetThreshold, {QString::number(days)}); }

int notContactedCount(const QSqlDatabase& db, int threshold)
{
    // Uses the same day limit as the NotContactedAll filter.
    return db::scalar(db, kNotContacted, {daysAgo(threshold)}).toInt();
}

int expiredCount(const QSqlDatabase& db) { return db::scalar(db, kExpired, {daysAgo(0)}).toInt(); }

// ---------------------------------------------------------------- markers

bool isNotContacted(const QVariant& alarmDate, int threshold, const QDateTime& now)
{
    // A threshold below 1 switches the marker off, and a customer without a contact date is not
    // marked. With 7 days and a contact on 2024-05-01 at 10:00 the mark appears on 2024-05-09,
    // because midnight of 2024-05-08 is still earlier than 10:00 that day. The 64-bit product
    // keeps large thresholds from overflowing.
    if (threshold < 1 || alarmDate.isNull() || alarmDate.toString().isEmpty())
        return false;
    bool ok = false;
    const QDateTime a = db::parseDateTime(alarmDate, &ok);
    // today (midnight) later than the last contact plus the threshold in days
    return ok && QDateTime(now.date(), QTime(0, 0)) > a.addSecs(qint64(threshold) * 24 * 3600);
}

bool isExpired(const QVariant& endDate, const QDateTime& now)
{
    if (endDate.isNull() || endDate.toString().isEmpty())
        return false;
    bool ok = false;
    const QDateTime e = db::parseDateTime(endDate, &ok);
    // Compares to the moment, not the day; an unreadable date is not marked.
    return ok && now > e;
}

bool isCalledToday(const QVariant& lastTraceDate, const QDate& today)
{
    if (lastTraceDate.isNull() || lastTraceDate.toString().isEmpty())
        return false;
    bool ok = false;
    const QDateTime t = db::parseDateTime(lastTraceDate, &ok);
    return ok && t.date() == today;
}

// The quotes and comma are part of the search text, so looking for 7 does not hit 17 or 70.
QString otherDirectoryItem(int id) { return u'"' + QString::number(id) + u"\","_s; }

QString otherDirectoryNames(const QString& myDbField3, const DirectoryTree& tree)
{
    // An id the tree does not know gives an empty name but keeps its place, so a slash still
    // stands beside it.
    static const QRegularExpression item(u"\"(\\d+)\","_s);
    QStringList names;
    auto it = item.globalMatch(myDbField3);
    while (it.hasNext())
        names.append(tree.name(it.next().captured(1).toInt()));
    return names.join(u'/');
}

void logIncomingCall(const QSqlDatabase& db, int customId, const QString& number, const QString& direction,
                     const QDateTime& at)
{
    // The fields are filled by position; the three empty ones must stay so that number and
    // direction land in theirs.
    qv::calls::appendCall(db, {QString::number(customId), {}, {}, {}, number, direction}, at);
}

void queueEnvelopes(const QSqlDatabase& db, const QList<int>& customIds)
{
    // the connection's own queue (shell/EnvelopeQueue)
    envelopes::addToQueue(db, customIds);
}

QList<UserFieldCaption> userFieldCaptions(const QSqlDatabase& db)
{
    QList<UserFieldCaption> out;
    QSqlQuery q = db::run(db, kUserFields);
    // A null IsShow counts as shown; only a stored 0 hides the field.
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).isNull() || q.value(2).toInt() != 0});
    q.finish();
    return out;
}

} // namespace qv::customers
