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
#include <QVariantList>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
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

// A statement with conditions that are there only when their values are given (a
// period whose either end may be open, a filter that may be empty). A condition is
// never written "(? is null or X >= ?)": that form keeps SQLite from using an index
// on X, so a period over years of sales reads every row. Instead every combination
// of the conditions is a Statement of its own, named "<name>/<present conditions as
// 0 and 1>", and each prepares against the template like any other:
//
//     const qv::db::ConditionalStatement kPayouts{"gain.payouts",
//         u"select sum(PayoutMoney) from S_PayoutList{where}",
//         {u"PayoutDate >= ?", u"PayoutDate <= ?"}};
//     const auto [statement, params] = kPayouts.with({from, to}); // std::nullopt: left out
//
// The text holds "{where}" (the present conditions as " where a and b") or "{and}"
// (" and a and b"), once; nothing when none is present.
class ConditionalStatement {
public:
    ConditionalStatement(const char* name, QStringView sql, std::initializer_list<const char16_t*> conditions);
    ConditionalStatement(const ConditionalStatement&) = delete;
    ConditionalStatement& operator=(const ConditionalStatement&) = delete;

    // One condition's values, in the order of its "?"; nullopt leaves it out. A
    // condition without "?" is there when given an empty list.
    using Values = std::optional<QVariantList>;
    struct Chosen {
        const Statement& statement;
        QVariantList params; // the present conditions' values, in order
    };
    // The statement with the conditions given values (one entry per condition).
    Chosen with(std::initializer_list<Values> values) const;
    const Statement& variant(unsigned presentMask) const;
    int conditionCount() const { return m_conditions; }

private:
    int m_conditions = 0;
    std::deque<std::string> m_names;
    std::deque<Statement> m_variants; // indexed by the mask of present conditions
    std::vector<int> m_placeholders;  // the "?" of each condition
};

} // namespace qv::db
