// A second program on the same database file doing group sends: rounds of staging
// recipients named by its tag and confirming them with its tag as the text, then
// staging a few more and emptying its list as the window's close does. It prints
// "done <rows queued> <rows left staged>" at the end.
//     group_send_child <database file> <tag> <rounds> <recipients a round>
#include "Db.h"
#include "SmsCompose.h"
#include "SmsStaging.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    const QString dbFile = QString::fromLocal8Bit(argv[1]);
    const QString tag = QString::fromLocal8Bit(argv[2]);
    const int rounds = QByteArray(argv[3]).toInt();
    const int perRound = QByteArray(argv[4]).toInt();
    const QString name = QStringLiteral("child");
    if (!qv::db::openExisting(name, dbFile, nullptr))
        return 3;
    int queued = 0, left = -1;
    {
        const QSqlDatabase db = QSqlDatabase::database(name);
        try {
            for (int r = 0; r < rounds; ++r) {
                QList<qv::staging::Recipient> rows;
                for (int i = 0; i < perRound; ++i)
                    rows << qv::staging::Recipient{.mobileNo = QStringLiteral("1%1%2").arg(r, 5, 10, QLatin1Char('0')).arg(i, 5, 10, QLatin1Char('0')),
                                                   .customName = tag};
                qv::staging::addRecipients(db, rows);
                queued += qv::sms::confirmGroupSend(db, tag, 0, true, QStringLiteral("默认")).copied;
            }
            qv::staging::addRecipients(db, {{.mobileNo = QStringLiteral("10000000000"), .customName = tag}});
            qv::staging::clearStaging(db);
            left = qv::staging::stagingCount(db);
        } catch (const qv::db::DbError& e) {
            std::printf("error %s\n", qPrintable(e.text()));
            return 4;
        }
    }
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
    std::printf("done %d %d\n", queued, left);
    return 0;
}
