// The import of the kill test: 10,000 contacts of the phone, or as many as it is told
// (every tenth one already a customer), added to the customers in one go, until done or
// killed at a step of its work.
//     phonebook_import_child <database file> [contacts]
#include "ChildSteps.h"
#include "Db.h"
#include "PhoneBookImport.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    // killed at the step its test chose (ChildSteps.h)
    qvtest::countStepsAndDie();
    const QString name = QStringLiteral("import");
    if (!qv::db::openExisting(name, QString::fromLocal8Bit(argv[1]), nullptr))
        return 3;
    const QSqlDatabase db = QSqlDatabase::database(name);
    qv::PhoneContacts contacts;
    const int count = argc > 2 ? QByteArray(argv[2]).toInt() : 10000;
    for (int i = 0; i < count; ++i) {
        qv::PhoneContact c;
        c[qv::PhoneContact::customname] = QStringLiteral("联系人%1").arg(i);
        c[qv::PhoneContact::mobileno] = QStringLiteral("137%1").arg(i, 8, 10, QLatin1Char('0'));
        contacts << c;
    }
    try {
        qv::customers::importContacts(db, 1, contacts);
    } catch (const qv::db::DbError&) {
        return 4;
    }
    return 0;
}
