// The batch cost correction of the sales detail query's kill test: corrects the cost
// of one goods in every sale of a database `rounds` times, alternating 1 and the cost
// and ending with the cost, until done or killed at a step of its work.
//     cost_correct_child <database file> <GoodsLibId> <cost> <rounds>
#include "ChildSteps.h"
#include "Db.h"
#include "SaleQueryRules.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    // killed at the step its test chose (ChildSteps.h)
    qvtest::countStepsAndDie();
    const QString dbFile = QString::fromLocal8Bit(argv[1]);
    const QString name = QStringLiteral("correct");
    if (!qv::db::openExisting(name, dbFile, nullptr))
        return 3;
    const double cost = QString::fromLatin1(argv[3]).toDouble();
    for (int i = QString::fromLatin1(argv[4]).toInt() - 1; i >= 0; --i) {
        const auto r = qv::sales::correctSaleCost(QSqlDatabase::database(name), QString::fromLatin1(argv[2]).toInt(),
                                                  {}, {}, i % 2 == 0 ? cost : 1.0);
        if (!r.ok)
            return 4;
    }
    return 0;
}
