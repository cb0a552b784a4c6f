// One of the two programs saving customers on one shared database file. It starts
// in a program folder of its own (QUORVIA_HOME, with its own lock and settings
// folders), switches to the shared file as the database switch does, answers
// "ready", waits for the line "go", then saves <count> customers named <prefix><n>,
// each with a contact record, one transaction for both, and answers
// "saved <n> busy <b> failed <f>" (a busy error counted apart, the first failure's
// text on the error channel).
//     shared_db_child <shared database file> <count> <prefix>
#include "ContactRecords.h"
#include "CustomerRecord.h"
#include "Db.h"
#include "DbSwitch.h"
#include "UnitDM.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    TDM_ADOConn dm;
    if (!dm.create()) {
        std::fprintf(stderr, "create: %s\n", dm.lastError().toUtf8().constData());
        return 3;
    }
    const auto sw = qv::dbswitch::switchTo(dm, QString::fromLocal8Bit(argv[1]));
    if (!sw.ok) {
        std::fprintf(stderr, "switch: %s\n", sw.error.toUtf8().constData());
        return 4;
    }
    std::puts("ready");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line) && line != "go") {
    }
    const int count = std::atoi(argv[2]);
    const QString prefix = QString::fromLocal8Bit(argv[3]);
    const QSqlDatabase db = dm.ADOConn();
    int saved = 0, busy = 0, failed = 0;
    for (int i = 0; i < count; ++i) {
        try {
            qv::db::Transaction t(db);
            qv::customers::CustomerRecord r;
            r.nodeId = 1;
            r.customName = prefix + QString::number(i);
            r.mobileNo = QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'));
            qv::customers::saveCustomer(db, r);
            qv::history::ContactRecord rec;
            rec.CustomId = r.customId;
            rec.recTime = QDate(2026, 12, 14);
            rec.recSubject = QStringLiteral("回访");
            rec.whoDo = prefix;
            qv::history::SaveRequest req;
            req.isNew = true;
            req.today = QDate(2026, 12, 14);
            qv::history::saveContactRecord(db, rec, req);
            t.commit();
            ++saved;
        } catch (const qv::db::DbError& e) {
            if (e.isBusy())
                ++busy;
            else
                ++failed;
            if (busy + failed == 1)
                std::fprintf(stderr, "save %d: %s\n", i, e.text().toUtf8().constData());
        }
    }
    std::printf("saved %d busy %d failed %d\n", saved, busy, failed);
    std::fflush(stdout);
    return 0;
}
