// One of the two programs of the user-rights race: for every line "go <t>" on its
// input it waits until the monotonic clock (one for every process of the machine)
// reaches t nanoseconds, so that both programs start together, then takes another
// user's right to manage users, as the user editor's save does, and answers with
// the outcome ("saved", "refused" or "error <text>"); it ends at the end of its
// input.
//     user_rights_child <database file> <user id>
#include "Db.h"
#include "UserRules.h"

#include <QCoreApplication>
#include <QThread>
#include <sqlite3.h>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString name = QStringLiteral("race");
    if (!qv::db::openExisting(name, QString::fromLocal8Bit(argv[1]), nullptr))
        return 3;
    const QSqlDatabase db = QSqlDatabase::database(name);
    const int userId = std::atoi(argv[2]);
    sqlite3_update_hook(
        qv::db::rawHandle(db), [](void*, int, const char*, const char*, sqlite3_int64) { QThread::msleep(30); },
        nullptr);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.starts_with("go "))
            continue;
        const std::chrono::steady_clock::time_point start{std::chrono::nanoseconds(std::stoll(line.substr(3)))};
        while (std::chrono::steady_clock::now() < start) {
        }
        try {
            const qv::users::UserView user = qv::users::readUser(db, userId);
            qv::users::UserEdit edit;
            edit.id = user.id;
            edit.name = user.name;
            edit.rights = user.rights;
            edit.rights[qv::users::kManageUsers] = true;
            const auto outcome = qv::users::saveUser(db, edit);
            std::puts(outcome == qv::users::SaveOutcome::Saved     ? "saved"
                      : outcome == qv::users::SaveOutcome::NoManager ? "refused"
                                                                     : "other");
        } catch (const std::exception& e) {
            std::printf("error %s\n", e.what());
        }
        std::fflush(stdout);
    }
    return 0;
}
