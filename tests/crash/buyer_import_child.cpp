// The importing process of the buyer import's kill test: reads a buyers' export and
// writes its buyers into directory 1 as the import window does, then prints "done"
// with the number imported. The test has it killed at a
// step of its work (ChildSteps.h).
//     buyer_import_child <database file> <csv file>
#include "ChildSteps.h"
#include "CityTable.h"
#include "Db.h"
#include "TaobaoBuyers.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // killed at the step its test chose (ChildSteps.h)
    qvtest::countStepsAndDie();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    QString error;
    if (!qv::db::openExisting(QStringLiteral("import"), args.at(1), &error))
        return 3;
    const QSqlDatabase db = QSqlDatabase::database(QStringLiteral("import"));
    try {
        const auto table = qv::customers::loadBuyerCsv(args.at(2));
        std::vector<qv::customers::BuyerRow> rows;
        rows.reserve(table.rows.size());
        for (int r = 0; r < int(table.rows.size()); ++r)
            rows.push_back(qv::customers::readBuyerRow(table, r));
        const auto out = qv::customers::importBuyers(db, rows, 1, true, qv::CityTable());
        std::printf("done %d\n", out.imported);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 5;
    }
    return 0;
}
