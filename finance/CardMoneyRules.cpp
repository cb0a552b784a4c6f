/*
 * Books a top-up on a member's card and builds the texts and the log query around it. topUpCard
 * writes a log row and raises the balance in one transaction, so the two change together or not at
 * all. The other functions only compute or put together text and touch no database.
 */
#include "CardMoneyRules.h"

#include "DateRange.h"
#include "Db.h"
#include "GoodsBuyRules.h"
#include "Money.h"
#include "Statement.h"

using namespace Qt::StringLiterals;

namespace qv::finance {

namespace {

// The placeholders take time, member, user, charge, bonus and remark, in the order in which
// topUpCard passes them.
const db::Statement kTopUpLog{"cardMoney.topUpLog",
                              u"insert into S_MONEYLOG2 (LOGTIME, LOGFLAG, CUSTOMID, USERNAME, CHARGETYPE, CHARGEMONEY, "
                              u"CHARGEBONUS, REMARK) values (?, 1, ?, ?, '充值', ?, ?, ?)"};
// A NULL balance counts as 0, since NULL plus an amount would stay NULL. The database adds to the
// stored value itself, so no balance computed earlier is written over it.
const db::Statement kTopUpBalance{"cardMoney.topUpBalance",
                                  u"update S_CustomInfo set REMAINMONEY = coalesce(REMAINMONEY, 0) + ? where CustomId = ?"};
const db::Statement kTopUpReadBack{"cardMoney.balance",
                                   u"select coalesce(REMAINMONEY, 0) from S_CustomInfo where CustomId = ?"};
// Each end of the period and the member are conditions only when they are given.
const db::ConditionalStatement kCardLog{
    "cardMoney.log",
    u"select S_MONEYLOG2.MONEYLOGID, S_CustomInfo.CUSTOMNO, S_CustomInfo.CUSTOMNAME, S_CustomInfo.MOBILENO, "
    u"S_CustomInfo.CONTACTTEL, S_CustomInfo.CUSTOMSEX, S_MONEYLOG2.LOGTIME, S_MONEYLOG2.SALENO, S_MONEYLOG2.USERNAME, "
    u"S_MONEYLOG2.REMARK, S_MONEYLOG2.CHARGETYPE, S_MONEYLOG2.CHARGEMONEY, S_MONEYLOG2.SALEMONEY, "
    u"S_MONEYLOG2.CHARGEBONUS from S_MONEYLOG2 join S_CustomInfo on S_CustomInfo.CustomId = S_MONEYLOG2.CUSTOMID{where}",
    {u"S_MONEYLOG2.LOGTIME >= ?", u"S_MONEYLOG2.LOGTIME <= ?", u"S_MONEYLOG2.CUSTOMID = ?"}};

} // namespace

// The sum is what the balance would rise by, so a bonus without a charge is not empty.
bool topUpIsEmpty(double charge, double bonus) { return charge + bonus == 0; }

// Returns the new balance. The amounts are checked before the transaction opens; log and balance
// are kept only if the commit is reached.
double topUpCard(const QSqlDatabase& db, const TopUp& t)
{
    goods::refuseOutOfShownRange(t.charge, u"充值金额"_s);
    goods::refuseOutOfShownRange(t.bonus, u"赠送金额"_s);
    db::Transaction tr(db);
    // the balance it makes, from the row as stored inside the transaction
    if (const QVariant stored = db::scalar(db, kTopUpReadBack, {t.customId}); stored.isValid())
        goods::refuseOutOfShownRange(money::SSWR(stored.toDouble() + t.charge + t.bonus), u"会员卡余额"_s);
    // An empty remark is stored as NULL.
    db::run(db, kTopUpLog,
            {db::toDbText(t.now), t.customId, t.userName, t.charge, t.bonus,
             t.remark.isEmpty() ? QVariant() : QVariant(t.remark)});
    const QSqlQuery q = db::run(db, kTopUpBalance, {t.charge + t.bonus, t.customId});
    // An unknown member passes the balance check above, which is skipped without a row, and is
    // caught here. The log row is already inserted by then, so the error must leave before the
    // commit.
    if (q.numRowsAffected() != 1)
        throw db::DbError(u"该客户不存在！"_s, db::DbError::Kind::Statement, 0, kTopUpBalance.sql());
    // Read inside the same transaction, so the result is the balance as stored, with this top-up
    // in it.
    const double balance = db::scalar(db, kTopUpReadBack, {t.customId}).toDouble();
    tr.commit();
    return balance;
}

// Fifteen significant digits hide the binary remainder of a double: 0.1 + 0.2 gives "0.3", and 100
// stays "100" without decimals.
QString cardMoneyText(double v) { return QString::number(v, 'g', 15); }

QString topUpQuestion(double charge, double bonus)
{
    return u"充值金额："_s + cardMoneyText(charge) + u"\r\n"_s + u"赠送金额："_s + cardMoneyText(bonus) +
           u"\r\n\r\n"_s + u"确定充值吗？"_s;
}

QString topUpDoneText(double charge, double bonus, double balance)
{
    return u"充值完成！"_s + u"\r\n\r\n"_s + u"充值金额："_s + cardMoneyText(charge) + u"\r\n"_s + u"赠送金额："_s +
           cardMoneyText(bonus) + u"\r\n"_s + u"最新金额："_s + cardMoneyText(balance);
}

PayoutQuery cardLogQuery(const QDate& first, const QDate& last, std::optional<int> customId)
{
    using Values = db::ConditionalStatement::Values;
    // The three entries must keep the order of the conditions in kCardLog. An entry without a
    // value drops its condition and its parameter: with only the first date given, one condition
    // and one parameter remain. The member is tested for presence, so an id of 0 still filters.
    const auto c = kCardLog.with({first.isValid() ? Values(QVariantList{dates::firstSecondText(first)}) : std::nullopt,
                                  last.isValid() ? Values(QVariantList{dates::lastSecondText(last)}) : std::nullopt,
                                  customId ? Values(QVariantList{*customId}) : std::nullopt});
    return {c.statement.sql(), c.params};
}

// The log query has no order of its own; this text puts the newest entries first.
QString cardLogSortText() { return u"LOGTIME DESC"_s; }

} // namespace qv::finance
