// The filling process of the carrier fill's kill test: fills the carriers of every
// customer of a database file as the maintenance window does, then prints "done"
// and the number of customers changed. The test has it killed at a
// step of its work (ChildSteps.h).
//     carrier_fill_child <database file>
#include "ChildSteps.h"
#include "CustomerMaintenance.h"
#include "Db.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // killed at the step its test chose (ChildSteps.h)
    qvtest::countStepsAndDie();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2)
        return 2;
    QString error;
    if (!qv::db::openExisting(QStringLiteral("fill"), args.at(1), &error))
        return 3;
    const QSqlDatabase db = QSqlDatabase::database(QStringLiteral("fill"));
    try {
        const auto tree = qv::customers::loadDirectories(db);
        const int changed = qv::customers::fillCarriers(db, qv::customers::CustomerFilter{}, tree);
        std::printf("done %d\n", changed);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 5;
    }
    return 0;
}
