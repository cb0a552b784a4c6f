// The cost fill of the goods-editor's kill test: fills the cost into every past
// sale of the goods in a database, until done or killed at a step of its work.
//     cost_fill_child <database file> <GoodsLibId> <cost>
#include "ChildSteps.h"
#include "Db.h"
#include "SaleCost.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    // killed at the step its test chose (ChildSteps.h)
    qvtest::countStepsAndDie();
    const QString dbFile = QString::fromLocal8Bit(argv[1]);
    const QString name = QStringLiteral("fill");
    if (!qv::db::openExisting(name, dbFile, nullptr))
        return 3;
    const auto filled = qv::goods::fillCostIntoSales(QSqlDatabase::database(name), QString::fromLatin1(argv[2]).toInt(),
                                                     QString::fromLatin1(argv[3]).toDouble());
    for (const auto& f : filled)
        if (!f.ok)
            return 4;
    return 0;
}
