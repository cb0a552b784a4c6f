// The process of the sale money kill test: deductions from the stored balance,
// receipts and payouts of the saved sales at random, as the sale's windows write
// them, then prints "done". The test has it killed at a
// step of its work (ChildSteps.h).
//     sale_money_child <database file> <operations> <seed>
#include "ChildSteps.h"
#include "Db.h"
#include "PayoutRules.h"
#include "SaleMoney.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <cstdio>

// Runs a seeded random mix of money writes against sales that already exist in the database. It
// reads the sale numbers and customer ids once, then in each round picks one sale, an amount and a
// time, and passes them to one of the deduction, receipt or payout calls. The connection and the
// generator are shared by all rounds, so what earlier rounds stored decides which receipts and
// payouts later ones can pick. Exit codes tell the failures apart: 2 arguments, 3 opening, 4 no
// sales, 5 a database error.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // killed at the step its test chose (ChildSteps.h)
    qvtest::countStepsAndDie();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4)
        return 2;
    QString error;
    if (!qv::db::openExisting(QStringLiteral("money"), args.at(1), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 3;
    }
    const QSqlDatabase db = QSqlDatabase::database(QStringLiteral("money"));
    // Text that is not a number gives 0, in which case the loop is skipped and "done" is still
    // printed.
    const int operations = args.at(2).toInt();
    QRandomGenerator rng(args.at(3).toUInt());
    QStringList sales;
    QList<int> customers;
    qv::db::readRows(db, QStringLiteral("select SaleNo, CustomID from S_SaleMaster order by SaleNo"), {},
                     [&](const qv::db::RowView& v) {
                         // The two lists grow together, so one index gives a sale and its
                         // customer.
                         sales << v.toString(0);
                         customers << v.toInt(1);
                     });
    // The loop draws an index below the list's size, so it needs at least one sale.
    if (sales.isEmpty())
        return 4;
    // Picks a random id among the sale's rows, or -1 when it has none. The generator is drawn from
    // only when rows were found, so the stored data also shapes the random sequence that follows.
    auto anyOf = [&](const QString& sql, const QString& no) {
        QList<int> ids;
        qv::db::readRows(db, sql, {no}, [&ids](const qv::db::RowView& v) { ids << v.toInt(0); });
        return ids.isEmpty() ? -1 : ids.at(int(rng.bounded(ids.size())));
    };
    const QString receipts = QStringLiteral("select RECIEVELISTID from S_RECIEVELIST where SaleNo = ?");
    const QString payouts = QStringLiteral("select PayoutListID from S_PayoutList where SaleNo = ?");
    try {
        for (int i = 0; i < operations; ++i) {
            const int which = int(rng.bounded(sales.size()));
            const QString no = sales.at(which);
            // Draws -20.00 to 179.99 in whole cents: 12345 gives 103.45 and 500 gives -15.00, so
            // about one amount in ten is negative.
            const double money = (int(rng.bounded(20000)) - 2000) / 100.0;
            // Up to 99999 seconds back, a little under 28 hours, so the entries fall on different
            // days.
            const QDateTime at = QDateTime::currentDateTime().addSecs(-int(rng.bounded(100000)));
            switch (rng.bounded(7)) {
            // Two of the seven draws lead here, which makes deductions twice as likely as each
            // other kind.
            case 0:
            case 1: {
                qv::sales::Deduction d;
                d.customId = customers.at(which);
                d.saleNo = no;
                d.amount = money;
                d.needMoney = money;
                d.userName = QStringLiteral("kill");
                d.now = at;
                qv::sales::deductFromBalance(db, d); // may be short of balance
                break;
            }
            case 2: {
                qv::sales::Receipt r;
                r.saleNo = no;
                r.date = at;
                r.money = money;
                qv::sales::addReceipt(db, r);
                break;
            }
            case 3:
                if (const int id = anyOf(receipts, no); id >= 0) {
                    const qv::sales::Receipt loaded = *qv::sales::loadReceipt(db, id);
                    // The edit is made on a copy because changeReceipt takes both the new values
                    // and the receipt as it was loaded.
                    qv::sales::Receipt r = loaded;
                    r.money = money;
                    r.date = at;
                    qv::sales::changeReceipt(db, r, loaded);
                }
                break;
            case 4:
                if (const int id = anyOf(receipts, no); id >= 0)
                    qv::sales::deleteReceipt(db, id);
                break;
            case 5: {
                qv::finance::Payout p;
                // Half the draws ask for an existing payout; a sale without payouts gives -1 there
                // too, the same id as in the other half.
                p.id = rng.bounded(2) == 0 ? anyOf(payouts, no) : -1;
                p.date = at;
                p.name = QStringLiteral("运费");
                p.money = money;
                p.saleNo = no;
                qv::finance::savePayout(db, p);
                break;
            }
            default:
                if (const int id = anyOf(payouts, no); id >= 0)
                    qv::sales::deletePayout(db, id);
                break;
            }
        }
    } catch (const qv::db::DbError& e) {
        // The first database error ends the whole run, so "done" means that no round threw.
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 5;
    }
    std::printf("done\n");
    return 0;
}
