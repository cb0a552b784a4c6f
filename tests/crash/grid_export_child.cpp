// An export of a list to a file, as the export of a grid writes it: the rows of table
// t (id, name, tel, amount) of a database file up to a count, into the file at a path
// whose extension gives the kind. Prints "done" when the file is written.
//     grid_export_child <database file> <rows> <file>
#include "Db.h"
#include "GridExport.h"
#include "GridKit.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4)
        return 2;
    QString error;
    if (!qv::db::openExisting(QStringLiteral("export"), args.at(1), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 3;
    }
    try {
        qv::grid::SqlPageModel model;
        qv::grid::Column amount{QStringLiteral("amount"), QStringLiteral("金额")};
        amount.decimals = 2;
        const QList<qv::grid::Column> columns{{QStringLiteral("name"), QStringLiteral("姓名")},
                                              {QStringLiteral("tel"), QStringLiteral("手机号码")}, amount};
        model.setColumns(columns);
        model.setKeyField(QStringLiteral("id"));
        model.setQuery(QSqlDatabase::database(QStringLiteral("export")),
                       QStringLiteral("select id, name, tel, amount from t where id <= ?"), {args.at(2).toInt()});
        if (!qv::grid::exportRows(model, columns, args.at(3)))
            return 4;
        std::printf("done\n");
    } catch (const qv::grid::ExportError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 5;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 5;
    }
    return 0;
}
