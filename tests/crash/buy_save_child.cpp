// The saving process of the stock-in tests: saves bills of three lines each over the
// goods of the database, as the entry window does, on a given day, then prints
// "done". Two of them run at once on one file; the kill test has one killed at a
// step of its work (ChildSteps.h). A save refused because the other held the file
// too long is made again.
//     buy_save_child <database file> <bills> <yyyy-MM-dd> <seed>
#include "ChildSteps.h"
#include "Clock.h"
#include "Db.h"
#include "GoodsBuyRules.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // killed at the step its test chose (ChildSteps.h)
    qvtest::countStepsAndDie();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 5)
        return 2;
    QString error;
    if (!qv::db::openExisting(QStringLiteral("buy"), args.at(1), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 3;
    }
    const QSqlDatabase db = QSqlDatabase::database(QStringLiteral("buy"));
    const int bills = args.at(2).toInt();
    const QDate day = QDate::fromString(args.at(3), Qt::ISODate);
    qv::Clock::setFixed(QDateTime(day, QTime(12, 0)));
    QRandomGenerator rng(args.at(4).toUInt());
    // the other counter may hold the file past the busy time-out here too: read again
    QList<int> goods;
    for (int attempt = 1;; ++attempt) {
        try {
            goods.clear();
            qv::db::readRows(db, QStringLiteral("select GoodsLibId from S_GoodsLib order by GoodsLibId"), {},
                             [&goods](const qv::db::RowView& v) { goods << v.toInt(0); });
            break;
        } catch (const qv::db::DbError& e) {
            if (!e.isBusy() || attempt == 20) {
                std::fprintf(stderr, "%s\n", e.what());
                return 5;
            }
        }
    }
    if (goods.isEmpty())
        return 4;
    try {
        for (int i = 0; i < bills; ++i) {
            qv::goods::BuyBillDraft d;
            d.buyDate = qv::Clock::now();
            d.providerId = 1;
            d.operatorName = QStringLiteral("child");
            d.costRule = 2;
            d.paidAt = i % 2 == 0 ? qv::Clock::now() : QDateTime();
            for (int l = 0; l < 3; ++l) {
                qv::goods::BuyLineDraft line;
                line.goodsLibId = goods.at(int(rng.bounded(goods.size())));
                line.amount = 1 + int(rng.bounded(9));
                line.price = 1 + int(rng.bounded(900)) / 100.0;
                line.cost = line.price;
                d.lines.push_back(line);
            }
            // SQLite's lock is not handed over in turn: a counter saving without pause can
            // keep the other one waiting past its busy time-out (slow under the
            // sanitizers). The refused save wrote nothing; it is made again, as the
            // user would after "无法保存".
            for (int attempt = 1;; ++attempt) {
                try {
                    if (!qv::goods::saveNewBuyBill(db, d, day).saved)
                        return 6;
                    break;
                } catch (const qv::db::DbError& e) {
                    if (!e.isBusy() || attempt == 20)
                        throw;
                }
            }
        }
        std::printf("done %d\n", bills);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 5;
    }
    return 0;
}
