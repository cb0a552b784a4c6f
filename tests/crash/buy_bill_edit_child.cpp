// The process of the saved stock-in bills' kill test: adds, changes and deletes lines
// and payments of the saved bills at random, as the line editor and the payment list
// do, then prints "done". The test has it killed at a
// step of its work (ChildSteps.h).
//     buy_bill_edit_child <database file> <operations> <seed>
#include "ChildSteps.h"
#include "BuyBillRules.h"
#include "Db.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <cstdio>

// Exit codes: 2 for a wrong argument count, 3 when the database does not open, 4 when it holds no
// bills or no goods, 5 when an operation throws a DbError, 0 after all operations.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // killed at the step its test chose (ChildSteps.h)
    qvtest::countStepsAndDie();
    const QStringList args = QCoreApplication::arguments();
    // The program name counts as an argument, so three real arguments make 4.
    if (args.size() != 4)
        return 2;
    QString error;
    if (!qv::db::openExisting(QStringLiteral("edit"), args.at(1), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 3;
    }
    const QSqlDatabase db = QSqlDatabase::database(QStringLiteral("edit"));
    // Text that is not a number gives 0 here, and the run then prints "done" without changing
    // anything.
    const int operations = args.at(2).toInt();
    QRandomGenerator rng(args.at(3).toUInt());
    QStringList bills;
    QList<int> goods;
    // The fixed order ties an index to the same bill, so a seed repeats its picks on an equal
    // database.
    qv::db::readRows(db, QStringLiteral("select BuyNo from S_BuyMaster order by BuyNo"), {},
                     [&bills](const qv::db::RowView& v) { bills << v.toString(0); });
    qv::db::readRows(db, QStringLiteral("select GoodsLibId from S_GoodsLib order by GoodsLibId"), {},
                     [&goods](const qv::db::RowView& v) { goods << v.toInt(0); });
    // Both lists are indexed with a random number below their size, which needs at least one entry
    // in each.
    if (bills.isEmpty() || goods.isEmpty())
        return 4;
    // Picks a random id from the first column of a query bound to one bill number, or -1 when the
    // bill has no such rows. The callers then skip the operation, though it still counts as a turn
    // of the loop.
    auto anyOf = [&](const QString& sql, const QString& no) {
        QList<int> ids;
        qv::db::readRows(db, sql, {no}, [&ids](const qv::db::RowView& v) { ids << v.toInt(0); });
        return ids.isEmpty() ? -1 : ids.at(int(rng.bounded(ids.size())));
    };
    try {
        for (int i = 0; i < operations; ++i) {
            const QString no = bills.at(int(rng.bounded(bills.size())));
            // Line and payment values are drawn before the operation is chosen, so these draws
            // happen whichever case runs.
            qv::goods::BuyLineEntry e;
            e.goodsLibId = goods.at(int(rng.bounded(goods.size())));
            e.amount = 1 + int(rng.bounded(20));
            // Whole cents from 1.00 to 9.99: a draw of 250 gives 3.50.
            e.price = 1 + int(rng.bounded(900)) / 100.0;
            e.cost = e.price;
            qv::goods::BuyPayment p;
            p.buyNo = no;
            // Up to 99999 seconds back, a little under 28 hours; it depends on the clock, so a
            // seed does not repeat it.
            p.date = QDateTime::currentDateTime().addSecs(-int(rng.bounded(100000)));
            p.money = int(rng.bounded(20000)) / 100.0;
            switch (rng.bounded(6)) {
            case 0: qv::goods::appendBuyLine(db, no, e); break;
            case 1:
                if (const int id = anyOf(QStringLiteral("select BuySlaveID from S_BuySlave where BuyNo = ?"), no);
                    id >= 0) {
                    // The change is given the line as loaded beside the new entry.
                    const auto line = qv::goods::loadBuyLine(db, id);
                    e.goodsLibId = line->goodsLibId; // a saved line keeps its goods
                    qv::goods::changeBuyLine(db, id, qv::goods::buyLineEntryOf(*line), e);
                }
                break;
            case 2:
                if (const int id = anyOf(QStringLiteral("select BuySlaveID from S_BuySlave where BuyNo = ?"), no);
                    id >= 0)
                    qv::goods::deleteBuyLine(db, id);
                break;
            case 3: qv::goods::addBuyPayment(db, p); break;
            case 4:
                if (const int id = anyOf(QStringLiteral("select BUYPAYLISTID from S_BUYPAYLIST where BUYNO = ?"), no);
                    id >= 0) {
                    const qv::goods::BuyPayment loaded = *qv::goods::loadBuyPayment(db, id);
                    // The new payment takes the id of the stored one, and its bill number already
                    // matches because the id was picked from that bill.
                    p.id = id;
                    qv::goods::changeBuyPayment(db, p, loaded);
                }
                break;
            // The draw is 0 to 5, so this is case 5, deleting a payment.
            default:
                if (const int id = anyOf(QStringLiteral("select BUYPAYLISTID from S_BUYPAYLIST where BUYNO = ?"), no);
                    id >= 0)
                    qv::goods::deleteBuyPayment(db, id);
                break;
            }
        }
    } catch (const qv::db::DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 5;
    }
    std::printf("done\n");
    return 0;
}
