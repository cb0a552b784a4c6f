// The saving process of the sale tests: saves sales as the sale entry does, over the
// goods and customers of the database, then prints "done".
//     sale_save_child <database file> <sales> <yyyy-MM-dd> <seed> fill
// saves until the file holds that many sales (the kill test runs it again and again,
// killing it at steps of its work); every seventh is a return bill, the others have a
// negative line now and then, 1 to 20 lines each.
//     sale_save_child <database file> <sales> <yyyy-MM-dd> <seed> share
// saves that many sales of 1 to 3 lines, its clock moving to the next day half-way;
// a save refused as busy is made again, as the user would after the busy message.
#include "ChildSteps.h"
#include "Clock.h"
#include "Db.h"
#include "Money.h"
#include "SaleSave.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <cstdio>

using namespace qv::sales;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 6)
        return 2;
    // killed at the step its test chose (ChildSteps.h)
    qvtest::countStepsAndDie();
    QString error;
    if (!qv::db::openExisting(QStringLiteral("sale"), args.at(1), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 3;
    }
    const QSqlDatabase db = QSqlDatabase::database(QStringLiteral("sale"));
    const int sales = args.at(2).toInt();
    const QDate day = QDate::fromString(args.at(3), Qt::ISODate);
    const bool fill = args.at(5) == QLatin1String("fill");
    // the other counter may hold the file past the busy time-out: the reads are made again
    QList<int> goods, customers;
    int stored = 0;
    for (int attempt = 1;; ++attempt) {
        try {
            goods.clear();
            customers.clear();
            qv::db::readRows(db, QStringLiteral("select GoodsLibId from S_GoodsLib order by GoodsLibId"), {},
                             [&goods](const qv::db::RowView& v) { goods << v.toInt(0); });
            qv::db::readRows(db, QStringLiteral("select CustomId from S_CustomInfo order by CustomId"), {},
                             [&customers](const qv::db::RowView& v) { customers << v.toInt(0); });
            stored = qv::db::scalar(db, QStringLiteral("select count(*) from S_SaleMaster")).toInt();
            break;
        } catch (const qv::db::DbError& e) {
            if (!e.isBusy() || attempt == 20) {
                std::fprintf(stderr, "%s\n", e.what());
                return 5;
            }
        }
    }
    if (goods.isEmpty() || customers.isEmpty())
        return 4;
    QRandomGenerator rng(args.at(4).toUInt() * 7919u + uint(stored));
    std::printf("start %d\n", stored);
    std::fflush(stdout);
    try {
        const int todo = fill ? sales - stored : sales;
        for (int i = 0; i < todo; ++i) {
            const int n = fill ? stored + i : i;
            const QDate d = !fill && i >= sales / 2 ? day.addDays(1) : day;
            qv::Clock::setFixed(QDateTime(d, QTime(12, 0)));
            SaleDraft s;
            s.saleDate = qv::Clock::now();
            s.customId = customers.at(int(rng.bounded(customers.size())));
            s.operatorName = QStringLiteral("child");
            s.returnBill = fill && n % 7 == 3;
            s.sendDate = n % 2 == 0 ? qv::Clock::now() : QDateTime();
            const int lines = fill ? 1 + int(rng.bounded(20)) : 1 + int(rng.bounded(3));
            for (int l = 0; l < lines; ++l) {
                SaleLineDraft line;
                line.goodsLibId = goods.at(int(rng.bounded(goods.size())));
                double q = 1 + int(rng.bounded(9));
                if (s.returnBill || rng.bounded(10) == 0)
                    q = -q;
                line.amount = q;
                line.price = 1 + int(rng.bounded(900)) / 100.0;
                line.money = qv::money::SSWR(q * *line.price);
                line.point = q;
                line.cost = rng.bounded(4) == 0 ? std::nullopt : std::optional<double>(*line.price / 2);
                s.lines.push_back(line);
            }
            for (int attempt = 1;; ++attempt) {
                SaleSaveResult r;
                try {
                    r = saveNewSale(db, s, qv::Clock::now());
                } catch (const qv::db::DbError& e) {
                    if (!e.isBusy() || attempt == 50)
                        throw;
                    continue;
                }
                if (r.saved())
                    break;
                if (r.outcome == SaleSaveResult::Outcome::NumbersUsedUp || attempt == 50)
                    return 6;
            }
        }
        std::printf("done %d\n", todo);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 5;
    }
    return 0;
}
