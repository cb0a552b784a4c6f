// The importing process of the customer import's kill test: reads a CSV file, checks
// it, removes the repeated mobiles and writes its customers into directory 1 as the
// import window does, then prints "done". The test has it killed at a
// step of its work (ChildSteps.h).
//     customer_import_child <database file> <csv file> [none]
// (none: no test against the stored customers)
#include "ChildSteps.h"
#include "CustomerImport.h"
#include "Db.h"
#include "SheetTable.h"
#include "Spreadsheet.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // killed at the step its test chose (ChildSteps.h)
    qvtest::countStepsAndDie();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3 && args.size() != 4)
        return 2;
    const auto mode = args.size() == 4 && args.at(3) == QStringLiteral("none") ? qv::customers::DuplicateMode::None
                                                                                 : qv::customers::DuplicateMode::Mobile;
    QString error;
    if (!qv::db::openExisting(QStringLiteral("import"), args.at(1), &error))
        return 3;
    const QSqlDatabase db = QSqlDatabase::database(QStringLiteral("import"));
    try {
        const auto sheet = qv::sheet::readSheet(qv::sheet::openWorkbook(args.at(2)), 0);
        auto load = qv::sheet::loadSheetTable(*sheet);
        auto fields = qv::customers::importFields(db);
        qv::customers::matchImportFields(fields, load.table.titles);
        if (!qv::customers::checkImport(load.table, fields).ok())
            return 4;
        qv::customers::removeRepeatedMobiles(load.table, load.table.columnOf(QStringLiteral("手机号码")));
        const auto out = qv::customers::importCustomers(db, load.table, fields, 1, mode);
        std::printf("done %d\n", out.imported);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 5;
    }
    return 0;
}
