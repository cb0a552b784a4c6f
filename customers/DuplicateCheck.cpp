#include "DuplicateCheck.h"

#include "Db.h"
#include "Statement.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace qv::customers {

namespace {

const qv::db::Statement kByName{"duplicates.byName",
    u"select CustomId from S_CustomInfo where CustomName = ? order by CustomId"};
// A number of three or more characters is looked up in the trigram index IX_CustomInfo_numbers
// (its phrase gives the candidates), and the LIKE on the row keeps LIKE's own matching; a shorter
// one, which the trigrams cannot answer, scans the table.
const qv::db::Statement kByMobile{"duplicates.byMobile",
    u"select CustomId from S_CustomInfo where CustomId in "
    u"(select rowid from IX_CustomInfo_numbers where mobileNo match ?) "
    u"and mobileNo like ? escape '\\' order by CustomId"};
const qv::db::Statement kByDesk{"duplicates.byDesk",
    u"select CustomId from S_CustomInfo where CustomId in "
    u"(select rowid from IX_CustomInfo_numbers where ContactTel match ?) "
    u"and ContactTel like ? escape '\\' order by CustomId"};
// The index is brought up to date with the customers whose numbers changed since it last was
// (the triggers of S_CustomInfo record their ids; they also come from other tools).
const qv::db::Statement kNumbersPending{"duplicates.numbersPending",
    u"select exists (select 1 from IX_CustomInfo_numbers_pending)"};
const qv::db::Statement kNumbersDropChanged{"duplicates.numbersDropChanged",
    u"delete from IX_CustomInfo_numbers where rowid in (select k from IX_CustomInfo_numbers_pending)"};
const qv::db::Statement kNumbersAddChanged{"duplicates.numbersAddChanged",
    u"insert into IX_CustomInfo_numbers (rowid, mobileNo, ContactTel) select CustomId, mobileNo, ContactTel"
    u" from S_CustomInfo where CustomId in (select k from IX_CustomInfo_numbers_pending)"};
const qv::db::Statement kNumbersForgetChanged{"duplicates.numbersForgetChanged",
    u"delete from IX_CustomInfo_numbers_pending"};
const qv::db::Statement kByMobileScan{"duplicates.byMobileScan",
    u"select CustomId from S_CustomInfo where mobileNo like ? escape '\\' order by CustomId"};
const qv::db::Statement kByDeskScan{"duplicates.byDeskScan",
    u"select CustomId from S_CustomInfo where ContactTel like ? escape '\\' order by CustomId"};
const qv::db::Statement kByEmail{"duplicates.byEmail",
    u"select CustomId from S_CustomInfo where ContactEmail = ? order by CustomId"};

QList<int> ids(QSqlQuery q)
{
    QList<int> out;
    while (q.next())
        out.append(q.value(0).toInt());
    return out;
}

QString contained(const QString& text)
{
    return u"%"_s + qv::db::likeEscape(text) + u"%"_s;
}

// The typed text as one phrase of the index's query language: quoted, inner quotes doubled.
QString phrase(const QString& text)
{
    QString t = text;
    t.replace(u'"', u"\"\""_s);
    return u"\""_s + t + u"\""_s;
}

} // namespace

void catchUpNumberIndex(const QSqlDatabase& db)
{
    if (!qv::db::scalar(db, kNumbersPending).toBool())
        return;
    qv::db::Transaction t(db);
    qv::db::run(db, kNumbersDropChanged, {});
    qv::db::run(db, kNumbersAddChanged, {});
    qv::db::run(db, kNumbersForgetChanged, {});
    t.commit();
}

QList<int> customersWithNumberContaining(const QSqlDatabase& db, NumberColumn column, const QString& text)
{
    const bool mobile = column == NumberColumn::Mobile;
    if (text.toUcs4().size() < 3)
        return ids(qv::db::run(db, mobile ? kByMobileScan : kByDeskScan, {contained(text)}));
    catchUpNumberIndex(db);
    return ids(qv::db::run(db, mobile ? kByMobile : kByDesk, {phrase(text), contained(text)}));
}

bool nameIsLookedUp(const QString& name)
{
    static const QString kTitles = u"先生小姐女士总经理大爷叔叔哥姐阿姨主任局长处长科长部长"_s;
    if (name.size() <= 1)
        return false;
    return !kTitles.contains(name.mid(1));
}

QList<int> duplicatesByName(const QSqlDatabase& db, const QString& name)
{
    if (!nameIsLookedUp(name))
        return {};
    return ids(qv::db::run(db, kByName, {name}));
}

QList<int> duplicatesByMobile(const QSqlDatabase& db, const QString& mobile)
{
    if (mobile.size() <= 5)
        return {};
    return customersWithNumberContaining(db, NumberColumn::Mobile, mobile);
}

QList<int> duplicatesByDesk(const QSqlDatabase& db, const QString& number)
{
    if (number.size() <= 5)
        return {};
    return customersWithNumberContaining(db, NumberColumn::Desk, number);
}

QList<int> duplicatesByEmail(const QSqlDatabase& db, const QString& email)
{
    if (email.size() <= 2)
        return {};
    return ids(qv::db::run(db, kByEmail, {email}));
}

} // namespace qv::customers
