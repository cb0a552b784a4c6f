#include "NumberIndex.h"

#include "Db.h"
#include "Statement.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace qv::numbers {

namespace {

// A number of three or more characters is looked up in the trigram index (its phrase gives the
// candidates), and the condition on the row keeps the look-up's own matching; a shorter one,
// which the trigrams cannot answer, scans the table.
const qv::db::Statement kByMobile{"numbers.byMobile",
    u"select CustomId from S_CustomInfo where CustomId in "
    u"(select rowid from IX_CustomInfo_numbers where mobileNo match ?) "
    u"and mobileNo like ? escape '\\' order by CustomId"};
const qv::db::Statement kByDesk{"numbers.byDesk",
    u"select CustomId from S_CustomInfo where CustomId in "
    u"(select rowid from IX_CustomInfo_numbers where ContactTel match ?) "
    u"and ContactTel like ? escape '\\' order by CustomId"};
const qv::db::Statement kByMobileScan{"numbers.byMobileScan",
    u"select CustomId from S_CustomInfo where mobileNo like ? escape '\\' order by CustomId"};
const qv::db::Statement kByDeskScan{"numbers.byDeskScan",
    u"select CustomId from S_CustomInfo where ContactTel like ? escape '\\' order by CustomId"};
// The index's "digits" column: both numbers without the separators written between digits
// (schema/SchemaDef, numberDigitsSql; the same text, or a look-up misses what the upgrade filled).
#define QV_NUMBER_DIGITS                                                                                  \
    u"replace(replace(replace(replace(replace(replace(replace("                                          \
    u"coalesce(mobileNo, '') || '/' || coalesce(ContactTel, ''), "                                      \
    u"' ', ''), '-', ''), '.', ''), '(', ''), ')', ''), char(9), ''), char(12288), '')"
const qv::db::Statement kHolders{"numbers.holders",
    u"select CustomId, mobileNo, ContactTel from S_CustomInfo where CustomId in "
    u"(select rowid from IX_CustomInfo_numbers where digits match ?) order by CustomId"};
const qv::db::Statement kHoldersScan{"numbers.holdersScan",
    u"select CustomId, mobileNo, ContactTel from S_CustomInfo where instr(" QV_NUMBER_DIGITS u", ?) > 0"
    u" order by CustomId"};
// The customers whose numbers changed since the index last caught up (the triggers of
// S_CustomInfo record their ids; they also come from other tools).
const qv::db::Statement kPending{"numbers.pending", u"select exists (select 1 from IX_CustomInfo_numbers_pending)"};
const qv::db::Statement kDropChanged{"numbers.dropChanged",
    u"delete from IX_CustomInfo_numbers where rowid in (select k from IX_CustomInfo_numbers_pending)"};
const qv::db::Statement kAddChanged{"numbers.addChanged",
    u"insert into IX_CustomInfo_numbers (rowid, mobileNo, ContactTel, digits) select CustomId, mobileNo, ContactTel, "
    QV_NUMBER_DIGITS u" from S_CustomInfo where CustomId in (select k from IX_CustomInfo_numbers_pending)"};
#undef QV_NUMBER_DIGITS
const qv::db::Statement kForgetChanged{"numbers.forgetChanged", u"delete from IX_CustomInfo_numbers_pending"};

QList<int> ids(QSqlQuery q)
{
    QList<int> out;
    while (q.next())
        out.append(q.value(0).toInt());
    return out;
}

QString contained(const QString& text) { return u"%"_s + qv::db::likeEscape(text) + u"%"_s; }

} // namespace

void catchUp(const QSqlDatabase& db)
{
    if (!qv::db::scalar(db, kPending).toBool())
        return;
    qv::db::Transaction t(db);
    qv::db::run(db, kDropChanged, {});
    qv::db::run(db, kAddChanged, {});
    qv::db::run(db, kForgetChanged, {});
    t.commit();
}

QString phrase(const QString& text)
{
    QString t = text;
    t.replace(u'"', u"\"\""_s);
    return u"\""_s + t + u"\""_s;
}

QList<int> customersWithNumberContaining(const QSqlDatabase& db, NumberColumn column, const QString& text)
{
    const bool mobile = column == NumberColumn::Mobile;
    if (text.toUcs4().size() < 3)
        return ids(qv::db::run(db, mobile ? kByMobileScan : kByDeskScan, {contained(text)}));
    catchUp(db);
    return ids(qv::db::run(db, mobile ? kByMobile : kByDesk, {phrase(text), contained(text)}));
}

QList<NumberHolder> holdersOf(const QSqlDatabase& db, const QString& digits)
{
    QSqlQuery q;
    if (digits.toUcs4().size() < 3) {
        q = qv::db::run(db, kHoldersScan, {digits});
    } else {
        catchUp(db);
        q = qv::db::run(db, kHolders, {phrase(digits)});
    }
    QList<NumberHolder> out;
    while (q.next())
        out.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString()});
    return out;
}

} // namespace qv::numbers
