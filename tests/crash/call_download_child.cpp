// The storing of a call-log download of the kill test: 10,000 calls of the phone
// written into the call log in one go, until done or killed at a step of its work.
//     call_download_child <database file>
#include "CallDownload.h"
#include "ChildSteps.h"
#include "Db.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    // killed at the step its test chose (ChildSteps.h)
    qvtest::countStepsAndDie();
    const QString name = QStringLiteral("download");
    if (!qv::db::openExisting(name, QString::fromLocal8Bit(argv[1]), nullptr))
        return 3;
    const QSqlDatabase db = QSqlDatabase::database(name);
    QList<qv::calls::PhoneCall> calls;
    const QDateTime start(QDate(2024, 3, 1), QTime(8, 0));
    for (int i = 0; i < 10000; ++i)
        calls << qv::calls::PhoneCall{start.addSecs(i * 600), QStringLiteral("139%1").arg(i % 500, 8, 10, QLatin1Char('0')),
                                      i % 3 == 0 ? QStringLiteral("2") : QStringLiteral("1"), QString::number(i % 90)};
    const qv::CityTable cities = qv::CityTable::fromXml(
        QStringLiteral("<全国地级市><Area><区号>0571</区号><城市>杭州</城市></Area></全国地级市>").toUtf8());
    try {
        qv::calls::storeDownloadedCalls(db, calls, cities);
    } catch (const qv::db::DbError&) {
        return 4;
    }
    return 0;
}
