#pragma once
// Named SQL statements. Each subsystem declares the statements it runs as
// constants in its own file:
//
//     const qv::db::Statement kUserById{"login.userById",
//         u"select user_ID, user_Name, user_Pass from S_User where user_ID = ?"};
//
// and runs them with qv::db::run(db, kUserById, {id}). Every statement registers
// itself at start-up, and one test prepares them all against the template
// database, so a mistyped table or column fails the build's tests.
#include <QString>
#include <vector>

namespace qv::db {

class Statement {
public:
    Statement(const char* name, const char16_t* sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    const char* name() const { return m_name; }
    const QString& sql() const { return m_sql; }
    operator const QString&() const { return m_sql; }

    // Every statement of the program that is linked in.
    static const std::vector<const Statement*>& all();

private:
    const char* m_name;
    QString m_sql;
};

} // namespace qv::db
