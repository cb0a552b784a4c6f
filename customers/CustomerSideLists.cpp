/*
 * Serves the lists and side actions around one customer: history records, reminders, memos, sales,
 * related companies, deletions, the dial log and web or chat links. The list functions only build
 * a SideQuery of statement, bound values, sort order and key column for the caller to run; the
 * other database functions run their statements at once. Deletions that touch several tables use
 * one transaction, so a row and its reminder events change together. Links are built from typed
 * text and come back empty unless they are http or https addresses with a host.
 */
#include "CustomerSideLists.h"

#include "BirthdayRules.h"
#include "Clock.h"
#include "ContactRecordDelete.h"
#include "Db.h"
#include "MainFrameHooks.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "Statement.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace qv::customers {

namespace {

// recNo splits S_CustomHistory into three lists: 'notice' rows are special reminders, 'remark'
// rows are memos, and other values are contact records. A new kind of row would show up among the
// contact records unless it is excluded here.
const db::Statement kContactRecords{
    "sideLists.contactRecords",
    u"select * from S_CustomHistory where recNo <> 'notice' and recNo <> 'remark' and CustomId = ?"};
const db::Statement kSpecialReminders{"sideLists.specialReminders",
                                      u"select * from S_CustomHistory where recNo = 'notice' and CustomId = ?"};
const db::Statement kMemos{"sideLists.memos",
                           u"select * from S_CustomHistory where recNo = 'remark' and CustomId = ?"};
// The goods filters are parameters too: an empty text does not filter.
const db::Statement kSaleLines{
    "sideLists.saleLines",
    u"select S_SaleSlave.SaleSlaveID, S_SaleMaster.SaleNo, S_SaleMaster.SaleDate, S_GoodsLib.GoodsNo, "
    u"S_GoodsLib.GoodsName, S_GoodsLib.StrDef1 as GoodsSpec, S_SaleSlave.SaleSlaveAmount, "
    u"S_SaleSlave.SaleSlavePrice, S_SaleSlave.SaleSlaveDisCount, S_SaleSlave.SaleSlaveMoney, "
    u"S_SaleMaster.SendDate, S_CustomInfo.CustomId "
    u"from S_SaleMaster, S_CustomInfo, S_SaleSlave, S_GoodsLib "
    u"where S_SaleMaster.CustomID = S_CustomInfo.CustomId and S_SaleMaster.SaleNo = S_SaleSlave.SaleNo "
    u"and S_SaleSlave.GoodsLibId = S_GoodsLib.GoodsLibId and S_CustomInfo.CustomId = ? "
    u"and (? = '' or S_GoodsLib.GoodsName like ? escape '\\') "
    u"and (? = '' or S_GoodsLib.GoodsNo like ? escape '\\')"};
const db::Statement kSaleGoodsNames{
    "sideLists.saleGoodsNames",
    u"select distinct S_GoodsLib.GoodsName from S_SaleMaster, S_SaleSlave, S_GoodsLib "
    u"where S_SaleMaster.SaleNo = S_SaleSlave.SaleNo and S_SaleSlave.GoodsLibId = S_GoodsLib.GoodsLibId "
    u"and S_SaleMaster.CustomID = ? and S_GoodsLib.GoodsName is not null order by S_GoodsLib.GoodsName"};
// plain substring tests: the typed name never acts as a pattern
const db::Statement kSimilarCompanies{
    "sideLists.similarCompanies",
    u"select distinct CustomCompany from S_CustomInfo where length(CustomCompany) > 0 "
    u"and (instr(CustomCompany, ?) > 0 or instr(?, CustomCompany) > 0) and length(CustomCompany) <> ? "
    u"order by CustomCompany"};
// coalesce keeps colleagues without a name in the list: a NULL name compared directly with <>
// would never be true, and the row would drop out.
const db::Statement kSameCompany{
    "sideLists.sameCompany",
    u"select * from S_CustomInfo where CustomCompany = ? and coalesce(CustomName, '') <> ?"};

// The customer and the kind are tested along with the id, so an id of another customer or of a
// memo deletes nothing. kDeleteMemo does the same for its kind.
const db::Statement kDeleteSpecialReminder{
    "sideLists.deleteSpecialReminder",
    u"delete from S_CustomHistory where CHistoryID = ? and CustomId = ? and recNo = 'notice'"};
const db::Statement kDeleteMemo{"sideLists.deleteMemo",
                                u"delete from S_CustomHistory where CHistoryID = ? and CustomId = ? and recNo = 'remark'"};
const db::Statement kCustomerName{"sideLists.customerName",
                                  u"select CustomName from S_CustomInfo where CustomId = ?"};
// One row is enough to know that sales exist, so the search stops at the first.
const db::Statement kHasSales{"sideLists.hasSales", u"select 1 from S_SaleMaster where CustomID = ? limit 1"};
const db::Statement kDeleteCustomer{"sideLists.deleteCustomer", u"delete from S_CustomInfo where CustomId = ?"};
// A deleted customer's reminder events stay with its contact records, but their
// alarms go off: the pop-up never shows a reminder of a customer no longer on file.
// Birthday and service-end events name the customer, the others its history row.
const db::Statement kDisarmCustomerEvents{
    "sideLists.disarmCustomerEvents",
    u"update Events set AlarmSet = 0 where AlarmSet = 1 and ((UserField0 in ('2', '3') and UserField1 = ?) or "
    u"(UserField0 in ('1', '4', '5') and UserField1 in (select cast(CHistoryID as text) from S_CustomHistory "
    u"where CustomId = ?)))"};
// Without sales this still returns one row, with count 0 and a NULL sum, which saleSummary turns
// into 0.
const db::Statement kSaleSummary{"sideLists.saleSummary",
                                 u"select count(*), round(sum(SaleMoney)) from S_SaleMaster where CustomID = ?"};
const db::Statement kLogPhoneDial{
    "sideLists.logPhoneDial",
    u"insert into s_telRecord (customId, userDefField1, userDefField2, userDefField10) values (?, ?, ?, ?)"};

// Wildcards typed by the user are escaped first, so only the two outer % signs act as wildcards.
// The statement using the result must declare the escape character, as kSaleLines does.
QString containing(const QString& text) { return u"%"_s + db::likeEscape(text) + u"%"_s; }

// Deletes the row and, when it was there, its reminder event through the reminder
// rules, in one transaction.
using RemoveEvent = void (*)(const QSqlDatabase& db, qint64 historyId);

// The event is removed only when the row was really deleted, so a wrong customer or kind leaves
// the reminder alone. If removeEvent throws, the commit is not reached and the row stays too. A
// null removeEvent means that the kind of row has no event, as with memos.
bool deleteWithEvent(const QSqlDatabase& db, const db::Statement& row, RemoveEvent removeEvent, int customId,
                     qint64 historyId)
{
    db::Transaction t(db);
    QSqlQuery q = db::run(db, row, {historyId, customId});
    const bool gone = q.numRowsAffected() > 0;
    if (gone && removeEvent)
        removeEvent(db, historyId);
    t.commit();
    return gone;
}

// Either kind of special reminder goes: the store removes both kinds of the key.
void removeSpecialEvent(const QSqlDatabase& db, qint64 historyId)
{
    removeSpecialReminder(db, historyId, {}, Clock::now().date());
}

// The host is required as well, since text such as "http:page" has the right scheme but leads to
// no site.
bool isWebScheme(const QUrl& u)
{
    const QString s = u.scheme().toLower();
    return u.isValid() && (s == u"http"_s || s == u"https"_s) && !u.host().isEmpty();
}

// The page address may come from outside this code, so it passes the same scheme test as a typed
// link. setQuery replaces a query already present in that address.
std::optional<QUrl> chatLink(const QString& pageAddress, const QList<std::pair<QString, QString>>& keys)
{
    QUrl u(pageAddress.trimmed(), QUrl::StrictMode);
    if (!isWebScheme(u))
        return std::nullopt;
    QUrlQuery q;
    // Values are percent-encoded before they are added, so that a separator stays part of the
    // value: "a&b" goes in as "a%26b" and does not start a second parameter.
    for (const auto& [k, v] : keys)
        q.addQueryItem(k, QString::fromLatin1(QUrl::toPercentEncoding(v)));
    u.setQuery(q);
    return u;
}

} // namespace

// The sort order and the key column travel beside the statement, whose own text has no order by.
SideQuery contactRecordsQuery(int customId) { return {kContactRecords, {customId}, u"recTime DESC"_s, u"CHistoryID"_s}; }

SideQuery specialRemindersQuery(int customId) { return {kSpecialReminders, {customId}, {}, u"CHistoryID"_s}; }

SideQuery memosQuery(int customId) { return {kMemos, {customId}, u"recTime DESC"_s, u"CHistoryID"_s}; }

// The values follow the order of the question marks. Each filter is bound twice, as typed for the
// empty test and as a pattern for like: "tea" with no goods number binds "tea", "%tea%", and then
// an empty text that makes the second condition true.
SideQuery saleLinesQuery(int customId, const QString& goodsName, const QString& goodsNo)
{
    return {kSaleLines,
            {customId, goodsName, containing(goodsName), goodsNo, containing(goodsNo)},
            u"SaleDate DESC"_s,
            u"SaleSlaveID"_s};
}

SideQuery sameCompanyQuery(const QString& company, const QString& customName)
{
    // An empty company would match the customers stored with an empty company text and present
    // them as colleagues, so no query is made.
    if (company.isEmpty())
        return {};
    return {kSameCompany, {company, customName}, {}, u"CustomId"_s};
}

QStringList similarCompanies(const QSqlDatabase& db, const QString& company)
{
    QStringList names;
    if (company.isEmpty())
        return names;
    // The name is tested in both directions, and the length leaves out the company itself, since a
    // contained text of equal length is the same text. "ABC" finds "ABC Trade" and "AB", but not
    // "ABC". An empty name never gets here, because it is contained in every other.
    QSqlQuery q = db::run(db, kSimilarCompanies, {company, company, company.size()});
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QStringList saleGoodsNames(const QSqlDatabase& db, int customId)
{
    QStringList names;
    QSqlQuery q = db::run(db, kSaleGoodsNames, {customId});
    while (q.next())
        names << q.value(0).toString();
    return names;
}

// The history rules of the calendar do the deletion, limited to this customer; an empty result
// means that nothing was removed.
bool deleteContactRecord(const QSqlDatabase& db, int customId, qint64 historyId)
{
    return !calendar::deleteContactRecords(db, {historyId}, Clock::now(), customId).isEmpty();
}

bool deleteSpecialReminder(const QSqlDatabase& db, int customId, qint64 historyId)
{
    return deleteWithEvent(db, kDeleteSpecialReminder, removeSpecialEvent, customId, historyId);
}

bool deleteMemo(const QSqlDatabase& db, int customId, qint64 historyId)
{
    return deleteWithEvent(db, kDeleteMemo, nullptr, customId, historyId);
}

// A customer with sales is kept and reported by name while the loop goes on with the rest. An id
// with neither sales nor a row appears in neither list. The sales test and the deletion share the
// transaction, and an error undoes the whole batch.
CustomerDeletion deleteCustomersWithoutSales(const QSqlDatabase& db, const QList<int>& customIds)
{
    CustomerDeletion result;
    db::Transaction t(db);
    for (int id : customIds) {
        if (db::scalar(db, kHasSales, {id}).isValid()) {
            result.kept.append({id, db::scalar(db, kCustomerName, {id}).toString()});
            continue;
        }
        if (db::run(db, kDeleteCustomer, {id}).numRowsAffected() > 0) {
            // The id is bound twice in different types: as text for UserField1, which holds ids as
            // text, and as a number for CustomId. The history rows are still there for the
            // subselect, because only the customer row was deleted.
            db::run(db, kDisarmCustomerEvents, {QString::number(id), id});
            result.deleted.append(id);
        }
    }
    t.commit();
    return result;
}

QString keptForSalesText(const QString& name) { return u"客户："_s + name + u" 有销售记录，不能删除！"_s; }

// An empty optional means that the deletion failed and was reported; a result with an empty
// deleted list means that it ran but removed no one.
std::optional<CustomerDeletion> deleteCustomersReported(QWidget* owner, const QList<int>& customIds)
{
    CustomerDeletion done;
    try {
        done = deleteCustomersWithoutSales(programDb(), customIds);
    } catch (const db::DbError& e) {
        reportError(lcCustomers, owner, u"无法删除客户。"_s, e);
        return std::nullopt;
    }
    // The warnings come after the transaction has ended, so an open box does not hold it.
    for (const KeptCustomer& k : done.kept)
        hintWarning(keptForSalesText(k.name), owner);
    if (!done.deleted.isEmpty())
        mainframe::setIsNeedSave(true);
    return done;
}

SaleSummary saleSummary(const QSqlDatabase& db, int customId)
{
    QSqlQuery q = db::run(db, kSaleSummary, {customId});
    SaleSummary s;
    if (q.next()) {
        s.count = q.value(0).toInt();
        s.sum = q.value(1).isNull() ? 0 : qRound64(q.value(1).toDouble());
    }
    return s;
}

void logPhoneDial(const QSqlDatabase& db, int customId, const QString& dialNumber, const QDateTime& when)
{
    db::run(db, kLogPhoneDial, {customId, dialNumber, u"手机去电"_s, db::toDbText(when)});
}

std::optional<QUrl> webLink(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    QUrl u(t, QUrl::StrictMode);
    // an address typed without scheme ("www.shop.cn") is a web address
    if (u.isValid() && u.scheme().isEmpty() && !t.startsWith(u'/') && !t.startsWith(u'\\'))
        u = QUrl(u"http://"_s + t, QUrl::StrictMode);
    // Text with a scheme of its own, such as "file:" or "mailto:", did not get the http prefix
    // above and is refused here.
    if (!isWebScheme(u))
        return std::nullopt;
    return u;
}

QString defaultQqChatPage() { return u"http://wpa.qq.com/msgrd"_s; }
QString defaultWangwangChatPage() { return u"http://amos.alicdn.com/msg.aw"_s; }

// The number 12345 gives a query that begins with uin=12345; the remaining parameters are fixed.
std::optional<QUrl> qqChatLink(const QString& pageAddress, const QString& qqNumber)
{
    const QString n = qqNumber.trimmed();
    if (n.isEmpty())
        return std::nullopt;
    return chatLink(pageAddress, {{u"uin"_s, n}, {u"Site"_s, u"客户关系管理系统"_s}, {u"Menu"_s, u"yes"_s}});
}

std::optional<QUrl> wangwangChatLink(const QString& pageAddress, const QString& account)
{
    const QString a = account.trimmed();
    if (a.isEmpty())
        return std::nullopt;
    return chatLink(pageAddress, {{u"v"_s, u"2"_s}, {u"uid"_s, a}, {u"site"_s, u"cntaobao"_s}, {u"s"_s, u"1"_s}});
}

std::optional<QUrl> userFieldLink(const QString& value)
{
    if (!value.left(7).toLower().startsWith(u"http://"_s))
        return std::nullopt;
    return webLink(value);
}

} // namespace qv::customers
