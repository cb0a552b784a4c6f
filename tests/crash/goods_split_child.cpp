// A splitting process of the split's two-counter test: waits until a start file
// appears, then splits the rule as the split window does and prints "done".
//     goods_split_child <database file> <rule id> <quantity> <start file>
#include "Db.h"
#include "GoodsSplitRules.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 5)
        return 2;
    QString error;
    if (!qv::db::openExisting(QStringLiteral("split"), args.at(1), &error))
        return 3;
    while (!QFile::exists(args.at(4)))
        QThread::usleep(200);
    try {
        qv::goods::splitGoods(QSqlDatabase::database(QStringLiteral("split")), args.at(2).toInt(),
                              args.at(3).toDouble(), 2);
        std::printf("done\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 5;
    }
    return 0;
}
