// A second counter on the same database file, as a program of its own: opens the file
// as the program opens it and runs the given statements as one transaction.
//     second_counter_child <database file> <statements>
#include "Db.h"

#include <QCoreApplication>
#include <cstdio>
#include <sqlite3.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    QString error;
    if (!qv::db::openExisting(QStringLiteral("second"), args.at(1), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 3;
    }
    sqlite3* h = qv::db::rawHandle(QSqlDatabase::database(QStringLiteral("second")));
    const QByteArray sql = "begin immediate;" + args.at(2).toUtf8() + "commit;";
    if (sqlite3_exec(h, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(h));
        sqlite3_exec(h, "rollback", nullptr, nullptr, nullptr);
        return 1;
    }
    return 0;
}
