// The process of the batch birthdays' kill test, on every customer of a database file
// without a birthday reminder, as the batch birthday window does:
//     batch_birth_child <database file> open   the ID-card and lunar fills of the opening
//     batch_birth_child <database file> save   every row given a solar or lunar reminder
//                                              three days ahead, saved with its events
// Prints "done" and the number of rows or events written. The test has it killed at a
// step of its work (ChildSteps.h).
#include "ChildSteps.h"
#include "BatchBirthRules.h"
#include "Db.h"
#include "InstallCalendar.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // killed at the step its test chose (ChildSteps.h)
    qvtest::countStepsAndDie();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    QString error;
    if (!qv::db::openExisting(QStringLiteral("birth"), args.at(1), &error))
        return 3;
    const QSqlDatabase db = QSqlDatabase::database(QStringLiteral("birth"));
    qv::sched::installCalendarServices();
    try {
        using namespace qv::customers;
        const SqlText listed = batchBirthStatement(CustomerFilter{}, loadDirectories(db));
        int written = 0;
        if (args.at(2) == QStringLiteral("open")) {
            written = fillBirthdaysAtOpening(db, listed);
        } else {
            qv::grid::GridEdits edits;
            for (int id : customersWithBirthday(db, listed, {}))
                edits.changed.append({id,
                                      {{QStringLiteral("userDefField5"), id % 2 ? birthSolarAlarm() : birthLunarAlarm()},
                                       {QStringLiteral("userDefField4"), QStringLiteral("3")}}});
            written = saveBatchBirthdays(db, edits, QDate::currentDate());
        }
        std::printf("done %d\n", written);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 5;
    }
    return 0;
}
