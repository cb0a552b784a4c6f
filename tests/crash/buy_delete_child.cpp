// The bill delete of the stock-in list's kill test: deletes every bill of a
// database one by one, until done or killed at a step of its work.
//     buy_delete_child <database file>
#include "BuyListRules.h"
#include "ChildSteps.h"
#include "Db.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QStringList>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    // killed at the step its test chose (ChildSteps.h)
    qvtest::countStepsAndDie();
    const QString name = QStringLiteral("delete");
    if (!qv::db::openExisting(name, QString::fromLocal8Bit(argv[1]), nullptr))
        return 3;
    const QSqlDatabase db = QSqlDatabase::database(name);
    QStringList numbers;
    {
        QSqlQuery q = qv::db::run(db, QStringLiteral("select BuyNo from S_BuyMaster order by BuyNo"));
        while (q.next())
            numbers << q.value(0).toString();
    }
    try {
        for (const QString& no : numbers)
            qv::goods::deleteBuyBill(db, no);
    } catch (const qv::db::DbError&) {
        return 4;
    }
    return 0;
}
