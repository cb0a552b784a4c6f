// The batch cost correction of the sales detail query's kill test: corrects the cost
// of one goods in every sale of a database, until done or killed.
//     cost_correct_child <database file> <GoodsLibId> <cost>
#include "Db.h"
#include "SaleQueryRules.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const QString dbFile = QString::fromLocal8Bit(argv[1]);
    const QString name = QStringLiteral("correct");
    if (!qv::db::openExisting(name, dbFile, nullptr))
        return 3;
    // the test kills from here on
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    const auto r = qv::sales::correctSaleCost(QSqlDatabase::database(name), QString::fromLatin1(argv[2]).toInt(), {},
                                              {}, QString::fromLatin1(argv[3]).toDouble());
    return r.ok ? 0 : 4;
}
