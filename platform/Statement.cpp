/*
 * Keeps a program-wide list of SQL statements, to which each one adds itself when constructed. A
 * conditional statement builds a variant for every combination of its conditions up front; with()
 * then only turns the given values into a bit mask, picks that variant and joins the parameters.
 */
#include "Statement.h"

#include <QStringList>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace qv::db {

namespace {
// Being local, the list is created on first use, so global statements in other files can register
// whatever order they are initialised in.
std::vector<const Statement*>& registry()
{
    static std::vector<const Statement*> r;
    return r;
}
} // namespace

// The name is kept as a bare pointer and must outlive the statement; the SQL is copied.
Statement::Statement(const char* name, const char16_t* sql) : m_name(name), m_sql(QString::fromUtf16(sql))
{
    registry().push_back(this);
}

const std::vector<const Statement*>& Statement::all() { return registry(); }

ConditionalStatement::ConditionalStatement(const char* name, QStringView sqlText,
                                           std::initializer_list<const char16_t*> conditions)
    : m_conditions(static_cast<int>(conditions.size()))
{
    const QString sql = sqlText.toString();
    const bool where = sql.contains(u"{where}"_s);
    const QString slot = where ? u"{where}"_s : u"{and}"_s;
    if (sql.count(slot) != 1 || (where && sql.contains(u"{and}"_s)) || m_conditions > 8)
        throw std::logic_error("a conditional statement holds one {where} or {and}");
    QStringList texts;
    for (const char16_t* c : conditions) {
        texts << QString::fromUtf16(c);
        m_placeholders.push_back(static_cast<int>(texts.last().count(u'?')));
    }
    // Bit i stands for condition i and is written first to last, so of two conditions mask 1 is
    // named "/10" and mask 2 "/01".
    for (unsigned mask = 0; mask < (1u << m_conditions); ++mask) {
        QStringList present;
        std::string bits;
        for (int i = 0; i < m_conditions; ++i) {
            const bool on = mask & (1u << i);
            bits += on ? '1' : '0';
            if (on)
                present << texts.at(i);
        }
        QString text = sql;
        text.replace(slot, present.isEmpty() ? QString()
                                             : (where ? u" where "_s : u" and "_s) + present.join(u" and "_s));
        // The variant keeps this c_str(), which stays valid because a deque does not move its
        // elements when it grows at the end.
        m_names.push_back(std::string(name) + '/' + bits);
        m_variants.emplace_back(m_names.back().c_str(), reinterpret_cast<const char16_t*>(text.utf16()));
    }
}

const Statement& ConditionalStatement::variant(unsigned presentMask) const { return m_variants.at(presentMask); }

ConditionalStatement::Chosen ConditionalStatement::with(std::initializer_list<Values> values) const
{
    if (static_cast<int>(values.size()) != m_conditions)
        throw std::logic_error("one value list per condition");
    unsigned mask = 0;
    QVariantList params;
    int i = 0;
    for (const Values& v : values) {
        if (v) {
            if (static_cast<int>(v->size()) != m_placeholders.at(i))
                throw std::logic_error("one value per placeholder of a condition");
            mask |= 1u << i;
            params += *v;
        }
        // Counts omitted conditions too: {nullopt, to} gives mask 2 and the single parameter to.
        ++i;
    }
    return {variant(mask), params};
}

} // namespace qv::db
