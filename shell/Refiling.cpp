#include "Refiling.h"

#include "Db.h"
#include "Money.h"
#include "Statement.h"

#include <QSqlQuery>

namespace qv::refiling {

namespace {
const db::Statement kCountRules{"refiling.countRules",
                                u"select count(*) from S_AUTOCLASSSETUP, S_ClassType "
                                u"where S_AUTOCLASSSETUP.CLASSID = S_ClassType.CLASSID"};
const db::Statement kReceipts{"refiling.receipts",
                              u"select sum(RECIEVEMONEY) from S_SaleMaster where CustomId = ?"};
const db::Statement kCustomer{"refiling.customer",
                              u"select S_CustomInfo.nodeId, S_ClassType.NodeName, S_CustomInfo.CustomName "
                              u"from S_CustomInfo left join S_ClassType on S_CustomInfo.NodeId = S_ClassType.ClassId "
                              u"where S_CustomInfo.CustomId = ?"};
const db::Statement kRules{"refiling.rules",
                           u"select S_AUTOCLASSSETUP.CLASSID, S_AUTOCLASSSETUP.SALEMONEY_LOW, S_ClassType.NodeName "
                           u"from S_AUTOCLASSSETUP, S_ClassType where S_AUTOCLASSSETUP.CLASSID = S_ClassType.ClassId "
                           u"order by SALEMONEY_LOW desc"};
const db::Statement kMove{"refiling.move", u"update S_CustomInfo set NodeId = ? where CustomId = ?"};
} // namespace

bool hasRules(const QSqlDatabase& db) { return db::scalar(db, kCountRules).toLongLong() >= 1; }

QString Move::message() const
{
    return QStringLiteral("客户 %1 所有交易的付款金额达到 %2，自动由原目录 %3 转到新目录 %4。")
        .arg(customName, QString::number(total, 'f', 2), oldNodeName, newNodeName);
}

namespace {
std::optional<Move> refileInTransaction(const QSqlDatabase& db, int customId)
{
    // The receipts are sums of cent amounts; rounding the sum keeps a total that
    // reaches a rule exactly from falling short by a binary fraction.
    const double total = money::SSWR(db::scalar(db, kReceipts, {customId}).toDouble());

    QSqlQuery cust = db::run(db, kCustomer, {customId});
    if (!cust.next())
        return std::nullopt; // no such customer: nothing to move
    Move m;
    m.total = total;
    const QVariant oldNode = cust.value(0);
    m.oldNodeName = cust.value(1).toString();
    m.customName = cust.value(2).toString();
    cust.finish();

    QSqlQuery rules = db::run(db, kRules);
    bool reached = false;
    qlonglong target = 0;
    while (rules.next()) {
        if (total >= rules.value(1).toDouble()) {
            reached = true;
            target = rules.value(0).toLongLong();
            m.newNodeName = rules.value(2).toString();
            break;
        }
    }
    rules.finish();
    if (!reached || (!oldNode.isNull() && oldNode.toLongLong() == target))
        return std::nullopt;
    if (db::run(db, kMove, {target, customId}).numRowsAffected() < 1)
        return std::nullopt;
    return m;
}
} // namespace

std::optional<Move> refile(const QSqlDatabase& db, int customId)
{
    // the sums, the rules and the move in one transaction (joining a caller's, which
    // a move that found nothing to do leaves undoomed)
    db::Transaction t(db);
    std::optional<Move> m = refileInTransaction(db, customId);
    t.commit();
    return m;
}

} // namespace qv::refiling
