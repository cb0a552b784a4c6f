// Every named statement of the program prepares against the template database:
// a mistyped table or column anywhere fails here, not in a user's hands.
#include "Db.h"
#include "Statement.h"
#include "TestKit.h"

#include <QSqlError>
#include <QSqlQuery>
#include <set>
#include <string>

namespace {

class Statements : public qvtest::ProgramFolderTest {};

TEST_F(Statements, EveryOnePreparesAgainstTheTemplate)
{
    putTemplate(QStringLiteral("MassNote.mdb"));
    QString error;
    ASSERT_TRUE(qv::db::openExisting(QStringLiteral("stmts"), path(QStringLiteral("MassNote.mdb")), &error))
        << error.toStdString();
    auto db = QSqlDatabase::database(QStringLiteral("stmts"), false);
    const auto& all = qv::db::Statement::all();
    EXPECT_FALSE(all.empty());
    std::set<std::string> names;
    for (const qv::db::Statement* s : all) {
        SCOPED_TRACE(s->name());
        EXPECT_TRUE(names.insert(s->name()).second) << "two statements share the name " << s->name();
        QSqlQuery q(db);
        EXPECT_TRUE(q.prepare(s->sql())) << s->sql().toStdString() << "\n" << q.lastError().text().toStdString();
    }
    db.close();
    QSqlDatabase::removeDatabase(QStringLiteral("stmts"));
}

} // namespace
