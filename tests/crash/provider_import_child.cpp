// The importing process of the provider import's kill test: reads the first sheet of
// a workbook, checks it and writes its providers to a database as the import dialog
// does, then prints "done". The test has it killed at a
// step of its work (ChildSteps.h).
//     provider_import_child <database file> <workbook>
#include "ChildSteps.h"
#include "Db.h"
#include "ProviderRules.h"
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
    if (args.size() != 3)
        return 2;
    QString error;
    if (!qv::db::openExisting(QStringLiteral("import"), args.at(1), &error))
        return 3;
    try {
        const auto sheet = qv::sheet::readSheet(qv::sheet::openWorkbook(args.at(2)), 0);
        auto load = qv::sheet::loadSheetTable(*sheet);
        auto mapping = qv::goods::providerMapping();
        qv::goods::matchTitles(mapping, load.table.titles);
        if (!qv::goods::checkImportRows(load.table, mapping).errors.isEmpty())
            return 4;
        const int n = qv::goods::importProviders(QSqlDatabase::database(QStringLiteral("import")), load.table, mapping);
        std::printf("done %d\n", n);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 5;
    }
    return 0;
}
