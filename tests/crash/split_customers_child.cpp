// The splitting process of the customer split's kill test: splits every customer of
// a database file whose mobile text holds several numbers, as the customer list
// does for its chosen rows, then prints "done" and the numbers split and added.
// The test has it killed at a step of its work (ChildSteps.h).
//     split_customers_child <database file>
#include "ChildSteps.h"
#include "Db.h"
#include "ListActions.h"

#include <QCoreApplication>
#include <QSqlQuery>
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
    if (!qv::db::openExisting(QStringLiteral("split"), args.at(1), &error))
        return 3;
    const QSqlDatabase db = QSqlDatabase::database(QStringLiteral("split"));
    try {
        QList<int> ids;
        QSqlQuery q = qv::db::run(db, QStringLiteral("select CustomId from S_CustomInfo order by CustomId"));
        while (q.next())
            ids.append(q.value(0).toInt());
        q.finish();
        const auto n = qv::customers::splitMultiNumberCustomers(db, ids);
        std::printf("done %d %d\n", n.split, n.added);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 5;
    }
    return 0;
}
