// A second program putting the failed rows of the sent-SMS log back into the outbox
// on the same database file as a test: every id from 1 to the log's highest, one
// at a time. It prints "done <rows moved>" at the end.
//     sms_requeue_child <database file>
#include "Db.h"
#include "SmsLists.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString name = QStringLiteral("child");
    if (!qv::db::openExisting(name, QString::fromLocal8Bit(argv[1]), nullptr))
        return 3;
    int moved = 0;
    {
        const QSqlDatabase db = QSqlDatabase::database(name);
        try {
            const int last = qv::db::scalar(db, QStringLiteral("select max(SmsLogID) from s_smslog")).toInt();
            for (int id = 1; id <= last; ++id)
                moved += qv::sms::requeueFailed(db, {id});
        } catch (const qv::db::DbError& e) {
            std::printf("error %s\n", qPrintable(e.text()));
            return 4;
        }
    }
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
    std::printf("done %d\n", moved);
    return 0;
}
