// One of the two processes of the concurrent top-up test: tops up one member's card
// again and again, as the top-up dialog does, and prints each balance it was told.
//     card_topup_child <database file> <customer id> <top-ups> <charge>
#include "CardMoneyRules.h"
#include "Db.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 5)
        return 2;
    QString error;
    if (!qv::db::openExisting(QStringLiteral("card"), args.at(1), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 3;
    }
    const QSqlDatabase db = QSqlDatabase::database(QStringLiteral("card"));
    qv::finance::TopUp t;
    t.customId = args.at(2).toInt();
    t.charge = args.at(4).toDouble();
    t.bonus = 1;
    t.userName = QStringLiteral("child");
    const int count = args.at(3).toInt();
    try {
        for (int i = 0; i < count; ++i) {
            t.now = QDateTime::currentDateTime();
            std::printf("%.2f\n", qv::finance::topUpCard(db, t));
            // a counter's top-ups come seconds apart: without a pause this loop takes the
            // write lock again before the other process's busy handler polls, and on a
            // loaded machine that one can wait past its time-out
            QThread::msleep(2);
        }
    } catch (const qv::db::DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    std::fflush(stdout);
    return 0;
}
